// Text files for previews come from anywhere: any bytes, UTF-8 or not, with or
// without a byte-order mark, must decode into text with one kind of line end.
#include "auxview/preview.h"
#include "platform/codepage.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static const bool codePage = lv::platform::setAnsiCodePage("CP936");
    (void)codePage;
    if (size == 0)
        return 0;
    // The first byte says whether the text is laid out as one line.
    const bool singleLine = data[0] & 1;
    const QString text =
        lv::auxview::previewText(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), singleLine);
    if (text.contains(QLatin1Char('\r')) || (singleLine && text.contains(QLatin1Char('\n'))))
        __builtin_trap();
    return 0;
}
