/*
 * Builds two service dialogs on top of ServiceDialog: a firmware dialog that reads the
 * controller's current and factory firmware, checks a firmware file and sends it or restores the
 * factory firmware, and a font dialog that sends a font file with its number, type and size. Every
 * button that talks to the controller builds a session job and passes it to startJob. In the
 * firmware dialog, jobRunningChanged greys the buttons while a job runs, m_loaded holds the last
 * file that passed loadFile's check, and firmwareAnswer writes query answers to the page whose
 * Check button asked.
 */
#include "device/servicedialogs.h"

#include "i18n/translate.h"
#include "protocol/transferfiles.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lv::device {

namespace {

// Makes a push button with an object name and auto-default off, so pressing Enter in the dialog
// does not press whichever button has focus.
QPushButton* button(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

// A button at the right end of a form's row, at its own width.
QHBoxLayout* rightAligned(QWidget* w)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(w);
    return row;
}

// Makes a read-only line edit for values that come from the controller or a file, at least 28
// average character widths of its own font wide.
QLineEdit* field(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setMinimumWidth(e->fontMetrics().averageCharWidth() * 28);
    return e;
}

// Name, version and time of a firmware, as a group of three read-only fields.
QGroupBox* firmwareGroup(const QString& title, const QString& firstLabel, QLineEdit* (&fields)[3], const char* prefix,
                         QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    auto* form = new QFormLayout(box);
    const QString labels[3] = {firstLabel, qtr("Version"), qtr("Modification time")};
    for (int i = 0; i < 3; ++i) {
        // The fields are named prefix plus index, so prefix "current" gives current0, current1 and
        // current2. They are written back through the caller's array, which is how m_current and
        // m_factory get filled.
        fields[i] = field((QByteArray(prefix) + QByteArray::number(i)).constData(), box);
        form->addRow(labels[i], fields[i]);
    }
    return box;
}

} // namespace

// ---- Firmware maintenance ----

TFrm_Firmware::TFrm_Firmware(ServiceContext context, bool withNotice, QWidget* parent)
    : ServiceDialog(context, qtr("Firmware Maintenance"), parent)
{
    setObjectName(QStringLiteral("TFrm_Firmware"));
    // The file chooser sits behind m_choose, which openClicked calls. A cancelled dialog gives an
    // empty path and so std::nullopt, and nothing is then loaded.
    m_choose = [this]() -> std::optional<QString> {
        const QString path = QFileDialog::getOpenFileName(this, qtr("Firmware Name"), QString(),
                                                          qtr("Firmware files (*.REL *.rel)"));
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
    m_pages = new QTabWidget(this);

    // The first page: what the controller runs, and a file to replace it.
    auto* update = new QWidget(m_pages);
    auto* current = firmwareGroup(qtr("Current firmware"), qtr("File name"), m_current, "current", update);
    m_check = button(qtr("Check"), "check", update);
    // firmwareGroup gives its box a QFormLayout, which this cast relies on; the Check button
    // becomes the last row of the Current firmware box.
    static_cast<QFormLayout*>(current->layout())->addRow(rightAligned(m_check));
    auto* fileBox = new QGroupBox(qtr("Firmware file"), update);
    auto* fileForm = new QFormLayout(fileBox);
    m_fileName = field("firmwareName", fileBox);
    m_open = button(qtr("Open..."), "open", fileBox);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(m_fileName, 1);
    nameRow->addWidget(m_open);
    fileForm->addRow(qtr("Firmware Name"), nameRow);
    const QString fileLabels[3] = {qtr("Model"), qtr("Version"), qtr("Modification time")};
    for (int i = 0; i < 3; ++i) {
        // Named file0, file1 and file2 in the order model, version and time, the same order
        // loadFile and refuseFile write them.
        m_file[i] = field(("file" + std::to_string(i)).c_str(), fileBox);
        fileForm->addRow(fileLabels[i], m_file[i]);
    }
    m_update = button(qtr("Update"), "update", fileBox);
    // Update starts disabled; only loadFile enables it, and only after a file passes its check.
    m_update->setEnabled(false);
    fileForm->addRow(rightAligned(m_update));
    auto* updateLayout = new QVBoxLayout(update);
    updateLayout->addWidget(current);
    updateLayout->addWidget(fileBox);
    updateLayout->addStretch();
    m_pages->addTab(update, qtr("Firmware Maintenance"));

    // The second page: back to the factory firmware.
    auto* factory = new QWidget(m_pages);
    auto* factoryBox = firmwareGroup(qtr("Current firmware"), qtr("File name"), m_factory, "factory", factory);
    m_check2 = button(qtr("Check"), "check2", factory);
    static_cast<QFormLayout*>(factoryBox->layout())->addRow(rightAligned(m_check2));
    m_restore = button(qtr("Restore the Factory settings"), "restore", factory);
    auto* factoryLayout = new QVBoxLayout(factory);
    factoryLayout->addWidget(factoryBox);
    auto* restoreRow = new QHBoxLayout;
    restoreRow->addStretch();
    restoreRow->addWidget(m_restore);
    factoryLayout->addLayout(restoreRow);
    factoryLayout->addStretch();
    m_pages->addTab(factory, qtr("Restore the Factory settings"));

    m_notice = button(qtr("Copyright information"), "notice", this);
    m_notice->setVisible(withNotice);
    auto* close = button(qtr("Close"), "close", this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_notice);
    buttons->addStretch();
    buttons->addWidget(close);

    connect(m_check, &QPushButton::clicked, this, &TFrm_Firmware::checkClicked);
    // The factory page's Check runs the same query as the first page's. The flag is set before the
    // job starts, so firmwareAnswer writes this answer into m_factory instead of m_current.
    connect(m_check2, &QPushButton::clicked, this, [this] {
        m_checkOnFactoryPage = true;
        startJob(session::buildFirmwareQueryJob());
    });
    connect(m_open, &QPushButton::clicked, this, &TFrm_Firmware::openClicked);
    connect(m_update, &QPushButton::clicked, this, &TFrm_Firmware::updateClicked);
    connect(m_restore, &QPushButton::clicked, this, &TFrm_Firmware::restoreClicked);
    connect(m_notice, &QPushButton::clicked, this, &TFrm_Firmware::noticeClicked);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* content = new QVBoxLayout;
    content->addWidget(m_pages);
    content->addLayout(buttons);
    finishLayout(content);
    setTabOrder(m_check, m_open);
    setTabOrder(m_open, m_update);
}

// Close is not in the list, so the dialog can still be closed while a job runs. Update is handled
// apart because it also needs a loaded file: when the job ends it comes back only if m_loaded
// holds one.
void TFrm_Firmware::jobRunningChanged(bool running)
{
    // One job at a time for the screen; the file stays as it was checked.
    for (QPushButton* b : {m_check, m_check2, m_open, m_restore, m_notice})
        b->setEnabled(!running);
    m_update->setEnabled(!running && m_loaded.has_value());
}

// Clears the factory-page flag, so the answer to this query goes into the first page's Current
// firmware fields.
void TFrm_Firmware::checkClicked()
{
    m_checkOnFactoryPage = false;
    startJob(session::buildFirmwareQueryJob());
}

void TFrm_Firmware::openClicked()
{
    const std::optional<QString> path = m_choose();
    if (path)
        loadFile(*path);
}

// Forgets the loaded file and disables Update, so nothing is left to send. The three file fields
// read Unknown and the message goes to the status line, while the file name field keeps the
// refused path.
void TFrm_Firmware::refuseFile(const QString& message)
{
    m_loaded.reset();
    m_update->setEnabled(false);
    for (QLineEdit* f : m_file)
        f->setText(qtr("Unknown"));
    showStatus(message);
}

void TFrm_Firmware::loadFile(const QString& path)
{
    // The path is shown, with the full path as its tooltip, before the check runs, so a refused
    // file's name stays next to the reason.
    m_fileName->setText(path);
    m_fileName->setToolTip(path);
    // Whatever is wrong with the file, "Update" stays off until one passes:
    // nothing of a refused file is ever sent.
    Result<session::FirmwareFile> file =
        session::loadFirmwareFile(m_context.workspace, m_context.screen, path.toStdString());
    if (!file) {
        refuseFile(QString::fromStdString(file.error()));
        return;
    }
    m_file[0]->setText(QString::fromStdString(file->model));
    m_file[1]->setText(QString::fromStdString(file->version));
    m_file[2]->setText(QString::fromStdString(file->time));
    m_loaded = std::move(file.value());
    showStatus(QString());
    // If a job is already running, Update stays off here; jobRunningChanged enables it when the
    // job ends, because m_loaded is set by then.
    m_update->setEnabled(!jobRunning());
}

void TFrm_Firmware::updateClicked()
{
    // Keeps updateClicked from dereferencing an empty m_loaded.
    if (!m_loaded)
        return;
    startJob(session::buildFirmwareUpdateJob(*m_loaded));
}

void TFrm_Firmware::restoreClicked()
{
    // Nothing is sent unless the operator confirms the restore question.
    if (!ask(qtr(session::factoryRestoreQuestion()), true))
        return;
    startJob(session::buildFactoryRestoreJob());
}

void TFrm_Firmware::noticeClicked()
{
    startJob(session::buildFirmwareNoticeJob());
}

void TFrm_Firmware::firmwareAnswer(const protocol::Bytes& answer, bool afterReset)
{
    // afterReset sends the answer to the factory page whatever button was pressed. Otherwise
    // m_checkOnFactoryPage, set by the last Check click, decides: it is true after the factory
    // page's Check and false after the first page's.
    const session::FirmwareFields f = session::firmwareFields(answer);
    // The answer shows on the page whose button asked for it.
    QLineEdit* const* fields = afterReset || m_checkOnFactoryPage ? m_factory : m_current;
    fields[0]->setText(QString::fromStdString(f.fileName));
    fields[1]->setText(QString::fromStdString(f.version));
    fields[2]->setText(QString::fromStdString(f.time));
}

// ---- Font download ----

TFrm_Fontconfiguration::TFrm_Fontconfiguration(ServiceContext context, QWidget* parent)
    : ServiceDialog(context, qtr("Font configuration"), parent)
{
    setObjectName(QStringLiteral("TFrm_Fontconfiguration"));
    // The font chooser has no file filter. A cancel gives std::nullopt, and browseClicked then
    // leaves the field and Download as they were.
    m_choose = [this]() -> std::optional<QString> {
        const QString path = QFileDialog::getOpenFileName(this, qtr("Font file name"));
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
    auto* box = new QGroupBox(qtr("Font configuration"), this);
    auto* form = new QFormLayout(box);
    m_file = new QLineEdit(box);
    m_file->setObjectName(QStringLiteral("fontFile"));
    m_file->setReadOnly(true);
    m_file->setMinimumWidth(m_file->fontMetrics().averageCharWidth() * 32);
    auto* browse = new QToolButton(box);
    browse->setObjectName(QStringLiteral("browse"));
    browse->setText(QStringLiteral("..."));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(browse);
    form->addRow(qtr("Font file name"), fileRow);
    m_number = new QSpinBox(box);
    m_number->setObjectName(QStringLiteral("fontNumber"));
    m_number->setRange(0, protocol::kMaxFontNumber);
    form->addRow(qtr("Font name"), m_number);
    m_type = new QComboBox(box);
    m_type->setObjectName(QStringLiteral("fontType"));
    m_type->addItems({QStringLiteral("E"), QStringLiteral("O")});
    // The type list is E then O, with O preselected; downloadClicked sends the item text itself,
    // not its index.
    m_type->setCurrentIndex(1);
    form->addRow(qtr("Font type"), m_type);
    // Width and height each travel in one byte.
    m_width = new QSpinBox(box);
    m_width->setObjectName(QStringLiteral("fontWidth"));
    m_width->setRange(1, protocol::kMaxFontSide);
    m_width->setValue(16);
    form->addRow(qtr("Font width"), m_width);
    m_height = new QSpinBox(box);
    m_height->setObjectName(QStringLiteral("fontHeight"));
    m_height->setRange(1, protocol::kMaxFontSide);
    m_height->setValue(16);
    form->addRow(qtr("Font height"), m_height);
    m_download = new QPushButton(qtr("Download"), box);
    m_download->setObjectName(QStringLiteral("download"));
    m_download->setAutoDefault(false);
    // Download stays off until browseClicked sets a path.
    m_download->setEnabled(false);
    form->addRow(rightAligned(m_download));
    connect(browse, &QToolButton::clicked, this, &TFrm_Fontconfiguration::browseClicked);
    connect(m_download, &QPushButton::clicked, this, &TFrm_Fontconfiguration::downloadClicked);

    auto* close = new QPushButton(qtr("Close"), this);
    close->setObjectName(QStringLiteral("close"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto* content = new QVBoxLayout;
    content->addWidget(box);
    content->addLayout(buttons);
    finishLayout(content);
    setTabOrder(browse, m_number);
    setTabOrder(m_number, m_type);
    setTabOrder(m_type, m_width);
    setTabOrder(m_width, m_height);
    setTabOrder(m_height, m_download);
    setTabOrder(m_download, close);
}

void TFrm_Fontconfiguration::browseClicked()
{
    const std::optional<QString> path = m_choose();
    if (!path)
        return;
    m_file->setText(*path);
    m_file->setToolTip(*path);
    // A path made only of whitespace still leaves Download disabled.
    m_download->setEnabled(!path->trimmed().isEmpty());
}

void TFrm_Fontconfiguration::downloadClicked()
{
    session::FontDownload font;
    font.file = m_file->text().toStdString();
    font.type = m_type->currentText().toStdString();
    font.number = m_number->value();
    font.width = m_width->value();
    font.height = m_height->value();
    // The file is read and checked before anything is sent.
    Result<session::Job> job = session::buildFontJob(font);
    // A failure is put on the status line and also shown to the operator through ask, and no job
    // starts.
    if (!job) {
        showStatus(QString::fromStdString(job.error()));
        ask(QString::fromStdString(job.error()));
        return;
    }
    showStatus(QString());
    startJob(std::move(job.value()));
}

} // namespace lv::device
