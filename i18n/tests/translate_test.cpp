/*
 * Tests the translation module through its public functions. Switching among the built catalogues
 * changes what tr and qtr return, and every shipped catalogue loads. A missing catalogue or folder
 * falls back to English with one log line each, and lookups from worker threads stay consistent
 * while the language changes. applyLanguage sends LanguageChange and routes
 * QCoreApplication::translate; isRightToLeft and formatText are covered too. The TranslateTest
 * fixture points the module at the build's catalogues and collects log messages under a mutex;
 * TearDown returns to English and drops the handler, so no test leaves its language to the next.
 */
#include "i18n/translate.h"
#include "i18n/translator.h"

#include <QCoreApplication>
#include <QEvent>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using lv::tr;

// The wrong folders in the missing-catalogue test are derived from this one.
const std::string kBuiltCatalogues = LV_BIN_DIR "/locale";

// Points the module at the catalogues of this build and keeps what it logs.
class TranslateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set again before every test, because a test may point the module elsewhere and TearDown
        // does not restore it.
        lv::i18n::setCatalogueDir(kBuiltCatalogues);
        // Appends under m_logMutex, which log() also takes, so messages can arrive while another
        // thread reads them.
        lv::i18n::setLogHandler([this](const std::string& message) {
            std::lock_guard lock(m_logMutex);
            m_log.push_back(message);
        });
    }
    void TearDown() override
    {
        lv::i18n::setLanguage("en");
        lv::i18n::setLogHandler({});
    }
    // Returns a copy taken under the lock, so a caller can inspect it while the handler keeps
    // appending.
    std::vector<std::string> log()
    {
        std::lock_guard lock(m_logMutex);
        return m_log;
    }

private:
    std::mutex m_logMutex;
    std::vector<std::string> m_log;
};

TEST_F(TranslateTest, SwitchingLanguageChangesTheTextsFromThenOn)
{
    struct Step {
        const char* locale;
        const char* screen;
        const char* program;
        const char* languageName; // "Simplified Chinese"
    };
    // Returning to en and revisiting fr and zh_cn checks that each switch replaces the texts of
    // the language before it.
    const Step steps[] = {
        {"en", "Screen", "Program-", "Simplified Chinese"},
        {"zh_cn", "显示屏", "节目-", "简体中文"},
        {"fr", "Écran", "Programme-", "Chinois simplifié"},
        {"en", "Screen", "Program-", "Simplified Chinese"},
        {"fr", "Écran", "Programme-", "Chinois simplifié"},
        {"zh_cn", "显示屏", "节目-", "简体中文"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.locale);
        ASSERT_TRUE(lv::i18n::setLanguage(step.locale));
        EXPECT_EQ(lv::i18n::currentLocale(), step.locale);
        EXPECT_EQ(tr("Screen"), step.screen);
        EXPECT_EQ(tr("Program-"), step.program);
        EXPECT_EQ(tr("Simplified Chinese"), step.languageName);
        // qtr gives the same text as tr, as a QString decoded from UTF-8.
        EXPECT_EQ(lv::qtr("Screen"), QString::fromUtf8(step.screen));
    }
    // Successful switches log nothing.
    EXPECT_TRUE(log().empty());
}

TEST_F(TranslateTest, EveryShippedCatalogueLoads)
{
    struct Case {
        const char* locale;
        const char* screen;
    };
    // en is listed with the others and must load the same way.
    const Case cases[] = {
        {"ar", "الشاشة"}, {"de", "Bildschirm"}, {"en", "Screen"}, {"es", "Pantalla"},
        {"fr", "Écran"}, {"ja", "スクリーン"}, {"ko", "전광판"}, {"pt", "Tela"},
        {"ru", "Экран"}, {"th", "หน้าจอ"}, {"vi", "Màn hình"}, {"zh_cn", "显示屏"},
        {"zh_tw", "顯示屏"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_TRUE(lv::i18n::setLanguage(c.locale));
        EXPECT_EQ(tr("Screen"), c.screen);
    }
    EXPECT_TRUE(log().empty());
}

TEST_F(TranslateTest, MissingCatalogueShowsEnglishAndSaysWhy)
{
    ASSERT_TRUE(lv::i18n::setLanguage("fr"));

    // A language without a catalogue must not leave the previous one in effect.
    EXPECT_FALSE(lv::i18n::setLanguage("xx"));
    EXPECT_EQ(tr("Screen"), "Screen");
    // After the failed switch the module reports en, neither the requested xx nor the earlier fr.
    EXPECT_EQ(lv::i18n::currentLocale(), "en");
    ASSERT_EQ(log().size(), 1u);
    // The message names the catalogue path that was looked for.
    EXPECT_NE(log()[0].find("xx/LC_MESSAGES/default.mo"), std::string::npos) << log()[0];

    // The same when the whole folder is missing, or the code could climb out of it.
    lv::i18n::setCatalogueDir(kBuiltCatalogues + "/no-such-folder");
    EXPECT_FALSE(lv::i18n::setLanguage("fr"));
    EXPECT_EQ(tr("Screen"), "Screen");
    // From zh_cn's folder, "../fr" would lead to the fr catalogue if the locale were joined to the
    // path as given, so the switch must refuse it.
    lv::i18n::setCatalogueDir(kBuiltCatalogues + "/zh_cn");
    EXPECT_FALSE(lv::i18n::setLanguage("../fr"));
    EXPECT_EQ(tr("Screen"), "Screen");
    // One message per failed switch: xx, the missing folder and ../fr make three.
    EXPECT_EQ(log().size(), 3u);
}

TEST_F(TranslateTest, IdentifierWithoutTranslationShowsTheEnglishText)
{
    ASSERT_TRUE(lv::i18n::setLanguage("fr"));
    EXPECT_EQ(tr("No catalogue has this text"), "No catalogue has this text");
    // The empty identifier names the catalogue header in .mo files, never a text.
    EXPECT_EQ(tr(""), "");
    // A null identifier gives an empty string too.
    EXPECT_EQ(tr(nullptr), "");
    EXPECT_EQ(lv::qtr("No catalogue has this text"), QStringLiteral("No catalogue has this text"));
}

TEST_F(TranslateTest, WorkerThreadsTranslateWhileTheLanguageSwitches)
{
    // Any text outside these sets counts as wrong. The two lookups are checked separately, so a
    // switch between them may give texts of two languages.
    const std::set<std::string> screen = {"Screen", "Écran", "显示屏"};
    const std::set<std::string> program = {"Program-", "Programme-", "节目-"};
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<long> lookups{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([&] {
            while (!stop.load()) {
                if (!screen.count(tr("Screen")) || !program.count(tr("Program-")))
                    ++wrong;
                ++lookups;
            }
        });
    }
    const char* locales[] = {"en", "fr", "zh_cn"};
    // 300 switches cycle through en, fr and zh_cn. Their results are not checked here because all
    // three load, as the earlier tests show.
    for (int i = 0; i < 300; ++i)
        lv::i18n::setLanguage(locales[i % 3]);
    stop = true;
    for (auto& t : workers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    // At least one lookup must have run, or the test could pass without the workers doing
    // anything.
    EXPECT_GT(lookups.load(), 0);
    EXPECT_TRUE(log().empty());
}

// Counts the LanguageChange events the application receives.
class LanguageChangeCounter : public QObject {
public:
    int count = 0;

protected:
    // Counts and passes the event on: QObject::eventFilter returns false, so delivery is never
    // stopped.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LanguageChange)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

TEST_F(TranslateTest, QtTranslationsFollowTheLanguageAndWindowsAreTold)
{
    // QCoreApplication keeps references to argc and argv, so both must live as long as app.
    int argc = 1;
    char name[] = "i18n_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    LanguageChangeCounter counter;
    app.installEventFilter(&counter);

    EXPECT_TRUE(lv::i18n::applyLanguage("fr"));
    // One LanguageChange per applyLanguage call.
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(QCoreApplication::translate("TFrm_Main", "Screen"), QStringLiteral("Écran"));
    // A text missing from the catalogue comes back unchanged.
    EXPECT_EQ(QCoreApplication::translate("TFrm_Main", "No catalogue has this text"),
              QStringLiteral("No catalogue has this text"));

    EXPECT_TRUE(lv::i18n::applyLanguage("zh_cn"));
    EXPECT_EQ(counter.count, 2);
    EXPECT_EQ(QCoreApplication::translate("TFrm_Main", "Screen"), QStringLiteral("显示屏"));

    // A failed switch still has the windows retranslate, into English.
    EXPECT_FALSE(lv::i18n::applyLanguage("xx"));
    // The failed call is counted as well, making three.
    EXPECT_EQ(counter.count, 3);
    EXPECT_EQ(QCoreApplication::translate("TFrm_Main", "Screen"), QStringLiteral("Screen"));
    // Removed before counter, declared after app, is destroyed ahead of it.
    app.removeEventFilter(&counter);
}

TEST(Translator, OnlyTheLanguagesWrittenRightToLeftMirror)
{
    // The language part before "_" or "-" decides. ar_EG and ar-SA count as Arabic, while "arn", a
    // longer code that begins with "ar", does not; empty and one-letter names are not right to
    // left.
    for (const char* locale : {"ar", "ar_EG", "ar-SA", "fa", "he", "ur"})
        EXPECT_TRUE(lv::i18n::isRightToLeft(locale)) << locale;
    for (const char* locale : {"en", "fr", "zh_tw", "th", "ru", "arn", "", "a"})
        EXPECT_FALSE(lv::i18n::isRightToLeft(locale)) << locale;
}

} // namespace

TEST(FormatText, EveryMarkerTakesItsArgument)
{
    struct Case {
        const char* text;
        std::initializer_list<std::string> args;
        const char* expected;
    };
    // Markers may repeat or come in any order, and an argument without a marker is dropped.
    const Case cases[] = {
        {"%1 of %2", {"3", "7"}, "3 of 7"},
        {"%2 は %1", {"a", "b"}, "b は a"},
        {"run \"x --root %1 init\" in %1", {"/d"}, "run \"x --root /d init\" in /d"},
        {"%1", {"%1%1"}, "%1%1"}, // what is put in is not looked at again
        {"no markers", {"x"}, "no markers"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lv::formatText(c.text, c.args), c.expected) << c.text;
}

TEST_F(TranslateTest, WhatIsPutInARightToLeftTextKeepsItsOwnOrder)
{
    ASSERT_TRUE(lv::i18n::setLanguage("ar"));
    // In Arabic each argument is wrapped in U+2068 and U+2069 so that a path or a time keeps its
    // own left-to-right order. An empty argument gets no wrapping.
    EXPECT_EQ(lv::formatText("%1 (%2)", {"/dev/ttyUSB0", "12:30"}),
              "\u2068/dev/ttyUSB0\u2069 (\u206812:30\u2069)");
    EXPECT_EQ(lv::formatText("[%1]", {""}), "[]");
    ASSERT_TRUE(lv::i18n::setLanguage("fr"));
    // In a left-to-right language the arguments go in bare.
    EXPECT_EQ(lv::formatText("%1 (%2)", {"/dev/ttyUSB0", "12:30"}), "/dev/ttyUSB0 (12:30)");
}
