/*
 * Builds three read-only property pages: one showing a group's name and screen count, one showing
 * six captioned values about a screen, and one showing a single centred message. The form pages
 * are laid out through the shared formLayout helper and hold their values in labels from
 * valueLabel. Each page sets its captions again when a LanguageChange event arrives. Values given
 * to fill therefore survive a language switch while the captions follow it.
 */
#include "editor/propertypages.h"

#include "i18n/translate.h"

#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace lv::editor {

namespace {

// Values can be selected with the mouse for copying but not edited. Word wrap lets a long value
// make its row taller instead of widening the page.
QLabel* valueLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The form sits in an outer vertical layout followed by a stretch, which keeps the rows packed at
// the top of a tall page. Callers add rows to the returned form, which the outer layout owns.
QFormLayout* formLayout(QWidget* page)
{
    auto* outer = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    outer->addLayout(form);
    outer->addStretch();
    return form;
}

} // namespace

GroupPage::GroupPage(QWidget* parent)
    : QWidget(parent)
    , m_nameLabel(new QLabel(this))
    , m_name(valueLabel(this))
    , m_screensLabel(new QLabel(this))
    , m_screens(valueLabel(this))
{
    QFormLayout* form = formLayout(this);
    form->addRow(m_nameLabel, m_name);
    form->addRow(m_screensLabel, m_screens);
    // Captions are set here and later only by changeEvent. The value labels stay empty until fill
    // is called.
    retranslate();
}

void GroupPage::fill(const QString& name, int screens)
{
    m_name->setText(name);
    m_screens->setText(QString::number(screens));
}

void GroupPage::retranslate()
{
    m_nameLabel->setText(qtr("Group name:"));
    m_screensLabel->setText(qtr("Screens:"));
}

void GroupPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

ScreenInfoPage::ScreenInfoPage(QWidget* parent)
    : QWidget(parent)
{
    QFormLayout* form = formLayout(this);
    for (int i = 0; i < kRows; ++i) {
        m_captions[i] = new QLabel(this);
        m_values[i] = valueLabel(this);
        // The buddy link ties each caption to the value label in its row.
        m_captions[i]->setBuddy(m_values[i]);
        form->addRow(m_captions[i], m_values[i]);
    }
    retranslate();
}

void ScreenInfoPage::fill(const session::ScreenInformation& info)
{
    // The order of these fields must match the captions in retranslate and the fixed indices used
    // by communicationText (0) and lastProgramSendText (5).
    const std::string* texts[kRows] = {&info.communication, &info.controller, &info.dimensions, &info.memory,
                                       &info.playFile, &info.lastProgramSend};
    for (int i = 0; i < kRows; ++i)
        m_values[i]->setText(QString::fromStdString(*texts[i]));
}

QString ScreenInfoPage::communicationText() const
{
    return m_values[0]->text();
}

QString ScreenInfoPage::lastProgramSendText() const
{
    return m_values[5]->text();
}

void ScreenInfoPage::retranslate()
{
    // The untranslated caption strings are kept here and passed to qtr on every call, so the
    // captions follow whatever language is current.
    const char* captions[kRows] = {N_("Communication mode:"), N_("Controller type:"), N_("Dimensions:"),
                                   N_("Memory:"),           N_("Play file:"),       N_("Programs last sent:")};
    for (int i = 0; i < kRows; ++i)
        m_captions[i]->setText(qtr(captions[i]));
}

void ScreenInfoPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

PendingPage::PendingPage(const char* what, QWidget* parent)
    : QWidget(parent)
    , m_what(what)
    , m_label(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_label);
    // Only the pointer is stored in m_what, so the text it points to must outlive the page.
    // changeEvent translates it again on each language switch.
    m_label->setText(qtr(m_what));
}

void PendingPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        m_label->setText(qtr(m_what));
    QWidget::changeEvent(event);
}

} // namespace lv::editor
