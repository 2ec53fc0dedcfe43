/*
 * Converts paths between the stored UTF-8 text form and native paths, and accepts Windows-style
 * stored paths on other systems.
 */
#include "platform/storedpath.h"

namespace lv::platform {

static std::filesystem::path fromUtf8(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::filesystem::path storedPathToNative(std::string_view stored)
{
#ifdef _WIN32
    return fromUtf8(stored);
#else
    // Only a path with backslashes and no forward slash is converted: "Docs\\a.txt" becomes
    // "Docs/a.txt", while a path with any forward slash is left as it is.
    const bool windowsStyle = stored.find('\\') != std::string_view::npos
        && stored.find('/') == std::string_view::npos;
    if (!windowsStyle)
        return fromUtf8(stored);
    std::string converted(stored);
    for (char& c : converted)
        if (c == '\\')
            c = '/';
    return fromUtf8(converted);
#endif
}

std::string nativePathToStored(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string storedFileName(std::string_view stored)
{
    // Splits on either separator, so "C:\\x\\y.txt" gives "y.txt"; a trailing separator gives
    // empty text.
    const auto cut = stored.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? stored : stored.substr(cut + 1));
}

} // namespace lv::platform
