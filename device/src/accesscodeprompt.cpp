/*
 * A modal password box: a wrapped prompt above a masked line edit, with OK and Cancel.
 * askAccessCode builds one, runs it and hands back the typed text or nothing.
 */
#include "device/accesscodeprompt.h"

#include "i18n/translate.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace lv::device {

AccessCodePrompt::AccessCodePrompt(const QString& caption, const QString& prompt, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AccessCodePrompt"));
    setWindowTitle(caption);
    setFont(QFont(QStringLiteral("Tahoma"), font().pointSize()));
    m_prompt = new QLabel(prompt, this);
    m_prompt->setWordWrap(true);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("accessCode"));
    m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setMaxLength(255);
    m_prompt->setBuddy(m_edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(qtr("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(qtr("Cancel"));
    // OK is the default button, so Enter in the edit accepts.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addWidget(m_edit);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    // A fixed box, as wide as the prompt needs and at least a short sentence.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The prompt is at least 41 average characters wide, and with the fixed size constraint the
    // box grows to fit it.
    m_prompt->setMinimumWidth(fontMetrics().averageCharWidth() * 41);
    // Without a parent, the box is centred on the primary screen's available area, when there is
    // one.
    if (!parent)
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
}

QString AccessCodePrompt::code() const
{
    return m_edit->text();
}

std::optional<QString> askAccessCode(QWidget* parent, const QString& wanted)
{
    // wanted, when given, goes on its own line below the standard prompt.
    const QString text = wanted.isEmpty() ? qtr("Please Enter the Password")
                                          : qtr("Please Enter the Password") + QLatin1Char('\n') + wanted;
    AccessCodePrompt prompt(qtr("Password..."), text, parent);
    // Cancel, Escape or closing the window all give nullopt, while an empty code on OK is still
    // returned.
    if (prompt.exec() != QDialog::Accepted)
        return std::nullopt;
    return prompt.code();
}

} // namespace lv::device
