/*
 * Builds the screen parameters page in a two-column grid: controller model, panel size and
 * colours, unit board signal options and the serial link. fill loads a screen record into the
 * controls, edit reads them back into a ScreenParameterEdit, and showPanel shows an edit's model
 * and panel values; all three map between stored values and list positions through session's
 * Choice tables. Panel width and height limits depend on the model, the colours and the height,
 * and applyLimits recomputes them. m_filling, raised while code sets values, keeps userEdit from
 * emitting edited, and m_editors lists the controls that setEditable switches on and off.
 */
#include "parameterspage.h"

#include "i18n/translate.h"
#include "protocol/models.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace lv::device {

using session::Choice;

namespace {

// Panel spin boxes start at session::kMinPanelSize and step by session::kPanelStep. The caller
// gives the maximum, which fill and applyLimits later change.
QSpinBox* panelSpin(QWidget* parent, const char* name, int maximum)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(session::kMinPanelSize, maximum);
    spin->setSingleStep(session::kPanelStep);
    // A typed number is taken when the operator leaves the field, not at every digit.
    spin->setKeyboardTracking(false);
    spin->setToolTip(qtr("Left click once to increase / decrease of 8; toggle mouse wheel, rapid changes"));
    return spin;
}

// Form layout shared by every group: fields grow with the box, and labels sit on the left, centred
// vertically.
QFormLayout* form(QGroupBox* box)
{
    auto* layout = new QFormLayout(box);
    layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    layout->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return layout;
}

} // namespace

// Makes a combo filled with the Choice's item texts and registers it in m_editors, so setEditable
// switches it with the others. Its activated signal fires only for the operator's choice, never
// for setCurrentIndex, so fill does not raise edited through it.
QComboBox* ParametersPage::choiceCombo(Choice choice, const char* name)
{
    auto* combo = new QComboBox(this);
    combo->setObjectName(QLatin1String(name));
    for (const char* item : session::choiceItems(choice))
        combo->addItem(qtr(item));
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(combo, &QComboBox::activated, this, [this] { userEdit(); });
    m_editors.push_back(combo);
    return combo;
}

ParametersPage::ParametersPage(bool directMode, QWidget* parent)
    : QWidget(parent)
    , m_directMode(directMode)
{
    // ---- Controller ----
    auto* controllerBox = new QGroupBox(qtr("Controller"), this);
    m_model = choiceCombo(Choice::Model, "model");
    auto* controllerForm = form(controllerBox);
    controllerForm->addRow(qtr("Controller"), m_model);

    auto* performanceBox = new QGroupBox(qtr("Main Performance"), this);
    auto* performanceLayout = new QVBoxLayout(performanceBox);
    m_modelName = new QLabel(performanceBox);
    QFont bold = m_modelName->font();
    bold.setBold(true);
    m_modelName->setFont(bold);
    m_performance = new QLabel(performanceBox);
    m_performance->setObjectName(QStringLiteral("mainPerformance"));
    m_performance->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_performance->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    performanceLayout->addWidget(m_modelName);
    performanceLayout->addWidget(m_performance);
    performanceLayout->addStretch();

    // ---- The panel ----
    auto* screenBox = new QGroupBox(qtr("Screen"), this);
    m_name = new QLineEdit(screenBox);
    m_name->setObjectName(QStringLiteral("screenName"));
    m_name->setMaxLength(static_cast<int>(doc::kMaxScreenNameLength));
    m_place = new QLineEdit(screenBox);
    m_place->setObjectName(QStringLiteral("buildAddress"));
    m_place->setMaxLength(static_cast<int>(doc::kMaxScreenPlaceLength));
    // These start at the widest and tallest allowed; applyLimits narrows them for the chosen
    // model.
    m_width = panelSpin(screenBox, "width", session::kMaxPanelWidth);
    m_height = panelSpin(screenBox, "height", session::kMaxPanelHeight);
    m_colors = choiceCombo(Choice::Colors, "screenColor");
    m_pixels = choiceCombo(Choice::Pixels, "pixels");
    m_storage = new QLineEdit(screenBox);
    m_storage->setObjectName(QStringLiteral("storageVolume"));
    m_storage->setReadOnly(true);
    for (QLineEdit* edit : {m_name, m_place})
        connect(edit, &QLineEdit::textEdited, this, [this] { userEdit(); });
    for (QSpinBox* spin : {m_width, m_height})
        connect(spin, &QSpinBox::valueChanged, this, [this] { userEdit(); });
    // The combos registered themselves in choiceCombo. The read-only storage field stays out, so
    // setEditable leaves it enabled and selectable.
    m_editors.insert(m_editors.end(), {m_name, m_place, m_width, m_height});
    auto* screenForm = form(screenBox);
    screenForm->addRow(qtr("Screen Name"), m_name);
    screenForm->addRow(qtr("Build Address"), m_place);
    screenForm->addRow(qtr("Width"), m_width);
    screenForm->addRow(qtr("Height"), m_height);
    screenForm->addRow(qtr("Screen Color"), m_colors);
    screenForm->addRow(qtr("Pixels"), m_pixels);
    screenForm->addRow(qtr("Storage Volume"), m_storage);

    // ---- The unit boards' signals ----
    auto* signalBox = new QGroupBox(qtr("Unit board signals"), this);
    m_dataPolarity = choiceCombo(Choice::DataPolarity, "dataPolarity");
    m_oePolarity = choiceCombo(Choice::OePolarity, "oePolarity");
    m_rowOrder = choiceCombo(Choice::RowOrder, "rowOrder");
    m_mirror = choiceCombo(Choice::MirrorMode, "dataFlow");
    m_frequency = choiceCombo(Choice::ScanFrequency, "scanFrequency");
    m_blanking = choiceCombo(Choice::LineBlanking, "lineBlanking");
    m_dataPolarity->setToolTip(qtr("Default Negative; for different cell board, the reverse when the information is "
                                   "displayed, select the positive polarity should be"));
    m_oePolarity->setToolTip(
        qtr("Default low effective; for different cell board, the screen brightness when there is low, should be "
            "chosen high effective")
        + "\n" + qtr("For KV-P/S Series, not only in the PC software on the correct choice of OE polarity, must be in")
        + "\n" + qtr("LED controller corresponding to the correct polarity jumpers choose to complete OE"));
    m_frequency->setToolTip(qtr("The highest default frequency; lower frequency scanning points can enhance the signal "
                                "cascade of transmission capacity, but will also reduce")
                            + "\n" + qtr("Frame rate, can cause serious screen flashing"));
    m_rowOrder->setToolTip(qtr("The default is normal; +1 and -1 options for the different modules of the early "
                               "adapter board, When the screen displayed the wrong lines")
                           + "\n" + qtr("Please select the right +1/-1 option"));
    m_blanking->setToolTip(qtr("The default is normal; for individual unit board, when there are rows of information "
                               "screen ghosting")
                           + "\n" + qtr("Options lengthening line blanking time, or long line blanking time to resolve"));
    auto* signalForm = form(signalBox);
    signalForm->addRow(qtr("Data Polarity"), m_dataPolarity);
    signalForm->addRow(qtr("OE Polarity"), m_oePolarity);
    signalForm->addRow(qtr("Row order"), m_rowOrder);
    signalForm->addRow(qtr("Data flow"), m_mirror);
    signalForm->addRow(qtr("Scan frequency"), m_frequency);
    signalForm->addRow(qtr("Line blanking time"), m_blanking);

    // ---- The link ----
    auto* linkBox = new QGroupBox(qtr("Communication"), this);
    m_sendMode = choiceCombo(Choice::SendMode, "communicationMode");
    m_serial = new QGroupBox(qtr("Serial communication"), linkBox);
    m_serial->setObjectName(QStringLiteral("serialSettings"));
    m_port = new QComboBox(m_serial);
    m_port->setObjectName(QStringLiteral("serialPort"));
    connect(m_port, &QComboBox::activated, this, [this] { userEdit(); });
    m_baud = choiceCombo(Choice::BaudRate, "baudRate");
    m_address = new QComboBox(m_serial);
    m_address->setObjectName(QStringLiteral("id"));
    // The address can be typed only in direct mode; otherwise it is a plain list of the candidates
    // from refillAddresses.
    m_address->setEditable(m_directMode);
    if (m_directMode) {
        // A typed address must be 1 to 65535 (0xFFFF), the same range edit accepts, and NoInsert
        // keeps a typed number from being added to the list.
        m_address->setValidator(new QIntValidator(1, 0xFFFF, m_address));
        m_address->setInsertPolicy(QComboBox::NoInsert);
        connect(m_address->lineEdit(), &QLineEdit::editingFinished, this, [this] {
            // editingFinished also fires when focus leaves an unchanged field. The modified flag
            // limits edited to real typing, and clearing the flag stops the same change from being
            // reported twice.
            if (m_address->lineEdit()->isModified()) {
                m_address->lineEdit()->setModified(false);
                userEdit();
            }
        });
    }
    connect(m_address, &QComboBox::activated, this, [this] { userEdit(); });
    // m_address stays out of m_editors because setEditable enables it only in direct mode.
    m_editors.insert(m_editors.end(), {m_port});
    auto* serialForm = form(m_serial);
    serialForm->addRow(qtr("Serial ports"), m_port);
    serialForm->addRow(qtr("Baudrate"), m_baud);
    serialForm->addRow(qtr("ID"), m_address);
    auto* linkLayout = new QVBoxLayout(linkBox);
    auto* modeForm = new QFormLayout;
    modeForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    modeForm->addRow(qtr("Communication Mode"), m_sendMode);
    linkLayout->addLayout(modeForm);
    linkLayout->addWidget(m_serial);
    linkLayout->addStretch();

    // Each label is its control's buddy, so that its mnemonic and a click reach it.
    for (QFormLayout* f : {controllerForm, screenForm, signalForm, serialForm, modeForm})
        for (int row = 0; row < f->rowCount(); ++row)
            if (QLayoutItem* item = f->itemAt(row, QFormLayout::LabelRole))
                if (auto* label = qobject_cast<QLabel*>(item->widget()))
                    label->setBuddy(f->itemAt(row, QFormLayout::FieldRole)->widget());

    // Two columns, so that the dialog fits a 1366-pixel screen in every
    // language: the controller, what it can do and the link on the left;
    // the panel and its unit boards' signals on the right.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(controllerBox, 0, 0);
    grid->addWidget(performanceBox, 1, 0);
    grid->addWidget(linkBox, 2, 0);
    // The panel box spans rows 0 and 1 of the right column beside the controller and performance
    // boxes, and row 1 takes the spare height, so the performance text gets the room.
    grid->addWidget(screenBox, 0, 1, 2, 1);
    grid->addWidget(signalBox, 2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);

    setTabOrder(m_model, m_name);
    setTabOrder(m_name, m_place);
    setTabOrder(m_place, m_width);
    setTabOrder(m_width, m_height);
    setTabOrder(m_height, m_colors);
    setTabOrder(m_colors, m_pixels);
    // The storage volume is read-only but may be selected and copied: its
    // place is under the pixels, as it stands.
    setTabOrder(m_pixels, m_storage);
    setTabOrder(m_storage, m_dataPolarity);
    setTabOrder(m_dataPolarity, m_oePolarity);
    setTabOrder(m_oePolarity, m_rowOrder);
    // Data flow and scan frequency are skipped between row order and blanking, since setEditable
    // always disables them.
    setTabOrder(m_rowOrder, m_blanking);
    setTabOrder(m_blanking, m_sendMode);
    setTabOrder(m_sendMode, m_port);
    setTabOrder(m_port, m_baud);
    setTabOrder(m_baud, m_address);

    // Shows the first model's name and performance until fill shows a record.
    showModel(0);
    setEditable(false);
}

// Replaces the port list and selects the first port, or none when the list is empty.
void ParametersPage::setPorts(const std::vector<std::string>& ports)
{
    m_port->clear();
    for (const std::string& port : ports)
        m_port->addItem(QString::fromStdString(port));
    m_port->setCurrentIndex(ports.empty() ? -1 : 0);
}

// Finds the list position of a stored value with choicePosition. If the value is not offered, the
// position is -1, no item is selected, and the combo shows the placeholder, or the number itself
// when none is given: a stored 7 missing from the list shows 7.
void ParametersPage::select(QComboBox* combo, Choice choice, int stored, const QString& placeholder)
{
    const int position = session::choicePosition(choice, stored);
    // A value the list does not offer stays as it is and says so. (An empty
    // placeholder would make the combo select its first item.)
    combo->setPlaceholderText(position < 0 ? (placeholder.isEmpty() ? QString::number(stored) : placeholder)
                                           : QString());
    combo->setCurrentIndex(position);
}

void ParametersPage::showModel(int modelIndex)
{
    // The model name is read as UTF-8 with an explicit length, so it needs no terminating zero.
    m_modelName->setText(QString::fromUtf8(protocol::ModelNameFromIndex(modelIndex).data(),
                                           static_cast<int>(protocol::ModelNameFromIndex(modelIndex).size())));
    m_performance->setText(QString::fromStdString(session::mainPerformanceText(modelIndex)));
}

void ParametersPage::applyLimits()
{
    // With no model selected, the first item's value is used. Colours count as position plus one,
    // or as 3 when none is selected, so the second colour item gives 2.
    const int model = protocol::ModelIndexFromCode(session::choiceValue(Choice::Model, std::max(m_model->currentIndex(), 0)));
    const int colors = m_colors->currentIndex() >= 0 ? m_colors->currentIndex() + 1 : 3;
    // Height's maximum is set first because the width limit depends on the current height, and
    // QSpinBox pulls a value above a new maximum down to it. If there is no width limit, the old
    // width maximum stays.
    m_height->setMaximum(session::heightLimit(model));
    if (const std::optional<int> limit = session::widthLimit(model, m_height->value(), colors))
        m_width->setMaximum(*limit);
}

void ParametersPage::fill(const doc::Json& r, const doc::Json& screens)
{
    m_filling = true;
    // An unknown code leaves no model selected. The placeholder shows the first model name
    // followed by the raw code, such as (99) for code 99, while showModel shows whatever
    // ModelIndexFromCode makes of that code.
    const int code = doc::readInt(r, "Screen_control");
    const int model = protocol::ModelIndexFromCode(code);
    select(m_model, Choice::Model, code,
           QString::fromLatin1(protocol::kModelNames[0].data()) + " (" + QString::number(code) + ")");
    showModel(model);

    // Both maxima are reset to the widest before the stored size is set, so the previous screen's
    // limits cannot clamp it; applyLimits then narrows them for this record.
    m_width->setMaximum(session::kMaxPanelWidth);
    m_height->setMaximum(session::kMaxPanelHeight);
    m_width->setValue(doc::readInt(r, "Screen_Width"));
    m_height->setValue(doc::readInt(r, "Screen_Height"));

    const int colors = doc::readInt(r, "Screen_color");
    // A stored 3 that the colour list does not offer is shown with its own text rather than as a
    // bare number, and send mode 2 is shown as Network in the same way.
    select(m_colors, Choice::Colors, colors, colors == 3 ? qtr(session::threeColorsText()) : QString());
    applyLimits();

    const int link = doc::readInt(r, "Screen_SendMode");
    select(m_sendMode, Choice::SendMode, link, link == 2 ? qtr("Network") : QString());
    select(m_frequency, Choice::ScanFrequency, doc::readInt(r, "Screen_FreqPar"));
    select(m_blanking, Choice::LineBlanking, doc::readInt(r, "Screen_oefront"));

    m_name->setText(QString::fromStdString(doc::readString(r, "Screen_name")));
    m_place->setText(QString::fromStdString(doc::readString(r, "Screen_place")));
    select(m_pixels, Choice::Pixels, doc::readInt(r, "Screen_pixels"));
    select(m_dataPolarity, Choice::DataPolarity, doc::readInt(r, "Screen_da"));
    select(m_oePolarity, Choice::OePolarity, doc::readInt(r, "Screen_oe"));
    select(m_rowOrder, Choice::RowOrder, doc::readInt(r, "Screen_roworder"));
    select(m_mirror, Choice::MirrorMode, doc::readInt(r, "Screen_MirrorMode"));
    // Storage is Screen_Memory divided by 1024 in whole numbers, so 4096 shows 4MBytes and 1500
    // shows 1MBytes.
    m_storage->setText(QString::number(doc::readInt(r, "Screen_Memory") / 1024) + qtr("MBytes"));
    select(m_baud, Choice::BaudRate, doc::readInt(r, "Com_baudrate"));
    // The port is matched, ignoring case, as COM plus the stored number. A port that is not in the
    // list, such as COM7, shows as placeholder with no item selected.
    const QString port = QStringLiteral("COM") + QString::number(doc::readInt(r, "Com_port"));
    const int portIndex = m_port->findText(port, Qt::MatchFixedString);
    m_port->setPlaceholderText(portIndex < 0 ? port : QString());
    m_port->setCurrentIndex(portIndex);
    refillAddresses(screens, doc::readInt(r, "Com_address"));
    // The serial settings are enabled only while the page is editable and the first send mode is
    // selected.
    m_serial->setEnabled(m_editable && sendMode() == 0);
    m_filling = false;
}

void ParametersPage::refillAddresses(const doc::Json& screens, int address)
{
    // Saves and restores m_filling instead of clearing it, so a call from fill leaves the flag
    // raised for fill's remaining steps.
    const bool was = m_filling;
    m_filling = true;
    m_address->clear();
    // If the address is not among the candidates, no item is selected, but direct mode still shows
    // it in the edit text.
    for (int candidate : session::idCandidates(screens, address))
        m_address->addItem(QString::number(candidate));
    m_address->setCurrentIndex(m_address->findText(QString::number(address)));
    if (m_directMode)
        m_address->setEditText(QString::number(address));
    m_filling = was;
}

// Returns the list position, not the stored value; it is -1 when nothing is selected, which keeps
// the serial settings disabled.
int ParametersPage::sendMode() const
{
    return m_sendMode->currentIndex();
}

doc::ScreenParameterEdit ParametersPage::edit() const
{
    doc::ScreenParameterEdit e;
    // A combo with nothing selected, as after a stored value the list does not offer, gives
    // std::nullopt. That field of the edit then stays unset instead of taking the first item's
    // value.
    const auto chosen = [](QComboBox* combo, Choice choice) -> std::optional<int> {
        if (combo->currentIndex() < 0)
            return std::nullopt;
        return session::choiceValue(choice, combo->currentIndex());
    };
    e.controllerCode = chosen(m_model, Choice::Model);
    e.name = m_name->text().toStdString();
    e.place = m_place->text().toStdString();
    e.colors = chosen(m_colors, Choice::Colors);
    e.width = m_width->value();
    e.height = m_height->value();
    e.pixels = chosen(m_pixels, Choice::Pixels);
    e.dataPolarity = chosen(m_dataPolarity, Choice::DataPolarity);
    e.oePolarity = chosen(m_oePolarity, Choice::OePolarity);
    e.mirrorMode = chosen(m_mirror, Choice::MirrorMode);
    e.rowOrder = chosen(m_rowOrder, Choice::RowOrder);
    e.sendMode = chosen(m_sendMode, Choice::SendMode);
    e.scanFrequency = chosen(m_frequency, Choice::ScanFrequency);
    e.lineBlanking = chosen(m_blanking, Choice::LineBlanking);
    e.baudRate = chosen(m_baud, Choice::BaudRate);
    // The port is set only when one is selected and its text converts through DigitsToInt.
    if (m_port->currentIndex() >= 0)
        if (const std::optional<int> port = protocol::DigitsToInt(m_port->currentText().toStdString()))
            e.comPort = *port;
    bool ok = false;
    const int address = m_address->currentText().toInt(&ok);
    // The address is taken only when its text is a number from 1 to 65535; 0, 70000 or an empty
    // edit leave e.address unset.
    if (ok && address >= 1 && address <= 0xFFFF)
        e.address = address;
    return e;
}

// Shows only the values the edit holds. Colours select position value minus one, so 1 selects the
// first item, matching applyLimits' position plus one. Height is set before applyLimits and width
// after it, so the width is checked against the new height's limit.
void ParametersPage::showPanel(const doc::ScreenParameterEdit& checked)
{
    const bool was = m_filling;
    m_filling = true;
    if (checked.controllerCode)
        showModel(protocol::ModelIndexFromCode(*checked.controllerCode));
    if (checked.colors) {
        m_colors->setPlaceholderText(QString());
        m_colors->setCurrentIndex(*checked.colors - 1);
    }
    if (checked.height)
        m_height->setValue(*checked.height);
    applyLimits();
    if (checked.width)
        m_width->setValue(*checked.width);
    m_serial->setEnabled(m_editable && sendMode() == 0);
    m_filling = was;
}

// m_editable is kept so that fill and showPanel can re-enable the serial settings after the send
// mode changes.
void ParametersPage::setEditable(bool editable)
{
    m_editable = editable;
    for (QWidget* w : m_editors)
        w->setEnabled(editable);
    // Data flow and the scan frequency are fixed by the controllers.
    m_mirror->setEnabled(false);
    m_frequency->setEnabled(false);
    m_address->setEnabled(editable && m_directMode);
    // Disabling the group box also disables the port, baud rate and address inside it, whatever
    // the lines above gave them.
    m_serial->setEnabled(editable && sendMode() == 0);
}

void ParametersPage::userEdit()
{
    if (m_filling)
        return;
    emit edited();
}

} // namespace lv::device
