// The main window's way into the cluster send window and the Screens window.
#include "editor/clusterwindow.h"
#include "editor/editordocument.h"
#include "editor/mainwindow.h"
#include "editor/propertypages.h"
#include "editor/screentreemodel.h"
#include "editor/screenswindow.h"

#include "session/gateway.h"

#include <QComboBox>
#include <QStackedWidget>
#include <QTreeView>

namespace lv::editor {

// The cluster send window is created on first use and kept for later calls. Each call hands it the
// current gateway again, which can be null when none is held, then brings the window forward and
// returns it for the caller to drive.
ClusterSendWindow* TFrm_Main::openClusterWindow()
{
    if (!m_cluster)
        m_cluster = new ClusterSendWindow(m_workspace, *m_send, this);
    m_cluster->setGateway(m_gateway.get());
    m_cluster->show();
    m_cluster->raise();
    m_cluster->activateWindow();
    return m_cluster;
}

void TFrm_Main::programSendNoted(int screen)
{
    // The screen page shows when its screen last took its programs.
    if (m_pages->currentWidget() == m_screenPage && screen == currentScreen())
        m_screenPage->fill(session::describeScreen(m_workspace, screen));
}

// The screen number is not used: a status change on any screen asks the Screens window for a
// refresh, but only if that window has been opened.
void TFrm_Main::screenStatusNoted(int)
{
    if (m_screensWindow)
        m_screensWindow->refreshSoon();
}

ScreensWindow* TFrm_Main::openScreensWindow()
{
    if (!m_screensWindow) {
        m_screensWindow = new ScreensWindow(
            m_workspace,
            [this]() -> std::optional<std::vector<std::string>> {
                // With no gateway, or one that is not running, the window gets nullopt rather than
                // an empty list, so "not known" stays apart from "no terminal online".
                if (!m_gateway || !m_gateway->running())
                    return std::nullopt;
                return m_gateway->onlineTerminals();
            },
            this);
        connect(m_screensWindow, &ScreensWindow::screenChosen, this,
                [this](const QString& src) { selectScreen(src.toStdString()); });
        connect(m_screensWindow, &ScreensWindow::sendChangedRequested, this, &TFrm_Main::sendProgramsTo);
        // An edit may change what a screen would be sent.
        connect(m_document, &EditorDocument::programChanged, m_screensWindow, &ScreensWindow::refreshSoon);
        connect(m_document, &EditorDocument::structureChanged, m_screensWindow, &ScreensWindow::refreshSoon);
    }
    m_screensWindow->show();
    m_screensWindow->raise();
    m_screensWindow->activateWindow();
    return m_screensWindow;
}

void TFrm_Main::sendProgramsTo(const std::vector<std::string>& screenSrcs)
{
    ClusterSendWindow* cluster = openClusterWindow();
    // The entry whose data equals the Programs command is chosen. If findData finds none, it
    // returns -1, which leaves the combo with no selection.
    cluster->commandChoice()->setCurrentIndex(
        cluster->commandChoice()->findData(static_cast<int>(session::MultiCommand::Programs)));
    cluster->tickScreens(screenSrcs);
    cluster->start();
}

// Returns false when the project has no screen with that source string or the tree has no node for
// it. On success, the main window also comes to the front.
bool TFrm_Main::selectScreen(const std::string& screenSrc)
{
    const int screen = m_workspace.project().findScreenIndex(screenSrc);
    if (screen < 0)
        return false;
    const QModelIndex node = GetScreenNode(screen);
    if (!node.isValid())
        return false;
    m_tree->setCurrentIndex(node);
    m_tree->scrollTo(node);
    raise();
    activateWindow();
    return true;
}

} // namespace lv::editor
