#pragma once

#include <locale>
#include <memory>
#include <string>
#include <string_view>

namespace boost::locale {
template <typename CharType>
class message_format;
}

namespace lv::i18n {

// One language's translations, read from the bytes of a GNU .mo file. It never
// changes once built, so any number of threads may look texts up in it at once.
class Catalogue {
public:
    // Reads a catalogue. On failure returns null and says why in *error; a bad
    // file never takes the program down.
    static std::shared_ptr<const Catalogue> fromMoBytes(std::string_view bytes, std::string* error);

    // The translation of an identifier, or null when the catalogue has none
    // (an empty translation counts as none, as in gettext).
    const char* find(const char* msgid) const noexcept;

private:
    Catalogue() = default;

    std::locale m_holder; // owns the reader's facet
    const boost::locale::message_format<char>* m_messages = nullptr;
};

} // namespace lv::i18n
