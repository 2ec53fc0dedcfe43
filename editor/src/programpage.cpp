/*
 * Edits one program's settings on a form: name, kind, play mode, aging dates, daily times,
 * weekdays and the magic border. fill loads a program's JSON into m_settings and shows it, and
 * showSettings writes m_settings into the controls under a Loading guard. Each operator action
 * calls edited, which reads the form back through fromControls, applies the session correction for
 * the field touched, stores and redisplays the result and emits settingsEdited. A kind change is
 * only emitted as kindChosen. retranslate refills every list and text and then shows the settings
 * again.
 */
#include "editor/programpage.h"

#include "fields.h"

#include "compiler/borders.h"
#include "document/templates.h"
#include "i18n/translate.h"
#include "platform/storedpath.h"
#include "session/filelist.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QStringList>
#include <QVBoxLayout>

namespace lv::editor {

namespace {

// Weekday captions, Monday first; index d goes with session::weekdayBit(d + 1) in showSettings and
// fromControls.
const char* const kDays[] = {N_("Mon."), N_("Tue."), N_("Wed."), N_("Thu."), N_("Fri."), N_("Sat."), N_("Sun.")};
// Display methods in the order of BorderSettings::style, which showSettings clamps to 0..6.
const char* const kBorderStyles[] = {N_("Flicker"),
                                     N_("Clockwise rotation"),
                                     N_("Counterclockwise rotation"),
                                     N_("Flicker and clockwise rotation"),
                                     N_("Flicker and counterclockwise rotation"),
                                     N_("Colors alternating"),
                                     N_("Static")};
// Names for BorderSettings::color 1..3, at list index color - 1.
const char* const kColors[] = {N_("Red"), N_("Green"), N_("Yellow")};

// Long rows wrap their field below the label, and every field grows to the form's width.
QFormLayout* newForm()
{
    auto* form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return form;
}

// A pattern as its list entry shows it: at twice its size, single-colour
// patterns in the chosen colour.
QIcon patternIcon(const QImage& pattern, int mode, int color)
{
    compiler::BorderSettings s;
    s.mode = mode;
    s.color = color;
    s.width = std::max(1, pattern.height());
    QImage picture = pattern.convertToFormat(QImage::Format_RGB32);
    // In mode 0 a pattern is a mask: each pixel whose red is at least 128 takes the chosen colour.
    // Multi-colour patterns keep their own colours.
    if (mode == 0)
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qRed(picture.pixel(x, y)) >= 128)
                    picture.setPixel(x, y, compiler::colorFromCode(color).rgb());
    // Centred in an entry as high as the highest pattern (7 rows).
    QImage entry(64, 14, QImage::Format_ARGB32);
    entry.fill(Qt::transparent);
    QPainter painter(&entry);
    // Doubled, a 7-row pattern becomes 14 rows and fills the entry; a 3-row one becomes 6 and sits
    // at y = (14 - 6) / 2 = 4.
    const QImage doubled = picture.scaled(picture.width() * 2, picture.height() * 2);
    painter.drawImage(0, (entry.height() - doubled.height()) / 2, doubled);
    return QIcon(QPixmap::fromImage(entry));
}

} // namespace

// The 24 moving-speed entries, with index 0 marked fastest and index 23 slowest.
// BorderSettings::speed is that index, clamped to 0..23 in showSettings.
QStringList speedEntries()
{
    QStringList entries;
    for (int i = 1; i <= 24; ++i)
        entries << (i == 1 ? qtr("1(Fastest)") : i == 24 ? qtr("24(Slowest)") : QString::number(i));
    return entries;
}

// The tracker is attached after build and retranslate have created and filled every control.
ProgramPage::ProgramPage(EditFlags& flags, QWidget* parent)
    : QWidget(parent)
    , m_flags(flags)
{
    build();
    retranslate();
    auto* tracker = new EditTracker(m_flags, this);
    tracker->track(this);
}

// Creates every control once, without captions or list entries; retranslate supplies those.
void ProgramPage::build()
{
    auto* outer = new QVBoxLayout(this);
    // Both warning labels start hidden; showMissingFiles and showNeverPlays show them only when
    // they have text.
    m_missing = new QLabel(this);
    m_missing->setObjectName(QStringLiteral("missingFiles"));
    m_missing->setWordWrap(true);
    m_missing->setStyleSheet(QStringLiteral("color: #b00000;"));
    m_missing->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_missing->hide();
    outer->addWidget(m_missing);
    m_never = new QLabel(this);
    m_never->setObjectName(QStringLiteral("neverPlays"));
    m_never->setWordWrap(true);
    m_never->setStyleSheet(QStringLiteral("QLabel { background: #fff4ce; border: 1px solid #e0c060; "
                                          "border-radius: 3px; padding: 4px 6px; color: #5c4400; }"));
    m_never->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_never->hide();
    outer->addWidget(m_never);
    QFormLayout* form = newForm();
    outer->addLayout(form);

    m_nameLabel = new QLabel(this);
    m_name = new QLineEdit(this);
    m_name->setMaxLength(session::kMaxNameLength);
    form->addRow(m_nameLabel, m_name);
    m_typeLabel = new QLabel(this);
    m_type = new QComboBox(this);
    m_sendDynamic = new QPushButton(this);
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(m_type, 1);
    typeRow->addWidget(m_sendDynamic);
    form->addRow(m_typeLabel, typeRow);
    // The click is forwarded as dynamicProgramSendRequested; showSettings shows the button only
    // for a dynamic program.
    connect(m_sendDynamic, &QPushButton::clicked, this, &ProgramPage::dynamicProgramSendRequested);

    m_playLabel = new QLabel(this);
    auto* play = new QGridLayout;
    m_order = new QRadioButton(this);
    m_timed = new QRadioButton(this);
    // A group of their own makes these two exclusive with each other and not with the border
    // source buttons.
    auto* playGroup = new QButtonGroup(this);
    playGroup->addButton(m_order);
    playGroup->addButton(m_timed);
    // Play count (unit t) and play length in seconds (unit s); updateEnabled enables only the one
    // the play mode uses.
    m_times = new CorrectingSpinBox(this);
    m_times->setRange(session::kMinPlayTimes, session::kMaxPlayTimes);
    m_length = new CorrectingSpinBox(this);
    m_length->setRange(session::kMinPlayLength, session::kMaxPlayLength);
    m_timesUnit = new QLabel(this);
    m_lengthUnit = new QLabel(this);
    play->addWidget(m_order, 0, 0);
    play->addWidget(m_times, 0, 1);
    play->addWidget(m_timesUnit, 0, 2);
    play->addWidget(m_timed, 1, 0);
    play->addWidget(m_length, 1, 1);
    play->addWidget(m_lengthUnit, 1, 2);
    play->setColumnStretch(1, 1);
    form->addRow(m_playLabel, play);

    m_aging = new QCheckBox(this);
    form->addRow(m_aging);
    m_startDateLabel = new QLabel(this);
    m_startDate = new QDateEdit(this);
    m_endDateLabel = new QLabel(this);
    m_endDate = new QDateEdit(this);
    // With keyboard tracking off, dateChanged fires when typing is done, not on each keystroke, so
    // edited sees whole dates.
    for (QDateEdit* d : {m_startDate, m_endDate}) {
        d->setCalendarPopup(true);
        d->setKeyboardTracking(false);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // A date reads year first in a mirrored interface too (bidi would show 14-12-2026).
        d->setLayoutDirection(Qt::LeftToRight);
    }
    form->addRow(m_startDateLabel, m_startDate);
    form->addRow(m_endDateLabel, m_endDate);

    m_playTime = new QCheckBox(this);
    form->addRow(m_playTime);
    m_startTimeLabel = new QLabel(this);
    m_startTime = new QTimeEdit(this);
    m_endTimeLabel = new QLabel(this);
    m_endTime = new QTimeEdit(this);
    for (QTimeEdit* t : {m_startTime, m_endTime}) {
        t->setKeyboardTracking(false);
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        // Hours first in a mirrored interface too (bidi would show 59:59:23).
        t->setLayoutDirection(Qt::LeftToRight);
    }
    form->addRow(m_startTimeLabel, m_startTime);
    form->addRow(m_endTimeLabel, m_endTime);

    m_weekly = new QCheckBox(this);
    form->addRow(m_weekly);
    auto* days = new QGridLayout;
    for (int d = 0; d < 7; ++d) {
        m_days[d] = new QCheckBox(this);
        // Seven days in rows of four: d / 4 is the row and d % 4 the column, so Friday (d = 4)
        // starts the second row.
        days->addWidget(m_days[d], d / 4, d % 4);
    }
    form->addRow(days);

    m_border = new QGroupBox(this);
    m_border->setCheckable(true);
    QFormLayout* borderForm = newForm();
    m_border->setLayout(borderForm);
    m_sourceLabel = new QLabel(this);
    auto* sources = new QHBoxLayout;
    auto* sourceGroup = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        m_source[i] = new QRadioButton(this);
        // Ids 0, 1 and 2 are single colour, suit and manual, the values BorderSettings::mode uses.
        sourceGroup->addButton(m_source[i], i);
        sources->addWidget(m_source[i]);
    }
    sources->addStretch();
    borderForm->addRow(m_sourceLabel, sources);
    m_patternLabel = new QLabel(this);
    m_pattern = new QComboBox(this);
    // Matches the 64x14 entry images that patternIcon draws.
    m_pattern->setIconSize(QSize(64, 14));
    borderForm->addRow(m_patternLabel, m_pattern);
    m_borderColorLabel = new QLabel(this);
    m_borderColor = new QComboBox(this);
    borderForm->addRow(m_borderColorLabel, m_borderColor);
    m_fileLabel = new QLabel(this);
    auto* fileRow = new QHBoxLayout;
    m_file = new QLineEdit(this);
    m_file->setReadOnly(true);
    m_browse = new QPushButton(this);
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(m_browse);
    borderForm->addRow(m_fileLabel, fileRow);
    m_styleLabel = new QLabel(this);
    m_style = new QComboBox(this);
    borderForm->addRow(m_styleLabel, m_style);
    m_speedLabel = new QLabel(this);
    m_speed = new QComboBox(this);
    borderForm->addRow(m_speedLabel, m_speed);
    m_stepLabel = new QLabel(this);
    m_step = new QComboBox(this);
    // Entry i - 1 is step i, so moveStep 1..8 maps to index 0..7.
    for (int i = 1; i <= 8; ++i)
        m_step->addItem(QString::number(i));
    borderForm->addRow(m_stepLabel, m_step);
    m_widthLabel = new QLabel(this);
    m_width = new QLabel(this);
    borderForm->addRow(m_widthLabel, m_width);
    outer->addWidget(m_border);
    outer->addStretch();

    // Each label's shortcut focuses its field. The play row goes to Order Play, and the picture
    // row goes to Browse because the file field is read-only.
    const std::pair<QLabel*, QWidget*> buddies[] = {
        {m_nameLabel, m_name},           {m_typeLabel, m_type},         {m_playLabel, m_order},
        {m_startDateLabel, m_startDate}, {m_endDateLabel, m_endDate},   {m_startTimeLabel, m_startTime},
        {m_endTimeLabel, m_endTime},     {m_sourceLabel, m_source[0]},  {m_patternLabel, m_pattern},
        {m_borderColorLabel, m_borderColor}, {m_fileLabel, m_browse}, {m_styleLabel, m_style},
        {m_speedLabel, m_speed},         {m_stepLabel, m_step}};
    for (const auto& [label, field] : buddies)
        label->setBuddy(field);

    // What the operator does, never what filling the page does.
    connect(m_name, &QLineEdit::editingFinished, this, [this] { edited(Name); });
    // The kind is not stored here; it is emitted for the document's owner, and only when writing
    // is allowed. Index 1 is Dynamic.
    connect(m_type, &QComboBox::activated, this, [this](int index) {
        if (m_flags.canWrite())
            emit kindChosen(index == 1 ? doc::DynamicProgram : doc::NormalProgram);
    });
    connect(m_order, &QRadioButton::clicked, this, [this] { edited(PlayMode); });
    connect(m_timed, &QRadioButton::clicked, this, [this] { edited(PlayMode); });
    connect(m_times, &QSpinBox::valueChanged, this, [this] { edited(Times); });
    connect(m_length, &QSpinBox::valueChanged, this, [this] { edited(Length); });
    connect(m_aging, &QCheckBox::clicked, this, [this] { edited(Aging); });
    connect(m_startDate, &QDateEdit::dateChanged, this, [this] { edited(Dates); });
    connect(m_endDate, &QDateEdit::dateChanged, this, [this] { edited(Dates); });
    connect(m_playTime, &QCheckBox::clicked, this, [this] { edited(PlayTime); });
    connect(m_startTime, &QTimeEdit::timeChanged, this, [this] { edited(DailyTimes); });
    connect(m_endTime, &QTimeEdit::timeChanged, this, [this] { edited(DailyTimes); });
    connect(m_weekly, &QCheckBox::clicked, this, [this] { edited(Weekly); });
    // Every day box reports the same Weekly field, since fromControls reads all seven at once.
    for (QCheckBox* day : m_days)
        connect(day, &QCheckBox::clicked, this, [this] { edited(Weekly); });
    connect(m_border, &QGroupBox::clicked, this, [this] { edited(Border); });
    connect(sourceGroup, &QButtonGroup::idClicked, this, [this] { edited(Border); });
    // activated fires only on the operator's choice, not on setCurrentIndex, so refilling a list
    // is not an edit.
    for (QComboBox* list : {m_pattern, m_borderColor, m_style, m_speed, m_step})
        connect(list, &QComboBox::activated, this, [this] { edited(Border); });
    connect(m_browse, &QPushButton::clicked, this, &ProgramPage::browseBorderFile);
    // The lists are as wide as their longest entry in the language shown:
    // the page grows rather than cut an entry off.
    for (QComboBox* list : findChildren<QComboBox*>())
        list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

// Runs under a Loading guard because clearing and refilling the lists changes their selections.
// showSettings then restores those selections from m_settings, which the clears dropped.
void ProgramPage::retranslate()
{
    const Loading loading(m_flags);
    showMissingFiles();
    showNeverPlays();
    m_nameLabel->setText(qtr("Program Name:"));
    m_typeLabel->setText(qtr("Program type:"));
    m_type->clear();
    m_type->addItems({qtr("Normal"), qtr("Dynamic")});
    m_sendDynamic->setText(qtr("Dynamic Program"));
    m_sendDynamic->setToolTip(qtr("Sends the screen's ticked dynamic program alone"));
    m_playLabel->setText(qtr("Play:"));
    m_order->setText(qtr("Order Play"));
    m_timed->setText(qtr("Time Play"));
    // A choice's caption is never squeezed when the page is at its narrowest.
    for (QRadioButton* choice : {m_order, m_timed})
        choice->setMinimumWidth(choice->sizeHint().width());
    m_timesUnit->setText(qtr("t"));
    m_lengthUnit->setText(qtr("s"));
    m_times->setToolTip(qtr("How many times the program plays"));
    m_length->setToolTip(qtr("How long the program plays, in seconds"));
    m_aging->setText(qtr("Play aging"));
    m_playTime->setText(qtr("Play time"));
    for (QLabel* l : {m_startDateLabel, m_startTimeLabel})
        l->setText(qtr("Start:"));
    for (QLabel* l : {m_endDateLabel, m_endTimeLabel})
        l->setText(qtr("End:"));
    m_weekly->setText(qtr("Play Weekly"));
    for (int d = 0; d < 7; ++d)
        m_days[d]->setText(qtr(kDays[d]));
    m_border->setTitle(qtr("Magic Border"));
    m_sourceLabel->setText(qtr("Source:"));
    m_source[0]->setText(qtr("Single color"));
    m_source[1]->setText(qtr("Suit"));
    m_source[2]->setText(qtr("Manual"));
    m_patternLabel->setText(qtr("Pattern:"));
    m_borderColorLabel->setText(qtr("Color:"));
    m_borderColor->clear();
    for (const char* c : kColors)
        m_borderColor->addItem(qtr(c));
    m_fileLabel->setText(qtr("Picture:"));
    m_browse->setText(qtr("Browse..."));
    m_browse->setMinimumWidth(m_browse->sizeHint().width()); // the file field gives way, not the button
    m_styleLabel->setText(qtr("Display method:"));
    m_style->clear();
    for (const char* s : kBorderStyles)
        m_style->addItem(qtr(s));
    m_speedLabel->setText(qtr("Moving speed:"));
    m_speed->clear();
    m_speed->addItems(speedEntries());
    m_stepLabel->setText(qtr("Move steps:"));
    m_widthLabel->setText(qtr("Width:"));
    showSettings(m_settings);
    remeasureLists(this);
}

void ProgramPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

// Mode 1 (suit) lists the multi-colour patterns; modes 0 and 2 list the single-colour ones. Each
// icon is drawn in the current border colour, and each tooltip numbers the pattern from 1.
void ProgramPage::fillPatterns()
{
    const Loading loading(m_flags);
    const compiler::BorderSettings& b = m_settings.border;
    const std::vector<QImage>& list = b.mode == 1 ? compiler::multiColorPatterns() : compiler::singleColorPatterns();
    m_pattern->clear();
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The entry: the pattern, then its height.
        m_pattern->addItem(patternIcon(list[i], b.mode == 1 ? 1 : 0, b.color), QString::number(list[i].height()));
        m_pattern->setItemData(static_cast<int>(i), qtr("Pattern %1").arg(i + 1),
                               Qt::ToolTipRole);
    }
}

// Loads one program. The screen's colour count later decides whether the suit source is allowed,
// m_kind sets the type list and the dynamic button, and missing files are listed above the form.
void ProgramPage::fill(const doc::Json& program, int screenColors, QDate today)
{
    m_colors = screenColors;
    m_kind = doc::readInt(program, "Pro_showstyle");
    m_settings = session::programSettings(program, today);
    showSettings(m_settings);
    m_missingFiles = session::missingProgramFiles(program);
    showMissingFiles();
}

void ProgramPage::setNeverPlays(const std::string& reason)
{
    m_neverReason = reason;
    showNeverPlays();
}

// An empty reason hides the notice; otherwise the reason is set into the sentence.
void ProgramPage::showNeverPlays()
{
    m_never->setVisible(!m_neverReason.empty());
    m_never->setText(m_neverReason.empty()
                         ? QString()
                         : qtr("This program can never play: %1. Sending it changes nothing on the screen.")
                               .arg(QString::fromStdString(m_neverReason)));
}

// Names are joined with commas; with none the label is hidden.
void ProgramPage::showMissingFiles()
{
    QStringList names;
    for (const std::string& name : m_missingFiles)
        names << QString::fromStdString(name);
    m_missing->setVisible(!names.isEmpty());
    m_missing->setText(names.isEmpty() ? QString()
                                       : qtr("Files of this program are missing; until they are back the screen shows "
                                             "a placeholder page for each: %1")
                                             .arg(names.join(QStringLiteral(", "))));
}

// Writes s into every control under a Loading guard but does not store it; callers set m_settings.
// With daily times off, the form shows the whole day, 00:00:00 to 23:59:59. Out-of-range values
// are clamped into the lists: colour 0 shows as Red, and speed 30 shows as 24 (index 23).
void ProgramPage::showSettings(const session::ProgramSettings& s)
{
    const Loading loading(m_flags);
    m_name->setText(QString::fromStdString(s.name));
    m_type->setCurrentIndex(m_kind == doc::DynamicProgram ? 1 : 0);
    m_sendDynamic->setVisible(m_kind == doc::DynamicProgram);
    // A shared program's kind is not this page's to change.
    m_type->setEnabled(m_kind == doc::NormalProgram || m_kind == doc::DynamicProgram);
    m_order->setChecked(!s.timed);
    m_timed->setChecked(s.timed);
    m_times->setValue(s.times);
    m_length->setValue(s.length);
    m_aging->setChecked(s.aging);
    m_startDate->setDate(s.startDate);
    m_endDate->setDate(s.endDate);
    m_playTime->setChecked(s.playTime);
    m_startTime->setTime(s.playTime ? s.startTime : QTime(0, 0, 0));
    m_endTime->setTime(s.playTime ? s.endTime : QTime(23, 59, 59));
    m_weekly->setChecked(s.weekly);
    for (int d = 0; d < 7; ++d)
        m_days[d]->setChecked(s.weekdays & session::weekdayBit(d + 1));
    const compiler::BorderSettings& b = s.border;
    m_border->setChecked(b.flag != 0);
    for (int i = 0; i < 3; ++i)
        m_source[i]->setChecked(b.mode == i);
    // The list is refilled for the mode before b.line selects in it; manual mode selects nothing
    // (-1).
    fillPatterns();
    m_pattern->setCurrentIndex(b.mode == 2 ? -1 : b.line);
    m_borderColor->setCurrentIndex(std::clamp(b.color, 1, 3) - 1);
    m_file->setText(QString::fromStdString(b.otherFile));
    m_style->setCurrentIndex(std::clamp(b.style, 0, 6));
    m_speed->setCurrentIndex(std::clamp(b.speed, 0, 23));
    m_step->setCurrentIndex(std::clamp(b.moveStep, 1, 8) - 1);
    // The width is shown only while a border is on.
    m_width->setText(b.flag ? qtr("%1 pixels").arg(b.width) : QString());
    updateEnabled();
}

// Reads the controls' own checked states, so it runs last in showSettings, after they are set.
void ProgramPage::updateEnabled()
{
    const bool timed = m_timed->isChecked();
    m_times->setEnabled(!timed);
    m_length->setEnabled(timed);
    for (QWidget* w : std::initializer_list<QWidget*>{m_startDate, m_endDate, m_startDateLabel, m_endDateLabel})
        w->setEnabled(m_aging->isChecked());
    for (QWidget* w : std::initializer_list<QWidget*>{m_startTime, m_endTime, m_startTimeLabel, m_endTimeLabel})
        w->setEnabled(m_playTime->isChecked());
    for (QCheckBox* day : m_days)
        day->setEnabled(m_weekly->isChecked());
    // The border's settings only while there is a border; each pattern
    // source enables only its own controls.
    const bool border = m_border->isChecked();
    const int mode = m_source[2]->isChecked() ? 2 : m_source[1]->isChecked() ? 1 : 0;
    m_pattern->setEnabled(border && mode != 2);
    m_patternLabel->setEnabled(border && mode != 2);
    m_borderColor->setEnabled(border && mode == 0);
    m_file->setEnabled(border && mode == 2);
    m_browse->setEnabled(border && mode == 2);
    for (QWidget* w : std::initializer_list<QWidget*>{m_style, m_speed, m_step})
        w->setEnabled(border);
    for (int i = 0; i < 3; ++i)
        m_source[i]->setEnabled(border && (i != 1 || session::multiColorBorderAllowed(m_colors)));
}

session::ProgramSettings ProgramPage::fromControls() const
{
    // Starts from m_settings, so values no control sets here, such as the border's picture file
    // and width, carry over unchanged.
    session::ProgramSettings s = m_settings;
    s.name = m_name->text().toStdString();
    s.timed = m_timed->isChecked();
    s.times = m_times->value();
    s.length = m_length->value();
    s.aging = m_aging->isChecked();
    s.startDate = m_startDate->date();
    s.endDate = m_endDate->date();
    s.playTime = m_playTime->isChecked();
    s.startTime = m_startTime->time();
    s.endTime = m_endTime->time();
    s.weekly = m_weekly->isChecked();
    s.weekdays = 0;
    for (int d = 0; d < 7; ++d)
        if (m_days[d]->isChecked())
            s.weekdays |= session::weekdayBit(d + 1);
    compiler::BorderSettings& b = s.border;
    b.flag = m_border->isChecked() ? 1 : 0;
    b.mode = m_source[2]->isChecked() ? 2 : m_source[1]->isChecked() ? 1 : 0;
    // Manual mode shows no pattern, and an empty list gives -1; either way the stored line is
    // kept.
    if (b.mode != 2 && m_pattern->currentIndex() >= 0)
        b.line = m_pattern->currentIndex();
    // Indexes map back to stored values: colour and move step are index + 1, style and speed are
    // the index itself.
    b.color = m_borderColor->currentIndex() + 1;
    b.style = m_style->currentIndex();
    b.speed = m_speed->currentIndex();
    b.moveStep = m_step->currentIndex() + 1;
    return s;
}

// Reads the whole form, then corrects it by field. Dates and daily times are pulled into range
// with an optional message. On a border change, the pattern goes back to the first when the source
// switches lists, and then correctBorder checks the border against the screen's colours. A changed
// result is stored, shown and emitted with its field, and any message is emitted first.
void ProgramPage::edited(int field)
{
    if (!m_flags.canWrite())
        return;
    session::ProgramSettings s = fromControls();
    std::optional<std::string> message;
    switch (field) {
    case PlayMode:
        // Only a switch from order to timed play goes through chooseTimedPlay.
        if (s.timed && !m_settings.timed)
            s = session::chooseTimedPlay(s);
        break;
    case Dates:
        message = session::correctDateRange(s.startDate, s.endDate);
        break;
    case DailyTimes:
        message = session::correctTimeRange(s.startTime, s.endTime);
        break;
    case Border: {
        const compiler::BorderSettings before = m_settings.border;
        // From single colour (0) to suit (1), pattern 0 of the multi-colour list is selected,
        // since the old index belongs to the other list. Going to manual keeps the line.
        if (s.border.mode != before.mode && s.border.mode != 2)
            s.border.line = 0; // another list: its first pattern
        s.border = session::correctBorder(s.border, m_colors);
        break;
    }
    default:
        break;
    }
    // When corrections lead back to the stored settings, the controls are reset to them and
    // nothing is emitted.
    if (s == m_settings) {
        showSettings(m_settings);
        return;
    }
    m_settings = s;
    showSettings(s);
    if (message)
        emit this->message(QString::fromStdString(*message));
    emit settingsEdited(s, field);
}

// A cancelled dialog changes nothing. A chosen file switches the border to manual mode and is
// stored in the platform's stored-path form. It goes through correctBorder like any border edit
// and is emitted as a Border edit without the equality check that edited makes.
void ProgramPage::browseBorderFile()
{
    const QString chosen = QFileDialog::getOpenFileName(this, qtr("Border picture"), m_file->text(),
                                                        qtr("Pictures Files (*.bmp)"));
    if (chosen.isEmpty())
        return;
    session::ProgramSettings s = fromControls();
    s.border.mode = 2;
    s.border.otherFile = platform::nativePathToStored(chosen.toStdString());
    // A file that is not there sends the page back to "Single color".
    s.border = session::correctBorder(s.border, m_colors);
    m_settings = s;
    showSettings(s);
    emit settingsEdited(s, Border);
}

} // namespace lv::editor
