#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lv::platform {

// The folder the program keeps its documents, settings and logs in, and the
// sub-folders inside it. Every path is absolute.
struct ProgramFolder {
    std::filesystem::path root;
    std::filesystem::path projectList;  // projectlist/
    std::filesystem::path documents;    // Documents/
    std::filesystem::path res;          // Res/
    std::filesystem::path logFiles;     // LogFiles/

    std::filesystem::path setupIni() const { return root / "Setup.ini"; }
    std::filesystem::path sysSetupIni() const { return root / "SysSetup.ini"; }

    static ProgramFolder at(const std::filesystem::path& root);
};

// Where the program folder comes from, in order of precedence.
struct ProgramFolderChoice {
    std::optional<std::filesystem::path> rootOption;  // --root DIR
    std::optional<std::filesystem::path> homeVariable; // LUMIVARTA_HOME
    std::filesystem::path executableDir;
    std::filesystem::path perUserDataDir;
};

// --root wins, then LUMIVARTA_HOME; otherwise the executable's own folder when we
// may write there (the portable layout an operator gets by unpacking an archive),
// otherwise the per-user data folder (an installation under /usr or Program Files).
std::filesystem::path chooseProgramFolder(const ProgramFolderChoice& choice);

// The choice for this process: reads LUMIVARTA_HOME and asks Qt for the
// executable's folder and the per-user data folder. Needs a QCoreApplication.
ProgramFolderChoice currentProgramFolderChoice(std::optional<std::filesystem::path> rootOption);

// Creates the root and the four sub-folders when they are missing, so that the
// first save of a document or of a log line never fails for want of a folder.
// Returns an empty string on success, otherwise what could not be created.
std::string ensureProgramFolders(const ProgramFolder& folder);

// What removeStaleSaveTemporaries() did.
struct StaleTemporaries {
    std::vector<std::filesystem::path> removed;
    std::vector<std::string> problems; // a temporary file that could not be removed, and why
};

// A save killed between writing its temporary file and the rename leaves that
// file behind ("<name>.lvsave-XXXXXX", see savefile.h). This removes such files
// from the root and projectlist/, and nothing else: no other file and no
// folder, whatever its name. Call it at start-up, while this process holds the
// program folder, so that no other instance is in the middle of a save.
StaleTemporaries removeStaleSaveTemporaries(const ProgramFolder& folder);

} // namespace lv::platform
