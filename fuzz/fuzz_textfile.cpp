// Plain-text files for text pages come from anywhere: any bytes, with or
// without a byte-order mark, must turn into controller text, and into the
// text the editor's preview and its character check read.
#include "compiler/pages.h"
#include "platform/codepage.h"

#include <QString>

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static const bool codePage = lv::platform::setAnsiCodePage("CP936");
    (void)codePage;
    const std::string text =
        lv::compiler::controllerTextFromFile(std::string_view(reinterpret_cast<const char*>(data), size));
    // Every line ends in CR LF, so a non-empty result does too.
    if (!text.empty() && !text.ends_with("\r\n"))
        __builtin_trap();
    // The editor's reading: a UTF-8 file comes back as it was written.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const QString shown = lv::compiler::textFileText(bytes);
    if (bytes.starts_with("\xEF\xBB\xBF") && QString::fromUtf8(bytes.substr(3)) != shown)
        __builtin_trap();
    return 0;
}
