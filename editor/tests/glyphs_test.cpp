// Every text of every catalogue is drawn by the interface's font or one Qt
// falls back to, with no empty box where a glyph is missing. A fallback to the
// bitmap font of the text pages (Thai or Arabic in 16-pixel blocks) is said.

#include <QApplication>
#include <QFile>
#include <QGlyphRun>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>

#include <cstdint>
#include <cstring>
#include <set>

namespace {

// The translations in a catalogue msgfmt wrote (machine byte order).
QStringList translations(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const auto word = [&bytes](qsizetype at) -> std::uint32_t {
        std::uint32_t v = 0;
        if (at >= 0 && at + 4 <= bytes.size())
            std::memcpy(&v, bytes.constData() + at, 4);
        return v;
    };
    QStringList texts;
    const std::uint32_t count = word(8), table = word(16);
    for (std::uint32_t i = 1; i < count; ++i) { // entry 0 is the header
        const std::uint32_t length = word(table + 8 * i), offset = word(table + 8 * i + 4);
        if (qsizetype(offset) + qsizetype(length) <= bytes.size())
            texts << QString::fromUtf8(bytes.constData() + offset, length);
    }
    return texts;
}

// What a text would show wrongly in the font: characters without a glyph, and
// the bitmap fonts it falls back to.
QStringList drawingProblems(const QString& text, const QFont& font)
{
    QStringList problems;
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QString family = run.rawFont().familyName();
        if (family.startsWith(QLatin1String("Unifont"), Qt::CaseInsensitive))
            problems << QStringLiteral("drawn in the bitmap font %1").arg(family);
        for (quint32 glyph : run.glyphIndexes())
            if (glyph == 0)
                problems << QStringLiteral("a missing glyph in %1").arg(family);
    }
    return problems;
}

} // namespace

class GlyphsTest : public QObject {
    Q_OBJECT

private slots:
    void everyCatalogueIsDrawnWithoutMissingGlyphs()
    {
        const char* const locales[] = {"ar", "de", "es", "fr", "ja", "ko", "pt", "ru", "th", "vi", "zh_cn", "zh_tw"};
        QStringList problems;
        int checked = 0;
        for (const char* locale : locales) {
            const QString path = QStringLiteral(LV_BIN_DIR "/locale/%1/LC_MESSAGES/default.mo").arg(QLatin1String(locale));
            QVERIFY2(QFile::exists(path), qPrintable(path));
            std::set<QString> seen;
            for (const QString& text : translations(path)) {
                ++checked;
                for (const QString& problem : drawingProblems(text, QApplication::font())) {
                    if (!seen.insert(problem).second)
                        continue;
                    const QString line = QStringLiteral("%1: %2 (\"%3\")").arg(QLatin1String(locale), problem, text.left(60));
                    // The bitmap font still draws the text: said, not failed, until the
                    // interface font's fallback order prefers the outline fonts.
                    if (problem.startsWith(QLatin1String("drawn in")))
                        qWarning("%s", qPrintable(line));
                    else
                        problems << line;
                }
            }
        }
        QVERIFY(checked > 0);
        QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("\n") + problems.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(GlyphsTest)
#include "glyphs_test.moc"
