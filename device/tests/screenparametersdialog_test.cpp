// The screen parameters dialog against real documents, the real send path
// and kvsim on a pty.
#include "device/screenparametersdialog.h"

#include "readbackpanel.h"

#include "session/scanconfiguration.h"
#include "session/screenparameters.h"

#include "compiler/fonts.h"
#include "document/json.h"
#include "document/settings.h"
#include "document/templates.h"
#include "gateway/kvgprs.h"
#include "i18n/translate.h"
#include "protocol/screencommands.h"
#include "protocol/transferfiles.h"
#include "sim/linkendpoint.h"
#include "sim/virtualcontroller.h"

#include <QApplication>
#include <QComboBox>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <memory>

#include <unistd.h>

using namespace lv;
using namespace lv::device;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The file is read in binary, so comparisons with an earlier copy are byte for byte.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

protocol::tagScreenFlowItem flowItem(std::uint8_t code, const char* name, const char* notes)
{
    // Every item gets the same four-entry table, 1 to 4; only the code, name and notes differ.
    protocol::tagScreenFlowItem item;
    item.ItemCode = code;
    item.ItemName = name;
    item.ItemNotes = notes;
    item.ItemTableCount = 4;
    for (int i = 0; i < 4; ++i)
        item.ItemTable[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + 1);
    return item;
}

void writeScanFile(const fs::path& path)
{
    session::ScanConfiguration c;
    // Lists 0, 2 and 4 are filled. The tests expect "1/16 (2)" for list 0's two items and "1/4
    // (2)" for list 2's. The notes of list 0's first item show in Lobby's notes box.
    c.lists[0] = {flowItem(16, "P10 outdoor", "For 32 x 16 outdoor boards"), flowItem(16, "P16 outdoor", "")};
    c.lists[2] = {flowItem(4, "Indoor", "Indoor boards, 1/4"), flowItem(4, "P10 (2.8)", "")};
    c.lists[4] = {flowItem(1, "Static", "")};
    // The file is serialized by the same session code the dialog's reader belongs to, then written
    // out as raw bytes.
    const protocol::Bytes bytes = session::serializeScanConfiguration(c);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// A program folder with three screens. 0 "Lobby": serial on COM7 (kvsim),
// address 1, KV-W1, 128 x 32, one colour, with a program "Morning news".
// 1 "Yard": GPRS, address 2, in the group "Outdoor". 2 "Hall": the network
// link and three colours, values the dialog's lists do not offer.
void makeFolder(const fs::path& root, const std::string& device)
{
    // A folder left behind by an earlier run with the same process id is removed first.
    fs::remove_all(root);
    fs::create_directories(root / "projectlist");
    // Setup.ini gives the language number and the gateway server address and port that
    // theGprsServerSettings shows and edits.
    std::ofstream(root / "Setup.ini") << "[Other]\nLanguage=1\n[DE-RIDA]\nDE-RIDA_SERVER_IP=127.0.0.1\n"
                                         "DE-RIDA_SERVER_PORT=8000\n";
    // SysSetup.ini names the pty device as COM7, so Lobby's Com_port 7 reaches kvsim.
    std::ofstream(root / "SysSetup.ini") << "[Ports]\nCOM7=" << device << "\n[Com]\nnErrReSendTimes=1\n";
    doc::CreationContext c;
    doc::Json list = doc::newScreenListDocument(c);
    doc::Json lobby = doc::newScreenRecord(c, 1);
    lobby["Screen_src"] = "SC-lobby";
    lobby["Screen_name"] = "Lobby";
    lobby["Screen_Width"] = 128;
    lobby["Screen_Height"] = 32;
    lobby["Com_port"] = 7;
    lobby["Screen_ReadWaitTimeOut"] = 2;
    lobby["Screen_ProjectName"] = "KVLED1.pj";
    doc::Json yard = doc::newScreenRecord(c, 2);
    yard["Screen_src"] = "SC-yard";
    yard["Screen_name"] = "Yard";
    yard["Screen_SendMode"] = 1;
    yard["Com_address"] = 2;
    yard["Gprs_id"] = "KV-GP000055";
    yard["ParentIndex"] = 1;
    yard["Screen_ProjectName"] = "KVLED2.pj";
    // Hall is created for address 5; later checks expect its controller name "LED00005".
    doc::Json hall = doc::newScreenRecord(c, 5);
    hall["Screen_src"] = "SC-hall";
    hall["Screen_name"] = "Hall";
    hall["Screen_SendMode"] = 2;
    hall["Screen_color"] = 3;
    hall["Com_address"] = 5;
    hall["Screen_ProjectName"] = "KVLED5.pj";
    // The order sets the indices that selectScreen uses: 0 Lobby, 1 Yard, 2 Hall.
    list["ScreenList"] = doc::Json::array({lobby, yard, hall});
    list["GroupScreenList"] = doc::Json::array({doc::newGroupRecord(0, 1, 0, 1)});
    // Yard's ParentIndex 1 places it inside this one group.
    list["GroupScreenList"][0]["Text"] = "Outdoor";
    std::ofstream(root / "projectlist" / "screenlist.json") << list.dump(4);
    doc::Json document = doc::newProgramDocument(c, lobby);
    document["Project"][0]["Pro_name"] = "Morning news";
    // Only Lobby's program gets an area, 128 wide from x 0. The closing test depends on this:
    // narrowing Lobby prompts a question, narrowing Yard does not.
    doc::Json area = doc::newAreaRecord(c, doc::PictureTextArea, 0, document["Project"][0], 128, 32);
    area["Area_X"] = 0;
    area["Area_Width"] = 128;
    document["Project"][0]["Pro_lstArea"] = doc::Json::array({area});
    std::ofstream(root / "projectlist" / "KVLED1.pj") << document.dump(4);
    std::ofstream(root / "projectlist" / "KVLED2.pj") << doc::newProgramDocument(c, yard).dump(4);
    std::ofstream(root / "projectlist" / "KVLED5.pj") << doc::newProgramDocument(c, hall).dump(4);
    writeScanFile(root / "KVS_Scan.lsc");
}

// What the main window does with the jobs' reports while the dialog is open.
struct Forwarder : session::SendFrontEnd {
    // The pointer is null while no dialog is attached. Each override checks it, so reports
    // arriving after the dialog is gone go nowhere.
    TFrm_DeviceList* dialog = nullptr;
    void showStatus(int, const protocol::tagSendStatus& status) override
    {
        if (dialog)
            dialog->showStatus(QString::fromStdString(status.text));
    }
    bool dialogOpen(session::SendDialog d) const override
    {
        // The parameters dialog counts as open only while one is attached.
        return d == session::SendDialog::ScreenParameters && dialog;
    }
    void dialogStatus(session::SendDialog, const std::string& text, const std::string& advice) override
    {
        if (dialog)
            dialog->showStatus(QString::fromStdString(text), QString::fromStdString(advice));
    }
    // The requester is matched by pointer against the attached dialog.
    bool isScreenParametersDialog(void* requester) const override { return dialog && requester == dialog; }
    // A parameter file read from a controller goes to the dialog's read-back panel.
    void parameterFileRead(int screen, const protocol::Bytes& answer) override
    {
        if (dialog)
            dialog->parameterFileRead(screen, answer);
    }
    void scanJobEnded(int screen, bool ok) override
    {
        if (dialog)
            dialog->scanJobEnded(screen, ok);
    }
};

} // namespace

class ScreenParametersDialogTest : public QObject {
    Q_OBJECT

private:
    fs::path m_root;
    std::unique_ptr<sim::VirtualController> m_controller;
    std::unique_ptr<sim::LinkEndpoint> m_link;
    std::unique_ptr<session::Workspace> m_workspace;
    Forwarder m_frontEnd;
    std::unique_ptr<session::SendService> m_send;
    std::unique_ptr<session::Gateway> m_gateway;
    std::unique_ptr<TFrm_DeviceList> m_dialog;
    // Every text the dialog puts to the operator is collected here, in order.
    QStringList m_asked;
    // The reply given to yes/no questions; plain messages always get true.
    bool m_answer = true;

    // Workspace, send service, gateway and dialog are built in this order, since each needs the
    // ones before it. direct is passed into the dialog's context.
    void open(bool direct = false)
    {
        m_workspace = std::make_unique<session::Workspace>();
        session::OpenOptions options;
        options.root = m_root;
        QCOMPARE(m_workspace->open(options), session::OpenFailure::None);
        m_send = std::make_unique<session::SendService>(*m_workspace, m_frontEnd, true);
        // A 200 ms timeout unit keeps failing waits short.
        m_send->environment().timeoutUnit = 200ms;
        m_gateway = std::make_unique<session::Gateway>(*m_workspace);
        m_dialog = std::make_unique<TFrm_DeviceList>(
            DeviceDialogContext{*m_workspace, *m_send, m_gateway.get(), direct});
        // The front end is pointed at the dialog only once it exists.
        m_frontEnd.dialog = m_dialog.get();
        // The asker replaces message boxes: it records the text and returns m_answer to questions
        // and true to plain messages.
        m_dialog->setAsker([this](TFrm_DeviceList::Icon, const QString& text, bool question) {
            m_asked << text;
            return question ? m_answer : true;
        });
        // The dialog is shown so sizes and visibility are real.
        m_dialog->show();
    }
    void waitIdle()
    {
        // Events are pumped in 20 ms slices for up to 30 s until the send service is idle, then
        // once more so the last queued reports reach the dialog.
        QVERIFY(m_send->waitIdle(30s, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); }));
        QCoreApplication::processEvents();
    }
    // This is the in-memory record; stored() reads the disk instead, which proves that an edit was
    // written.
    doc::Json& record(int screen) { return m_workspace->project().screens()[static_cast<size_t>(screen)]; }
    doc::Json stored(int screen)
    {
        return doc::Json::parse(readFile(m_root / "projectlist" / "screenlist.json"))["ScreenList"][screen];
    }
    template <typename T>
    T* child(const char* name)
    {
        // qFatal stops the run naming the control, so a changed object name fails at once instead
        // of dereferencing null.
        T* w = m_dialog->findChild<T*>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    void pick(const char* combo, int index)
    {
        QComboBox* c = child<QComboBox>(combo);
        c->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, which Qt emits only for a user's choice,
        // so it is emitted by hand to act like a user's pick.
        emit c->activated(index);
    }
    QStringList topLevel()
    {
        QStringList names;
        for (int i = 0; i < m_dialog->tree()->topLevelItemCount(); ++i)
            names << m_dialog->tree()->topLevelItem(i)->text(0);
        return names;
    }

private slots:
    void initTestCase()
    {
        // Translations come from the build directory's locale folder.
        i18n::setCatalogueDir(std::string(LV_BIN_DIR) + "/locale");
        compiler::installFontAliases();
    }

    void init()
    {
        // The process id in the folder name keeps concurrent runs from sharing a folder.
        m_root = fs::temp_directory_path() / ("lv_device_" + std::to_string(::getpid()));
        sim::ControllerConfig config;
        config.width = 128;
        config.height = 32;
        m_controller = std::make_unique<sim::VirtualController>(config);
        std::string error;
        // Each test gets a fresh 128 x 32 controller on its own pty, so files and address do not
        // carry over between tests.
        m_link = sim::LinkEndpoint::openPty(*m_controller, {}, error);
        QVERIFY2(m_link, error.c_str());
        makeFolder(m_root, m_link->path());
        m_asked.clear();
        m_answer = true;
    }

    void cleanup()
    {
        // Running jobs finish before anything they use is destroyed.
        if (m_send)
            waitIdle();
        // The dialog is detached from the front end and destroyed before the send service, gateway
        // and workspace its context refers to. The link and the folder go last.
        m_frontEnd.dialog = nullptr;
        m_dialog.reset();
        m_send.reset();
        m_gateway.reset();
        m_workspace.reset();
        m_link.reset();
        fs::remove_all(m_root);
    }

    void opensOnTheTreeOfGroupsAndScreens()
    {
        open();
        // The group comes before the ungrouped screens, and Yard is shown inside it.
        QCOMPARE(topLevel(), (QStringList{"Outdoor", "Lobby", "Hall"}));
        QCOMPARE(m_dialog->tree()->topLevelItem(0)->child(0)->text(0), QStringLiteral("Yard"));
        // The first node is the group: nothing to edit, nothing to send.
        QVERIFY(!child<QLineEdit>("screenName")->isEnabled());
        QVERIFY(!child<QPushButton>("writeParameters")->isEnabled());
        QVERIFY(!child<QPushButton>("setScan")->isEnabled());
        // A group can be deleted even though it has nothing to edit or send.
        QVERIFY(child<QPushButton>("delete")->isEnabled());

        QVERIFY(m_dialog->selectScreen(0));
        QCOMPARE(child<QLineEdit>("screenName")->text(), QStringLiteral("Lobby"));
        QCOMPARE(child<QComboBox>("model")->currentText(), QStringLiteral("KV-W1"));
        QCOMPARE(child<QSpinBox>("width")->value(), 128);
        QCOMPARE(child<QLineEdit>("storageVolume")->text(), QStringLiteral("1MBytes"));
        QVERIFY(child<QLabel>("mainPerformance")->text().startsWith(QStringLiteral("1.Maximum pixels:")));
        QVERIFY(!child<QComboBox>("id")->isEnabled()); // only typed in direct mode
        QStringList ids;
        for (int i = 0; i < child<QComboBox>("id")->count(); ++i)
            ids << child<QComboBox>("id")->itemText(i);
        // Addresses 2 and 5, held by Yard and Hall, are missing from Lobby's choices.
        QCOMPARE(ids, (QStringList{"1", "3", "4", "6", "7"}));
        QCOMPARE(child<QComboBox>("serialPort")->currentText(), QStringLiteral("COM7"));
        // The third page stays hidden for a serial screen and appears for Yard's GPRS link.
        QVERIFY(!m_dialog->pages()->isTabVisible(2));
        QVERIFY(!child<QComboBox>("dataFlow")->isEnabled());
        QVERIFY(!child<QComboBox>("scanFrequency")->isEnabled());
        QVERIFY(child<QSpinBox>("width")->toolTip().contains(QStringLiteral("changes the value by 8")));
        QVERIFY(child<QComboBox>("oePolarity")->toolTip().contains(QLatin1Char('\n')));
        // The scan lists from KVS_Scan.lsc, and the record's mode checked.
        QCOMPARE(child<QRadioButton>("scanMode16")->text(), QStringLiteral("1/16 (2)"));
        QCOMPARE(child<QRadioButton>("scanMode8")->text(), QStringLiteral("1/8 (0)"));
        QVERIFY(child<QRadioButton>("scanMode16")->isChecked());
        QCOMPARE(child<QPlainTextEdit>("notes")->toPlainText(), QStringLiteral("For 32 x 16 outdoor boards"));

        QVERIFY(m_dialog->selectScreen(1));
        QVERIFY(m_dialog->pages()->isTabVisible(2));
        QCOMPARE(child<QLineEdit>("gprsNumber")->text(), QStringLiteral("KV-GP000055"));
        QVERIFY(!child<QSpinBox>("packetSize")->isEnabled());
        QCOMPARE(child<QLineEdit>("serverIp")->text(), QStringLiteral("127.0.0.1"));
    }

    void fillingWritesNothingAndAnEditIsStored()
    {
        open();
        const std::string before = readFile(m_root / "projectlist" / "screenlist.json");
        const auto time = fs::last_write_time(m_root / "projectlist" / "screenlist.json");
        // Selecting screens and a group only fills the controls: neither the file's content nor
        // its modification time may change.
        for (int screen : {0, 1, 2, 0, 2})
            QVERIFY(m_dialog->selectScreen(screen));
        QVERIFY(m_dialog->selectGroup(1));
        QCOMPARE(readFile(m_root / "projectlist" / "screenlist.json"), before);
        QCOMPARE(fs::last_write_time(m_root / "projectlist" / "screenlist.json"), time);

        // Hall's three colours and network link are shown as such...
        QVERIFY(m_dialog->selectScreen(2));
        // Hall's colour and link are not among the combos' items, so nothing is selected and the
        // colour combo shows a placeholder.
        QCOMPARE(child<QComboBox>("screenColor")->currentIndex(), -1);
        QCOMPARE(child<QComboBox>("screenColor")->placeholderText(), QStringLiteral("Three colors"));
        QCOMPARE(child<QComboBox>("communicationMode")->currentIndex(), -1);
        // ...and an edit of its name leaves them as they are.
        QLineEdit* name = child<QLineEdit>("screenName");
        name->setFocus();
        name->selectAll();
        // Each typed key is stored, so the file is read straight afterwards.
        QTest::keyClicks(name, QStringLiteral("Hall B"));
        const doc::Json hall = stored(2);
        QCOMPARE(doc::readString(hall, "Screen_name"), std::string("Hall B"));
        QCOMPARE(doc::readInt(hall, "Screen_color"), 3);
        QCOMPARE(doc::readInt(hall, "Screen_SendMode"), 2);
        // Keys the form did not touch stay as they were. The controller name "LED00005" follows
        // address 5.
        QCOMPARE(doc::readInt(hall, "Screen_ReadWaitTimeOut"), 5);
        QCOMPARE(doc::readString(hall, "Screen_controllerName"), std::string("LED00005"));
        QCOMPARE(m_dialog->tree()->topLevelItem(2)->text(0), QStringLiteral("Hall B"));

        // A name is cut at 64 characters.
        QTest::keyClicks(name, QString(80, QLatin1Char('x')));
        QCOMPARE(QString::fromStdString(doc::readString(stored(2), "Screen_name")).size(), 64);
    }

    void thePanelFollowsTheModelTable()
    {
        open();
        QVERIFY(m_dialog->selectScreen(0));
        QSpinBox* width = child<QSpinBox>("width");
        QSpinBox* height = child<QSpinBox>("height");
        // The one-colour KV-W1 allows a height of at most 64.
        QCOMPARE(height->maximum(), 64);
        // The second colour is picked, and it is stored as 2.
        pick("screenColor", 1);
        height->setValue(40);
        QCOMPARE(width->maximum(), 512);
        // The spin box clamps 600 to its maximum of 512, and 512 is stored.
        width->setValue(600);
        QCOMPARE(doc::readInt(stored(0), "Screen_Width"), 512);
        // Raising the height to 50 lowers the width maximum to 384, which cuts the current 512
        // down to 384 and stores it.
        height->setValue(50);
        QCOMPARE(width->maximum(), 384);
        QCOMPARE(std::make_tuple(doc::readInt(stored(0), "Screen_Width"), doc::readInt(stored(0), "Screen_Height"),
                                 doc::readInt(stored(0), "Screen_color")),
                 std::make_tuple(384, 50, 2));

        // Another model starts again from one colour, 768 x 64.
        pick("model", 1);
        // The second model resets the colour to index 0 and the panel to 768 x 64, and stores
        // control value 82.
        QCOMPARE(child<QComboBox>("screenColor")->currentIndex(), 0);
        QCOMPARE(width->value(), 768);
        QCOMPARE(height->maximum(), 256);
        const doc::Json r = stored(0);
        QCOMPARE(std::make_tuple(doc::readInt(r, "Screen_control"), doc::readInt(r, "Screen_Width"),
                                 doc::readInt(r, "Screen_Height"), doc::readInt(r, "Screen_color")),
                 std::make_tuple(82, 768, 64, 1));
        QVERIFY(child<QLabel>("mainPerformance")->text().contains(QStringLiteral("224*208")));
    }

    void screensAndGroupsAreAddedRenamedAndDeleted()
    {
        open();
        QVERIFY(m_dialog->selectScreen(0));
        // The new screen, index 3, is named "3-Screen", gets program file KVLED3.pj and takes the
        // values the controls held.
        m_dialog->addScreenClicked();
        QCOMPARE(m_workspace->project().screenCount(), 4);
        QCOMPARE(m_dialog->selectedScreen(), 3);
        QCOMPARE(child<QLineEdit>("screenName")->text(), QStringLiteral("3-Screen"));
        QVERIFY(fs::exists(m_root / "projectlist" / "KVLED3.pj"));
        QCOMPARE(doc::readInt(stored(3), "Screen_Width"), 128); // the controls' values
        QCOMPARE(doc::readInt(stored(3), "Com_port"), 7);

        // A group inside "Outdoor", renamed.
        QVERIFY(m_dialog->selectGroup(1));
        m_dialog->addGroupClicked();
        const doc::Json groups = doc::Json::parse(readFile(m_root / "projectlist" / "screenlist.json"))["GroupScreenList"];
        QCOMPARE(groups.size(), size_t(2));
        QCOMPARE(doc::readInt(groups[1], "ParentIndex"), 1);
        QCOMPARE(doc::readInt(groups[1], "Level"), 1);
        // The inputter answers "North" only to the expected caption and default name. Any other
        // prompt gets nullopt, and then no rename happens.
        m_dialog->setInputter([](const QString& caption, const QString&, const QString& value) -> std::optional<QString> {
            return caption == QStringLiteral("Group name") && value == QStringLiteral("DefaultGroup2")
                ? std::optional<QString>(QStringLiteral("North"))
                : std::nullopt;
        });
        m_dialog->renameGroupClicked();
        QCOMPARE(m_dialog->tree()->currentItem()->text(0), QStringLiteral("North"));
        QVERIFY(m_dialog->selectScreen(3));
        // A screen added beside top-level screen 3 also lands at the top, with ParentIndex 0.
        m_dialog->addScreenClicked(); // beside the selected screen, at the top
        QCOMPARE(doc::readInt(stored(4), "ParentIndex"), 0);

        // Deleting asks first; Cancel keeps everything.
        m_answer = false;
        QVERIFY(m_dialog->selectGroup(1));
        m_dialog->deleteClicked();
        QCOMPARE(m_asked.last(), QStringLiteral("Delete the group and all the screens in it?"));
        QCOMPARE(m_workspace->project().screenCount(), 5);
        m_answer = true;
        // Confirmed, the group goes together with Yard inside it, leaving four top-level screens
        // and no groups.
        m_dialog->deleteClicked();
        QCOMPARE(topLevel(), (QStringList{"Lobby", "Hall", "3-Screen", "4-Screen"}));
        QCOMPARE(doc::Json::parse(readFile(m_root / "projectlist" / "screenlist.json"))["GroupScreenList"].size(),
                 size_t(0));
        // Screens are deleted from the highest index down, so the lower indices stay valid.
        for (int screen : {3, 2, 1}) {
            QVERIFY(m_dialog->selectScreen(screen));
            m_dialog->deleteClicked();
            QCOMPARE(m_asked.last(), QStringLiteral("Delete the screen?"));
        }
        QCOMPARE(topLevel(), QStringList{"Lobby"});
        QVERIFY(m_dialog->selectScreen(0));
        // The only remaining screen cannot be deleted.
        QVERIFY(!child<QPushButton>("delete")->isEnabled()); // the only screen stays
    }

    void the256thScreenIsRefused()
    {
        // 255 screens, each with its program document.
        doc::Json list = doc::Json::parse(readFile(m_root / "projectlist" / "screenlist.json"));
        doc::CreationContext c;
        for (int address = 10; list["ScreenList"].size() < 255; ++address) {
            doc::Json s = doc::newScreenRecord(c, address);
            s["Screen_src"] = "SC-" + std::to_string(address);
            s["Com_address"] = address;
            s["Screen_ProjectName"] = "KVLED" + std::to_string(address) + ".pj";
            std::ofstream(m_root / "projectlist" / ("KVLED" + std::to_string(address) + ".pj"))
                << doc::newProgramDocument(c, s).dump();
            list["ScreenList"].push_back(s);
        }
        std::ofstream(m_root / "projectlist" / "screenlist.json") << list.dump();
        open();
        QVERIFY(m_dialog->selectScreen(0));
        const std::string before = readFile(m_root / "projectlist" / "screenlist.json");
        m_dialog->addScreenClicked();
        QCOMPARE(m_asked.last(), QStringLiteral("The system supports at most 255 screens."));
        // The refusal leaves the file byte-identical.
        QCOMPARE(readFile(m_root / "projectlist" / "screenlist.json"), before);
    }

    void parametersAreWrittenToKvsimAndReadBack()
    {
        open();
        QVERIFY(m_dialog->selectScreen(0));
        QCoreApplication::processEvents();
        // The size is taken once events have settled and is compared after the read-back.
        const QSize opened = m_dialog->size();
        child<QSpinBox>("width")->setValue(160);
        m_dialog->writeParametersClicked();
        // Outside direct mode the write asks a single question.
        QCOMPARE(m_asked.size(), 1); // one question outside direct mode
        QVERIFY(m_asked[0].startsWith(QStringLiteral("Loading the controller's parameters deletes all programs")));
        waitIdle();
        QCOMPARE(m_dialog->statusPane()->text(), QStringLiteral("Set the screen parameters(1/1) Successfully!"));
        // The controller's C000 file must equal the file built from the workspace's screens.
        const protocol::Bytes c000 = protocol::buildScreenParameterFile(m_workspace->project().screens(), "SC-lobby");
        m_link->withController([&](sim::VirtualController& v) {
            QCOMPARE(v.state().files.at("C000").data, c000);
            QCOMPARE(v.config().width, 160);
        });

        // The stored height changes; the controller still has 32 rows.
        child<QSpinBox>("height")->setValue(48);
        m_dialog->readBackClicked();
        // Export stays disabled while the read is running.
        QVERIFY(!child<QPushButton>("exportParameters")->isEnabled());
        waitIdle();
        ReadBackPanel* panel = m_dialog->readBackPanel();
        using F = session::ReadBackField;
        QCOMPARE(panel->value(F::Controller)->text(), QStringLiteral("not reported over the serial link"));
        QCOMPARE(panel->value(F::Width)->text(), QStringLiteral("160"));
        QVERIFY(!panel->value(F::Width)->property("differs").toBool());
        QCOMPARE(panel->value(F::Height)->text(), QStringLiteral("32"));
        QVERIFY(panel->value(F::Height)->property("differs").toBool());
        QCOMPARE(panel->value(F::BaudRate)->text(), QStringLiteral("57600"));
        // kvsim answers in the newer layout, which leaves the scan settings
        // to the ping answer: the serial link has none to show.
        QCOMPARE(panel->value(F::ScanMode)->text(), QString());
        QCOMPARE(panel->value(F::FlowItem)->text(), QString());
        QVERIFY(child<QPushButton>("exportParameters")->isEnabled());
        QCoreApplication::processEvents();
        // Filling the panel must not resize the dialog.
        QCOMPARE(m_dialog->size(), opened);

        // Taken over: the record gets the controller's values (its model stays).
        m_dialog->exportClicked();
        // Export asks first, then takes the controller's height 32 and its control value 81 into
        // the record and the form.
        QCOMPARE(m_asked.last(), QStringLiteral("Take the read-back parameters into the screen list?"));
        QCOMPARE(m_dialog->statusPane()->text(), QStringLiteral("The read-back parameters were taken into the form."));
        QCOMPARE(doc::readInt(stored(0), "Screen_Height"), 32);
        QCOMPARE(doc::readInt(stored(0), "Screen_control"), 81);
        QCOMPARE(child<QSpinBox>("height")->value(), 32);

        // Another screen selected: the answer is not its to take.
        QVERIFY(m_dialog->selectScreen(2));
        QVERIFY(!child<QPushButton>("exportParameters")->isEnabled());
    }

    // An answer that differs in every field (shown red and bold) and a
    // failure with its advice arrive: in every language the dialog keeps
    // the size it opened at, and the whole report stays in the tooltip.
    void keepsItsSizeWhenAnswersArrive()
    {
        // English, French and Chinese (simplified) as Setup.ini numbers them.
        for (const int language : {1, 6, 2}) {
            // Setup.ini is rewritten before each open, so every pass starts in its own language.
            std::ofstream(m_root / "Setup.ini") << "[Other]\nLanguage=" << language
                                                << "\n[DE-RIDA]\nDE-RIDA_SERVER_IP=127.0.0.1\nDE-RIDA_SERVER_PORT=8000\n";
            open();
            QVERIFY(m_dialog->selectScreen(0));
            QCoreApplication::processEvents();
            const QSize opened = m_dialog->size();

            // A changed copy of the screens is never stored. Its parameter file is fed straight to
            // the dialog, with no controller involved.
            doc::Json screens = m_workspace->project().screens();
            screens[0]["Screen_Width"] = 1024;
            screens[0]["Screen_Height"] = 512;
            screens[0]["Screen_color"] = 3;
            screens[0]["Com_address"] = 254;
            m_dialog->parameterFileRead(0, protocol::buildScreenParameterFile(screens, "SC-lobby"));
            const QString report = QString::fromStdString(
                formatText(lv::tr("The GPRS gateway cannot listen on %1. Check DE-RIDA_SERVER_IP and "
                                  "DE-RIDA_SERVER_PORT in section [DE-RIDA] of Setup.ini (the address must be one "
                                  "of this computer's, the port free)."),
                           {"203.0.113.200:65000"}));
            // The same report is given as both status text and advice.
            m_dialog->showStatus(report, report);
            QCoreApplication::processEvents();
            QVERIFY(m_dialog->readBackPanel()->value(session::ReadBackField::Width)->property("differs").toBool());
            QVERIFY2(m_dialog->size() == opened, qPrintable(QStringLiteral("language %1: %2 x %3, opened at %4 x %5")
                                                                .arg(language)
                                                                .arg(m_dialog->width())
                                                                .arg(m_dialog->height())
                                                                .arg(opened.width())
                                                                .arg(opened.height())));
            QVERIFY(m_dialog->statusPane()->toolTip().contains(report));
            // Pictures to look at (run under X for the real window system).
            if (const QString shots = qEnvironmentVariable("LV_SHOT_DIR"); !shots.isEmpty())
                m_dialog->grab().save(shots + QStringLiteral("/parameters-readback-%1.png").arg(language));

            // Each pass tears down in the same order as cleanup(). m_send is left null, so
            // cleanup() later skips its wait.
            m_frontEnd.dialog = nullptr;
            m_dialog.reset();
            m_send.reset();
            m_gateway.reset();
            m_workspace.reset();
        }
    }

    void directModeAsksTwiceAndBroadcasts()
    {
        open(true);
        QVERIFY(m_dialog->selectScreen(0));
        // In direct mode the address combo is editable and the warning pane names the one-screen
        // rule.
        QVERIFY(child<QComboBox>("id")->isEnabled());
        QVERIFY(m_dialog->warningPane()->text().contains(QStringLiteral("only one screen may be connected")));
        // A typed address the other screens do not use.
        QComboBox* id = child<QComboBox>("id");
        id->lineEdit()->setFocus();
        id->lineEdit()->selectAll();
        QTest::keyClicks(id->lineEdit(), QStringLiteral("9"));
        // Return commits the typed address: 9 is stored, along with controller name "LED00009".
        QTest::keyClick(id->lineEdit(), Qt::Key_Return);
        QCOMPARE(doc::readInt(stored(0), "Com_address"), 9);
        QCOMPARE(doc::readString(stored(0), "Screen_controllerName"), std::string("LED00009"));

        m_answer = true;
        // The screen count is still 3, which shows Return did not also press Add.
        QCOMPARE(m_workspace->project().screenCount(), 3); // Return pressed no button
        m_dialog->writeParametersClicked();
        // Direct mode asks a second question before sending.
        QCOMPARE(m_asked.size(), 2);
        QVERIFY(m_asked[1].startsWith(QStringLiteral("To set screen parameters over the serial port")));
        waitIdle();
        // The controller answered at its old address 1: the request went to everyone.
        m_link->withController([](sim::VirtualController& v) { QCOMPARE(v.config().address, 9); });

        // Declining the first question asks nothing further and starts no job.
        m_answer = false;
        m_asked.clear();
        m_dialog->writeParametersClicked();
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_send->runningJobs(), 0);
    }

    void aScanSettingIsSentAndStoredWhenTheControllerTakesIt()
    {
        open();
        QVERIFY(m_dialog->selectScreen(0));
        // Mode 1/4 lists the two items of list 2; row 1 is "P10 (2.8)" with code 4.
        child<QRadioButton>("scanMode4")->setChecked(true);
        QCOMPARE(child<QListWidget>("flowList")->count(), 2);
        child<QListWidget>("flowList")->setCurrentRow(1);
        emit child<QPushButton>("setScan")->clicked();
        // The tree is locked while the setting is being sent.
        QVERIFY(!m_dialog->tree()->isEnabled()); // while the setting is in flight
        waitIdle();
        QVERIFY(m_dialog->tree()->isEnabled());
        m_link->withController([](sim::VirtualController& v) {
            const protocol::Bytes& s000 = v.state().files.at("S000").data;
            QCOMPARE(s000[0], std::uint8_t(0x02));
            QCOMPARE(s000[9], std::uint8_t(4)); // the item's code
            QCOMPARE(s000[10], std::uint8_t(1)); // its position
        });
        // The record changes only after the controller has taken the setting: style 4, position 1.
        QCOMPARE(std::make_tuple(doc::readInt(stored(0), "Screen_scanstyle"), doc::readInt(stored(0), "Screen_scandata")),
                 std::make_tuple(4, 1));

        // Quick scan "Indoor (0.0)": the first item of 1/16.
        child<QRadioButton>("scanMode16")->setChecked(true);
        child<QComboBox>("quickScan")->setCurrentIndex(0);
        emit child<QPushButton>("quickSetScan")->clicked();
        waitIdle();
        QCOMPARE(doc::readInt(stored(0), "Screen_scanstyle"), 16);
        QCOMPARE(doc::readInt(stored(0), "Screen_scandata"), 0);
    }

    void automaticDetectionStoresTheItemEachJobCarried()
    {
        open();
        QVERIFY(m_dialog->selectScreen(0));
        child<QRadioButton>("scanMode16")->setChecked(true);
        QPushButton* start = child<QPushButton>("startDetection");
        emit start->clicked();
        // Starting turns the button into End and locks the scan controls and the tree.
        QCOMPARE(start->text(), QStringLiteral("End"));
        QVERIFY(!child<QPushButton>("setScan")->isEnabled());
        QVERIFY(!m_dialog->tree()->isEnabled());
        // A short timer step keeps detection quick.
        m_dialog->detectionTimer().start(150ms);
        QTRY_COMPARE_WITH_TIMEOUT(start->text(), QStringLiteral("Start"), 30000);
        waitIdle();
        QVERIFY(m_dialog->tree()->isEnabled());
        // The 1/16 list has two items; position 1, its second, is stored and also sits in the
        // controller's S000.
        QCOMPARE(std::make_tuple(doc::readInt(stored(0), "Screen_scanstyle"), doc::readInt(stored(0), "Screen_scandata")),
                 std::make_tuple(16, 1));
        m_link->withController([](sim::VirtualController& v) { QCOMPARE(v.state().files.at("S000").data[10], 1); });
    }

    void aScanSendThatCannotStartFreesThePage()
    {
        open();
        QVERIFY(m_dialog->selectScreen(0));
        // A read-back that takes a while keeps the screen busy.
        m_send->environment().timeoutUnit = 1000ms;
        sim::FaultConfig slow;
        slow.delay = 400ms;
        m_link->setFaults(slow);
        // The read job keeps screen 0 busy.
        QVERIFY(m_send->start(0, session::parameterReadJob(false)));
        // The scan send is refused at once: the page stays usable and shows the busy message.
        emit child<QPushButton>("setScan")->clicked();
        QVERIFY(m_dialog->tree()->isEnabled());
        QVERIFY(child<QListWidget>("flowList")->isEnabled());
        QCOMPARE(m_dialog->statusPane()->text(),
                 QStringLiteral("The program is communicating with the screen. Please try again later."));

        // Detection waits on the busy screen: the first item is tried again.
        emit child<QPushButton>("startDetection")->clicked();
        waitIdle();
        m_link->setFaults({});
        m_dialog->detectionTimer().start(100ms);
        QTRY_COMPARE_WITH_TIMEOUT(child<QPushButton>("startDetection")->text(), QStringLiteral("Start"), 30000);
        waitIdle();
        // Detection still ends on position 1.
        QCOMPARE(doc::readInt(stored(0), "Screen_scandata"), 1);
    }

    void aBrokenScanFileKeepsTheLists()
    {
        open();
        QVERIFY(m_dialog->selectScreen(0));
        // The file is overwritten with five bytes; the next selection reloads it and reports it
        // unusable.
        std::ofstream(m_root / "KVS_Scan.lsc", std::ios::binary | std::ios::trunc) << std::string("\x05\xFF\xFF\x00\x00", 5);
        QVERIFY(m_dialog->selectScreen(2));
        QVERIFY(m_dialog->statusPane()->text().contains(QStringLiteral("KVS_Scan.lsc cannot be used")));
        // The captions stay as loaded before.
        QCOMPARE(child<QRadioButton>("scanMode16")->text(), QStringLiteral("1/16 (2)"));
        // Without the file the lists also stay.
        fs::remove(m_root / "KVS_Scan.lsc");
        QVERIFY(m_dialog->selectScreen(0));
        QCOMPARE(child<QRadioButton>("scanMode4")->text(), QStringLiteral("1/4 (2)"));
    }

    void closingKeepsTheProgramsOfANarrowedScreenAside()
    {
        open();
        std::vector<session::PanelMisfit> asked;
        std::vector<doc::SetAsideDocument> shown;
        m_dialog->setPanelChooser([&](const std::vector<session::PanelMisfit>& misfits) {
            asked = misfits;
            return TFrm_DeviceList::PanelChoice::SetAside;
        });
        m_dialog->setSetAsideShower([&](const std::vector<doc::SetAsideDocument>& aside) { shown = aside; });
        QVERIFY(m_dialog->selectScreen(0));
        // Lobby is narrowed to 96 while its area is 128 wide, Hall is widened to 1024, and Yard is
        // narrowed to 64.
        child<QSpinBox>("width")->setValue(96);
        QVERIFY(m_dialog->selectScreen(2));
        child<QSpinBox>("width")->setValue(1024);
        // Yard's program has no area: a smaller panel holds it, nothing is asked for it.
        QVERIFY(m_dialog->selectScreen(1));
        child<QSpinBox>("width")->setValue(64);
        // Closing calls the chooser once, for Lobby only, and it answers SetAside.
        m_dialog->reject();
        QCOMPARE(asked.size(), size_t(1));
        QCOMPARE(asked[0].screenName, std::string("Lobby"));
        QCOMPARE(asked[0].programs, std::vector<std::string>{"Morning news"});
        QCOMPARE(shown.size(), size_t(1));
        // Yard's program document takes the new width of 64.
        QCOMPARE(doc::readInt(doc::Json::parse(readFile(m_root / "projectlist" / "KVLED2.pj")), "Screen_Width"), 64);
        QCOMPARE(m_dialog->setAside().size(), size_t(1));
        // The set-aside file sits in projectlist, named after KVLED1 and the old 128x32 size. The
        // original file is gone, the record's project name is empty, and the path appears in the
        // closing report.
        const fs::path kept = m_dialog->setAside()[0].to;
        QCOMPARE(kept.parent_path(), m_root / "projectlist");
        QVERIFY(QString::fromStdString(kept.filename().string()).startsWith(QStringLiteral("KVLED1-")));
        QVERIFY(QString::fromStdString(kept.filename().string()).endsWith(QStringLiteral("-128x32.pj")));
        QVERIFY(readFile(kept).find("Morning news") != std::string::npos);
        QVERIFY(!fs::exists(m_root / "projectlist" / "KVLED1.pj"));
        QVERIFY(m_dialog->closingReport().contains(QString::fromStdString(kept.string())));
        QCOMPARE(doc::readString(stored(0), "Screen_ProjectName"), std::string());
        // The widened screen's document follows.
        QCOMPARE(doc::readInt(doc::Json::parse(readFile(m_root / "projectlist" / "KVLED5.pj")), "Screen_Width"), 1024);
    }

    void theGprsServerSettings()
    {
        open();
        QVERIFY(m_dialog->selectScreen(1));
        QLineEdit* port = child<QLineEdit>("serverPort");
        // 70000 is clamped to 65535 when editing finishes, and that value is written into
        // Setup.ini.
        port->setText(QStringLiteral("70000"));
        emit port->editingFinished();
        QCOMPARE(port->text(), QStringLiteral("65535"));
        QCOMPARE(doc::readIniValue(m_root / "Setup.ini", "DE-RIDA", "DE-RIDA_SERVER_PORT").value_or(""),
                 std::string("65535"));
        // An empty port falls back to 4000.
        port->setText(QString());
        emit port->editingFinished();
        QCOMPARE(port->text(), QStringLiteral("4000"));

        // Start Service on a free port; a second start asks before moving it.
        QTcpServer probe;
        // Port 0 lets the system pick a free port; the probe closes it so the gateway can take it.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const int free = probe.serverPort();
        probe.close();
        port->setText(QString::number(free));
        emit port->editingFinished();
        m_dialog->startServiceClicked();
        QVERIFY(m_gateway->running());
        QCOMPARE(m_gateway->port(), free);
        // A second start asks before moving the service; the answer no keeps it running on the
        // same port.
        m_answer = false;
        m_dialog->startServiceClicked();
        QVERIFY(m_asked.last().contains(QStringLiteral("Restart it on 127.0.0.1:%1?").arg(free)));
        QVERIFY(m_gateway->running());
        kvstop();
    }
};

int main(int argc, char** argv)
{
    ::setenv("LANGUAGE", "en_US", 1);
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    // The language variables are set before QApplication starts, so the run uses English.
    QApplication app(argc, argv);
    ScreenParametersDialogTest test;
    // qExec runs each private slot as a test, with init() and cleanup() around it.
    return QTest::qExec(&test, argc, argv);
}

#include "screenparametersdialog_test.moc"
