#pragma once

#include "session/screentree.h"

#include <QWidget>

class QFormLayout;
class QLabel;

namespace lv::editor {

// The property page of a group: its name and how many screens it holds.
class GroupPage : public QWidget {
    Q_OBJECT
public:
    explicit GroupPage(QWidget* parent = nullptr);
    void fill(const QString& name, int screens);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    QLabel* m_nameLabel;
    QLabel* m_name;
    QLabel* m_screensLabel;
    QLabel* m_screens;
};

// The screen information page: how the screen is reached, its controller,
// size, memory, program document and when it last took its programs.
class ScreenInfoPage : public QWidget {
    Q_OBJECT
public:
    explicit ScreenInfoPage(QWidget* parent = nullptr);
    void fill(const session::ScreenInformation& info);
    QString communicationText() const;
    QString lastProgramSendText() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    static constexpr int kRows = 6;
    QLabel* m_captions[kRows];
    QLabel* m_values[kRows];
};

// A page whose editor comes with a later version: says so, never blank.
class PendingPage : public QWidget {
    Q_OBJECT
public:
    PendingPage(const char* what, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    const char* m_what;
    QLabel* m_label;
};

} // namespace lv::editor
