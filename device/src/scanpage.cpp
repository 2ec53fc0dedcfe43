/*
 * Holds a copy of the scan configuration and shows it as five mode radio buttons, each labelled
 * with its item count. Checking a mode refills the flow list, and moving the list's current row
 * shows that item's notes and recomputes which action groups are enabled. The dialog drives the
 * page through showSelection, setEditable, setPicking and setDetecting, and it reads back the
 * checked mode, the row, the interval and the quick choice. The three buttons are forwarded as
 * signals. m_editable and m_detecting are the only state updateGroups combines with the selection.
 */
#include "scanpage.h"

#include "session/screenparameters.h"

#include "i18n/translate.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace lv::device {

using session::kScanModes;

ScanPage::ScanPage(QWidget* parent)
    : QWidget(parent)
{
    m_modeBox = new QGroupBox(qtr("Scanning Mode"), this);
    m_modes = new QButtonGroup(this);
    auto* modeLayout = new QHBoxLayout(m_modeBox);
    // Button ids 0 to 4 are indexes into kScanModes, so checkedMode() can return checkedId()
    // directly. That value is -1 while nothing is checked.
    for (int i = 0; i < 5; ++i) {
        m_radios[i] = new QRadioButton(m_modeBox);
        m_radios[i]->setObjectName(QStringLiteral("scanMode%1").arg(kScanModes[static_cast<std::size_t>(i)]));
        m_modes->addButton(m_radios[i], i);
        modeLayout->addWidget(m_radios[i]);
    }
    modeLayout->addStretch();

    auto* listBox = new QGroupBox(qtr("Flow"), this);
    m_list = new QListWidget(listBox);
    m_list->setObjectName(QStringLiteral("flowList"));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_notes = new QPlainTextEdit(listBox);
    m_notes->setObjectName(QStringLiteral("notes"));
    m_notes->setReadOnly(true);
    auto* notesLabel = new QLabel(qtr("Notes"), listBox);
    notesLabel->setBuddy(m_notes);
    auto* listLayout = new QGridLayout(listBox);
    // The list spans both grid rows, and the notes caption and box sit beside it. The two equal
    // column stretches split the width evenly.
    listLayout->addWidget(m_list, 0, 0, 2, 1);
    listLayout->addWidget(notesLabel, 0, 1);
    listLayout->addWidget(m_notes, 1, 1);
    listLayout->setColumnStretch(0, 1);
    listLayout->setColumnStretch(1, 1);

    m_automatic = new QGroupBox(qtr("Automatic detection"), this);
    m_interval = new QSpinBox(m_automatic);
    m_interval->setObjectName(QStringLiteral("interval"));
    m_interval->setRange(session::ScanDetection::kMinInterval, session::ScanDetection::kMaxInterval);
    // QSpinBox clamps this starting value into the detection range set on the line above.
    m_interval->setValue(5);
    m_interval->setSuffix(qtr(" s"));
    m_start = new QPushButton(qtr("Start"), m_automatic);
    m_start->setObjectName(QStringLiteral("startDetection"));
    auto* automaticLayout = new QFormLayout(m_automatic);
    auto* intervalLabel = new QLabel(qtr("Interval"), m_automatic);
    intervalLabel->setBuddy(m_interval);
    automaticLayout->addRow(intervalLabel, m_interval);
    automaticLayout->addRow(QString(), m_start);

    m_manual = new QGroupBox(qtr("Manual Setup"), this);
    m_setScan = new QPushButton(qtr("Set Scan"), m_manual);
    m_setScan->setObjectName(QStringLiteral("setScan"));
    auto* manualLayout = new QVBoxLayout(m_manual);
    manualLayout->addWidget(m_setScan);
    manualLayout->addStretch();

    m_quick = new QGroupBox(qtr("Quick scan"), this);
    m_quick->setToolTip(qtr("Here only for popular configuration of three LED units for quickly scan!"));
    m_quickChoice = new QComboBox(m_quick);
    m_quickChoice->setObjectName(QStringLiteral("quickScan"));
    for (const char* item : session::choiceItems(session::Choice::QuickScan))
        m_quickChoice->addItem(qtr(item));
    // The quick choice starts on the combo's second entry.
    m_quickChoice->setCurrentIndex(1);
    m_quickSet = new QPushButton(qtr("Set Scan"), m_quick);
    m_quickSet->setObjectName(QStringLiteral("quickSetScan"));
    auto* quickLayout = new QVBoxLayout(m_quick);
    quickLayout->addWidget(m_quickChoice);
    quickLayout->addWidget(m_quickSet);
    quickLayout->addStretch();

    auto* actions = new QHBoxLayout;
    actions->addWidget(m_automatic, 1);
    actions->addWidget(m_manual, 1);
    actions->addWidget(m_quick, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_modeBox);
    layout->addWidget(listBox, 1);
    layout->addLayout(actions);

    // idToggled fires for the button losing the check as well as the one gaining it. Only the
    // gaining one refills, so a mode switch fills the list once.
    connect(m_modes, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            fillList();
    });
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { itemSelected(); });
    connect(m_setScan, &QPushButton::clicked, this, &ScanPage::setScanClicked);
    connect(m_start, &QPushButton::clicked, this, &ScanPage::startClicked);
    connect(m_quickSet, &QPushButton::clicked, this, &ScanPage::quickScanClicked);

    // An empty configuration labels every radio with "(0)" and empties the list. The page then
    // stays disabled until a screen is selected.
    setConfiguration({});
    setEditable(false);
}

void ScanPage::setConfiguration(const session::ScanConfiguration& configuration)
{
    m_configuration = configuration;
    for (int i = 0; i < 5; ++i)
        m_radios[i]->setText(qtr(session::scanModeName(i)) + " ("
                             + QString::number(m_configuration.lists[static_cast<std::size_t>(i)].size()) + ")");
    fillList();
}

void ScanPage::fillList()
{
    const int mode = checkedMode();
    {
        // Blocking keeps clear, addItem and setCurrentRow from each triggering itemSelected
        // mid-fill. It runs once after the block ends, even for an empty list.
        const QSignalBlocker quiet(m_list);
        m_list->clear();
        if (mode >= 0)
            for (const protocol::tagScreenFlowItem& item : m_configuration.lists[static_cast<std::size_t>(mode)])
                m_list->addItem(QString::fromStdString(item.ItemName));
        // A filled list always starts on its first row, so the notes and groups show a real item.
        if (m_list->count() > 0)
            m_list->setCurrentRow(0);
    }
    itemSelected();
}

void ScanPage::showSelection(int modeIndex, int item)
{
    if (modeIndex < 0) {
        // No mode: nothing checked, and no list.
        m_modes->setExclusive(false);
        for (QRadioButton* radio : m_radios)
            radio->setChecked(false);
        m_modes->setExclusive(true);
        fillList();
        return;
    }
    // setChecked(true) on an already checked radio emits no toggle, so that case refills directly.
    // Either way the list restarts at row 0 before the stored item is selected. An item beyond the
    // list leaves row 0.
    if (m_radios[modeIndex]->isChecked())
        fillList();
    else
        m_radios[modeIndex]->setChecked(true);
    if (item >= 0 && item < m_list->count())
        m_list->setCurrentRow(item);
}

int ScanPage::checkedMode() const
{
    return m_modes->checkedId();
}

int ScanPage::selectedItem() const
{
    return m_list->currentRow();
}

const protocol::tagScreenFlowItem* ScanPage::item(int modeIndex, int index) const
{
    // Returns nullptr for a mode or index outside the configuration, including -1 from an
    // unchecked group or an empty list.
    if (modeIndex < 0 || modeIndex >= 5)
        return nullptr;
    const auto& list = m_configuration.lists[static_cast<std::size_t>(modeIndex)];
    return index >= 0 && index < static_cast<int>(list.size()) ? &list[static_cast<std::size_t>(index)] : nullptr;
}

void ScanPage::selectItem(int index)
{
    m_list->setCurrentRow(index);
}

void ScanPage::itemSelected()
{
    // The notes are cleared when no item is selected, so stale text never stays beside an empty
    // list.
    const protocol::tagScreenFlowItem* selected = item(checkedMode(), selectedItem());
    m_notes->setPlainText(selected ? QString::fromStdString(selected->ItemNotes) : QString());
    updateGroups();
}

void ScanPage::updateGroups()
{
    // Automatic detection stays enabled while it runs, so End can be pressed even when the
    // selection is lost. Set Scan and the interval lock during detection, and the quick group
    // needs a screen and no detection.
    const bool selected = m_editable && item(checkedMode(), selectedItem()) != nullptr;
    m_automatic->setEnabled(selected || m_detecting);
    m_manual->setEnabled(selected);
    m_setScan->setEnabled(!m_detecting);
    m_interval->setEnabled(!m_detecting);
    m_quick->setEnabled(m_editable && !m_detecting);
}

void ScanPage::setEditable(bool editable)
{
    m_editable = editable;
    // Becoming editable also re-enables picking, so a page that was locked mid-send is not left
    // locked when a new screen is selected.
    setPicking(editable);
    updateGroups();
}

void ScanPage::setPicking(bool enabled)
{
    // Picking is ANDed with m_editable, so setPicking(true) cannot enable the mode box or the list
    // without a screen.
    m_modeBox->setEnabled(enabled && m_editable);
    m_list->setEnabled(enabled && m_editable);
}

void ScanPage::setDetecting(bool running)
{
    m_detecting = running;
    // Only the label changes. The same signal starts and stops detection, and the dialog decides
    // by whether detection is running.
    m_start->setText(running ? qtr("End") : qtr("Start"));
    updateGroups();
}

int ScanPage::intervalSeconds() const
{
    // The value is clamped again by ScanDetection, so the result stays within its limits whatever
    // the spin box holds.
    return session::ScanDetection::clampInterval(m_interval->value());
}

int ScanPage::quickChoice() const
{
    return m_quickChoice->currentIndex();
}

} // namespace lv::device
