#pragma once

// The player's model of a controller: every figure the program file leaves to
// the controller, in one place. None of them has been measured on a real
// controller yet; each says where it came from, so that it can be replaced by
// a measured one without hunting through the code. docs/player-model.md
// explains them for operators.

#include <array>
#include <cstdint>

namespace lv::player::model {

// Milliseconds per step of a moving page or border, for the 24 entries of the
// speed list ("1(Fastest)" at index 0 to "24(Slowest)" at index 23). A step
// moves a page or a border pattern by one LED. Chosen: 20 ms per step at the
// fastest (50 LEDs a second, a brisk scroll on a 128-LED sign, the whole
// width in 2.6 s), then 20 ms more per entry, so that the slowest (480 ms a
// step) still visibly moves. A speed byte beyond 23 plays at the slowest.
inline constexpr std::array<int, 24> kStepMs = {20,  40,  60,  80,  100, 120, 140, 160, 180, 200, 220, 240,
                                                260, 280, 300, 320, 340, 360, 380, 400, 420, 440, 460, 480};

// The unit of a page's hold time: the editor labels it "Hold time(0.5s)".
inline constexpr int kHoldUnitMs = 500;

// A page whose entry takes no step and whose hold time is 0 (a Static page
// held 0) still shows for one step at its speed, so that every page is seen
// and the play of an area always moves on. Chosen.
inline constexpr int kMinStepsShown = 1;

// A program whose areas have no page that takes time (only sensor areas, or
// none at all) is shown this long per play when it plays by count. Chosen:
// the editor's default hold time of a new file (10 half-seconds) doubled.
inline constexpr int kIdleProgramMs = 10000;

// Borders. A rotating border moves its pattern one LED per step along the
// edges; a flickering one is lit for kFlickerSteps steps and dark for as many;
// "Colors alternating" gives every lit LED of the pattern the next colour of
// the screen every kColourSteps steps (red, green, yellow on two colours; the
// seven colours on three; a one-colour screen stays red). Chosen so that at
// the fastest speed the border flickers about three times a second and
// changes colour about three times a second.
inline constexpr int kFlickerSteps = 8;
inline constexpr int kColourSteps = 16;

// Border style bytes of the program file.
inline constexpr int kBorderFlicker = 0;
inline constexpr int kBorderClockwise = 1;
inline constexpr int kBorderCounterClockwise = 2;
inline constexpr int kBorderFlickerClockwise = 3;
inline constexpr int kBorderFlickerCounterClockwise = 4;
inline constexpr int kBorderColoursAlternating = 5;
inline constexpr int kBorderStatic = 7; // the editor's "Static", 6 in the document

// Text pages. The controller draws them with its own font; the player stands
// in with GNU Unifont (Debian package "unifont": every character of the Basic
// Multilingual Plane, 8 or 16 LEDs wide, 16 high), so a text line is 16 LEDs
// high. Text without a colour code is colour code 1 (the first plane: red on
// a red-first screen), as the compiler's own text is red.
inline constexpr int kTextLineHeight = 16;
inline constexpr std::uint8_t kTextColour = 1;
// A line break of a single-line area stands as a space this wide.
inline constexpr int kSingleLineBreakWidth = 8;
// What a text page can lay out at most: characters, and LEDs of the laid-out
// text (a hostile file cannot make the player draw gigabytes). Beyond them
// the text is cut and the cut reported.
inline constexpr std::size_t kMaxTextCharacters = 65536;
inline constexpr std::int64_t kMaxTextLeds = std::int64_t(1) << 24;

// Area_Encoding values: 1 the code page of the program file ("GB2312", the
// ANSI code page the compiler writes), 2 "UNICODE,ut8": text that is valid
// UTF-8 is read as UTF-8, anything else in the code page (the compiler writes
// the code page whatever the setting says, and ASCII reads the same both ways).
inline constexpr int kEncodingUtf8 = 2;
// Area_SingleLine 1: the whole text is one line that moves as one; 2 (and
// anything else): lines stacked top to bottom.
inline constexpr int kSingleLine = 1;
// Area_NewLine 2: lines longer than the area wrap at the area's width (at a
// space when there is one); 1 (and anything else): only the text's own line
// breaks start a new line, and a longer line runs past the area's right edge.
inline constexpr int kAutomaticNewLine = 2;

// Sensor areas show their reading from the left edge of the area inside its
// rims, centred vertically: the caption (when there is one) in the normal
// colour, then the value and its unit, in the threshold colour when the
// condition holds. A negative temperature takes the "-" glyph; no "+" is
// shown. Chosen: the format fixes the glyphs, not their arrangement.

// What plays on top. Areas are drawn in file order, later ones over earlier
// ones; dynamic areas over the program's; the border over everything.
// Chosen: the border runs around the whole screen, outside every area the
// editor places.

// The schedule. The program file says when each program may play (dates,
// daily windows, weekdays) and the commands say when the screen is on and how
// bright; what the controller does where those leave a choice is chosen here.
//
// Every condition is tested on the clock's own date, time and weekday, each
// on its own: a program plays at a moment when the date lies within its
// dates (both ends included), the weekday is ticked, and the time lies in one
// of its windows ([start, end): a window 08:00-17:00 plays until 16:59:59).
// A window whose end is before its start runs across midnight (22:00-02:00
// plays from 22:00 to midnight and from midnight to 02:00, each part on its
// own day's date and weekday). Chosen: a controller that tests its clock
// against the window needs nothing more, and the editor's periods can be
// written that way.
inline constexpr bool kWindowsMayCrossMidnight = true;
//
// Several programs eligible at once take turns in the order of the show,
// each for its turn (its play length, or its plays): none wins over another.
// The turns start again from the first eligible program at midnight and
// whenever a program becomes eligible or stops being so, or the screen is
// switched on. Chosen: a controller that rebuilds its play list when the
// list changes.
//
// No program eligible while the screen is on: the screen stays dark (dynamic
// areas still show). Chosen: nothing the operator sent says what else to
// show, and the timeline reports such hours.
//
// The switch timer: the screen is on within any of its periods, off outside
// all of them; a timer set with no period leaves the screen on all day (a
// timer that would keep the screen dark for good is far likelier a slip than
// a wish). Chosen.
inline constexpr bool kTimerWithoutPeriodsKeepsOn = true;
//
// Brightness: levels 0 to 15 ("Dark(1)" to "Bright(16)"); a screen that was
// never told shows at 15. A level is shown as (level + 1) / 16 of full light.
inline constexpr int kBrightestLevel = 15;
inline constexpr int kUntoldBrightness = 15;

} // namespace lv::player::model
