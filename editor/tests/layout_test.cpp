// Every window, dialog and property page in English and in every translated
// language, on a 1366 x 768 screen: it fits the usable area with its title
// bar, and every caption shows whole (labels, buttons, check boxes, group
// titles, tabs and the entries of the lists).
#include "editorfixture.h"

#include "editor/areapage.h"
#include "editor/clusterwindow.h"
#include "editor/programpage.h"
#include "editor/sharedialog.h"
#include "editor/texteditwindow.h"

#include "device/elidedlabel.h"
#include "device/screenparametersdialog.h"
#include "device/servicedialogs.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace lv;
using namespace lv::editor;
using namespace lv::editor::test;

namespace {

// A 1366 x 768 screen less a 40-pixel panel, and the window manager's title
// bar and frame around each window.
constexpr int kUsableWidth = 1366;
constexpr int kUsableHeight = 768 - 40;
constexpr int kTitleBar = 32;
constexpr int kFrame = 4;
const QSize kLargestClient(kUsableWidth - 2 * kFrame, kUsableHeight - kTitleBar - kFrame);

QString plainCaption(QString text, bool mnemonics)
{
    if (mnemonics) {
        text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
        text.remove(QLatin1Char('&'));
        text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    }
    return text;
}

int widestLine(const QFontMetrics& fm, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

QString nameOf(const QWidget* w)
{
    const QString name = w->objectName().isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(w->objectName());
    return QString::fromLatin1(w->metaObject()->className()) + name;
}

// Whether a widget scrolls inside a scroll area (its content may lie
// beyond what is shown).
bool insideScrolledContent(const QWidget* w, const QWidget* top)
{
    for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget()); area && area->viewport() == p)
            return true;
    return false;
}

// Caption problems of one widget, or an empty list.
QStringList captionProblems(QWidget* w, QWidget* top)
{
    QStringList problems;
    const QFontMetrics fm = w->fontMetrics();
    const auto cut = [&](const QString& caption, int needed, int has) {
        problems << QStringLiteral("%1: \"%2\" needs %3 px, has %4").arg(nameOf(w), caption).arg(needed).arg(has);
    };
    if (auto* report = qobject_cast<device::ElidedLabel*>(w)) {
        // A report may end in "…" by design, as long as the whole of it is
        // one hover away.
        if (report->isElided() && !report->toolTip().isEmpty() && !report->toolTip().contains(report->text()))
            problems << QStringLiteral("%1: \"%2\" is cut short and its tooltip does not hold it")
                            .arg(nameOf(w), report->text());
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        const QString text = label->text();
        if (text.isEmpty() || Qt::mightBeRichText(text))
            return problems;
        const QString shown = plainCaption(text, label->buddy() != nullptr);
        const QRect room = label->contentsRect();
        if (label->wordWrap()) {
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height())
                problems << QStringLiteral("%1: \"%2\" needs %3 px of height, has %4")
                                .arg(nameOf(w), shown)
                                .arg(needed)
                                .arg(label->height());
        } else if (widestLine(fm, shown) > room.width()) {
            cut(shown, widestLine(fm, shown), room.width());
        }
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (button->text().isEmpty() || qobject_cast<QToolBar*>(button->parentWidget()))
            return problems;
        if (auto* tool = qobject_cast<QToolButton*>(button); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return problems;
        const QSize hint = button->sizeHint();
        if (hint.width() > button->width())
            cut(plainCaption(button->text(), true), hint.width(), button->width());
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // A list sized to show a number of characters (installed fonts,
        // files) holds names, not captions.
        if (combo->isEditable() || combo->sizeAdjustPolicy() == QComboBox::AdjustToMinimumContentsLengthWithIcon)
            return problems;
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = false;
        option.frame = combo->hasFrame();
        option.subControls = QStyle::SC_All;
        const int room = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                                        combo).width();
        for (int i = 0; i < combo->count(); ++i) {
            const QString text = combo->itemText(i);
            // The ink of the text: its last letter's advance may reach past
            // the field's edge without a dot of it being cut.
            const int icon = combo->itemIcon(i).isNull() ? 0 : combo->iconSize().width() + 4;
            const int needed = fm.tightBoundingRect(text).width() + icon;
            if (needed > room)
                cut(text, needed, room);
        }
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        if (group->title().isEmpty())
            return problems;
        const int needed = fm.horizontalAdvance(plainCaption(group->title(), true))
            + (group->isCheckable() ? 24 : 0) + 8;
        if (needed > group->width())
            cut(group->title(), needed, group->width());
    } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i))
                continue;
            const QString text = plainCaption(tabs->tabText(i), true);
            const int needed = fm.horizontalAdvance(text);
            const QRect tab = tabs->tabRect(i);
            if (needed > tab.width() || !tabs->rect().contains(tab))
                cut(text, needed, (tab & tabs->rect()).width());
        }
    }
    // A page wider than its scroll area: its right-hand part is cut off at
    // the edge until the operator scrolls sideways.
    if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget() && area->widgetResizable()
        && area->widget()->minimumSizeHint().width() > area->viewport()->width())
        problems << QStringLiteral("%1: its page needs %2 px of width, has %3 (cut off at the right)")
                        .arg(nameOf(area->widget()))
                        .arg(area->widget()->minimumSizeHint().width())
                        .arg(area->viewport()->width());
    // A widget its window cuts off: part of it lies outside an ancestor.
    if (!insideScrolledContent(w, top)) {
        QRect shown = w->rect();
        QPoint offset;
        const QWidget* child = w;
        for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
            offset += child->pos();
            shown &= p->rect().translated(-offset);
            if (p == top)
                break;
            child = p;
        }
        // Mirrored (right-to-left) layouts round a child's place one pixel
        // past its parent's edge; a one-pixel sliver is not a cut text.
        const bool mirroredSliver = w->isRightToLeft() && shown.height() == w->height()
            && w->width() - shown.width() <= 1;
        if (shown.size() != w->size() && w->width() > 0 && w->height() > 0 && !mirroredSliver)
            problems << QStringLiteral("%1: cut off by its window (%2 x %3 of %4 x %5 shown)")
                            .arg(nameOf(w))
                            .arg(shown.width())
                            .arg(shown.height())
                            .arg(w->width())
                            .arg(w->height());
    }
    return problems;
}

// Everything wrong with a shown window: too large for the screen, or a
// caption not whole.
QStringList layoutProblems(QWidget* top)
{
    QStringList problems;
    QCoreApplication::processEvents();
    const QSize size = top->size();
    if (size.width() > kLargestClient.width() || size.height() > kLargestClient.height())
        problems << QStringLiteral("%1 x %2 does not fit the screen (at most %3 x %4 inside its frame)")
                        .arg(size.width())
                        .arg(size.height())
                        .arg(kLargestClient.width())
                        .arg(kLargestClient.height());
    const QSize least = top->minimumSizeHint().expandedTo(top->minimumSize());
    if (least.width() > kLargestClient.width() || least.height() > kLargestClient.height())
        problems << QStringLiteral("cannot be made smaller than %1 x %2").arg(least.width()).arg(least.height());
    const bool dump = qEnvironmentVariableIsSet("LV_LAYOUT_DUMP");
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(top) || w->isWindow())
            continue;
        if (dump && (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractButton*>(w)))
            qDebug() << nameOf(w) << w->size() << w->sizeHint() << w->minimumSizeHint()
                     << (qobject_cast<QComboBox*>(w) ? qobject_cast<QComboBox*>(w)->currentText()
                                                     : qobject_cast<QAbstractButton*>(w)->text());
        problems << captionProblems(w, top);
    }
    return problems;
}

struct Language {
    int index;
    const char* code;
};
// English and every catalogue; German and Russian are the long ones, Thai and
// Arabic the ones whose marks stack above and below the line.
const Language kLanguages[] = {{1, "en"},    {6, "fr"},  {5, "ja"},  {13, "vi"}, {2, "zh_cn"},
                               {3, "zh_tw"}, {12, "pt"}, {7, "ru"},  {8, "th"},  {9, "ar"},
                               {10, "de"},   {11, "es"}, {4, "ko"}};

} // namespace

class LayoutTest : public QObject {
    Q_OBJECT

private:
    EditorFolder m_folder;
    QStringList m_problems;

    // A folder on one screen, opened in the language, with a program of
    // every kind of area.
    std::unique_ptr<TFrm_Main> openIn(const Language& language, const char* gatewayIp = "127.0.0.1")
    {
        m_folder.make({{areaAt(doc::PictureTextArea, 0, 0, 64, 16), areaAt(doc::DynamicArea, 64, 0, 64, 16),
                        areaAt(doc::TemperatureArea, 0, 16, 40, 16), areaAt(doc::HumidityArea, 40, 16, 40, 16),
                        areaAt(doc::NoiseArea, 80, 16, 48, 16)},
                       {areaAt(doc::PictureTextArea, 0, 0, 64, 32)}},
                      2);
        // The second program dynamic: its page shows the dynamic send button.
        doc::Json d = m_folder.saved();
        d["Project"][1]["Pro_showstyle"] = doc::DynamicProgram;
        std::ofstream(m_folder.documentPath()) << doc::dumpDocument(d);
        std::ofstream(m_folder.root / "Setup.ini")
            << "[Other]\nLanguage=" << language.index
            << "\n[DE-RIDA]\nDE-RIDA_SERVER_IP=" << gatewayIp << "\nDE-RIDA_SERVER_PORT=0\n[Advanvc_Area]\n"
               "bShow_Area_Temperature=1\nbShow_Area_Humidity=1\nbShow_Area_Noise=1\n";
        auto w = m_folder.open();
        w->setCodeAsker([] { return std::optional<QString>(QStringLiteral("604")); });
        // The main window at the largest size the screen gives it.
        w->resize(kLargestClient);
        return w;
    }

    void note(const QString& where, QWidget* top)
    {
        for (const QString& p : layoutProblems(top))
            m_problems << where + QStringLiteral(": ") + p;
    }

    void runEachLanguage(const std::function<void(const Language&)>& check)
    {
        for (const Language& language : kLanguages)
            check(language);
        if (!m_problems.isEmpty()) {
            m_problems.removeDuplicates();
            QFAIL(qPrintable(QStringLiteral("\n") + m_problems.join(QLatin1Char('\n'))));
        }
    }

    void notePages(TFrm_Main& w, const QString& in)
    {
        const std::pair<const char*, const char*> pages[] = {
            {"0", "screen page"},          {"0/0", "program page"},     {"0/0/0", "picture/text area page"},
            {"0/0/1", "dynamic area page"}, {"0/0/2", "temperature page"}, {"0/0/3", "humidity page"},
            {"0/0/4", "noise page"},        {"0/1", "dynamic program page"},
        };
        for (const auto& [path, page] : pages) {
            if (!w.selectPath(QLatin1String(path)))
                m_problems << in + QLatin1String(page) + QStringLiteral(": not found");
            settle(w);
            note(in + QLatin1String(page), &w);
        }
    }

private slots:
    void initTestCase() { prepareApplication(); }
    void init() { m_problems.clear(); }
    void cleanupTestCase() { i18n::setLanguage("en"); }

    void theMainWindowAndEveryPropertyPage()
    {
        runEachLanguage([this](const Language& language) {
            auto w = openIn(language);
            notePages(*w, QString::fromLatin1(language.code) + QStringLiteral(" "));
        });
    }

    // The operator who picks a language from the menu sees the pages that
    // were laid out in English: lists and buttons must follow the new texts.
    void everyPageAfterALanguageChosenFromTheMenu()
    {
        runEachLanguage([this](const Language& language) {
            auto w = openIn(kLanguages[0]);
            notePages(*w, QStringLiteral("en "));
            w->languageAction(language.index)->trigger();
            // The lists take their new widths a moment after their entries.
            QTest::qWait(200);
            settle(*w);
            notePages(*w, QStringLiteral("en → %1 ").arg(QLatin1String(language.code)));
        });
    }

    // The gateway's complaint at start-up (its address is not this
    // computer's) is long in every language: the status bar shows it within
    // the window, whole or ending in "…" with all of it in the tooltip.
    void theGatewayComplaintInTheStatusBar()
    {
        runEachLanguage([this](const Language& language) {
            auto w = openIn(language, "192.0.2.1");
            settle(*w);
            const QString in = QString::fromLatin1(language.code) + QStringLiteral(" status bar");
            auto* pane = w->findChild<QLabel*>(QStringLiteral("messagePane"));
            if (!pane || !pane->text().contains(QLatin1String("192.0.2.1")))
                m_problems << in + QStringLiteral(": the gateway's complaint is not shown");
            else if (!pane->toolTip().contains(pane->text()))
                m_problems << in + QStringLiteral(": the tooltip lacks the whole complaint");
            note(in, w.get());
            // Pictures to look at (run under X for the real window system).
            if (const QString shots = qEnvironmentVariable("LV_SHOT_DIR"); !shots.isEmpty()) {
                w->grab().save(shots + QStringLiteral("/statusbar-%1.png").arg(QLatin1String(language.code)));
                QVERIFY(w->selectPath(QStringLiteral("0/1")));
                settle(*w);
                w->grab().save(shots + QStringLiteral("/program-page-%1.png").arg(QLatin1String(language.code)));
            }
        });
    }

    void theServiceDialogs()
    {
        runEachLanguage([this](const Language& language) {
            auto w = openIn(language);
            const QString in = QString::fromLatin1(language.code) + QStringLiteral(" ");
            QVERIFY(w->selectPath(QStringLiteral("0")));
            w->setDialogRunner([&](QDialog& d) {
                d.show();
                QCoreApplication::processEvents();
                if (auto* parameters = qobject_cast<device::TFrm_DeviceList*>(&d)) {
                    parameters->selectScreen(0);
                    for (int page = 0; page < parameters->pages()->count(); ++page) {
                        parameters->pages()->setCurrentIndex(page);
                        note(in + d.objectName() + QStringLiteral(" page %1").arg(page + 1), &d);
                    }
                } else if (auto* tabs = d.findChild<QTabWidget*>()) {
                    for (int page = 0; page < tabs->count(); ++page) {
                        tabs->setCurrentIndex(page);
                        note(in + d.objectName() + QStringLiteral(" page %1").arg(page + 1), &d);
                    }
                } else {
                    note(in + d.objectName(), &d);
                }
                d.reject();
            });
            for (Command c : {Command::TimerForSwitch, Command::AdjustBrightness, Command::FirmwareMaintenance,
                              Command::FontConfiguration, Command::SetScreenParameters})
                w->action(c)->trigger();
        });
    }

    void theOtherWindows()
    {
        runEachLanguage([this](const Language& language) {
            auto w = openIn(language);
            const QString in = QString::fromLatin1(language.code) + QStringLiteral(" ");
            QVERIFY(w->selectPath(QStringLiteral("0/0")));
            w->action(Command::MultiScreensMode)->trigger();
            if (auto* cluster = w->findChild<ClusterSendWindow*>()) {
                QCoreApplication::processEvents();
                note(in + QStringLiteral("multi-screen window"), cluster);
                cluster->close();
            }
            TextEditWindow text(m_folder.root / "Documents" / "layout.txt", false, w.get());
            text.show();
            note(in + QStringLiteral("text editor"), &text);
            text.hide();
            ShareScreensDialog share(w->workspace().project(), 0, QStringLiteral("Program-1"), w.get());
            share.show();
            note(in + QStringLiteral("sharing dialog"), &share);
            share.hide();
            // The password dialogs and the countdown of a restart.
            const device::ServiceContext context{w->workspace(), w->sendService(), 0, w.get(), {}};
            device::TFrm_Encryption encryption(context, false, w.get());
            encryption.show();
            note(in + QStringLiteral("encryption dialog"), &encryption);
            encryption.hide();
            device::TFrm_EnterPassword password(context, w.get());
            password.show();
            note(in + QStringLiteral("password dialog"), &password);
            password.hide();
            device::TFrm_SecondDelay countdown(20, qtr("Booting the controller(%d Second)"), w.get());
            countdown.show();
            note(in + QStringLiteral("countdown"), &countdown);
        });
    }
};

int main(int argc, char** argv)
{
    // The offscreen platform's screen is 800 x 800; the windows are made for
    // a 1366 x 768 one, as under X, where they open at the size such a
    // screen leaves them. Same fonts (fontconfig) and 96 dpi as under X.
    const std::filesystem::path config = std::filesystem::temp_directory_path()
        / ("lv_layout_screen_" + std::to_string(QCoreApplication::applicationPid()) + ".json");
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen")) {
        std::ofstream(config) << R"({"screens": [{"name": "1366x768", "x": 0, "y": 0, "width": 1366, "height": 768,
                                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QByteArray::fromStdString(config.string()));
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    LayoutTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    const int failed = QTest::qExec(&test, argc, argv);
    std::error_code ignored;
    std::filesystem::remove(config, ignored);
    return failed;
}
#include "layout_test.moc"
