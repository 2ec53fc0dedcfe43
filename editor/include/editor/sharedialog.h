#pragma once

#include "document/project.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace lv::editor {

// "Select the same parameters sceen": the screens alike to the program's
// screen, in the groups of the screen list, each with a check box (all
// checked at the start); "Select all" checks or unchecks them all. Only
// shows and collects: the sharing is doc::shareProgram.
class ShareScreensDialog : public QDialog {
    Q_OBJECT
public:
    ShareScreensDialog(const doc::Project& project, int screen, const QString& programName, QWidget* parent = nullptr);

    // The checked screens, in screen-list order.
    std::vector<int> chosenScreens() const;
    QTreeWidget* screenTree() const { return m_tree; }
    QCheckBox* selectAll() const { return m_all; }

private:
    void retranslate();
    void changeEvent(QEvent* event) override;

    QTreeWidget* m_tree;
    QCheckBox* m_all;
    QPushButton* m_select;
    QPushButton* m_cancel;
    QString m_programName;
};

} // namespace lv::editor
