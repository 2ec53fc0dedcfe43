/*
 * Builds the GPRS settings page in two parts. The first is this computer's gateway address: it is
 * read from Setup.ini at construction, and storeServer writes it back after each change, but only
 * if the file existed. The second is the selected screen's GPRS terminal: fill loads it from a
 * screen record and addTo copies it into a ScreenParameterEdit. m_filling is raised while fill
 * sets the controls, so userEdit emits edited only for the operator's own changes. The terminal
 * controls start disabled until setEditable enables them.
 */
#include "gprspage.h"

#include "session/screenparameters.h"

#include "document/settings.h"
#include "i18n/translate.h"
#include "platform/host.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

namespace lv::device {

GprsPage::GprsPage(std::filesystem::path setupIni, QWidget* parent)
    : QWidget(parent)
    , m_setupIni(std::move(setupIni))
{
    // ---- This computer's gateway ----
    auto* serverBox = new QGroupBox(qtr("GPRS Server"), this);
    m_ip = new QLineEdit(serverBox);
    m_ip->setObjectName(QStringLiteral("serverIp"));
    // Accepts only digits and dots, at most 15 characters, the length of 255.255.255.255.
    m_ip->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]{0,15}")), m_ip));
    m_localIp = new QPushButton(qtr("Local IP"), serverBox);
    m_localIp->setObjectName(QStringLiteral("localIp"));
    m_port = new QLineEdit(serverBox);
    m_port->setObjectName(QStringLiteral("serverPort"));
    // Takes at most nine digits. The number is clamped later, when editing finishes and in
    // serverPort.
    m_port->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), m_port));
    m_start = new QPushButton(qtr("Start Service"), serverBox);
    m_start->setObjectName(QStringLiteral("startService"));
    auto* ipRow = new QHBoxLayout;
    ipRow->addWidget(m_ip, 1);
    ipRow->addWidget(m_localIp);
    auto* serverForm = new QFormLayout(serverBox);
    serverForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto* ipLabel = new QLabel(qtr("Server IP"), serverBox);
    ipLabel->setBuddy(m_ip);
    auto* portLabel = new QLabel(qtr("Port"), serverBox);
    portLabel->setBuddy(m_port);
    serverForm->addRow(ipLabel, ipRow);
    serverForm->addRow(portLabel, m_port);
    serverForm->addRow(QString(), m_start);

    // Without Setup.ini the edits start from these and nothing is written.
    const doc::ShowSettings settings = doc::readShowSettings(m_setupIni);
    m_setupExists = settings.existed;
    m_ip->setText(settings.existed ? QString::fromStdString(settings.gatewayIp) : QStringLiteral("192.168.0.235"));
    m_port->setText(QString::number(settings.existed ? settings.gatewayPort : 5005));

    // textEdited fires only for typing, not for setText, so each keystroke in the IP field reaches
    // storeServer.
    connect(m_ip, &QLineEdit::textEdited, this, [this] { storeServer(); });
    connect(m_port, &QLineEdit::editingFinished, this, [this] {
        // The clamped port replaces the typed text when the two differ, so the field shows the
        // same number that serverPort returns and storeServer writes.
        const int port = session::clampGatewayPort(m_port->text().toStdString());
        if (m_port->text() != QString::number(port))
            m_port->setText(QString::number(port));
        storeServer();
    });
    connect(m_localIp, &QPushButton::clicked, this, [this] {
        // setText does not emit textEdited, so the new address is stored explicitly.
        m_ip->setText(QString::fromStdString(platform::firstIPv4Address()));
        storeServer();
    });
    connect(m_start, &QPushButton::clicked, this, &GprsPage::startServiceClicked);

    // ---- The screen's terminal ----
    auto* terminalBox = new QGroupBox(qtr("GPRS terminal"), this);
    m_style = new QComboBox(terminalBox);
    m_style->setObjectName(QStringLiteral("gprsStyle"));
    for (const char* item : session::choiceItems(session::Choice::GprsStyle))
        m_style->addItem(qtr(item));
    m_sim = new QLineEdit(terminalBox);
    m_sim->setObjectName(QStringLiteral("simNumber"));
    // The length limit and the validator's eleven digits both apply, and the shorter one wins.
    m_sim->setMaxLength(static_cast<int>(doc::kMaxSimNumberLength));
    m_sim->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,11}")), m_sim));
    m_id = new QLineEdit(terminalBox);
    m_id->setObjectName(QStringLiteral("gprsNumber"));
    m_unitSize = new QSpinBox(terminalBox);
    m_unitSize->setObjectName(QStringLiteral("packetSize"));
    // Packet size runs from 600 to 1400 in steps of 100 and is never editable here; fill still
    // shows the stored value.
    m_unitSize->setRange(600, 1400);
    m_unitSize->setSingleStep(100);
    m_unitTime = new QSpinBox(terminalBox);
    m_unitTime->setObjectName(QStringLiteral("packetInterval"));
    m_unitTime->setRange(500, 3000);
    m_unitTime->setSingleStep(100);
    // Without keyboard tracking, a typed interval emits one valueChanged, and so one edited, when
    // typing ends instead of one per digit.
    m_unitTime->setKeyboardTracking(false);
    m_unitTime->setSuffix(QStringLiteral(" ms"));
    connect(m_style, &QComboBox::activated, this, [this] { userEdit(); });
    connect(m_sim, &QLineEdit::textEdited, this, [this] { userEdit(); });
    connect(m_id, &QLineEdit::textEdited, this, [this] { userEdit(); });
    // valueChanged also fires when fill sets the value, and userEdit's m_filling check filters
    // that out. activated and textEdited fire only for the operator.
    connect(m_unitTime, &QSpinBox::valueChanged, this, [this] { userEdit(); });

    auto* terminalForm = new QFormLayout(terminalBox);
    terminalForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // N_ only marks the texts for translation; qtr translates each one when its label is made, and
    // each label becomes its field's buddy.
    const std::pair<const char*, QWidget*> rows[] = {{N_("GPRS Style"), m_style},
                                                     {N_("SIM card number"), m_sim},
                                                     {N_("GPRS Number"), m_id},
                                                     {N_("Packet Size"), m_unitSize},
                                                     {N_("Packet interval"), m_unitTime}};
    for (const auto& [text, field] : rows) {
        auto* label = new QLabel(qtr(text), terminalBox);
        label->setBuddy(field);
        terminalForm->addRow(label, field);
    }
    auto* info = new QLabel(qtr("Packet interval (ms) used to indicate to the GPRS terminal byte packets after sending "
                                "unit")
                                + "\n" + qtr("Send the next unit cell packet interval"),
                            terminalBox);
    info->setObjectName(QStringLiteral("gprsInfo"));
    info->setWordWrap(true);
    terminalForm->addRow(info);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(serverBox);
    layout->addWidget(terminalBox);
    layout->addStretch();

    setTabOrder(m_ip, m_localIp);
    setTabOrder(m_localIp, m_port);
    setTabOrder(m_port, m_start);
    setTabOrder(m_start, m_style);
    setTabOrder(m_style, m_sim);
    setTabOrder(m_sim, m_id);
    // m_unitSize is left out of the tab order, since setEditable keeps it disabled.
    setTabOrder(m_id, m_unitTime);
    setEditable(false);
}

void GprsPage::fill(const doc::Json& r)
{
    m_filling = true;
    const int style = doc::readInt(r, "Gprs_style");
    // An index outside the style list, such as -1 or a value past the last item, leaves no style
    // selected.
    m_style->setCurrentIndex(style >= 0 && style < m_style->count() ? style : -1);
    m_sim->setText(QString::fromStdString(doc::readString(r, "Gprs_sim")));
    m_id->setText(QString::fromStdString(doc::readString(r, "Gprs_id")));
    // QSpinBox clamps to its range, so a stored 0 shows as 600 for the size and as 500 for the
    // interval.
    m_unitSize->setValue(doc::readInt(r, "Gprs_Unitsize"));
    m_unitTime->setValue(doc::readInt(r, "Gprs_Unittime"));
    m_filling = false;
}

void GprsPage::addTo(doc::ScreenParameterEdit& e) const
{
    // With no style selected, the edit's gprsStyle keeps whatever it held; every other terminal
    // value is always written.
    if (m_style->currentIndex() >= 0)
        e.gprsStyle = m_style->currentIndex();
    e.gprsSim = m_sim->text().toStdString();
    e.gprsId = m_id->text().toStdString();
    e.gprsUnitSize = m_unitSize->value();
    e.gprsUnitTime = m_unitTime->value();
}

void GprsPage::setEditable(bool editable)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_style, m_sim, m_id, m_unitTime})
        w->setEnabled(editable);
    // The packet size is the gateway's to choose.
    m_unitSize->setEnabled(false);
}

QString GprsPage::serverIp() const
{
    return m_ip->text();
}

int GprsPage::serverPort() const
{
    // Reads the port text through the same clamp used when editing finishes, so the result holds
    // even before the field loses focus.
    return session::clampGatewayPort(m_port->text().toStdString());
}

void GprsPage::storeServer()
{
    // If Setup.ini did not exist at construction, nothing is written, whatever is typed.
    if (!m_setupExists)
        return;
    // A non-empty string from writeGatewayAddress is its error, which is passed on through
    // settingsNotSaved.
    if (const std::string error = doc::writeGatewayAddress(m_setupIni, serverIp().toStdString(), serverPort());
        !error.empty())
        emit settingsNotSaved(QString::fromStdString(error));
}

void GprsPage::userEdit()
{
    if (!m_filling)
        emit edited();
}

} // namespace lv::device
