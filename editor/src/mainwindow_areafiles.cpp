// The main window's part in area files and dynamic areas: new text files and
// the text editor window, and the sends of the dynamic data block and of the
// dynamic program. The rules are the session's.
#include "editor/mainwindow.h"

#include "editor/areapage.h"
#include "editor/areapreviews.h"
#include "editor/layoutsurface.h"
#include "editor/programpage.h"
#include "editor/texteditwindow.h"

#include "session/dynamicsend.h"
#include "session/filelist.h"

#include "document/settings.h"
#include "i18n/translate.h"
#include "platform/storedpath.h"

#include <filesystem>

namespace lv::editor {

void TFrm_Main::buildFiles()
{
    connect(m_areaPage, &AreaPage::newTextFileRequested, this, &TFrm_Main::newTextFile);
    connect(m_areaPage, &AreaPage::textFileOpened, this, &TFrm_Main::openTextFile);
    m_areaPage->setConfirm([this](const QString& text) { return ask(text, true); });
    // A double click on the selected area opens its shown file as the list's double click does.
    connect(m_surface, &LayoutSurface::areaDoubleClicked, this, [this](int index) {
        if (index != m_navigator.area() || m_shownScreen != m_navigator.screen()
            || m_shownProgram != m_navigator.program())
            return;
        const doc::Json* files = doc::readArray(m_areaPage->area(), "Area_lstfile");
        const int file = m_areaPage->selectedFile();
        if (files && file >= 0 && session::opensInTextEditor((*files)[static_cast<size_t>(file)]))
            openTextFile(file);
    });
    connect(m_programPage, &ProgramPage::dynamicProgramSendRequested, this, &TFrm_Main::sendDynamicProgram);
}

void TFrm_Main::runTextEditor(TextEditWindow& window)
{
    window.setAsker([this](const QString& text) { return ask(text, true); });
    connect(&window, &TextEditWindow::saved, this, [this] { refreshSurface(); });
    m_runDialog(window);
}

void TFrm_Main::newTextFile()
{
    const int screen = m_navigator.screen(), program = m_navigator.program(), area = m_navigator.area();
    if (screen < 0 || program < 0 || area < 0)
        return;
    const std::filesystem::path documents = m_workspace.folder().documents;
    std::error_code ec;
    std::filesystem::create_directories(documents, ec);
    const doc::Json& record = m_workspace.project().screens()[static_cast<size_t>(screen)];
    doc::FileCounters& counters = m_workspace.counters();
    const std::filesystem::path path =
        session::newTextFileName(documents, lv::tr("Text"), doc::readInt(record, "Com_address"), counters.ncurtxtfOrd);
    // The number is kept at once, so that a crash cannot hand it out twice.
    if (const std::string error = doc::SaveFileOrd(m_workspace.folder().setupIni(), counters); !error.empty())
        ask(QString::fromStdString(error), false);

    TextEditWindow window(path, false, this);
    if (!window.file().readable()) {
        ask(QString::fromStdString(window.file().error()), false);
        return;
    }
    m_areaPage->addFile(QString::fromStdString(path.string()), true);
    runTextEditor(window);
    // The new line, drawn from the text just typed.
    const doc::Json* files = doc::readArray(m_areaPage->area(), "Area_lstfile");
    if (files && !files->empty())
        m_areaPage->selectFile(static_cast<int>(files->size()) - 1);
}

void TFrm_Main::openTextFile(int file)
{
    const doc::Json* files = doc::readArray(m_areaPage->area(), "Area_lstfile");
    if (!files || file < 0 || file >= static_cast<int>(files->size()))
        return;
    m_fileIndex = file;
    const std::filesystem::path path =
        platform::storedPathToNative(doc::readString((*files)[static_cast<size_t>(file)], "File_Name"));
    TextEditWindow window(path, true, this);
    runTextEditor(window);
}

void TFrm_Main::sendDynamic(bool clearAll)
{
    const int screen = currentScreen();
    if (screen < 0) {
        ask(qtr("Select a screen first."), false);
        return;
    }
    Result<session::Job> job = session::DynamicDataJob(m_workspace, screen, clearAll);
    if (!job) {
        ask(QString::fromStdString(job.error()), false);
        return;
    }
    job->requester = this;
    m_send->start(screen, std::move(job.value()));
}

void TFrm_Main::sendDynamicProgram()
{
    const int screen = currentScreen();
    if (screen < 0) {
        ask(qtr("Select a screen first."), false);
        return;
    }
    // Only a ticked dynamic program with areas is sent; otherwise the reason.
    if (Status started = m_send->startProgramSend(screen, true); !started)
        ask(QString::fromStdString(started.error()), false);
}

} // namespace lv::editor
