// lumivarta: the editor.
//
//   lumivarta [--root DIR]
//   lumivarta [--root DIR] --screenshot FILE.png [--select PATH] [--size WxH]
//             [--dialog parameters|parameters-direct|timer|brightness|password|
//                       enter-password|firmware|font|countdown|share|cluster|texteditor|
//                       panel-change|set-aside|play|screens|schedule [--page N] [--at SECONDS]]
//       starts, selects the tree node PATH ("0/1/2": screen 0, program 1,
//       area 2), writes a picture of the window and ends; runs without a
//       display on the offscreen platform. With --dialog the picture is of
//       the dialog: the screen parameters dialog (normal or direct mode) on
//       its page N, or a service dialog of the selected screen (screen 0
//       when no screen is selected), or the cluster send window sending the
//       programs to every screen, paused once the first screen has ended,
//       or the text editor window on the selected area's text file, or the
//       question asked before programs are set aside (the selected screen
//       made three quarters as wide) and the message naming the kept file,
//       or the Play window on the selected program (or screen) paused at
//       SECONDS from the start (0 without --at), or the Screens window with
//       the fleet as the folder's notes have it, or
//       the Schedule window of the selected screen on the day (--page 0) or
//       week (--page 1) holding --at "YYYY-MM-DD HH:MM".
#include "editor/areapage.h"
#include "editor/areapreviews.h"
#include "editor/clusterwindow.h"
#include "editor/mainwindow.h"
#include "editor/playwindow.h"
#include "editor/schedulewindow.h"
#include "editor/screenswindow.h"

#include "device/screenparametersdialog.h"
#include "device/servicedialogs.h"

#include "session/filelist.h"
#include "session/panelchange.h"
#include "session/scheduleview.h"

#include "compiler/fonts.h"
#include "document/json.h"
#include "i18n/translate.h"
#include "platform/process.h"
#include "platform/version.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

using namespace lv;

namespace {

// The cluster send window in the middle of sending the programs to every
// screen: paused once the first screen has ended, so that the rows show
// their states side by side. The run is stopped before the window goes.
bool clusterPicture(editor::TFrm_Main& window, const QString& file, QSize size, int page)
{
    const auto pumpFor = [](const std::function<bool()>& done, int ms) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    editor::ClusterSendWindow* cluster = window.openClusterWindow();
    cluster->resize(size);
    cluster->tickScreens(session::allScreens(window.workspace().project()));
    cluster->setTeller([](const QString& title, const QString& text) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    });
    // What a check finds first, then the run.
    cluster->check();
    cluster->start();
    const auto& rows = cluster->scheduler().rows();
    pumpFor([&] { return !rows.empty() && rows.front().state == session::MultiSendRow::State::Finished; }, 10000);
    cluster->pause();
    cluster->pages()->setCurrentIndex(page);
    pumpFor([] { return false; }, 300);
    const bool saved = cluster->grab().save(file);
    cluster->cancel();
    pumpFor([&] { return cluster->scheduler().over(); }, 20000);
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    // A picture of the window needs no display.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--screenshot") == 0)
            platform::setEnvironmentDefault("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lumivarta"));
    QApplication::setApplicationVersion(QString::fromLatin1(platform::kProgramVersion));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/lumivarta.svg")));
    compiler::installFontAliases();

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Lumivarta edits the programs of LED message screens (texts, pictures, sensor read-outs, "
                       "borders, schedules) and sends them to their KV-W1 and KV-W2 controllers by serial port or "
                       "through the GPRS gateway it runs. It works on one program folder: --root DIR, else "
                       "LUMIVARTA_HOME, else ~/.local/share/Lumivarta; the command line lumivarta-cli works on "
                       "the same folder."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption root(QStringLiteral("root"), QStringLiteral("The program folder."), QStringLiteral("DIR"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Write a picture of the window to FILE and end."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption select(QStringLiteral("select"),
                                    QStringLiteral("Select a tree node first: screen/program/area, from 0."),
                                    QStringLiteral("PATH"));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("The window's size for the picture."),
                                  QStringLiteral("WxH"), QStringLiteral("1200x760"));
    const QCommandLineOption dialog(QStringLiteral("dialog"),
                                    QStringLiteral("With --screenshot: a picture of a dialog instead: parameters, "
                                                   "parameters-direct, timer, brightness, password, enter-password, "
                                                   "firmware, font, countdown, share (the program sharing "
                                                   "dialog for the selected program), cluster (the cluster send window) "
                                                   "texteditor (the text editor window on the selected area's text file), "
                                                   "panel-change (the question before programs are set aside) or "
                                                   "set-aside (the message naming the kept file) or play (the Play "
                                                   "window, paused at --at SECONDS) or screens (the Screens window) "
                                                   "or schedule (the Schedule window on the day, or with --page 1 the "
                                                   "week, holding --at \"YYYY-MM-DD HH:MM\")."),
                                    QStringLiteral("NAME"));
    const QCommandLineOption page(QStringLiteral("page"), QStringLiteral("The dialog's page for the picture, from 0."),
                                  QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption at(QStringLiteral("at"),
                                QStringLiteral("With --dialog play: the moment of the show, in seconds from its start; "
                                               "with --dialog schedule: the day shown, \"YYYY-MM-DD HH:MM\"."),
                                QStringLiteral("SECONDS"), QStringLiteral("0"));
    parser.addOptions({root, screenshot, select, size, dialog, page, at});
    parser.process(app);

    session::OpenOptions options;
    if (parser.isSet(root)) {
        if (parser.value(root).isEmpty()) {
            std::fprintf(stderr, "lumivarta: %s\n", tr("--root needs a folder.").c_str());
            return 2;
        }
        options.root = parser.value(root).toStdString();
    }
    editor::TFrm_Main window(options);
    if (window.openFailure() == session::OpenFailure::Locked
        || window.openFailure() == session::OpenFailure::FolderUnusable) {
        // Another process is changing these documents, or they cannot be
        // kept at all: nothing to edit here.
        const QString text = QString::fromStdString(window.workspace().failureText());
        if (parser.isSet(screenshot))
            std::fprintf(stderr, "lumivarta: %s\n", qPrintable(text));
        else
            QMessageBox::critical(nullptr, qtr("Prompt"), text);
        return 4;
    }

    if (parser.isSet(screenshot)) {
        // Answer every question with its default, so that nothing waits for a hand.
        window.setAsker([](const QString& title, const QString& text, bool) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
            return true;
        });
        const QStringList wh = parser.value(size).split(QLatin1Char('x'));
        if (wh.size() == 2)
            window.resize(wh[0].toInt(), wh[1].toInt());
        window.show();
        QApplication::processEvents();
        if (parser.isSet(select) && !window.selectPath(parser.value(select)))
            std::fprintf(stderr, "lumivarta: no tree node %s\n", qPrintable(parser.value(select)));
        // The area previews are drawn off the user-interface thread: the picture waits for them.
        window.previews()->waitForIdle();
        QApplication::processEvents();
        bool saved = false;
        if (parser.isSet(dialog) && parser.value(dialog) == QLatin1String("cluster")) {
            saved = clusterPicture(window, parser.value(screenshot), window.size(), parser.value(page).toInt());
        } else if (parser.isSet(dialog) && parser.value(dialog) == QLatin1String("screens")) {
            editor::ScreensWindow* screens = window.openScreensWindow();
            screens->resize(window.size());
            screens->refresh();
            QApplication::processEvents();
            saved = screens->grab().save(parser.value(screenshot));
        } else if (parser.isSet(dialog)) {
            const QString name = parser.value(dialog);
            if (name == QLatin1String("share")) {
                // The advice to rename first is answered "Cancel", which goes on to the dialog.
                window.setAsker([](const QString& title, const QString& text, bool question) {
                    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
                    return !question;
                });
                window.setDialogRunner([&](QDialog& shown) {
                    shown.show();
                    QApplication::processEvents();
                    saved = shown.grab().save(parser.value(screenshot));
                    shown.reject();
                });
                if (!parser.isSet(select))
                    window.selectPath(QStringLiteral("0/0"));
                window.action(editor::Command::ShareProgram)->trigger();
                if (!saved)
                    std::fprintf(stderr, "lumivarta: the sharing dialog cannot be opened here\n");
                window.setAsker([](const QString&, const QString&, bool) { return true; });
                window.close();
                return saved ? 0 : 1;
            }
            const QStringList service = {QStringLiteral("timer"),    QStringLiteral("brightness"),
                                         QStringLiteral("password"), QStringLiteral("enter-password"),
                                         QStringLiteral("firmware"), QStringLiteral("font"),
                                         QStringLiteral("countdown")};
            if (name == QLatin1String("panel-change") || name == QLatin1String("set-aside")) {
                // The selected screen as if its panel had become three quarters as wide.
                doc::Project& project = window.workspace().project();
                const int screen = window.navigator().screen() >= 0 ? window.navigator().screen() : 0;
                if (screen >= project.screenCount() || !project.programs(screen)) {
                    std::fprintf(stderr, "lumivarta: the folder has no screen with programs for the dialog\n");
                    return 2;
                }
                const doc::Json& record = project.screens()[static_cast<size_t>(screen)];
                session::PanelMisfit misfit;
                misfit.screen = screen;
                misfit.screenName = doc::readString(record, "Screen_name");
                misfit.madeFor = doc::displayGeometry(record);
                misfit.now = misfit.madeFor;
                misfit.now.width = std::max(16, misfit.madeFor.width * 3 / 4 / 8 * 8);
                misfit.programs = session::programsOutsidePanel(*project.programs(screen), misfit.now.width,
                                                                misfit.now.height);
                if (misfit.programs.empty())
                    for (const doc::Json& program : *project.programs(screen))
                        misfit.programs.push_back(doc::readString(program, "Pro_name"));
                misfit.fittable = true;
                std::unique_ptr<QMessageBox> box;
                if (name == QLatin1String("panel-change")) {
                    box.reset(device::TFrm_DeviceList::panelChangeQuestion({misfit}, &window));
                } else {
                    const std::filesystem::path from = project.programDocumentPath(screen);
                    doc::SetAsideDocument aside{screen, misfit.screenName, from,
                                                from.parent_path() / (from.stem().string() + "-20261214-063000-"
                                                                      + std::to_string(misfit.madeFor.width) + "x"
                                                                      + std::to_string(misfit.madeFor.height) + ".pj"),
                                                misfit.madeFor};
                    box.reset(device::TFrm_DeviceList::setAsideNotice({aside}, &window));
                }
                box->show();
                QApplication::processEvents();
                saved = box->grab().save(parser.value(screenshot));
                box->hide();
            } else if (name == QLatin1String("play")) {
                if (!parser.isSet(select))
                    window.selectPath(QStringLiteral("0"));
                bool number = false;
                const double seconds = parser.value(at).toDouble(&number);
                if (!number || !(seconds >= 0) || seconds > 1e9) {
                    std::fprintf(stderr, "lumivarta: --at needs a number of seconds from 0\n");
                    return 2;
                }
                if (editor::PlayWindow* play = window.openPlayWindow()) {
                    play->togglePause();
                    play->seekTo(static_cast<std::int64_t>(seconds * 1000.0 + 0.5));
                    QApplication::processEvents();
                    saved = play->grab().save(parser.value(screenshot));
                    play->hide();
                }
            } else if (name == QLatin1String("schedule")) {
                // The Schedule window of the selected screen: the day (page 0)
                // or the week (page 1) holding --at "YYYY-MM-DD HH:MM", today without it.
                if (!parser.isSet(select))
                    window.selectPath(QStringLiteral("0"));
                std::optional<player::WallClock> day = session::wallClockNow();
                if (parser.isSet(at))
                    day = player::parseWallClock(parser.value(at).toStdString());
                if (!day) {
                    std::fprintf(stderr, "lumivarta: --at needs a date and time, \"YYYY-MM-DD HH:MM\"\n");
                    return 2;
                }
                if (editor::ScheduleWindow* schedule = window.openScheduleWindow()) {
                    schedule->resize(parser.isSet(size) ? window.size() : QSize(1000, 460));
                    schedule->showRange(*day, parser.value(page) == QLatin1String("1") ? session::ScheduleRange::Week
                                                                                       : session::ScheduleRange::Day);
                    QApplication::processEvents();
                    saved = schedule->grab().save(parser.value(screenshot));
                    schedule->hide();
                }
            } else if (name == QLatin1String("texteditor")) {
                // The text editor window on the selected area's first plain text file.
                window.setDialogRunner([&](QDialog& shown) {
                    shown.show();
                    QApplication::processEvents();
                    saved = shown.grab().save(parser.value(screenshot));
                    shown.done(QDialog::Rejected); // nothing typed: nothing written
                });
                const int first = session::firstTextEditorFile(window.areaPage()->area());
                if (first < 0)
                    std::fprintf(stderr, "lumivarta: the selected area has no plain text file\n");
                else
                    window.openTextFile(first);
            } else if (service.contains(name)) {
                const int screen = window.navigator().screen() >= 0 ? window.navigator().screen() : 0;
                if (screen >= window.workspace().project().screenCount()) {
                    std::fprintf(stderr, "lumivarta: the folder has no screen for the dialog\n");
                    return 2;
                }
                const device::ServiceContext context{window.workspace(), window.sendService(), screen, &window, {}};
                std::unique_ptr<QDialog> shown;
                if (name == QLatin1String("timer"))
                    shown = std::make_unique<device::TFrm_Timer>(context, &window);
                else if (name == QLatin1String("brightness"))
                    shown = std::make_unique<device::TFrm_Brightness>(context, &window);
                else if (name == QLatin1String("password"))
                    shown = std::make_unique<device::TFrm_Encryption>(context, true, &window);
                else if (name == QLatin1String("enter-password"))
                    shown = std::make_unique<device::TFrm_EnterPassword>(context, &window);
                else if (name == QLatin1String("font"))
                    shown = std::make_unique<device::TFrm_Fontconfiguration>(context, &window);
                else if (name == QLatin1String("countdown"))
                    shown = std::make_unique<device::TFrm_SecondDelay>(
                        20, qtr("Booting the controller(%d Second)") + qtr("......"), &window);
                else {
                    auto firmware = std::make_unique<device::TFrm_Firmware>(context, true, &window);
                    firmware->pages()->setCurrentIndex(parser.value(page).toInt());
                    shown = std::move(firmware);
                }
                shown->show();
                QApplication::processEvents();
                saved = shown->grab().save(parser.value(screenshot));
                shown->hide();
            } else if (name != QLatin1String("parameters") && name != QLatin1String("parameters-direct")) {
                std::fprintf(stderr, "lumivarta: no dialog %s\n", qPrintable(name));
                return 2;
            } else {
                // The codes an operator would type for either mode.
                window.setCodeAsker([direct = name.endsWith(QLatin1String("direct"))] {
                    return std::optional<QString>(direct ? QStringLiteral("913") : QStringLiteral("604"));
                });
                window.setDialogRunner([&](QDialog& shown) {
                    auto& parameters = static_cast<device::TFrm_DeviceList&>(shown);
                    parameters.pages()->setCurrentIndex(parser.value(page).toInt());
                    parameters.show();
                    QApplication::processEvents();
                    saved = parameters.grab().save(parser.value(screenshot));
                    // A picture changes nothing: programs that no longer fit stay as they are.
                    parameters.setPanelChooser([](const std::vector<session::PanelMisfit>&) {
                        return device::TFrm_DeviceList::PanelChoice::GoBack;
                    });
                    parameters.reject();
                });
                // The menu entry needs a screen selected, as it does for the operator.
                if (!parser.isSet(select))
                    window.selectPath(QStringLiteral("0"));
                QAction* open = window.action(editor::Command::SetScreenParameters);
                if (!open->isEnabled())
                    std::fprintf(stderr, "lumivarta: the screen parameters dialog cannot be opened here\n");
                open->trigger();
            }
        } else {
            saved = window.grab().save(parser.value(screenshot));
        }
        if (!saved)
            std::fprintf(stderr, "lumivarta: %s\n", formatText(tr("%1 cannot be written."), {parser.value(screenshot).toStdString()}).c_str());
        window.setAsker([](const QString&, const QString&, bool) { return true; });
        window.close();
        return saved ? 0 : 1;
    }
    window.show();
    return app.exec();
}
