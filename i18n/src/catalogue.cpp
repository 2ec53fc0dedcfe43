#include "i18n/catalogue.h"

#include "i18n/mofile.h"

#include <boost/locale/gnu_gettext.hpp>
#include <boost/locale/message.hpp>

#include <exception>
#include <vector>

namespace lv::i18n {

std::shared_ptr<const Catalogue> Catalogue::fromMoBytes(std::string_view bytes, std::string* error)
{
    // Boost.Locale trusts the offsets inside a .mo file (it reads identifier
    // strings without bounds checks and divides by the hash size minus two), so
    // nothing reaches it that has not been checked first.
    if (std::string problem = moFileProblem(bytes); !problem.empty()) {
        if (error)
            *error = std::move(problem);
        return nullptr;
    }

    namespace gt = boost::locale::gnu_gettext;
    gt::messages_info info;
    info.language = "catalogue";
    info.encoding = "UTF-8";
    info.domains.emplace_back("default"); // identifiers in the code are UTF-8
    info.paths.emplace_back(".");
    // Hand over the bytes already read and checked rather than letting the
    // reader open files by itself.
    const std::vector<char> data(bytes.begin(), bytes.end());
    info.callback = [&data](const std::string&, const std::string&) { return data; };

    try {
        auto* facet = gt::create_messages_facet<char>(info);
        std::shared_ptr<Catalogue> catalogue(new Catalogue);
        catalogue->m_holder = std::locale(std::locale::classic(), facet);
        catalogue->m_messages = &std::use_facet<boost::locale::message_format<char>>(catalogue->m_holder);
        return catalogue;
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
    } catch (...) {
        if (error)
            *error = "unreadable catalogue";
    }
    return nullptr;
}

const char* Catalogue::find(const char* msgid) const noexcept
{
    if (!msgid || !*msgid)
        return nullptr; // the empty identifier is the header, never a text
    try {
        const char* text = m_messages->get(0, nullptr, msgid);
        return text && *text ? text : nullptr;
    } catch (...) {
        return nullptr;
    }
}

} // namespace lv::i18n
