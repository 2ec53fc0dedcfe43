// compile: the program files of a screen (or its dynamic data block) into a folder.
#include "commands.h"

#include "session/contentwarnings.h"
#include "session/programrules.h"

#include "compiler/program.h"
#include "document/json.h"
#include "i18n/translate.h"
#include "platform/savefile.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace lv::cli {

namespace {

// One compiled file waiting to be written. Every output is gathered in a vector before any write,
// so a refusal found while compiling a later program leaves the output folder exactly as it was.
struct OutputFile {
    std::string name;
    compiler::Bytes bytes;
};

// Takes the four bytes after the first byte of the compiled program as its file name, so a
// compiled program of 12 bytes is named by bytes 1 to 4. Anything shorter than 5 bytes is named
// "?".
std::string programFileName(const compiler::Bytes& file)
{
    return file.size() >= 5 ? std::string(file.begin() + 1, file.begin() + 5) : std::string("?");
}

// Writes one output file. A symbolic link planted at the name is replaced
// by the file, never followed: the output goes where the operator said.
Status writeOutput(const fs::path& path, const compiler::Bytes& bytes)
{
    // ec carries the reason when the link cannot be removed, and that reason goes into the error
    // message.
    std::error_code ec;
    if (fs::is_symlink(path, ec) && !fs::remove(path, ec))
        return fail(formatText(tr("%1 cannot be replaced: %2"), {path.string(), ec.message()}));
    // The string_view only looks at the compiled bytes as characters; nothing is copied before the
    // save. The save's message is turned into a Status for the caller.
    return Status::fromMessage(
        platform::saveFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

} // namespace

// Compiles first, then writes. Any refusal returns ExitRefused before a file is written. A failed
// folder creation or write returns ExitFailure. Having nothing to compile still gives ExitOk, with
// a warning.
ExitCode compileCommand(Context& c)
{
    const Options& o = c.options;
    // Checked before the workspace is opened, so a usage error opens nothing.
    if (!o.out) {
        c.console.error(tr("Say where the program files go with --out DIR."));
        return ExitUsage;
    }
    session::Workspace workspace;
    int s = -1;
    const doc::Json* programs = nullptr;
    // forWriting is false: compiling changes no document, so the folder's lock is not held.
    if (const ExitCode opened = openScreen(c, workspace, false, s, &programs); opened != ExitOk)
        return opened;
    doc::Project& project = workspace.project();
    const doc::Json& screen = project.screens()[static_cast<size_t>(s)];
    // --program is a position counted from 0. With three programs, 0 to 2 are taken and 3 or -1 is
    // refused.
    if (o.program && (*o.program < 0 || *o.program >= static_cast<int>(programs->size()))) {
        c.console.error(formatText(tr("Screen %1 has no program number %2."),
                                   {std::to_string(s), std::to_string(*o.program)}));
        return ExitRefused;
    }

    // Everything is compiled before the first file is written, so that a
    // refusal leaves the folder as it was.
    const compiler::CompileOptions options = workspace.compileOptions();
    std::vector<OutputFile> outputs;
    std::vector<std::string> warnings;
    // --dynamic compiles only the screen's dynamic data block, as one file under a fixed name.
    if (o.dynamic) {
        compiler::CompileResult r = compiler::CompileDynamicData(project, s, false, options);
        warnings.insert(warnings.end(), r.warnings.begin(), r.warnings.end());
        if (!r.ok()) {
            c.console.error(r.error);
            return ExitRefused;
        }
        outputs.push_back({compiler::kDynamicDataDumpName, std::move(r.bytes)});
    } else {
        // What the programs' shape alone refuses is found before any drawing.
        std::vector<int> selection;
        // The selection is either the one named program or every sendable program. It is validated
        // as a whole before anything is drawn.
        for (std::size_t p = 0; p < programs->size(); ++p)
            if (o.program ? static_cast<int>(p) == *o.program : session::IsSendableProgram((*programs)[p], false))
                selection.push_back(static_cast<int>(p));
        if (Status valid = compiler::validateProgramSelection(screen, *programs, selection, options); !valid) {
            c.console.error(valid.error());
            return ExitRefused;
        }
        // Repeats the selection test, inverted, so the programs compiled are exactly those
        // validated above.
        for (std::size_t p = 0; p < programs->size(); ++p) {
            const doc::Json& program = (*programs)[p];
            if (o.program ? static_cast<int>(p) != *o.program : !session::IsSendableProgram(program, false))
                continue;
            compiler::CompileResult r = compiler::compileProgramRecord(
                screen, program, static_cast<int>(p), doc::readInt(program, "Pro_showstyle"), options);
            warnings.insert(warnings.end(), r.warnings.begin(), r.warnings.end());
            if (!r.ok()) {
                c.console.error(formatText(tr("Program %1 \"%2\": %3"),
                                           {std::to_string(p), doc::readString(program, "Pro_name"), r.error}));
                return ExitRefused;
            }
            // The output's name comes from the compiled bytes themselves.
            outputs.push_back({programFileName(r.bytes), std::move(r.bytes)});
            // Characters the screen would show as a box or a "?": said before anything is sent.
            for (const std::string& w : session::programContentWarnings(program, options.chineseUnits))
                warnings.push_back(formatText(tr("Program %1 \"%2\": %3"),
                                              {std::to_string(p), doc::readString(program, "Pro_name"), w}));
        }
    }
    // Empty only when no --program was given and no program is sendable. This is not an error, and
    // JSON still reports ok with an empty file list.
    if (outputs.empty()) {
        c.console.warning(formatText(tr("No program of screen %1 is ticked and has areas: nothing was compiled."),
                                     {std::to_string(s)}));
        if (o.json)
            std::printf("%s\n", doc::Json({{"ok", true}, {"files", doc::Json::array()}}).dump(2).c_str());
        return ExitOk;
    }

    std::error_code ec;
    // create_directories treats an existing folder as success, so an existing --out folder is
    // reused.
    fs::create_directories(*o.out, ec);
    if (ec) {
        c.console.error(formatText(tr("%1 cannot be created: %2"), {o.out->string(), ec.message()}));
        return ExitFailure;
    }
    doc::Json written = doc::Json::array();
    // Files are written in order. A failed write stops at that file, and the files written before
    // it stay.
    for (const OutputFile& file : outputs) {
        const fs::path path = *o.out / file.name;
        if (Status saved = writeOutput(path, file.bytes); !saved) {
            c.console.error(saved.error());
            return ExitFailure;
        }
        written.push_back({{"file", path.string()}, {"bytes", file.bytes.size()}});
        c.console.info(formatText(tr("%1  (%2 bytes)"), {path.string(), std::to_string(file.bytes.size())}));
    }
    // Warnings go to standard error after the list of written files.
    for (const std::string& warning : warnings)
        c.console.warning(warning);
    // Console::info prints nothing with --json, so standard output carries only this JSON
    // document.
    if (o.json)
        std::printf("%s\n", doc::Json({{"ok", true}, {"files", written}, {"warnings", warnings}}).dump(2).c_str());
    return ExitOk;
}

} // namespace lv::cli
