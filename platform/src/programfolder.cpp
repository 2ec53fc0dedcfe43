/*
 * Decides where the program keeps its data and manages that folder. currentProgramFolderChoice
 * gathers the candidates: an option, an environment variable, the executable's folder and a
 * per-user folder. chooseProgramFolder picks one of them, and ProgramFolder::at derives the fixed
 * subfolders from that root. Separate steps create the folders and delete save temporaries that an
 * interrupted save left behind.
 */
#include "platform/programfolder.h"

#include "platform/savefile.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QString>

#include <cstdlib>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace lv::platform {

ProgramFolder ProgramFolder::at(const fs::path& root)
{
    std::error_code ec;
    // A path that cannot be made absolute is used as given.
    fs::path abs = fs::absolute(root, ec);
    if (ec)
        abs = root;
    abs = abs.lexically_normal();
    // Drops a trailing separator: "/data/lv/" normalises to a path with an empty file name, whose
    // parent is "/data/lv". The file-system root is kept as it is.
    if (!abs.has_filename() && abs.has_parent_path() && abs != abs.root_path())
        abs = abs.parent_path();
    return ProgramFolder{abs, abs / "projectlist", abs / "Documents", abs / "Res", abs / "LogFiles"};
}

static bool isWritableDir(const fs::path& dir)
{
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return false;
#ifdef _WIN32
    return _waccess(dir.c_str(), 2) == 0;
#else
    return ::access(dir.c_str(), W_OK) == 0;
#endif
}

// The first candidate that applies wins: the command-line option, then the environment variable,
// then the executable's folder if it is a writable directory, else the per-user folder. An empty
// executableDir fails the directory test.
fs::path chooseProgramFolder(const ProgramFolderChoice& choice)
{
    if (choice.rootOption && !choice.rootOption->empty())
        return *choice.rootOption;
    if (choice.homeVariable && !choice.homeVariable->empty())
        return *choice.homeVariable;
    if (isWritableDir(choice.executableDir))
        return choice.executableDir;
    return choice.perUserDataDir;
}

ProgramFolderChoice currentProgramFolderChoice(std::optional<fs::path> rootOption)
{
    ProgramFolderChoice choice;
    choice.rootOption = std::move(rootOption);
    const QByteArray home = qgetenv("LUMIVARTA_HOME");
    if (!home.isEmpty())
        choice.homeVariable = fs::path(QString::fromLocal8Bit(home).toStdU16String());
    // An installed program (<prefix>/bin beside <prefix>/share/lumivarta)
    // keeps its documents with the user, even when it may write beside
    // itself (as root): the portable layout is for unpacked archives only.
    const fs::path executableDir = fs::path(QCoreApplication::applicationDirPath().toStdU16String());
    std::error_code ec;
    // For an installed layout executableDir stays empty, so chooseProgramFolder falls through to
    // the per-user folder.
    if (!fs::is_directory(executableDir.parent_path() / "share" / "lumivarta", ec))
        choice.executableDir = executableDir;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    choice.perUserDataDir = fs::path(data.toStdU16String()) / "Lumivarta";
    return choice;
}

std::string ensureProgramFolders(const ProgramFolder& folder)
{
    // Stops at the first folder that cannot be made and returns "path: reason"; a name taken by a
    // file gives "not a folder". Empty text means all five folders exist.
    for (const fs::path& dir : {folder.root, folder.projectList, folder.documents, folder.res, folder.logFiles}) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec || !fs::is_directory(dir))
            return dir.string() + ": " + (ec ? ec.message() : std::string("not a folder"));
    }
    return {};
}

StaleTemporaries removeStaleSaveTemporaries(const ProgramFolder& folder)
{
    StaleTemporaries result;
    // Only the top level of these two folders is searched.
    for (const fs::path& dir : {folder.root, folder.projectList}) {
        std::error_code ec;
        // An error while listing a folder ends that folder's scan without a report.
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& path = it->path();
            // symlink_status: a link named like a temporary is not one of ours.
            std::error_code statusError;
            const std::u8string name = path.filename().u8string();
            if (!fs::is_regular_file(fs::symlink_status(path, statusError))
                || !isSaveTemporaryName(std::string_view(reinterpret_cast<const char*>(name.data()), name.size())))
                continue;
            std::error_code removeError;
            // A file that is already gone (false without an error) counts neither as removed nor
            // as a problem.
            if (fs::remove(path, removeError))
                result.removed.push_back(path);
            else if (removeError)
                result.problems.push_back(path.string() + ": " + removeError.message());
        }
    }
    return result;
}

} // namespace lv::platform
