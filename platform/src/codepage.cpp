#include "platform/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <mutex>

namespace lv::platform {

namespace {

std::mutex g_mutex;
std::string g_codePage(kDefaultAnsiCodePage);

std::string normalise(std::string_view name)
{
    std::string result(name);
    if (!result.empty() && std::all_of(result.begin(), result.end(), [](unsigned char c) { return std::isdigit(c); }))
        result = "CP" + result;
    return result;
}

bool known(const std::string& name)
{
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
}

// How many bytes of a UTF-8 input to step over at a character that could not
// be converted: the lead byte and the continuation bytes that follow it.
size_t utf8Skip(const char* at, size_t left)
{
    const auto lead = static_cast<unsigned char>(at[0]);
    const size_t expected = lead >= 0xF8 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    size_t n = 1;
    while (n < expected && n < left && (static_cast<unsigned char>(at[n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

} // namespace

bool setAnsiCodePage(std::string_view name)
{
    std::string normalised = normalise(name);
    if (normalised.empty() || !known(normalised))
        return false;
    std::lock_guard lock(g_mutex);
    g_codePage = std::move(normalised);
    return true;
}

std::string ansiCodePage()
{
    std::lock_guard lock(g_mutex);
    return g_codePage;
}

std::string convertEncoding(std::string_view bytes, std::string_view from, std::string_view to,
                            std::string_view replacement)
{
    const std::string fromName(from);
    const std::string toName(to);
    iconv_t cd = iconv_open(toName.c_str(), fromName.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string(bytes);

    const bool fromUtf8 = fromName == "UTF-8";
    std::string out;
    out.reserve(bytes.size() * 2);
    char buffer[1024];
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, outPtr);
        if (rc != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // EILSEQ: a character the target cannot hold, or a byte sequence that is
        // not valid in the source; EINVAL: a sequence cut at the end. Either way,
        // put the replacement in its place and go on after it.
        const size_t skip = fromUtf8 ? utf8Skip(in, inLeft) : 1;
        in += skip;
        inLeft -= skip;
        out.append(replacement);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any shift state the target keeps.
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, outPtr);
    iconv_close(cd);
    return out;
}

std::string utf8ToAnsi(std::string_view utf8)
{
    return convertEncoding(utf8, "UTF-8", ansiCodePage(), "?");
}

std::string ansiToUtf8(std::string_view ansi)
{
    return convertEncoding(ansi, ansiCodePage(), "UTF-8", "\xEF\xBF\xBD");
}

} // namespace lv::platform
