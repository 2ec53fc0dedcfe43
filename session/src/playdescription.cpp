/*
 * Builds the player's status texts: one line for the current frame and one message for each kind
 * of problem found while reading program files. Times are shown in seconds with one decimal, and
 * areas, pages and parts are numbered from 1 for display.
 */
#include "session/playdescription.h"

#include "i18n/translate.h"

#include <cstdio>

namespace lv::session {

namespace {

// Example: 1250 ms gives "1.3 s" when printf rounds 1.25 to 1.3, and 2000 ms gives "2.0 s".
std::string seconds(std::int64_t ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(ms) / 1000.0);
    return formatText(tr("%1 s"), {text});
}

// The display methods as the area page names them.
const char* const kMethods[] = {N_("Static"), N_("Direct show"), N_("Move Left"),
                                N_("Move Right"), N_("Move Up"), N_("Move Down")};

} // namespace

std::string describeFrame(const player::Frame& frame)
{
    if (frame.program < 0)
        return tr("No program plays.");
    // The line starts with the program's name, its elapsed time and its remaining time. Each area
    // is then appended after a " | " separator.
    std::string line = formatText(tr("%1 %2, %3 left"),
                                  {frame.programName, seconds(frame.programElapsedMs), seconds(frame.programRemainingMs)});
    for (const player::AreaState& a : frame.areas) {
        std::string what;
        // Temperature and humidity areas have no pages, so their kind alone is shown, before any
        // page check.
        if (a.kind == player::Area::Kind::Temperature) {
            what = tr("Temperature");
        } else if (a.kind == player::Area::Kind::Humidity) {
            what = tr("Humidity");
        } else if (a.page < 0) {
            what = tr("no page");
        } else {
            what = formatText(tr("page %1/%2"), {std::to_string(a.page + 1), std::to_string(a.pageCount)});
            // Parts are named only when a page spans more than one screen, so a single-part page
            // reads "page 2/5".
            if (a.screens > 1)
                what = formatText(tr("%1, part %2/%3"), {what, std::to_string(a.screen + 1), std::to_string(a.screens)});
            what += ", " + tr(kMethods[static_cast<int>(a.method)]);
            if (a.entering)
                what = formatText(tr("%1, entering"), {what});
            what = formatText(tr("%1, %2 left"), {what, seconds(a.remainingMs)});
        }
        line += " | "
              + formatText(a.dynamic ? tr("dynamic area %1: %2") : tr("area %1: %2"), {std::to_string(a.area + 1), what});
    }
    return line;
}

std::string playerProblemText(const player::Problem& p)
{
    using Code = player::Problem::Code;
    // The location grows from the file name by adding the area and the page, each only when its
    // index is not negative.
    std::string where = p.file;
    if (p.area >= 0)
        where = formatText(tr("%1, area %2"), {where, std::to_string(p.area + 1)});
    if (p.page >= 0)
        where = formatText(tr("%1, page %2"), {where, std::to_string(p.page + 1)});
    const std::string v = std::to_string(p.value);
    switch (p.code) {
    case Code::BadCrc: return formatText(tr("%1: the file does not end with its CRC."), {where});
    case Code::LengthMismatch: return formatText(tr("%1: the length field says %2 bytes."), {where, v});
    case Code::Truncated: return formatText(tr("%1: the bytes end inside a field; the rest is left out."), {where});
    case Code::AreaCountMismatch:
        return formatText(tr("%1: the area count says %2, fewer areas are there."), {where, v});
    case Code::UnknownAreaType: return formatText(tr("%1: area type %2 is not known; left out."), {where, v});
    case Code::UnreadablePage: return formatText(tr("%1: not a page; the area's later pages are left out."), {where});
    case Code::UnknownEffect:
        return formatText(tr("%1: display method %2 is not known; played as Static."), {where, v});
    case Code::SpeedBeyondList:
        return formatText(tr("%1: speed %2 is beyond the list; played at the slowest."), {where, v});
    case Code::TextCut: return formatText(tr("%1: the text is longer than a page can show; cut."), {where});
    case Code::GlyphTableDamaged:
        return formatText(tr("%1: the glyph table is damaged; missing glyphs are not shown."), {where});
    case Code::UnknownBorderStyle:
        return formatText(tr("%1: border style %2 is not known; shown still."), {where, v});
    // These last three codes concern a whole file or font and not a place in it, so they use the
    // file name alone.
    case Code::FontMissing:
        return formatText(tr("The bitmap font %1 cannot be read; text shows as boxes (install the package unifont)."),
                          {p.file});
    case Code::UnknownCodePage:
        return formatText(tr("Code page %1 is not known; text bytes are read one character each."), {p.file});
    case Code::NotAFile: return formatText(tr("%1 is not a program file; left out."), {p.file});
    }
    // Reached only for a code the switch does not name, and then it gives the location without a
    // reason.
    return where;
}

} // namespace lv::session
