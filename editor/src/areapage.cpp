/*
 * Edits one area record (a doc::Json) in a form whose visible parts depend on the area's type:
 * coordinates and border for every area, a file list with per-file effects for picture/text and
 * dynamic areas, and settings for temperature, humidity and noise sensors. fill() stores the
 * record, the screen and the selected file, then show() sets every widget from m_area while a
 * Loading object is alive. The operator's changes are checked against m_flags, turned into a new
 * record by a session::apply* call and passed to editRecord(), which stores it, redraws the form
 * and emits areaEdited with a translated label and a field code. Name and coordinate edits are
 * only emitted, leaving m_area as it is. retranslate() rebuilds texts and lists on a language
 * change, then calls show() again.
 */
#include "editor/areapage.h"

#include "editor/programpage.h"

#include "fields.h"

#include "session/filelist.h"

#include "compiler/borders.h"
#include "document/areagrid.h"
#include "document/templates.h"
#include "i18n/translate.h"
#include "platform/storedpath.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lv::editor {

namespace {

// Colour codes by name (bit 0 red, bit 1 green, bit 2 blue).
const char* const kColorNames[] = {N_("Black"), N_("Red"),     N_("Green"), N_("Yellow"),
                                   N_("Blue"),  N_("Magenta"), N_("Cyan"),  N_("White")};
// The position in this list is the effect code: show() selects the stored effect by index and
// fileSettingsEdited() stores currentIndex() back.
const char* const kEffects[] = {N_("Static"),    N_("Direct show"), N_("Move Left"),
                                N_("Move Right"), N_("Move Up"),     N_("Move Down")};

// Long rows put their field under the label rather than widening the page, and every field that
// can grow takes the spare width.
QFormLayout* newForm()
{
    auto* form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return form;
}

// The 12x12 pixmap is filled with the code's colour and outlined with the default pen; drawRect(0,
// 0, 11, 11) covers all 12 pixels. The temporary painter ends at the end of that statement, before
// the pixmap is turned into an icon.
QIcon colorIcon(int code)
{
    QPixmap swatch(12, 12);
    swatch.fill(compiler::colorFromCode(code));
    QPainter(&swatch).drawRect(0, 0, 11, 11);
    return QIcon(swatch);
}

// Colours an area border can take on the screen: what its planes can light.
std::vector<int> borderColors(int screenColors)
{
    // Code 0 (black) is never offered. With 3 planes all 7 lit codes are offered, with 2 planes
    // the codes 1 to 3 that use only bits 0 and 1, and any other count gives red alone.
    if (screenColors == 3)
        return {1, 2, 3, 4, 5, 6, 7};
    if (screenColors == 2)
        return {1, 2, 3};
    return {1};
}

// Some styles draw a list's entry a few pixels narrower than the list's
// own size hint allows for: at least as wide as its widest entry needs.
void fitEntries(QComboBox* list)
{
    // The overhead is the box's full width minus its edit field, as the current style lays them
    // out. For example, a widest entry of 80 px with a 16 px icon needs 80 + 16 + 4 = 100; with an
    // overhead of 30 the minimum width becomes 132.
    QStyleOptionComboBox option;
    option.initFrom(list);
    option.editable = list->isEditable();
    option.frame = list->hasFrame();
    option.subControls = QStyle::SC_All;
    const int field =
        list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list).width();
    const int overhead = option.rect.width() - field;
    int widest = 0;
    for (int i = 0; i < list->count(); ++i)
        widest = std::max(widest, list->fontMetrics().horizontalAdvance(list->itemText(i))
                                      + (list->itemIcon(i).isNull() ? 0 : list->iconSize().width() + 4));
    list->setMinimumWidth(widest + overhead + 2);
}

// The three area types shown with the sensor group; show() uses it both for the group's visibility
// and for whether its lists are filled.
bool isSensor(int type)
{
    return type == doc::TemperatureArea || type == doc::HumidityArea || type == doc::NoiseArea;
}

} // namespace

// build() must run before retranslate(), which sets texts on the widgets build() creates and ends
// by calling show(); the tracker is made once every child exists.
AreaPage::AreaPage(EditFlags& flags, QWidget* parent)
    : QWidget(parent)
    , m_flags(flags)
{
    build();
    retranslate();
    auto* tracker = new EditTracker(m_flags, this);
    tracker->track(this);
}

// Same mapping as the valueChanged handlers in build(): field value i is box i, labelled X, Y,
// Width and Height in that order.
QSpinBox* AreaPage::coordinateBox(session::AreaField field) const
{
    return m_coords[static_cast<int>(field)];
}

void AreaPage::build()
{
    auto* outer = new QVBoxLayout(this);
    QFormLayout* form = newForm();
    outer->addLayout(form);
    m_nameLabel = new QLabel(this);
    m_name = new QLineEdit(this);
    m_name->setMaxLength(session::kMaxNameLength);
    form->addRow(m_nameLabel, m_name);
    m_nameLabel->setBuddy(m_name);
    // Boxes 0 to 3 hold X, Y, Width and Height. Their edits are only emitted as coordinateEdited;
    // m_area is not changed here, so the new value comes back through fill().
    for (int i = 0; i < 4; ++i) {
        m_coordLabels[i] = new QLabel(this);
        m_coords[i] = new CorrectingSpinBox(this);
        m_coordLabels[i]->setBuddy(m_coords[i]);
        form->addRow(m_coordLabels[i], m_coords[i]);
        connect(m_coords[i], &QSpinBox::valueChanged, this, [this, i](int value) {
            if (m_flags.canWrite())
                emit coordinateEdited(static_cast<session::AreaField>(i), value);
        });
    }
    // An area stored off the grid the controller places it on: where it is
    // drawn, and the one click that stores it there.
    m_gridRow = new QWidget(this);
    // The row is hidden until show() finds the stored rectangle off the column grid.
    auto* gridLayout = new QHBoxLayout(m_gridRow);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridWarning = new QLabel(m_gridRow);
    m_gridWarning->setWordWrap(true);
    m_gridWarning->setStyleSheet(QStringLiteral("QLabel { color: #B71C1C; }"));
    m_align = new QPushButton(m_gridRow);
    gridLayout->addWidget(m_gridWarning, 1);
    gridLayout->addWidget(m_align, 0, Qt::AlignTop);
    form->addRow(m_gridRow);
    m_gridRow->setVisible(false);
    // Only asks for the alignment; this page does not move the record itself.
    connect(m_align, &QPushButton::clicked, this, [this] {
        if (m_flags.canWrite())
            emit alignRequested();
    });
    m_rimLabel = new QLabel(this);
    auto* rim = new QHBoxLayout;
    m_rimOn = new QCheckBox(this);
    m_rimWidth = new CorrectingSpinBox(this);
    // At least 1 px: turning the border off is the checkbox's job, not a zero width.
    m_rimWidth->setRange(1, session::kMaxAreaBorderWidth);
    m_rimColor = new QComboBox(this);
    rim->addWidget(m_rimOn);
    rim->addWidget(m_rimWidth);
    rim->addWidget(m_rimColor, 1);
    form->addRow(m_rimLabel, rim);
    m_rimLabel->setBuddy(m_rimOn);

    // Files of picture/text and dynamic areas.
    m_fileBox = new QGroupBox(this);
    auto* fileLayout = new QVBoxLayout(m_fileBox);
    m_files = new QListWidget(m_fileBox);
    m_files->setMinimumHeight(80);
    fileLayout->addWidget(m_files);
    // Two rows, so that the page stays as narrow as its fields in every language:
    // what adds files, then what moves and removes them.
    auto* buttons = new QGridLayout;
    m_open = new QPushButton(m_fileBox);
    m_text = new QPushButton(m_fileBox);
    m_up = new QPushButton(m_fileBox);
    m_down = new QPushButton(m_fileBox);
    m_remove = new QPushButton(m_fileBox);
    buttons->addWidget(m_open, 0, 0, 1, 3);
    buttons->addWidget(m_text, 0, 3, 1, 3);
    buttons->addWidget(m_up, 1, 0, 1, 2);
    buttons->addWidget(m_down, 1, 2, 1, 2);
    buttons->addWidget(m_remove, 1, 4, 1, 2);
    // Lets the grid shrink the buttons below their text's size hint, so a long translation does
    // not widen the page.
    for (QPushButton* b : {m_open, m_text, m_up, m_down, m_remove})
        b->setMinimumWidth(0);
    fileLayout->addLayout(buttons);
    QFormLayout* fileForm = newForm();
    m_effectLabel = new QLabel(m_fileBox);
    m_effect = new QComboBox(m_fileBox);
    m_speedLabel = new QLabel(m_fileBox);
    m_speed = new QComboBox(m_fileBox);
    m_holdLabel = new QLabel(m_fileBox);
    m_hold = new CorrectingSpinBox(m_fileBox);
    m_hold->setRange(0, session::kMaxHoldTime);
    fileForm->addRow(m_effectLabel, m_effect);
    fileForm->addRow(m_speedLabel, m_speed);
    fileForm->addRow(m_holdLabel, m_hold);
    m_effectLabel->setBuddy(m_effect);
    m_speedLabel->setBuddy(m_speed);
    m_holdLabel->setBuddy(m_hold);
    // Index i is the session::TextOption. activated is raised only by the operator, never by
    // show()'s setCurrentIndex, and the field code TextOptions + i gives each option a code of its
    // own.
    for (int i = 0; i < 3; ++i) {
        m_textOptionLabels[i] = new QLabel(m_fileBox);
        m_textOptions[i] = new QComboBox(m_fileBox);
        fileForm->addRow(m_textOptionLabels[i], m_textOptions[i]);
        m_textOptionLabels[i]->setBuddy(m_textOptions[i]);
        connect(m_textOptions[i], &QComboBox::activated, this, [this, i](int position) {
            if (m_flags.canWrite())
                editRecord(session::applyTextOption(m_area, static_cast<session::TextOption>(i), position),
                           N_("Text options"), TextOptions + i);
        });
    }
    fileLayout->addLayout(fileForm);
    outer->addWidget(m_fileBox);

    // Sensor settings.
    m_sensor = new QGroupBox(this);
    // The form is kept in a member because its rows are filled from a table below.
    m_sensorForm = newForm();
    m_sensor->setLayout(m_sensorForm);
    m_sensorTypeLabel = new QLabel(m_sensor);
    m_sensorType = new QComboBox(m_sensor);
    m_unitLabel = new QLabel(m_sensor);
    m_unit = new QComboBox(m_sensor);
    m_modeLabel = new QLabel(m_sensor);
    m_mode = new QComboBox(m_sensor);
    m_correctionLabel = new QLabel(m_sensor);
    m_correction = new CorrectionSpinBox(m_sensor);
    m_thresholdLabel = new QLabel(m_sensor);
    auto* threshold = new QHBoxLayout;
    m_condition = new QComboBox(m_sensor);
    m_threshold = new CorrectingSpinBox(m_sensor);
    threshold->addWidget(m_condition, 3);
    threshold->addWidget(m_threshold, 2);
    m_colorLabel = new QLabel(m_sensor);
    m_color = new QComboBox(m_sensor);
    m_errorColorLabel = new QLabel(m_sensor);
    m_errorColor = new QComboBox(m_sensor);
    m_captionLabel = new QLabel(m_sensor);
    m_caption = new QLineEdit(m_sensor);
    m_fontLabel = new QLabel(m_sensor);
    m_font = new QComboBox(m_sensor);
    m_font->setEditable(false);
    // The family list can be long: its width is fixed at 12 characters rather than the longest
    // family, and it is left out of AdjustToContents and fitEntries below.
    m_font->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_font->setMinimumContentsLength(12);
    m_sizeLabel = new QLabel(m_sensor);
    auto* size = new QHBoxLayout;
    m_size = new CorrectingSpinBox(m_sensor);
    m_size->setRange(session::captionSizeRange().min, session::captionSizeRange().max);
    m_bold = new QToolButton(m_sensor);
    m_italic = new QToolButton(m_sensor);
    m_underline = new QToolButton(m_sensor);
    size->addWidget(m_size, 1);
    for (QToolButton* b : {m_bold, m_italic, m_underline}) {
        b->setCheckable(true);
        size->addWidget(b);
    }
    // Each button shows its own style in its label's font.
    QFont f = m_bold->font();
    f.setBold(true);
    m_bold->setFont(f);
    f = m_italic->font();
    f.setItalic(true);
    m_italic->setFont(f);
    f = m_underline->font();
    f.setUnderline(true);
    m_underline->setFont(f);
    // Each row is a label with a widget or a layout. Widgets become their label's buddy; the two
    // layout rows get theirs by hand, threshold to the condition list and size to the spin box.
    const std::pair<QLabel*, QObject*> rows[] = {
        {m_sensorTypeLabel, m_sensorType}, {m_unitLabel, m_unit},   {m_modeLabel, m_mode},
        {m_correctionLabel, m_correction}, {m_thresholdLabel, threshold}, {m_colorLabel, m_color},
        {m_errorColorLabel, m_errorColor}, {m_captionLabel, m_caption},   {m_fontLabel, m_font},
        {m_sizeLabel, size}};
    for (const auto& [label, field] : rows) {
        if (auto* w = qobject_cast<QWidget*>(field)) {
            m_sensorForm->addRow(label, w);
            label->setBuddy(w);
        } else {
            m_sensorForm->addRow(label, static_cast<QLayout*>(field));
        }
    }
    m_thresholdLabel->setBuddy(m_condition);
    // The lists are as wide as their longest entry in the language shown:
    // the page grows rather than cut an entry off.
    for (QComboBox* list : findChildren<QComboBox*>())
        if (list != m_font)
            list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_sizeLabel->setBuddy(m_size);
    outer->addWidget(m_sensor);

    m_warnings = new QLabel(this);
    m_warnings->setWordWrap(true);
    m_warnings->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_warnings->setStyleSheet(QStringLiteral("QLabel { color: #B71C1C; }"));
    outer->addWidget(m_warnings);
    outer->addStretch();

    // What the operator does.
    connect(m_name, &QLineEdit::editingFinished, this, [this] {
        if (m_flags.canWrite())
            emit nameEdited(m_name->text().toStdString());
    });
    // The same handler serves all three controls and always sends the whole border: on/off, width,
    // and the colour code held in the list's item data.
    const auto rimEdited = [this] {
        if (!m_flags.canWrite())
            return;
        editRecord(session::applyAreaBorder(m_area, {m_rimOn->isChecked(), m_rimWidth->value(),
                                                     m_rimColor->currentData().toInt()}),
                   N_("Area border"), Border);
    };
    connect(m_rimOn, &QCheckBox::clicked, this, rimEdited);
    // valueChanged also fires when show() sets the width, which is why the handler checks m_flags
    // first.
    connect(m_rimWidth, &QSpinBox::valueChanged, this, rimEdited);
    connect(m_rimColor, &QComboBox::activated, this, rimEdited);

    // Clearing and refilling the list in show() moves the current row; that happens while loading
    // and is ignored here, as is row -1 for an empty list. Choosing a file is not an edit, so no
    // write check.
    connect(m_files, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_flags.loading || row < 0)
            return;
        m_fileIndex = row;
        show();
        emit fileSelected(row);
    });
    connect(m_open, &QPushButton::clicked, this, [this] {
        // An empty name means the dialog was cancelled.
        const QString chosen = QFileDialog::getOpenFileName(
            this, qtr("Open"), m_documents,
            qtr("Pictures and texts (*.bmp *.jpg *.rtf *.txt *.txtf *.txts)") + QStringLiteral(";;")
                + qtr("Pictures that are not sent (*.gif *.jpeg)") + QStringLiteral(";;") + qtr("All files (*)"));
        if (chosen.isEmpty())
            return;
        // The program file gets no pages for some kinds: say so before they are listed.
        if (!session::fileCompiles(chosen.toStdString()) && m_confirm
            && !m_confirm(qtr("%1 can be previewed but is not sent to the screen: the controller file gets no pages "
                              "for this kind of file. Add it all the same?")
                              .arg(QFileInfo(chosen).fileName())))
            return;
        addFile(chosen);
    });
    connect(m_text, &QPushButton::clicked, this, [this] { emit newTextFileRequested(); });
    connect(m_files, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // The row is checked against the stored list, not the widget, before it is used as an
        // index.
        const int row = m_files->row(item);
        const doc::Json* files = doc::readArray(m_area, "Area_lstfile");
        if (!files || row < 0 || row >= static_cast<int>(files->size()))
            return;
        m_fileIndex = row;
        // Plain text only: the other kinds are edited in their own programs.
        if (session::opensInTextEditor((*files)[static_cast<size_t>(row)]))
            emit textFileOpened(row);
    });
    // Works on the clamped selection. An operation that leaves the record unchanged and selects
    // nothing (an empty list) stops here; otherwise the selection moves with the file and never
    // goes below 0.
    const auto operate = [this](session::FileOperation operation, const char* what) {
        session::FileListEdit e = session::applyFileOperation(m_area, operation, selectedFile());
        if (e.selected < 0 && e.area == m_area)
            return; // an empty list
        m_fileIndex = std::max(0, e.selected);
        editRecord(e.area, what, FileList);
    };
    // Each button gets its own copy of the lambda, which only holds the page pointer.
    connect(m_up, &QPushButton::clicked, this, [operate] { operate(session::FileOperation::Up, N_("Move file")); });
    connect(m_down, &QPushButton::clicked, this,
            [operate] { operate(session::FileOperation::Down, N_("Move file")); });
    connect(m_remove, &QPushButton::clicked, this,
            [operate] { operate(session::FileOperation::Delete, N_("Remove file")); });
    // All three controls send the effect, speed and hold time of the selected file together.
    connect(m_effect, &QComboBox::activated, this, &AreaPage::fileSettingsEdited);
    connect(m_speed, &QComboBox::activated, this, &AreaPage::fileSettingsEdited);
    connect(m_hold, &QSpinBox::valueChanged, this, &AreaPage::fileSettingsEdited);

    // Every sensor control sends the whole sensor settings; only the caption uses a field code of
    // its own.
    for (QComboBox* list : {m_sensorType, m_unit, m_mode, m_condition, m_color, m_errorColor, m_font})
        connect(list, &QComboBox::activated, this, [this] { sensorEdited(Sensor); });
    connect(m_correction, &QDoubleSpinBox::valueChanged, this, [this] { sensorEdited(Sensor); });
    connect(m_threshold, &QSpinBox::valueChanged, this, [this] { sensorEdited(Sensor); });
    connect(m_size, &QSpinBox::valueChanged, this, [this] { sensorEdited(Sensor); });
    connect(m_caption, &QLineEdit::editingFinished, this, [this] { sensorEdited(Caption); });
    for (QToolButton* b : {m_bold, m_italic, m_underline})
        connect(b, &QToolButton::clicked, this, [this] { sensorEdited(Sensor); });
}

void AreaPage::retranslate()
{
    // Rebuilding the lists below clears their selections; the Loading object is held until show()
    // at the end has set them again.
    const Loading loading(m_flags);
    m_nameLabel->setText(qtr("Name:"));
    const char* coords[] = {N_("X:"), N_("Y:"), N_("Width:"), N_("Height:")};
    for (int i = 0; i < 4; ++i)
        m_coordLabels[i]->setText(qtr(coords[i]));
    m_align->setText(qtr("Align"));
    m_align->setToolTip(qtr("Store the area where the screen draws it, on the grid of 8 columns"));
    m_rimLabel->setText(qtr("Area border:"));
    m_rimOn->setText(qtr("On"));
    m_rimWidth->setSuffix(qtr(" px"));
    m_fileBox->setTitle(qtr("Files"));
    m_open->setText(qtr("Open"));
    m_text->setText(qtr("Text"));
    m_text->setToolTip(qtr("A new text file, typed in the text editor"));
    m_up->setText(qtr("Up"));
    m_down->setText(qtr("Down"));
    m_remove->setText(qtr("Delete"));
    m_effectLabel->setText(qtr("Display method:"));
    m_speedLabel->setText(qtr("Run Speed:"));
    m_holdLabel->setText(qtr("Hold time(0.5s):"));
    // The entries are cleared and added again in the new language, in the same order, so their
    // indexes keep meaning the same codes.
    m_effect->clear();
    for (const char* e : kEffects)
        m_effect->addItem(qtr(e));
    m_speed->clear();
    m_speed->addItems(speedEntries());
    const char* const optionLabels[] = {N_("Encoding:"), N_("Single, multi-line display:"), N_("Automatic NewLine:")};
    // Two entries per option: a stored position is 0 or 1.
    const char* const optionEntries[3][2] = {{N_("GB2312"), N_("UNICODE,ut8")},
                                             {N_("Single-line"), N_("Multi-line")},
                                             {N_("Manual line breaks"), N_("Automatic line breaks")}};
    for (int i = 0; i < 3; ++i) {
        m_textOptionLabels[i]->setText(qtr(optionLabels[i]));
        m_textOptions[i]->clear();
        m_textOptions[i]->addItems({qtr(optionEntries[i][0]), qtr(optionEntries[i][1])});
    }
    m_sensorTypeLabel->setText(qtr("Sensor:"));
    m_unitLabel->setText(qtr("Unit:"));
    m_modeLabel->setText(qtr("Display:"));
    m_correctionLabel->setText(qtr("Correction:"));
    m_thresholdLabel->setText(qtr("Threshold:"));
    m_colorLabel->setText(qtr("Color:"));
    m_errorColorLabel->setText(qtr("Threshold color:"));
    m_captionLabel->setText(qtr("Caption:"));
    m_fontLabel->setText(qtr("Font:"));
    m_sizeLabel->setText(qtr("Size:"));
    m_size->setToolTip(qtr("Some controllers support font sizes up to 16 only."));
    m_bold->setText(qtr("B"));
    m_bold->setToolTip(qtr("Bold"));
    m_italic->setText(qtr("I"));
    m_italic->setToolTip(qtr("Italic"));
    m_underline->setText(qtr("U"));
    m_underline->setToolTip(qtr("Underline"));
    remeasureLists(this);
    // Sets back the selections the rebuilt lists lost and fits the lists to the new texts.
    show();
}

void AreaPage::changeEvent(QEvent* event)
{
    // Only a language change rebuilds the texts; every event still goes on to the base class.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void AreaPage::fill(const doc::Json& area, const Screen& screen, int fileIndex)
{
    // The file index may be out of range: selectedFile() clamps it whenever it is read.
    m_area = area;
    m_screen = screen;
    m_fileIndex = fileIndex;
    show();
}

void AreaPage::showDraggedRect(const session::AreaRect& rect)
{
    // The range only grows here. For example, with X limited to 0..120 a drag to -8 makes the
    // range -8..120, so setValue shows -8 instead of clamping it to 0.
    const Loading loading(m_flags);
    const int values[] = {rect.x, rect.y, rect.width, rect.height};
    for (int i = 0; i < 4; ++i) {
        // A resize from the left or top edge moves one end past the stored
        // range for a moment; the range is set again when the drag ends.
        m_coords[i]->setRange(std::min(m_coords[i]->minimum(), values[i]), std::max(m_coords[i]->maximum(), values[i]));
        m_coords[i]->setValue(values[i]);
    }
}

int AreaPage::selectedFile() const
{
    // -1 when the area has no file list or an empty one; otherwise the index is clamped, so index
    // 5 with three files selects file 2.
    const doc::Json* files = doc::readArray(m_area, "Area_lstfile");
    if (!files || files->empty())
        return -1;
    return std::clamp(m_fileIndex, 0, static_cast<int>(files->size()) - 1);
}

void AreaPage::fillColors(QComboBox* list, const std::vector<int>& colors, int selected)
{
    // The item data is the colour code, read back by currentData(); a selection not in the list
    // falls back to the first entry.
    list->clear();
    for (int code : colors)
        list->addItem(colorIcon(code), qtr(kColorNames[code & 7]), code);
    const int at = list->findData(selected);
    list->setCurrentIndex(at >= 0 ? at : 0);
}

void AreaPage::show()
{
    const Loading loading(m_flags);
    // Every widget is set from m_area alone, so show() can be called after any change to the
    // record.
    const int type = doc::readInt(m_area, "Area_type");
    m_name->setText(QString::fromStdString(doc::readString(m_area, "Area_Name")));

    const session::AreaRect rect = doc::areaRect(m_area);
    // An area off the grid shows what is stored, in pixels, until it is aligned.
    const bool aligned = doc::onColumnGrid(type, rect);
    const session::AreaLimits limits =
        aligned ? session::areaLimits(m_screen.bounds, type, rect) : session::areaLimits(m_screen.bounds, rect);
    const std::pair<int, int> ranges[] = {{limits.minX, limits.maxX},
                                          {limits.minY, limits.maxY},
                                          {limits.minWidth, limits.maxWidth},
                                          {limits.minHeight, limits.maxHeight}};
    const int values[] = {rect.x, rect.y, rect.width, rect.height};
    for (int i = 0; i < 4; ++i) {
        // When the limits cross, the maximum is raised to the minimum, leaving a one-value range
        // instead of an inverted one.
        m_coords[i]->setRange(ranges[i].first, std::max(ranges[i].first, ranges[i].second));
        m_coords[i]->setValue(values[i]);
    }
    // X and width move in the grid's column step; Y and height keep the default step of 1.
    m_coords[0]->setSingleStep(limits.columnStep);
    m_coords[2]->setSingleStep(limits.columnStep);
    // The place the controller uses is only needed for the warning text.
    const session::AreaRect drawn = doc::controllerPlace(type, rect);
    m_gridRow->setVisible(!aligned);
    if (!aligned)
        m_gridWarning->setText(qtr("The screen draws this area from column %1, %2 columns wide: it places "
                                   "picture/text and dynamic areas in steps of 8 columns.")
                                   .arg(drawn.x)
                                   .arg(drawn.width));
    // A sensor area's size is its sample's.
    const bool sampled = type == doc::TemperatureArea || type == doc::HumidityArea;
    for (int i : {2, 3}) {
        m_coords[i]->setReadOnly(sampled);
        m_coords[i]->setToolTip(sampled ? qtr("The size follows the sample of the reading.") : QString());
    }

    const session::AreaBorderSettings rim = session::areaBorderSettings(m_area);
    m_rimOn->setChecked(rim.on);
    m_rimWidth->setValue(rim.width);
    m_rimWidth->setEnabled(rim.on);
    fillColors(m_rimColor, borderColors(m_screen.colors), rim.color);
    m_rimColor->setEnabled(rim.on);

    const bool withFiles = type == doc::PictureTextArea || type == doc::DynamicArea;
    m_fileBox->setVisible(withFiles);
    if (withFiles) {
        m_files->clear();
        if (const doc::Json* files = doc::readArray(m_area, "Area_lstfile"))
            for (const doc::Json& file : *files) {
                // The whole line on hover: a long path hides the mark at its end.
                auto* line = new QListWidgetItem(session::fileListLine(file), m_files);
                line->setToolTip(line->text());
                if (session::fileMissing(file)) {
                    line->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
                    line->setToolTip(qtr("This file is missing: %1\nIts record is kept; the screen shows a "
                                         "placeholder page for it until the file is back.")
                                         .arg(QString::fromStdString(doc::readString(file, "File_Name"))));
                }
            }
        // Loading is held here, so the row change does not raise fileSelected.
        const int selected = selectedFile();
        m_files->setCurrentRow(selected);
        // Open and Text stay enabled: an area without files can still get one.
        for (QWidget* w : std::initializer_list<QWidget*>{m_effect, m_speed, m_hold, m_up, m_down, m_remove})
            w->setEnabled(selected >= 0);
        if (selected >= 0) {
            // A selection of 0 or more means the file array exists, so the pointer is not null
            // here.
            const session::FileSettings f =
                session::fileSettings((*doc::readArray(m_area, "Area_lstfile"))[static_cast<size_t>(selected)]);
            m_effect->setCurrentIndex(f.effect);
            m_speed->setCurrentIndex(f.speed);
            m_hold->setValue(f.holdTime);
        }
        for (int i = 0; i < 3; ++i)
            m_textOptions[i]->setCurrentIndex(session::textOptionPosition(m_area, static_cast<session::TextOption>(i)));
    }

    m_sensor->setVisible(isSensor(type));
    if (isSensor(type)) {
        const session::SensorSettings s = session::sensorSettings(m_area);
        // The title and the lists are rebuilt on each call because the three sensor kinds use
        // different entries.
        m_sensor->setTitle(type == doc::TemperatureArea ? qtr("Temperature") : type == doc::HumidityArea ? qtr("Humidity")
                                                                                                          : qtr("Noise"));
        m_sensorType->clear();
        // Noise sensors list "Default" once per name instead of the names themselves.
        for (const std::string& name : session::sensorNames(type))
            m_sensorType->addItem(type == doc::NoiseArea ? qtr("Default") : QString::fromStdString(name));
        m_sensorType->setCurrentIndex(s.sensorType);
        m_unit->clear();
        if (type == doc::TemperatureArea)
            m_unit->addItems({qtr("Celsius"), qtr("Fahrenheit")});
        else if (type == doc::HumidityArea)
            m_unit->addItems({qtr("Relative humidity (%RH)")});
        else
            m_unit->addItems({qtr("dB"), qtr("Decibels")});
        // A stored unit past the list's end takes the last entry: a humidity area, with one unit,
        // shows entry 0 for a stored 1.
        m_unit->setCurrentIndex(std::min(s.unit, m_unit->count() - 1));
        m_mode->clear();
        m_mode->addItems({qtr("Integer"), qtr("Floating point")});
        m_mode->setCurrentIndex(s.mode);
        const bool correction = type != doc::NoiseArea;
        // Noise areas hide the correction but its box is still set, so sensorEdited() sends back
        // the stored value.
        m_correction->setVisible(correction);
        m_correctionLabel->setVisible(correction);
        m_correction->setValue(s.correction);
        const session::IntRange range = session::thresholdRange(type);
        m_threshold->setRange(range.min, range.max);
        m_threshold->setValue(s.threshold);
        m_condition->clear();
        m_condition->addItems({qtr("Less than"), qtr("Greater than")});
        m_condition->setCurrentIndex(s.condition);
        fillColors(m_color, session::sensorColors(m_screen.colors), s.color);
        fillColors(m_errorColor, session::sensorColors(m_screen.colors), s.errorColor);
        m_caption->setText(QString::fromStdString(s.caption));
        // The installed fonts, and the stored one even where it is not installed.
        if (m_font->count() == 0)
            m_font->addItems(QFontDatabase::families());
        const QString font = QString::fromStdString(s.font);
        // A stored font that is not installed is put first and stays in the list; findText keeps
        // it from being inserted twice.
        if (m_font->findText(font) < 0)
            m_font->insertItem(0, font);
        m_font->setCurrentIndex(m_font->findText(font));
        m_size->setValue(s.size);
        m_bold->setChecked(s.bold);
        m_italic->setChecked(s.italic);
        m_underline->setChecked(s.underline);
    }
    // Done last, once every list has its entries for this area and language.
    for (QComboBox* list : findChildren<QComboBox*>())
        if (list != m_font)
            fitEntries(list);
}

void AreaPage::setWarnings(const std::vector<std::string>& warnings, bool known)
{
    // Unknown warnings (not yet checked) are hidden like an empty list.
    if (!known || warnings.empty()) {
        m_warnings->clear();
        m_warnings->setVisible(false);
        return;
    }
    QString text = qtr("The screen cannot show some characters of this area:");
    for (const std::string& w : warnings)
        text += QStringLiteral("\n\u2022 ") + QString::fromStdString(w);
    m_warnings->setText(text);
    m_warnings->setVisible(true);
}

void AreaPage::editRecord(const doc::Json& area, const char* what, int field)
{
    // An unchanged record is only drawn again and no edit is emitted. The label is translated only
    // when the signal is sent.
    if (area == m_area) {
        show();
        return;
    }
    m_area = area;
    show();
    emit areaEdited(area, qtr(what), field);
}

void AreaPage::addFile(const QString& path, bool createdByEditor)
{
    const doc::Json* files = doc::readArray(m_area, "Area_lstfile");
    // The new file is appended, so its index is the old count: with two files listed, index 2
    // selects it after the redraw.
    m_fileIndex = files ? static_cast<int>(files->size()) : 0;
    editRecord(session::addAreaFile(m_area, platform::nativePathToStored(path.toStdString()), createdByEditor),
               N_("Add file"), FileList);
}

void AreaPage::selectFile(int file)
{
    // The emitted index is the clamped one, which may differ from the argument when it is past the
    // list's end.
    m_fileIndex = file;
    show();
    emit fileSelected(selectedFile());
}

void AreaPage::fileSettingsEdited()
{
    if (!m_flags.canWrite())
        return;
    const int file = selectedFile();
    if (file < 0)
        return;
    // A copy of the record with the selected file's entry replaced; editRecord() compares it with
    // m_area.
    doc::Json area = m_area;
    doc::Json& record = area["Area_lstfile"][static_cast<size_t>(file)];
    record = session::applyFileSettings(record, {m_effect->currentIndex(), m_speed->currentIndex(), m_hold->value()});
    editRecord(area, N_("File settings"), FileSettings);
}

void AreaPage::sensorEdited(int field)
{
    if (!m_flags.canWrite())
        return;
    // Settings are read from every control, not only the one that changed, so each edit stores the
    // whole sensor state shown.
    session::SensorSettings s;
    s.sensorType = m_sensorType->currentIndex();
    s.unit = m_unit->currentIndex();
    s.mode = m_mode->currentIndex();
    s.correction = m_correction->value();
    s.threshold = m_threshold->value();
    s.condition = m_condition->currentIndex();
    s.color = m_color->currentData().toInt();
    s.errorColor = m_errorColor->currentData().toInt();
    s.caption = m_caption->text().toStdString();
    s.font = m_font->currentText().toStdString();
    s.size = m_size->value();
    s.bold = m_bold->isChecked();
    s.italic = m_italic->isChecked();
    s.underline = m_underline->isChecked();
    editRecord(session::applySensorSettings(m_area, s), field == Caption ? N_("Caption") : N_("Sensor settings"),
               field);
}

} // namespace lv::editor
