// A program document may be anything a hand edit or another computer left: any
// program record (with a screen record beside it) must compile or be refused,
// never crash or allocate without bound.
#include "compiler/fonts.h"
#include "compiler/program.h"
#include "document/json.h"

#include <QGuiApplication>

#include <cstdint>
#include <string_view>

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
        static char name[] = "fuzz_compile";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;

    // Parsed here without exceptions: the input is the records the compiler reads,
    // not a test of the document parser.
    const lv::doc::Json doc = lv::doc::Json::parse(data, data + size, nullptr, false);
    if (!doc.is_object())
        return 0;
    const lv::doc::Json empty = lv::doc::Json::object();
    const auto screen = doc.find("screen");
    const auto program = doc.find("program");
    const lv::doc::Json& screenRecord = screen != doc.end() && screen->is_object() ? *screen : empty;
    const lv::doc::Json& programRecord = program != doc.end() && program->is_object() ? *program : empty;

    const auto r = lv::compiler::compileProgramRecord(screenRecord, programRecord, 0, 7);
    if (r.ok() && (r.bytes.size() < 27 || r.bytes[5] + (r.bytes[6] << 8) + (r.bytes[7] << 16) + (std::size_t(r.bytes[8]) << 24) != r.bytes.size()))
        __builtin_trap();
    const lv::doc::Json programs = lv::doc::Json::array({programRecord});
    (void)lv::compiler::compileDynamicDataRecords(screenRecord, &programs, false);
    return 0;
}
