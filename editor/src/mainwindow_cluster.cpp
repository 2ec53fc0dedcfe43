// The main window's way into the cluster send window.
#include "editor/clusterwindow.h"
#include "editor/mainwindow.h"
#include "editor/propertypages.h"

#include <QStackedWidget>

namespace lv::editor {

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

} // namespace lv::editor
