#pragma once

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;

namespace lv::device {

// The small box that asks for an access code before a guarded command or
// service dialog: the prompt, a masked edit of at most 255 characters, OK
// (the default) and Cancel.
class AccessCodePrompt : public QDialog {
    Q_OBJECT
public:
    AccessCodePrompt(const QString& caption, const QString& prompt, QWidget* parent = nullptr);

    QString code() const;
    QLineEdit* edit() const { return m_edit; }

private:
    QLabel* m_prompt;
    QLineEdit* m_edit;
};

// Asks with the caption "Password..." and the prompt "Please Enter the
// Password": the text typed on OK, nullopt on Cancel.
// wanted, when given, says which code the entry takes (the installer code
// for the screen parameters, ...) beneath the prompt.
std::optional<QString> askAccessCode(QWidget* parent, const QString& wanted = QString());

} // namespace lv::device
