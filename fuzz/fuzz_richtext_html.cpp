// .TXTF/.TXTS files come from any editor, or from none: any bytes must load as
// Qt rich text or be refused, and lay out as LED pages within the rich-text
// limits and time budget the compiler uses, never crash, hang, fetch anything
// but pictures or grow without bound. Pictures it names are looked for in a
// folder holding one small bitmap, "a.bmp".
#include "compiler/fonts.h"
#include "compiler/limits.h"
#include "compiler/richtext.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdint>
#include <filesystem>
#include <string_view>

#include <unistd.h>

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
        static char name[] = "fuzz_richtext_html";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    static const std::filesystem::path pictures = [] {
        const auto dir = std::filesystem::temp_directory_path() / ("fuzz_richtext_html_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        QImage bitmap(4, 4, QImage::Format_RGB32);
        bitmap.fill(Qt::green);
        bitmap.save(QString::fromStdString((dir / "a.bmp").string()), "BMP");
        return dir;
    }();

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The first byte picks the layout, as the file record would.
    const auto mode = static_cast<lv::compiler::LayoutMode>(size ? data[0] % 3 : 0);
    lv::compiler::RichTextDocument document("fuzz.txtf");
    document.startTimeBudget(lv::compiler::kRichTextTimeBudget);
    document.setPictureFolder(pictures);
    lv::compiler::prepareLedDocument(document);
    const bool loaded =
        lv::compiler::loadRichTextHtml(document, bytes, mode == lv::compiler::LayoutMode::SingleLine);
    if (!loaded && (document.toPlainText() != QStringLiteral("NIL") || document.warnings().empty()))
        __builtin_trap(); // a refused file shows NIL and says why
    try {
        lv::compiler::renderRichTextPages(
            document, mode, 32, 16, [](const QImage& page) {
                if (page.width() != 32 || page.height() != 16)
                    __builtin_trap();
            },
            [](int pages) {
                // A document of more pages is refused by the page builder
                // before drawing, when they pass the program file's size.
                if (pages > 64)
                    throw pages;
            });
    } catch (int) {
    }
    return 0;
}
