/*
 * Draws the LEDs the screen shows at a moment into a Frame, computed from the show and the time
 * alone, so any moment can be drawn in any order. drawFrameAt walks the show's cycle of program
 * turns; drawFrameAtClock asks scheduleAt for power, brightness and the playing program;
 * settledFrame draws every page at rest. Each path resets the frame, then drawProgram draws the
 * program's areas in order, then the dynamic areas timed from a separate clock, then the border
 * over them. Pages are placed by positionAt and drawPage, sensor areas by drawSensor from the
 * readings.
 */
#include "internal.h"

#include "player/frame.h"
#include "player/model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace lv::player {

using namespace detail;

namespace {

// Where a page is at a moment: the part shown and how far it has moved in.
struct PagePosition {
    // Which window-sized part (band) of the page is shown, counted from 0.
    int screen = 0;
    std::int64_t step = 0;
    // True while the part is still moving in; after that it stands at step == steps until the part
    // ends.
    bool entering = false;
    bool atRest = false; // the first part at the window's origin, whatever the method
    std::int64_t remainingMs = 0;
};

// Splits a time from the page's start into part, step and time left. With screens 2, screenMs
// 5000, steps 32 and stepMs 50, within 12000 wraps to 2000: part 0, u 2000 is past the 1600 ms of
// moving, so step 32 and 3000 ms left.
PagePosition positionAt(const Page& page, std::int64_t within)
{
    PagePosition p;
    const std::int64_t oneRound = mulMs(page.screens, page.screenMs);
    // A page with no length stays at part 0, step 0, so the division below never sees a zero
    // screenMs.
    if (oneRound <= 0)
        return p;
    // Repeats of the page replay from its first part.
    within %= oneRound;
    p.screen = static_cast<int>(within / page.screenMs);
    const std::int64_t u = within % page.screenMs;
    const std::int64_t moving = mulMs(page.steps, page.stepMs);
    p.entering = u < moving;
    p.step = p.entering ? u / page.stepMs : page.steps;
    p.remainingMs = page.screenMs - u;
    return p;
}

// The page fully shown: its first part standing in the window, as Static
// shows it (for a move whose page fits the window, where the entry ends).
PagePosition settled(const Page& page)
{
    PagePosition p;
    p.step = page.steps;
    p.atRest = true;
    p.remainingMs = page.screenMs;
    return p;
}

// Draws a page's window as it stands at `pos`, the window's top left at
// (originX, originY) of the target.
void drawPage(Plane& target, int originX, int originY, const Page& page, const PagePosition& pos)
{
    // vx and vy are the content coordinates shown at the window's top left, so window column i
    // shows content column i + vx; the band limits which content the current part may show.
    const std::int64_t w = page.window.width, h = page.window.height;
    const std::int64_t ew = page.extentWidth, eh = page.extentHeight;
    if (w <= 0 || h <= 0)
        return;
    // Content coordinate at the window's top left, and the band of content
    // this part may show.
    std::int64_t vx = 0, vy = 0, bx0 = 0, by0 = 0, bx1 = w, by1 = h;
    const std::int64_t screen = pos.screen, step = pos.step;
    switch (page.method) {
    case Method::Static: break;
    case Method::DirectShow: {
        // Direct show cuts the extent into window-sized parts, row by row: with two parts across,
        // part 3 is column 1, row 1, so vx = w and vy = h.
        const std::int64_t across = std::max<std::int64_t>(1, (ew + w - 1) / w);
        vx = bx0 = (screen % across) * w;
        vy = by0 = (screen / across) * h;
        bx1 = bx0 + w;
        by1 = by0 + h;
        break;
    }
    case Method::MoveLeft:
    case Method::MoveRight:
        // MoveLeft starts at vx = -w (all dark) and reaches 0 after w steps, so content enters
        // from the right: with w 128 and step 28, vx is -100 and window columns 100 to 127 show
        // content 0 to 27. MoveRight starts past the extent's right edge and enters from the left.
        vx = page.method == Method::MoveLeft ? step - w : ew - step;
        vy = by0 = screen * h;
        by1 = by0 + h;
        bx0 = 0;
        bx1 = ew;
        break;
    case Method::MoveUp:
    case Method::MoveDown:
        vy = page.method == Method::MoveUp ? step - h : eh - step;
        vx = bx0 = screen * w;
        bx1 = bx0 + w;
        by0 = 0;
        by1 = eh;
        break;
    }
    // At rest the top left of the content stands in the window whatever the method, with the band
    // of part 0.
    if (pos.atRest)
        vx = vy = 0;
    const Plane& c = page.content;
    // Content columns shown: inside the band and the drawn content.
    const std::int64_t cx0 = std::max<std::int64_t>(bx0, page.contentX);
    const std::int64_t cx1 = std::min<std::int64_t>(bx1, std::int64_t(page.contentX) + c.width);
    // Window columns i with content column i + vx in [cx0, cx1), inside the window and the target.
    const std::int64_t i0 = std::max({std::int64_t(0), cx0 - vx, -std::int64_t(originX)});
    const std::int64_t i1 = std::min({w, cx1 - vx, std::int64_t(target.width) - originX});
    if (i0 >= i1)
        return;
    for (std::int64_t j = 0; j < h; ++j) {
        const std::int64_t ty = originY + j;
        if (ty < 0)
            continue;
        if (ty >= target.height)
            break;
        const std::int64_t cy = j + vy;
        // Rows outside the band stay dark, which is what keeps a moving part from showing its
        // neighbours.
        if (cy < by0 || cy >= by1)
            continue;
        const std::int64_t row = cy - page.contentY;
        if (row < 0 || row >= c.height)
            continue;
        // One memcpy per row of the columns worked out above.
        const std::uint8_t* from = c.leds.data() + row * c.width + (i0 + vx - page.contentX);
        std::uint8_t* to = target.leds.data() + ty * target.width + originX + i0;
        std::memcpy(to, from, static_cast<std::size_t>(i1 - i0));
    }
}

// The reading as the sensor shows it, with whether the threshold colour holds.
struct SensorText {
    std::vector<int> glyphs; // indexes into the glyph table
    bool alarm = false;
    std::size_t valueFrom = 0; // glyphs before this are the caption
};

// Turns a reading into glyph indexes: digits are 0 to 9 and the point is 10; temperature uses 12
// for minus, 13 for its unit and 14 for its caption, humidity 11 for its unit and 12 for its
// caption. For 21.96 °C in one-decimal mode, "22.0" becomes 2, 2, 10, 0, 13.
SensorText sensorText(const Area& area, const Readings& readings)
{
    const Sensor& s = area.sensor;
    const bool temperature = area.kind == Area::Kind::Temperature;
    double v = temperature ? readings.temperature : readings.humidity;
    // Fahrenheit is converted before the correction, so the correction tenths are in the unit
    // shown.
    if (temperature && s.unit == 1)
        v = v * 9.0 / 5.0 + 32.0;
    v += s.correctionTenths / 10.0;
    if (!temperature)
        v = std::clamp(v, 0.0, 100.0);
    if (!std::isfinite(v))
        v = 0;
    // Bounds the value so the text fits the buffer and the int cast below stays in range.
    v = std::clamp(v, -9999.0, 9999.0);
    char digits[32];
    if (s.mode == 1) {
        v = std::round(v * 10) / 10;
        std::snprintf(digits, sizeof digits, "%.1f", v);
    } else {
        v = std::round(v);
        std::snprintf(digits, sizeof digits, "%d", static_cast<int>(v));
    }
    // A value that rounds to zero from below, such as -0.3, would print "-0"; the shift drops the
    // sign and moves the terminator with it.
    if (std::string(digits) == "-0" || std::string(digits) == "-0.0")
        std::memmove(digits, digits + 1, std::strlen(digits));
    SensorText t;
    // The alarm compares the rounded value as shown, not the raw reading.
    t.alarm = s.thresholdAbove ? v > s.threshold : v < s.threshold;
    const int unit = temperature ? 13 : 11, caption = temperature ? 14 : 12;
    if (s.caption)
        t.glyphs.push_back(caption);
    t.valueFrom = t.glyphs.size();
    for (const char* c = digits; *c; ++c) {
        if (*c >= '0' && *c <= '9')
            t.glyphs.push_back(*c - '0');
        else if (*c == '.')
            t.glyphs.push_back(10);
        else if (*c == '-' && temperature)
            t.glyphs.push_back(12);
    }
    t.glyphs.push_back(unit);
    return t;
}

// A sensor area with its box's top left at (originX, originY) of the target.
void drawSensor(Plane& target, int originX, int originY, const Area& area, const Readings& readings,
                const ScreenSetup& screen)
{
    const Sensor& s = area.sensor;
    const Box& b = area.box;
    // Rims: bit 7 on, bits 3-6 the width, bits 0-2 the colour (red in bit 0).
    int inner[4] = {0, 0, 0, 0}; // left, right, top, bottom
    for (int side = 0; side < 4; ++side) {
        const std::uint8_t rim = s.rims[side];
        if (!(rim & 0x80))
            continue;
        // A rim byte of 0x9C is on, 3 LEDs wide and colour 4; the width is capped at the box's
        // side.
        const int width = std::min((rim >> 3) & 0x0F, side < 2 ? b.width : b.height);
        inner[side] = width;
        const std::uint8_t colour = colourToPlanes(rim & 7, screen);
        // Only the part on the target is walked: a hostile box may be 65535 LEDs long.
        const int yFrom = std::max(0, -originY), yTo = std::min(b.height, target.height - originY);
        const int xFrom = std::max(0, -originX), xTo = std::min(b.width, target.width - originX);
        for (int k = 0; k < width; ++k) {
            if (side < 2) {
                const int x = side == 0 ? k : b.width - 1 - k;
                for (int y = yFrom; y < yTo; ++y)
                    target.set(originX + x, originY + y, colour);
            } else {
                const int y = side == 2 ? k : b.height - 1 - k;
                for (int x = xFrom; x < xTo; ++x)
                    target.set(originX + x, originY + y, colour);
            }
        }
    }
    // The text is laid out inside the rims; rims that meet leave no room and nothing more is
    // drawn.
    const int x0 = inner[0], x1 = b.width - inner[1], y0 = inner[2], y1 = b.height - inner[3];
    if (x0 >= x1 || y0 >= y1)
        return;
    const SensorText text = sensorText(area, readings);
    int tallest = 0;
    for (int g : text.glyphs)
        if (static_cast<std::size_t>(g) < s.glyphs.size())
            tallest = std::max(tallest, s.glyphs[static_cast<std::size_t>(g)].height);
    // Glyphs are centred vertically on the tallest one in the text; indexes the glyph table lacks
    // are skipped and take no room.
    const int top = y0 + (y1 - y0 - tallest) / 2;
    int x = x0;
    for (std::size_t k = 0; k < text.glyphs.size() && x < x1; ++k) {
        const auto g = static_cast<std::size_t>(text.glyphs[k]);
        if (g >= s.glyphs.size())
            continue;
        const Glyph& glyph = s.glyphs[g];
        // The caption keeps the normal colour; the value and unit turn to the threshold colour in
        // alarm.
        const std::uint8_t colour = k >= text.valueFrom && text.alarm ? s.thresholdColour : s.colour;
        for (int gy = 0; gy < glyph.height; ++gy) {
            const int y = top + gy;
            if (y < y0 || y >= y1)
                continue;
            for (int gx = 0; gx < glyph.width && x + gx < x1; ++gx)
                if (glyph.lit[static_cast<std::size_t>(gy * glyph.width + gx)])
                    target.set(originX + x + gx, originY + y, colour);
        }
        x += glyph.width;
    }
}

// A remainder in 0 to 31 for negative values too: -5 gives 27.
int mod32(std::int64_t v) { return static_cast<int>(((v % 32) + 32) % 32); }

void drawBorder(Plane& target, const Border& border, std::int64_t step, const ScreenSetup& screen)
{
    if (!border.on || border.width <= 0 || border.pattern.height <= 0)
        return;
    const int style = border.style;
    const bool flicker = style == model::kBorderFlicker || style == model::kBorderFlickerClockwise
                      || style == model::kBorderFlickerCounterClockwise;
    // Flickering styles hide the whole border on every other kFlickerSteps steps.
    if (flicker && (step / model::kFlickerSteps) % 2 == 1)
        return;
    std::int64_t shift = 0;
    if (style == model::kBorderClockwise || style == model::kBorderFlickerClockwise)
        shift = step;
    else if (style == model::kBorderCounterClockwise || style == model::kBorderFlickerCounterClockwise)
        shift = -step;
    // The pattern is 32 columns long along an edge, so shifts repeat every 32 steps.
    shift %= 32;
    std::uint8_t recolour = 0;
    // Lit LEDs take each colour the screen has in turn, moving on every kColourSteps steps; unlit
    // ones stay dark.
    if (style == model::kBorderColoursAlternating) {
        static constexpr std::uint8_t kTwo[] = {1, 2, 3};
        static constexpr std::uint8_t kThree[] = {1, 2, 3, 4, 5, 6, 7};
        const std::int64_t k = step / model::kColourSteps;
        recolour = screen.colors >= 3 ? kThree[k % 7] : screen.colors == 2 ? kTwo[k % 3] : 1;
    }
    const Plane& p = border.pattern;
    const auto led = [&](int i, int j) -> std::uint8_t {
        const std::uint8_t v = p.at(i, j);
        return v && recolour ? recolour : v;
    };
    const int wd = target.width, ht = target.height;
    // The border cannot be drawn wider than the pattern has rows.
    const int w = std::min(border.width, p.height);
    // Edge by edge, each whole before the next, so that in the corners the
    // later edges lie over the earlier ones as the editor's preview has them.
    for (int j = 0; j < w; ++j)
        for (int x = 0; x < wd; ++x) // top, running right
            target.set(x, j, led(mod32(x - shift), j));
    for (int j = 0; j < w; ++j)
        for (int y = 0; y < ht; ++y) // right, running down
            target.set(wd - 1 - j, y, led(mod32(y - shift), j));
    for (int j = 0; j < w; ++j)
        for (int x = 0; x < wd; ++x) // bottom, running left
            target.set(x, ht - 1 - j, led(31 - mod32(x + shift), j));
    for (int j = 0; j < w; ++j)
        for (int y = 0; y < ht; ++y) // left, running up
            target.set(j, y, led(31 - mod32(y + shift), j));
}

std::int64_t borderStepMs(const Border& border)
{
    // A speed byte outside the table is played at the nearest end.
    return model::kStepMs[static_cast<std::size_t>(std::clamp(border.speed, 0, static_cast<int>(model::kStepMs.size()) - 1))];
}

// Which page of an area plays at t (from the area's start) and where it is.
AreaState drawAreaAt(Plane& target, const Area& area, int index, std::int64_t t, const Readings& readings,
                     const ScreenSetup& screen, bool settle)
{
    AreaState st;
    st.area = index;
    st.kind = area.kind;
    st.dynamic = area.kind == Area::Kind::Dynamic;
    st.pageCount = static_cast<int>(area.pages.size());
    if (area.kind == Area::Kind::Temperature || area.kind == Area::Kind::Humidity) {
        drawSensor(target, area.box.x, area.box.y, area, readings, screen);
        return st;
    }
    if (area.pages.empty())
        return st;
    std::size_t page = 0;
    std::int64_t within = 0;
    // The page is found from the running page ends: with ends 3000 and 8000, local 3000 falls in
    // page 1 with within 0. When settling, page 0 is drawn at rest.
    if (!settle && area.cycleMs > 0) {
        const std::int64_t local = t % area.cycleMs;
        page = static_cast<std::size_t>(std::upper_bound(area.pageEnds.begin(), area.pageEnds.end(), local) - area.pageEnds.begin());
        // Keeps the index inside the pages if the time falls past the last running end.
        page = std::min(page, area.pages.size() - 1);
        within = local - (page == 0 ? 0 : area.pageEnds[page - 1]);
    }
    const Page& p = area.pages[page];
    const PagePosition pos = settle ? settled(p) : positionAt(p, within);
    drawPage(target, p.window.x, p.window.y, p, pos);
    st.page = static_cast<int>(page);
    st.screen = pos.screen;
    st.screens = p.screens;
    st.method = p.method;
    st.entering = pos.entering;
    st.remainingMs = pos.remainingMs;
    return st;
}

void drawProgram(Frame& into, const Show& show, int index, std::int64_t local, std::int64_t global,
                 const Readings& readings, bool settle)
{
    const Program& program = show.programs[static_cast<std::size_t>(index)];
    into.program = index;
    into.programName = program.name;
    into.programElapsedMs = local;
    // Program areas are timed from the program's start, dynamic areas from `global`, so dynamic
    // areas run on across program changes.
    into.programRemainingMs = program.durationMs - local;
    for (std::size_t a = 0; a < program.areas.size(); ++a)
        into.areas.push_back(drawAreaAt(into.leds, program.areas[a], static_cast<int>(a), local, readings,
                                        show.screen, settle));
    for (std::size_t a = 0; a < show.dynamicAreas.size(); ++a)
        into.areas.push_back(drawAreaAt(into.leds, show.dynamicAreas[a], static_cast<int>(a), global, readings,
                                        show.screen, settle));
    // The border is drawn last and lies over the areas' edges.
    drawBorder(into.leds, program.border, settle ? 0 : local / borderStepMs(program.border), show.screen);
}

void reset(Frame& into, const Show& show)
{
    const std::size_t leds = static_cast<std::size_t>(show.screen.width) * static_cast<std::size_t>(show.screen.height);
    into.leds.width = show.screen.width;
    into.leds.height = show.screen.height;
    // The LED buffer is kept when the screen size is unchanged, so a frame drawn again does not
    // reallocate.
    if (into.leds.leds.size() != leds)
        into.leds.leds.assign(leds, 0);
    else
        std::memset(into.leds.leds.data(), 0, leds);
    into.program = -1;
    into.programName.clear();
    into.programElapsedMs = into.programRemainingMs = 0;
    into.areas.clear();
    into.screenOn = true;
    into.brightness = 15;
}

} // namespace

void drawFrameAt(const Show& show, std::chrono::milliseconds at, const Readings& readings, Frame& into)
{
    reset(into, show);
    // Times before 0 draw as time 0.
    const std::int64_t t = std::max<std::int64_t>(0, at.count());
    if (show.programs.empty()) {
        for (std::size_t a = 0; a < show.dynamicAreas.size(); ++a)
            into.areas.push_back(drawAreaAt(into.leds, show.dynamicAreas[a], static_cast<int>(a), t, readings,
                                            show.screen, false));
        return;
    }
    // Walks the turns of the cycle: with turns of 10000 and 20000 ms, t 45000 wraps to 15000,
    // which is program 1 at 5000 ms. The last program takes whatever time is left over.
    std::int64_t local = show.cycleMs > 0 ? t % show.cycleMs : 0;
    std::size_t p = 0;
    while (p + 1 < show.programs.size() && local >= show.programs[p].durationMs) {
        local -= show.programs[p].durationMs;
        ++p;
    }
    drawProgram(into, show, static_cast<int>(p), local, t, readings, false);
}

Frame frameAt(const Show& show, std::chrono::milliseconds t, const Readings& readings)
{
    Frame frame;
    drawFrameAt(show, t, readings, frame);
    return frame;
}

void drawFrameAtClock(const Show& show, const ScreenControl& control, WallClock at, const Readings& readings,
                      Frame& into)
{
    reset(into, show);
    const ScheduleState state = scheduleAt(show, control, at);
    into.screenOn = state.screenOn;
    into.brightness = state.brightness;
    // A screen that is off shows nothing, not even dynamic areas.
    if (!state.screenOn)
        return;
    if (state.playing >= 0) {
        drawProgram(into, show, state.playing, state.programElapsedMs, state.sinceMidnightMs, readings, false);
        return;
    }
    // On with no program playing: only the dynamic areas show, timed from midnight.
    for (std::size_t a = 0; a < show.dynamicAreas.size(); ++a)
        into.areas.push_back(drawAreaAt(into.leds, show.dynamicAreas[a], static_cast<int>(a), state.sinceMidnightMs,
                                        readings, show.screen, false));
}

Frame frameAtClock(const Show& show, const ScreenControl& control, WallClock at, const Readings& readings)
{
    Frame frame;
    drawFrameAtClock(show, control, at, readings, frame);
    return frame;
}

Frame settledFrame(const Show& show, int program, const Readings& readings)
{
    Frame frame;
    reset(frame, show);
    if (show.programs.empty()) {
        for (std::size_t a = 0; a < show.dynamicAreas.size(); ++a)
            frame.areas.push_back(drawAreaAt(frame.leds, show.dynamicAreas[a], static_cast<int>(a), 0, readings,
                                             show.screen, true));
        return frame;
    }
    // A program number out of range shows the first program.
    if (program < 0 || program >= static_cast<int>(show.programs.size()))
        program = 0;
    drawProgram(frame, show, program, 0, 0, readings, true);
    return frame;
}

// A plane of a window's size, cut at the right and bottom where the bytes
// ask for more than any screen has.
Plane windowPlane(int width, int height)
{
    // Caps a side at 16384 LEDs and the whole plane at 2^24 LEDs: 65535 x 65535 becomes 16384 x
    // 1024.
    constexpr int kMaxSide = 1 << 14;
    constexpr std::int64_t kMaxLeds = std::int64_t(1) << 24;
    const int w = std::clamp(width, 0, kMaxSide);
    const int h = static_cast<int>(std::clamp<std::int64_t>(height, 0, w > 0 ? kMaxLeds / w : 0));
    return Plane(w, h);
}

Plane fullyShownPage(const Area& area, int page, const Readings& readings)
{
    if (area.kind == Area::Kind::Temperature || area.kind == Area::Kind::Humidity) {
        Plane out = windowPlane(area.box.width, area.box.height);
        // A three-colour setup keeps every rim colour code, since nothing here knows the screen.
        drawSensor(out, 0, 0, area, readings, ScreenSetup{0, 0, 3, 1, {}});
        return out;
    }
    if (page < 0 || page >= static_cast<int>(area.pages.size()))
        return windowPlane(area.box.width, area.box.height);
    const Page& p = area.pages[static_cast<std::size_t>(page)];
    Plane out = windowPlane(p.window.width, p.window.height);
    drawPage(out, 0, 0, p, settled(p));
    return out;
}

std::uint32_t ledRgb(std::uint8_t planes, const ScreenSetup& screen)
{
    // Plane bits the screen has no planes for are dropped; with two colours and pixel order 2,
    // plane 1 shows green and plane 2 red.
    planes &= planeMask(screen.colors);
    std::uint32_t rgb = 0;
    const bool greenFirst = screen.colors == 2 && screen.pixelOrder == 2;
    if (planes & 1)
        rgb |= greenFirst ? 0x00FF00u : 0xFF0000u;
    if (planes & 2)
        rgb |= greenFirst ? 0xFF0000u : 0x00FF00u;
    if (planes & 4)
        rgb |= 0x0000FFu;
    return rgb;
}

std::string Frame::describe() const
{
    const auto seconds = [](std::int64_t ms) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
        return std::string(text);
    };
    if (!screenOn)
        return "screen off";
    if (program < 0)
        return "no program";
    // One line for people: the program, its time, then each area numbered from 1 with its page,
    // part, method and time left.
    std::string line = programName + " " + seconds(programElapsedMs) + ", " + seconds(programRemainingMs) + " left";
    for (const AreaState& a : areas) {
        line += " | ";
        line += (a.dynamic ? "dynamic area " : "area ") + std::to_string(a.area + 1) + ": ";
        if (a.kind == Area::Kind::Temperature) {
            line += "temperature";
            continue;
        }
        if (a.kind == Area::Kind::Humidity) {
            line += "humidity";
            continue;
        }
        if (a.page < 0) {
            line += "no page";
            continue;
        }
        line += "page " + std::to_string(a.page + 1) + "/" + std::to_string(a.pageCount);
        if (a.screens > 1)
            line += " part " + std::to_string(a.screen + 1) + "/" + std::to_string(a.screens);
        line += std::string(", ") + methodName(a.method) + (a.entering ? ", entering, " : ", ") + seconds(a.remainingMs)
              + " left";
    }
    return line;
}

} // namespace lv::player
