/*
 * Finds the characters an area's content cannot show. charactersWithoutGlyph lists those a font
 * has no glyph for, and charactersOutsideCodePage those the system code page turns into '?', each
 * listed once in the order first met. areaContentProblems applies these checks to one area. For a
 * sensor area it checks the glyph texts against the area's font. Otherwise it checks each readable
 * plain-text or rich-text file the area lists, giving at most one ContentProblem per file.
 */
#include "compiler/contentcheck.h"

#include "compiler/areafile.h"
#include "compiler/limits.h"
#include "compiler/pages.h"
#include "compiler/richtext.h"
#include "compiler/sensors.h"
#include "document/templates.h"
#include "platform/codepage.h"
#include "platform/savefile.h"
#include "platform/storedpath.h"

#include <QFontMetrics>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <filesystem>

namespace lv::compiler {

namespace {

// Characters that are never drawn as glyphs: line and paragraph ends, tabs,
// joiners and other format characters, and Qt's placeholder for objects.
bool neverDrawn(char32_t c)
{
    if (c == U'\n' || c == U'\r' || c == U'\t' || c == 0x2028 || c == 0x2029 || c == 0xFFFC)
        return true;
    // Joiners, directional marks and other format characters have no glyph of their own and are
    // not reported.
    return QChar::category(c) == QChar::Other_Format;
}

void addOnce(QString& found, char32_t c)
{
    const QString character = QString::fromUcs4(&c, 1);
    if (!found.contains(character))
        found += character;
}

} // namespace

QString charactersWithoutGlyph(const QFont& font, const QString& text)
{
    QString found;
    const QFontMetrics metrics(font);
    // Works on code points, not UTF-16 units, so a character beyond the Basic Multilingual Plane
    // is tested whole rather than as two surrogates.
    for (const char32_t c : text.toUcs4())
        if (!neverDrawn(c) && !metrics.inFontUcs4(c))
            addOnce(found, c);
    return found;
}

QString charactersOutsideCodePage(const QString& text)
{
    QString found;
    for (const char32_t c : text.toUcs4()) {
        // A literal '?' is skipped, since it converts to "?" without being lost.
        if (neverDrawn(c) || c == U'?')
            continue;
        const QString character = QString::fromUcs4(&c, 1);
        // The code page turns what it cannot hold into '?', as Windows does.
        if (platform::utf8ToAnsi(character.toStdString()) == "?")
            addOnce(found, c);
    }
    return found;
}

std::vector<ContentProblem> areaContentProblems(const doc::Json& area, bool chineseUnits)
{
    std::vector<ContentProblem> problems;
    const int type = doc::readInt(area, "Area_type");
    if (type == doc::TemperatureArea || type == doc::HumidityArea || type == doc::NoiseArea) {
        const QString caption = QString::fromStdString(doc::readString(area, "Area_StaticText"));
        const QStringList glyphs = type == doc::HumidityArea
            ? humidityGlyphs(caption)
            : temperatureGlyphs(doc::readInt(area, "Area_TemperatureUnit"), chineseUnits, caption);
        // Noise areas take the temperature glyph list too, as does every sensor type but humidity.
        // A sensor area returns here with at most one problem, and its file list is never read.
        if (const QString missing = charactersWithoutGlyph(sensorFont(area), glyphs.join(QString())); !missing.isEmpty())
            problems.push_back({ContentProblem::Kind::NoGlyph, {}, missing});
        return problems;
    }
    const doc::Json* files = doc::readArray(area, "Area_lstfile");
    if (!files)
        return problems;
    for (const doc::Json& file : *files) {
        const std::string stored = doc::readString(file, "File_Name");
        if (stored.empty())
            continue;
        const std::filesystem::path path = platform::storedPathToNative(stored);
        // Files that are missing or not regular are left out of this check.
        if (!regularFileProblem(path).empty())
            continue;
        const int style = doc::readInt(file, "File_Style");
        if (style == PlainTextFile) {
            std::string bytes, error;
            if (!readRegularFile(path, kMaxTextFileBytes, bytes, error))
                continue;
            // A file without a mark is in the code page already: whatever it holds, the code page carries.
            const bool marked = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")
                || bytes.starts_with("\xEF\xBB\xBF");
            if (const QString missing = marked ? charactersOutsideCodePage(textFileText(bytes)) : QString();
                !missing.isEmpty())
                problems.push_back({ContentProblem::Kind::NotInCodePage, stored, missing});
        } else if (style == RtfFile || style == RichTextFile || style == SingleLineTextFile) {
            RichTextDocument document(stored);
            // Loaded without singleLine, which only keeps paragraphs unbroken. A file that fails
            // to load is skipped here.
            if (!loadRichTextFile(document, path, style, false))
                continue;
            QString missing;
            for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    const QTextFragment fragment = it.fragment();
                    // Each fragment is checked against its own font, so a character is reported if
                    // any font it is set in lacks it; repeats across fragments are merged.
                    for (const char32_t c :
                         charactersWithoutGlyph(fragment.charFormat().font(), fragment.text()).toUcs4())
                        addOnce(missing, c);
                }
            if (!missing.isEmpty())
                problems.push_back({ContentProblem::Kind::NoGlyph, stored, missing});
        }
    }
    return problems;
}

} // namespace lv::compiler
