// Message catalogues travel with the program but are files on the operator's
// disk: any bytes must either read as a catalogue or be refused, never crash,
// and a refused file must be refused before the gettext reader sees it.
#include "i18n/catalogue.h"
#include "i18n/mofile.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto catalogue = lv::i18n::Catalogue::fromMoBytes(bytes, &error);
    if (!catalogue) {
        if (error.empty())
            __builtin_trap(); // every refusal says why
        return 0;
    }
    if (!lv::i18n::moFileProblem(bytes).empty())
        __builtin_trap();

    // Look up texts the program has, and one the input itself names, so that
    // both the miss and the hit paths of the hash walk run.
    static const char* const kTexts[] = {"Screen", "Program-", "Prompt", "Simplified Chinese", "x"};
    for (const char* text : kTexts) {
        if (const char* found = catalogue->find(text))
            (void)std::strlen(found);
    }
    const std::string tail(bytes.substr(size > 40 ? size - 40 : 0));
    if (const char* found = catalogue->find(tail.c_str()))
        (void)std::strlen(found);
    return 0;
}
