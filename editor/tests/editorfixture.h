/*
 * Builds a throwaway program folder under the system temp directory, named by process id, and
 * opens the editor's main window on it for tests. make() writes a settings file, a screen list
 * with one screen, and that screen's program document. open() then creates a window over the same
 * root and sends every message through a recorder that stores its text in asked and lets answer
 * decide questions. The read helpers parse the document from disk again on each call, so they see
 * only what the editor has saved. make() must run before open(), and calling it again wipes the
 * folder and the recorded questions.
 */
#pragma once

// A program folder for the editor's tests: one screen, "Lobby", with one
// program and the areas a test asks for, and the window on it with every
// question answered and kept.

#include "editor/areapreviews.h"
#include "editor/mainwindow.h"

#include "compiler/fonts.h"
#include "document/json.h"
#include "document/templates.h"
#include "i18n/translate.h"
#include "platform/savefile.h"

#include <QCoreApplication>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace lv::editor::test {

namespace fs = std::filesystem;

// Creates an area record with a 128x32 default size, then overwrites its position and size; the
// name is set only when non-empty, so an empty string keeps whatever the record was created with.
inline doc::Json areaAt(int type, int x, int y, int w, int h, const std::string& name = {})
{
    doc::CreationContext c;
    // One counter shared by every call in the process: the first area gets Idname tw1000, the next
    // tw1001, and so on, while id % 100 passes only the last two digits to newAreaRecord, so the
    // 101st area repeats the first one's value there.
    static int id = 0;
    doc::Json a = doc::newAreaRecord(c, type, id % 100, doc::newProgramRecord(c, 0, 1, 32), 128, 32);
    // Every area its own identity, as areas made one after another have.
    a["Area_Idname"] = "tw" + std::to_string(1000 + id++);
    a["Area_X"] = x;
    a["Area_Y"] = y;
    a["Area_Width"] = w;
    a["Area_Height"] = h;
    if (!name.empty())
        a["Area_Name"] = name;
    return a;
}

class EditorFolder {
public:
    // The root depends only on the process id, so every EditorFolder in one process shares the
    // same folder.
    EditorFolder()
        : root(fs::temp_directory_path() / ("lv_editing_" + std::to_string(::getpid())))
    {
    }
    // Removes the whole tree, including any files a test wrote outside projectlist.
    ~EditorFolder() { fs::remove_all(root); }

    // One screen of width x height in `colors` colours, its programs holding
    // the given areas (one program with none when the list is empty).
    void make(std::vector<std::vector<doc::Json>> programs = {{}}, int colors = 1, int width = 128, int height = 32)
    {
        // Clearing first means a repeated make() starts from an empty folder, not from files a
        // previous test left behind.
        fs::remove_all(root);
        fs::create_directories(root / "projectlist");
        fs::create_directories(root / "Documents");
        std::ofstream(root / "Setup.ini") << "[Other]\nLanguage=1\n[DE-RIDA]\nDE-RIDA_SERVER_IP=127.0.0.1\n"
                                             "DE-RIDA_SERVER_PORT=0\n[Advanvc_Area]\nbShow_Area_Temperature=1\n"
                                             "bShow_Area_Humidity=1\nbShow_Area_Noise=1\n";
        doc::CreationContext c;
        doc::Json list = doc::newScreenListDocument(c);
        doc::Json screen = doc::newScreenRecord(c, 1);
        screen["Screen_name"] = "Lobby";
        screen["Screen_Width"] = width;
        screen["Screen_Height"] = height;
        screen["Screen_color"] = colors;
        // documentPath() is built from this same file name, so the two must stay in step.
        screen["Screen_ProjectName"] = "KVLED1.pj";
        list["ScreenList"] = doc::Json::array({screen});
        std::ofstream(root / "projectlist" / "screenlist.json") << doc::dumpDocument(list);
        doc::Json document = doc::newProgramDocument(c, screen);
        doc::Json records = doc::Json::array();
        // Each inner list becomes one program, numbered from 0 and named Program-1, Program-2 and
        // so on; an empty outer list gives a document with no programs at all.
        for (size_t p = 0; p < programs.size(); ++p) {
            doc::Json program = doc::newProgramRecord(c, static_cast<int>(p), colors, height);
            program["Pro_name"] = "Program-" + std::to_string(p + 1);
            program["Pro_lstArea"] = programs[p];
            records.push_back(program);
        }
        document["Project"] = records;
        std::ofstream(documentPath()) << doc::dumpDocument(document);
        // Only the recorded questions are reset; a test that replaced answer leaves that callback
        // in place for the next make().
        asked.clear();
    }

    fs::path documentPath() const { return root / "projectlist" / "KVLED1.pj"; }

    std::unique_ptr<TFrm_Main> open()
    {
        session::OpenOptions options;
        options.root = root;
        auto window = std::make_unique<TFrm_Main>(options);
        // The text of every message is appended to asked; only questions reach answer, and plain
        // notices always return true. The lambda captures this, so the folder must outlive the
        // window.
        window->setAsker([this](const QString&, const QString& text, bool question) {
            asked << text;
            return question ? answer(text) : true;
        });
        window->show();
        return window;
    }

    // What is on disk.
    std::string bytes() const
    {
        std::string text, error;
        // The read error is discarded, so a failed read is not reported here, and saved() then
        // parses whatever text holds.
        platform::readWholeFile(documentPath(), text, error);
        return text;
    }
    doc::Json saved() const { return doc::Json::parse(bytes()); }
    // Index 0 is the first entry of the Project array that make() wrote.
    doc::Json savedProgram(int program = 0) const { return saved()["Project"][static_cast<size_t>(program)]; }
    doc::Json savedArea(int area, int program = 0) const
    {
        return savedProgram(program)["Pro_lstArea"][static_cast<size_t>(area)];
    }

    fs::path root;
    QStringList asked;
    // Answers yes to every question until a test replaces it.
    std::function<bool(const QString&)> answer = [](const QString&) { return true; };
};

// Everything asked for drawn and delivered.
inline void settle(TFrm_Main& window)
{
    // Waiting for the previews comes first, so that processEvents then delivers what they
    // finished.
    window.previews()->waitForIdle();
    QCoreApplication::processEvents();
}

inline void prepareApplication()
{
    i18n::setCatalogueDir(std::string(LV_BIN_DIR) + "/locale");
    compiler::installFontAliases();
}

} // namespace lv::editor::test
