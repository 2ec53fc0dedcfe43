#pragma once

#include "compiler/bytes.h"
#include "compiler/pages.h"
#include "document/json.h"
#include "platform/programfolder.h"
#include "platform/result.h"

#include <QDateTime>

#include <filesystem>
#include <string>
#include <vector>

namespace lv::doc {
class Project;
}

namespace lv::compiler {

// What a compile gives: the bytes, or the reason there are none. A failed
// compile never returns part of a file.
struct CompileResult {
    Bytes bytes;
    std::string error; // translated, for the operator; empty on success
    // Translated notes for the operator on a compile that went through, each
    // naming its file: a missing file shown as "NIL", a rich-text file beyond
    // its limits, a picture it refers to that is not shown.
    std::vector<std::string> warnings;

    bool ok() const { return error.empty(); }
    static CompileResult failed(std::string error)
    {
        CompileResult r;
        r.error = std::move(error);
        return r;
    }
};

struct CompileOptions {
    // Where the builders leave a copy of their last output (DynamicData,
    // TemperatureAreaData, HumidityAreaData): the program folder. Empty: no
    // copies. A copy that cannot be written there is skipped, never an error.
    std::filesystem::path dumpFolder;
    // The page builders by file kind; PageBuilderSet::standard() when null.
    const PageBuilderSet* builders = nullptr;
    // Sensor areas write their temperature unit as "℃"/"℉" (the Simplified
    // Chinese user interface) instead of " C"/" F".
    bool chineseUnits = false;

    // The options of the running program: dump files in its folder's root.
    static CompileOptions forProgramFolder(const platform::ProgramFolder& folder, bool chineseUnits)
    {
        CompileOptions o;
        o.dumpFolder = folder.root;
        o.chineseUnits = chineseUnits;
        return o;
    }
};

// The controller program file of one program of a screen, read from the
// documents on disk: screenlist.json in listFolder and the screen's program
// document named by its Screen_ProjectName. programKind is the program's
// Pro_showstyle (24, a dynamic program, is named "B..." instead of "P...").
// programFileFolder and when are accepted for the callers' sake and not used:
// nothing in the file depends on them. Needs a QGuiApplication (pages are drawn
// with fonts). Not re-entrant: call it from the user-interface thread.
CompileResult CompileProgram(const std::filesystem::path& listFolder, int screenIndex, int programIndex,
                             int programKind, const std::filesystem::path& programFileFolder,
                             const QDateTime& when, const CompileOptions& options = {});

// The same from records already in memory.
CompileResult compileProgramRecord(const doc::Json& screen, const doc::Json& program, int programIndex,
                                   int programKind, const CompileOptions& options = {});

// Checks a selection of a screen's programs (positions in its "Project" array)
// before the first of them is compiled, so that a front end refuses the whole
// selection before it writes or sends anything: every position names a program
// and is at most 999 (three digits name the file), and no program carries what
// its compile would refuse for its shape alone (screen parameters, more than
// 255 periods or areas, a border wider than 255, an area outside the 16-bit
// fields, an area file that is not a regular file). What shows only while pages
// are drawn (a program file beyond 64 MiB) is still found by the compile itself.
// The message names the program.
Status validateProgramSelection(const doc::Json& screen, const doc::Json& programs, const std::vector<int>& selection,
                                const CompileOptions& options = {});

// The dynamic data block of a screen (sent under command 0xA306) from the
// in-memory documents: every dynamic area of every program, in order. With
// clearAll, the seven-byte block that clears them all. Leaves a copy of the
// block in DynamicData in the dump folder.
CompileResult CompileDynamicData(const doc::Project& project, int screenIndex, bool clearAll,
                                 const CompileOptions& options = {});

// The same from a screen record and its "Project" array (nullptr: none).
CompileResult compileDynamicDataRecords(const doc::Json& screen, const doc::Json* programs, bool clearAll,
                                        const CompileOptions& options = {});

// Name of the dump file CompileDynamicData leaves in the dump folder.
inline constexpr const char* kDynamicDataDumpName = "DynamicData";

} // namespace lv::compiler
