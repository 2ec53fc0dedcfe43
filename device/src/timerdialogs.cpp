/*
 * Builds two service dialogs: one for a screen's daily switch-on/off timer and one for its
 * brightness. Each dialog edits a settings value loaded from the selected screen's record. When a
 * single screen is being edited, each change in the controls updates that value and stores it into
 * the workspace at once. When the context carries save targets, nothing is stored until Save
 * writes the value into every ticked screen; otherwise Setup turns the settings into a session job
 * and starts it. An m_loading flag is raised while the controls are filled from the record, so
 * their change signals neither write back nor re-check what was just read.
 */
#include "device/servicedialogs.h"

#include "session/timerjobs.h"

#include "document/json.h"
#include "i18n/translate.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace lv::device {

namespace {

// Returns the record of the context's screen, or a shared empty object when the index is negative
// or past the last screen, so the settings readers always get a JSON object. The static keeps the
// returned reference valid after the call returns.
const doc::Json& record(const ServiceContext& c)
{
    static const doc::Json none = doc::Json::object();
    const auto& screens = c.workspace.project().screens();
    return c.screen >= 0 && static_cast<size_t>(c.screen) < screens.size() ? screens[static_cast<size_t>(c.screen)]
                                                                          : none;
}

// "Save" instead of "Setup" when the dialog edits the settings of many screens.
QString setupCaption(const ServiceContext& c)
{
    // A set saveTargets also hides Close and, in both dialogs, holds back the storing that
    // otherwise follows each change.
    return c.saveTargets ? qtr("Save") : qtr("Setup");
}

// Writes the settings into every screen the context names, all at once.
template <typename Settings, typename Store>
void saveToScreens(ServiceDialog& dialog, const ServiceContext& c, const Settings& settings, Store store)
{
    // The ticked screen indices are taken at the moment of the click. An empty list stops here,
    // before anything is written.
    const std::vector<int> screens = c.saveTargets();
    if (screens.empty()) {
        dialog.showStatus(qtr("Tick the screens to save the settings in first."));
        return;
    }
    // The store callback gets the workspace, the indices as a span and the settings, and returns a
    // Status. On failure its error text takes the status line and no count is shown.
    if (Status stored = store(c.workspace, std::span<const int>(screens), settings); !stored) {
        dialog.showStatus(QString::fromStdString(stored.error()));
        return;
    }
    // %1 is the number of screens written: three ticked screens give "(3)".
    dialog.showStatus(qtr("Saved in every ticked screen (%1).").arg(screens.size()));
}

QTime timeOf(const std::string& text)
{
    // Text that does not parse as HH:mm, such as "25:00", falls back to 07:00, so a time edit
    // always shows a valid time.
    const QTime t = QTime::fromString(QString::fromStdString(text), QStringLiteral("HH:mm"));
    return t.isValid() ? t : QTime(7, 0);
}

QPushButton* button(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // With auto-default off, pressing Enter in an editor of the dialog does not press this button.
    b->setAutoDefault(false);
    return b;
}

// "Setup" and "Close" on the right, as every service dialog has them.
QHBoxLayout* setupCloseRow(QPushButton* setup, QDialog* dialog, const ServiceContext& c)
{
    auto* close = button(qtr("Close"), "close", dialog);
    // A page of another window has nothing of its own to close.
    close->setVisible(!c.saveTargets);
    // Close rejects the dialog, the same way as its window's close.
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    // The stretch pushes both buttons to the right edge.
    row->addStretch();
    row->addWidget(setup);
    row->addWidget(close);
    return row;
}

// The level a brightness slider stands at, as the operator counts it (1 to
// 16, as its ends are captioned), beside the slider.
QLabel* levelReadout(QSlider* slider, QWidget* parent)
{
    auto* readout = new QLabel(parent);
    readout->setObjectName(slider->objectName() + QStringLiteral("Value"));
    readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The minimum width fits "16" plus four pixels, so the slider does not shift when the readout
    // goes from one digit to two.
    readout->setMinimumWidth(readout->fontMetrics().horizontalAdvance(QStringLiteral("16")) + 4);
    // The slider counts from 0 and the readout adds one: a slider at 0 reads "1", and one at 15
    // reads "16".
    const auto show = [readout](int value) { readout->setText(QString::number(value + 1)); };
    QObject::connect(slider, &QSlider::valueChanged, readout, show);
    // The current value is shown once here, since valueChanged fires only on later changes.
    show(slider->value());
    return readout;
}

} // namespace

// ---- Switch-on/off timer ----

TFrm_Timer::TFrm_Timer(ServiceContext context, QWidget* parent)
    : ServiceDialog(context, qtr("Screen timer setting"), parent)
{
    setObjectName(QStringLiteral("TFrm_Timer"));
    m_set = new QRadioButton(qtr("Set timing on/off"), this);
    m_set->setObjectName(QStringLiteral("setTiming"));
    m_cancel = new QRadioButton(qtr("Cancel timing on/off"), this);
    m_cancel->setObjectName(QStringLiteral("cancelTiming"));
    // The button group makes the two radio buttons exclusive.
    auto* choice = new QButtonGroup(this);
    choice->addButton(m_set);
    choice->addButton(m_cancel);
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(m_set);
    modeRow->addWidget(m_cancel);
    modeRow->addStretch();

    auto* groups = new QGroupBox(qtr("Switch on and off times"), this);
    auto* grid = new QGridLayout(groups);
    // Row 0 heads the on and off columns; the group rows start at row 1.
    grid->addWidget(new QLabel(qtr("Switch on"), groups), 0, 2);
    grid->addWidget(new QLabel(qtr("Switch off"), groups), 0, 3);
    // Each of the three groups g fills grid row g+1: a label in column 0, its checkbox in column
    // 1, the on time in column 2 and the off time in column 3. The same index g picks the group in
    // m_use, m_on, m_off and m_settings.groups.
    for (int g = 0; g < 3; ++g) {
        grid->addWidget(new QLabel(qtr("Group %1").arg(g + 1), groups), g + 1, 0);
        m_use[g] = new QCheckBox(qtr("Turn On"), groups);
        m_use[g]->setObjectName(QStringLiteral("use%1").arg(g + 1));
        m_on[g] = new QTimeEdit(groups);
        m_off[g] = new QTimeEdit(groups);
        // Hours first in a mirrored (right-to-left) interface too.
        m_on[g]->setLayoutDirection(Qt::LeftToRight);
        m_off[g]->setLayoutDirection(Qt::LeftToRight);
        m_on[g]->setObjectName(QStringLiteral("on%1").arg(g + 1));
        m_off[g]->setObjectName(QStringLiteral("off%1").arg(g + 1));
        for (QTimeEdit* e : {m_on[g], m_off[g]}) {
            e->setDisplayFormat(QStringLiteral("HH:mm"));
            // One check per finished change, not one per typed digit.
            e->setKeyboardTracking(false);
        }
        grid->addWidget(m_use[g], g + 1, 1);
        grid->addWidget(m_on[g], g + 1, 2);
        grid->addWidget(m_off[g], g + 1, 3);
        // The lambda captures g by value, so each handler knows its own group.
        connect(m_use[g], &QCheckBox::toggled, this, [this, g](bool on) { groupTicked(g, on); });
        // Checked when the operator is done with the time (Enter, or the
        // focus leaves it), not at every step of the arrows on the way.
        connect(m_on[g], &QTimeEdit::editingFinished, this, [this, g] { timeEdited(g, true); });
        connect(m_off[g], &QTimeEdit::editingFinished, this, [this, g] { timeEdited(g, false); });
    }
    // The empty column 4 takes the spare width, which keeps the time columns packed to the left.
    grid->setColumnStretch(4, 1);

    auto* info = new QLabel(qtr("The screen switches itself on and off at these times every day. Each group in use "
                                "starts after the one before it ends."),
                            this);
    info->setWordWrap(true);
    info->setObjectName(QStringLiteral("information"));

    m_setup = button(setupCaption(m_context), "setup", this);
    connect(m_setup, &QPushButton::clicked, this, &TFrm_Timer::setupClicked);
    // In the exclusive group, picking either button toggles m_set, so this one connection stores
    // both setting and cancelling. The guard keeps load() from writing back the value it just
    // read.
    connect(m_set, &QRadioButton::toggled, this, [this] {
        if (!m_loading)
            store();
    });

    auto* content = new QVBoxLayout;
    content->addLayout(modeRow);
    content->addWidget(groups);
    content->addWidget(info);
    content->addLayout(setupCloseRow(m_setup, this, m_context));
    finishLayout(content);
    // Tab moves through the two radio buttons, then each group's checkbox, on time and off time in
    // row order, and ends on Setup.
    setTabOrder(m_set, m_cancel);
    QWidget* previous = m_cancel;
    for (int g = 0; g < 3; ++g)
        for (QWidget* w : {static_cast<QWidget*>(m_use[g]), static_cast<QWidget*>(m_on[g]),
                           static_cast<QWidget*>(m_off[g])}) {
            setTabOrder(previous, w);
            previous = w;
        }
    setTabOrder(previous, m_setup);
    // Loading comes last, once every control it fills exists.
    load();
}

void TFrm_Timer::showTime(QTimeEdit* edit, const std::string& text)
{
    // The previous flag is restored rather than cleared, so a call from load(), where the flag is
    // already up, does not lower it early.
    const bool was = m_loading;
    m_loading = true;
    edit->setTime(timeOf(text));
    m_loading = was;
}

void TFrm_Timer::load()
{
    // The flag stays up across the whole fill, so the toggled and editing handlers return early.
    m_loading = true;
    m_settings = doc::timerSettings(record(m_context));
    (m_settings.enabled ? m_set : m_cancel)->setChecked(true);
    for (int g = 0; g < 3; ++g) {
        m_use[g]->setChecked(m_settings.groups[g].use);
        showTime(m_on[g], m_settings.groups[g].on);
        showTime(m_off[g], m_settings.groups[g].off);
        // The enabled states are set here directly, because groupTicked returns at once while
        // loading.
        m_on[g]->setEnabled(m_settings.groups[g].use);
        m_off[g]->setEnabled(m_settings.groups[g].use);
    }
    m_loading = false;
}

void TFrm_Timer::store()
{
    // The radio state is read on each call, so a store triggered by a group change also carries
    // the current on/off choice.
    m_settings.enabled = m_set->isChecked();
    // When editing for many screens, the settings stay in the dialog until Save is pressed.
    if (m_context.saveTargets)
        return;
    // A single screen is stored on each change. On failure the error is shown, but m_settings
    // keeps the edit.
    if (Status stored = session::storeTimerSettings(m_context.workspace, m_context.screen, m_settings); !stored)
        showStatus(QString::fromStdString(stored.error()));
}

void TFrm_Timer::groupTicked(int g, bool ticked)
{
    if (m_loading)
        return;
    m_on[g]->setEnabled(ticked);
    m_off[g]->setEnabled(ticked);
    if (ticked) {
        // Both times start next to the neighbouring groups.
        const std::string start = session::timerGroupStart(m_settings, g);
        m_settings.groups[g].on = start;
        m_settings.groups[g].off = start;
        showTime(m_on[g], start);
        showTime(m_off[g], start);
    }
    // The use flag changes only after the start time has been computed from the settings.
    m_settings.groups[g].use = ticked;
    store();
}

void TFrm_Timer::timeEdited(int g, bool onTime)
{
    if (m_loading)
        return;
    QTimeEdit* edit = onTime ? m_on[g] : m_off[g];
    const QTime t = edit->time();
    // An edit whose time still equals the stored text, as parsed by timeOf, is not checked.
    // Setup's flush and focus leaving an untouched edit therefore ask nothing.
    if (edit->time() == timeOf(onTime ? m_settings.groups[g].on : m_settings.groups[g].off))
        return; // left as it was
    // The time goes to the check as minutes since midnight: 18:45 gives 18*60+45 = 1125. The
    // result carries the HH:mm text to keep and any message for the operator.
    const session::TimerEditResult r = session::checkTimerEdit(m_settings, g, onTime, t.hour() * 60 + t.minute());
    if (!r.message.empty())
        ask(QString::fromStdString(r.message));
    // The edit shows the value the check returned, which can differ from what was typed, and that
    // value is what gets stored.
    showTime(edit, r.value);
    (onTime ? m_settings.groups[g].on : m_settings.groups[g].off) = r.value;
    store();
}

void TFrm_Timer::setupClicked()
{
    // A time still being edited (a shortcut does not move the focus) is
    // checked and taken as editing it had finished.
    for (int g = 0; g < 3; ++g) {
        // Unticked groups are skipped, so their greyed times are never checked.
        if (!m_use[g]->isChecked())
            continue;
        timeEdited(g, true);
        timeEdited(g, false);
    }
    // The on/off choice is read again so the saved or sent settings match the radio buttons at the
    // moment of the click.
    m_settings.enabled = m_set->isChecked();
    if (m_context.saveTargets) {
        saveToScreens(*this, m_context, m_settings,
                      [](session::Workspace& w, std::span<const int> screens, const doc::TimerSettings& s) {
                          return session::storeTimerSettings(w, screens, s);
                      });
        return;
    }
    // Building the job can refuse the settings. The reason is then put to the operator and no job
    // starts.
    Result<session::Job> job = session::buildTimerJob(m_settings);
    if (!job) {
        ask(QString::fromStdString(job.error()));
        return;
    }
    // The status line is cleared first, so an earlier error does not stay beside the new job's
    // reports.
    showStatus(QString());
    startJob(std::move(job.value()));
}

// ---- Brightness ----

TFrm_Brightness::TFrm_Brightness(ServiceContext context, QWidget* parent)
    : ServiceDialog(context, qtr("Brightness adjustment"), parent)
{
    setObjectName(QStringLiteral("TFrm_Brightness"));
    m_manual = new QRadioButton(qtr("Manual adjustment"), this);
    m_manual->setObjectName(QStringLiteral("manual"));
    m_timed = new QRadioButton(qtr("Timer adjustment"), this);
    m_timed->setObjectName(QStringLiteral("timed"));
    // The button group makes manual and timed adjustment exclusive.
    auto* choice = new QButtonGroup(this);
    choice->addButton(m_manual);
    choice->addButton(m_timed);

    auto* manualBox = new QGroupBox(this);
    auto* manualRow = new QGridLayout(manualBox);
    m_manualLevel = new QSlider(Qt::Horizontal, manualBox);
    m_manualLevel->setObjectName(QStringLiteral("manualLevel"));
    // Levels run from 0 to kMaxBrightnessLevel; levelReadout shows each one a step higher.
    m_manualLevel->setRange(0, session::kMaxBrightnessLevel);
    // A page step of 1 makes a click in the groove, or PageUp, move by one level.
    m_manualLevel->setPageStep(1);
    m_manualLevel->setTickPosition(QSlider::TicksBelow);
    // The manual slider is at least about 40 average characters wide.
    m_manualLevel->setMinimumWidth(fontMetrics().averageCharWidth() * 40);
    // The radio button spans the four columns above the slider row.
    manualRow->addWidget(m_manual, 0, 0, 1, 4);
    manualRow->addWidget(new QLabel(qtr("Dark(1) "), manualBox), 1, 0);
    manualRow->addWidget(m_manualLevel, 1, 1);
    manualRow->addWidget(new QLabel(qtr("Bright(16)"), manualBox), 1, 2);
    manualRow->addWidget(levelReadout(m_manualLevel, manualBox), 1, 3);

    auto* timedBox = new QGroupBox(this);
    auto* grid = new QGridLayout(timedBox);
    grid->addWidget(m_timed, 0, 0, 1, 6);
    grid->addWidget(new QLabel(qtr("From"), timedBox), 1, 1, 1, 2);
    // Both captions share column 3 of row 1, one aligned left and one right, so they stand over
    // the two ends of the period sliders below.
    grid->addWidget(new QLabel(qtr("Dark(1) "), timedBox), 1, 3, Qt::AlignLeft);
    grid->addWidget(new QLabel(qtr("Bright(16)"), timedBox), 1, 3, Qt::AlignRight);
    // Each of the four periods r fills grid row r+2: checkbox, hour, minute, level slider and its
    // readout. The same r indexes m_settings.rows.
    for (int r = 0; r < 4; ++r) {
        m_use[r] = new QCheckBox(qtr("Period %1").arg(r + 1), timedBox);
        m_use[r]->setObjectName(QStringLiteral("use%1").arg(r + 1));
        m_hour[r] = new QComboBox(timedBox);
        m_hour[r]->setObjectName(QStringLiteral("hour%1").arg(r + 1));
        // The hour combo's index equals the hour ("00" at 0 up to "23" at 23), which load() relies
        // on when it sets the index from the parsed hour.
        for (int h = 0; h < 24; ++h)
            m_hour[r]->addItem(QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')));
        // Half hours only: the controller keeps one level per half hour.
        m_minute[r] = new QComboBox(timedBox);
        m_minute[r]->setObjectName(QStringLiteral("minute%1").arg(r + 1));
        // Index 0 is "00" and index 1 is "30".
        m_minute[r]->addItems({QStringLiteral("00"), QStringLiteral("30")});
        m_level[r] = new QSlider(Qt::Horizontal, timedBox);
        m_level[r]->setObjectName(QStringLiteral("level%1").arg(r + 1));
        m_level[r]->setRange(0, session::kMaxBrightnessLevel);
        m_level[r]->setPageStep(1);
        m_level[r]->setTickPosition(QSlider::TicksBelow);
        grid->addWidget(m_use[r], r + 2, 0);
        grid->addWidget(m_hour[r], r + 2, 1);
        grid->addWidget(m_minute[r], r + 2, 2);
        grid->addWidget(m_level[r], r + 2, 3);
        grid->addWidget(levelReadout(m_level[r], timedBox), r + 2, 4);
        // Every control of a row feeds edited(), which rebuilds the whole settings value.
        connect(m_use[r], &QCheckBox::toggled, this, &TFrm_Brightness::edited);
        connect(m_hour[r], &QComboBox::currentIndexChanged, this, &TFrm_Brightness::edited);
        connect(m_minute[r], &QComboBox::currentIndexChanged, this, &TFrm_Brightness::edited);
        connect(m_level[r], &QSlider::valueChanged, this, &TFrm_Brightness::edited);
    }
    // The slider column takes the spare width.
    grid->setColumnStretch(3, 1);
    // As in the timer dialog, m_manual's toggled fires for either choice in the exclusive group.
    connect(m_manual, &QRadioButton::toggled, this, &TFrm_Brightness::edited);
    connect(m_manualLevel, &QSlider::valueChanged, this, &TFrm_Brightness::edited);

    m_setup = button(setupCaption(m_context), "setup", this);
    connect(m_setup, &QPushButton::clicked, this, &TFrm_Brightness::setupClicked);
    auto* content = new QVBoxLayout;
    content->addWidget(manualBox);
    content->addWidget(timedBox);
    content->addLayout(setupCloseRow(m_setup, this, m_context));
    finishLayout(content);
    // Tab moves through manual, its slider and timed, then each row's checkbox, hour, minute and
    // level, and ends on Setup.
    QWidget* previous = m_manual;
    for (QWidget* w : {static_cast<QWidget*>(m_manualLevel), static_cast<QWidget*>(m_timed)}) {
        setTabOrder(previous, w);
        previous = w;
    }
    for (int r = 0; r < 4; ++r)
        for (QWidget* w : {static_cast<QWidget*>(m_use[r]), static_cast<QWidget*>(m_hour[r]),
                           static_cast<QWidget*>(m_minute[r]), static_cast<QWidget*>(m_level[r])}) {
            setTabOrder(previous, w);
            previous = w;
        }
    setTabOrder(previous, m_setup);
    load();
}

void TFrm_Brightness::load()
{
    m_loading = true;
    m_settings = doc::brightnessSettings(record(m_context));
    (m_settings.mode == 1 ? m_timed : m_manual)->setChecked(true);
    m_manualLevel->setValue(m_settings.manualLevel);
    for (int r = 0; r < 4; ++r) {
        const doc::BrightnessSettings::Row& row = m_settings.rows[r];
        m_use[r]->setChecked(row.use);
        // A time that does not parse shows as 00:00. Minutes from 30 to 59 show as "30": "08:45"
        // appears as 08:30, and after the next edit it is stored that way.
        const QTime t = QTime::fromString(QString::fromStdString(row.time), QStringLiteral("HH:mm"));
        m_hour[r]->setCurrentIndex(t.isValid() ? t.hour() : 0);
        m_minute[r]->setCurrentIndex(t.isValid() && t.minute() >= 30 ? 1 : 0);
        m_level[r]->setValue(row.level);
    }
    // The flag is lowered before updateEnabled, which works from the checked states just set.
    m_loading = false;
    updateEnabled();
}

void TFrm_Brightness::updateEnabled()
{
    // The manual slider is usable only in manual mode, and the period checkboxes only in timed
    // mode.
    const bool timed = m_timed->isChecked();
    m_manualLevel->setEnabled(!timed);
    for (int r = 0; r < 4; ++r) {
        m_use[r]->setEnabled(timed);
        // A row not ticked keeps its time and level, greyed.
        const bool on = timed && m_use[r]->isChecked();
        m_hour[r]->setEnabled(on);
        m_minute[r]->setEnabled(on);
        m_level[r]->setEnabled(on);
    }
}

void TFrm_Brightness::edited()
{
    if (m_loading)
        return;
    // Each change rebuilds every field from the controls, so the stored value always matches what
    // the form shows.
    m_settings.mode = m_timed->isChecked() ? 1 : 0;
    m_settings.manualLevel = m_manualLevel->value();
    for (int r = 0; r < 4; ++r) {
        doc::BrightnessSettings::Row& row = m_settings.rows[r];
        row.use = m_use[r]->isChecked();
        // Hour "07" and minute "30" give "07:30".
        row.time = m_hour[r]->currentText().toStdString() + ":" + m_minute[r]->currentText().toStdString();
        row.level = m_level[r]->value();
    }
    updateEnabled();
    // When editing for many screens, the value waits for Save.
    if (m_context.saveTargets)
        return;
    if (Status stored = session::storeBrightnessSettings(m_context.workspace, m_context.screen, m_settings); !stored)
        showStatus(QString::fromStdString(stored.error()));
}

// No flush is needed here: each control change has already reached m_settings through edited().
void TFrm_Brightness::setupClicked()
{
    if (m_context.saveTargets) {
        saveToScreens(*this, m_context, m_settings,
                      [](session::Workspace& w, std::span<const int> screens, const doc::BrightnessSettings& s) {
                          return session::storeBrightnessSettings(w, screens, s);
                      });
        return;
    }
    // Building the job can refuse the settings. The reason is put to the operator and nothing is
    // sent.
    Result<session::Job> job = session::buildBrightnessJob(m_settings);
    if (!job) {
        ask(QString::fromStdString(job.error()));
        return;
    }
    showStatus(QString());
    startJob(std::move(job.value()));
}

} // namespace lv::device
