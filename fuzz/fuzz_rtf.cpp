// RTF files come from any word processor or none: any bytes after "{\rtf" must
// read into a document and lay out as LED pages, never crash or grow without
// bound.
#include "compiler/fonts.h"
#include "compiler/richtext.h"
#include "compiler/rtfreader.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <string>

// fontconfig keeps its configuration (and the aliases loaded into it) for the
// life of the process; LeakSanitizer reports it at exit.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        lv::compiler::installFontAliases();
        static int argc = 1;
        static char name[] = "fuzz_rtf";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;

    const std::string rtf = "{\\rtf" + std::string(reinterpret_cast<const char*>(data), size);
    lv::compiler::RichTextDocument document;
    document.startTimeBudget(lv::compiler::kRichTextTimeBudget);
    if (!lv::compiler::readRtf(rtf, document))
        __builtin_trap();
    // Lay out and draw in every mode while the page count stays small; a
    // document of more pages is refused by the page builder before drawing.
    for (auto mode : {lv::compiler::LayoutMode::Paged, lv::compiler::LayoutMode::Continuous,
                      lv::compiler::LayoutMode::SingleLine}) {
        try {
            lv::compiler::renderRichTextPages(
                document, mode, 32, 16, [](const QImage&) {},
                [](int pages) {
                    if (pages > 64)
                        throw pages;
                });
        } catch (int) {
        }
    }
    return 0;
}
