#pragma once

// Typed changes of the screen list's records: the screen parameters of the
// screen parameters dialog (and of a read-back taken over), screens and
// groups added, renamed and deleted, the scan setting that worked, and the
// program documents brought in line when the dialog closes.
//
// As with operations.h, each checks its input, changes memory and saves at
// once through the safe save; when the save fails, memory (and any file
// already touched) goes back as it was and the message names the file.

#include "document/json.h"
#include "document/operations.h"
#include "document/project.h"
#include "document/templates.h"
#include "platform/result.h"

#include <QDateTime>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lv::doc {

inline constexpr int kMaxScreens = 255;
// Characters, not bytes.
inline constexpr std::size_t kMaxScreenNameLength = 64;
inline constexpr std::size_t kMaxScreenPlaceLength = 255;
inline constexpr std::size_t kMaxGroupNameLength = 255;
inline constexpr std::size_t kMaxSimNumberLength = 11;

// The first `count` characters of UTF-8 text, never half a character.
std::string cutCharacters(std::string_view utf8, std::size_t count);

// "Screen_ReadWaitTimeOut" of a link: 5 s serial, 42 s GPRS, 17 s network.
int readWaitTimeoutFor(int sendMode);
// The answer time-out a job uses, in seconds: "Screen_ReadWaitTimeOut" brought
// into kMinAnswerTimeoutSeconds..kMaxAnswerTimeoutSeconds (settings.h), and
// the pause after each chunk handed to the gateway: "Gprs_Unittime" brought
// into 0..kMaxPauseMs. warning (if given) names the screen, the key, the value
// and the range when the stored value was outside it.
int answerTimeoutSeconds(const Json& screen, std::string* warning = nullptr);
int gprsChunkPauseMs(const Json& screen, std::string* warning = nullptr);
// "LED" and the address in five digits: the controller's name for an address.
std::string controllerNameFor(int address);

// The values the screen parameters dialog stores. A value left empty keeps
// what the record holds: a list that shows no selection (a stored value
// outside it) writes nothing back when another control is edited.
struct ScreenParameterEdit {
    std::optional<int> controllerCode;   // Screen_control
    std::optional<int> width;            // Screen_Width
    std::optional<int> height;           // Screen_Height
    std::optional<int> colors;           // Screen_color: 1, 2 or 3
    std::optional<int> pixels;           // Screen_pixels
    std::optional<int> dataPolarity;     // Screen_da
    std::optional<int> oePolarity;       // Screen_oe
    std::optional<int> mirrorMode;       // Screen_MirrorMode
    std::optional<int> rowOrder;         // Screen_roworder
    std::optional<int> scanFrequency;    // Screen_FreqPar
    std::optional<int> lineBlanking;     // Screen_oefront
    std::optional<int> sendMode;         // Screen_SendMode, and Screen_ReadWaitTimeOut with it
    std::optional<int> baudRate;         // Com_baudrate
    std::optional<int> comPort;          // Com_port
    std::optional<int> address;          // Com_address, and Screen_controllerName "LED" + five digits
    std::optional<std::string> controllerName; // Screen_controllerName as a controller reported it
    std::optional<int> gprsStyle;        // Gprs_style
    std::optional<int> gprsUnitSize;     // Gprs_Unitsize
    std::optional<int> gprsUnitTime;     // Gprs_Unittime
    std::optional<std::string> gprsSim;  // Gprs_sim: digits, at most 11
    std::optional<std::string> gprsId;   // Gprs_id
    std::optional<std::string> name;     // Screen_name: cut at 64 characters
    std::optional<std::string> place;    // Screen_place: cut at 255 characters
    std::optional<int> scanStyle;        // Screen_scanstyle
    std::optional<int> scanData;         // Screen_scandata
};

// Writes the given values into the screen record, with "Screen_Memory" 1024,
// "Screen_Reality_Memory" 716 and "Screen_Modifytime" (now), and saves the
// screen list. Only the record changes: the program document follows when
// the dialog closes (followPanelChanges). Refused, before anything changes,
// for a size of 0 or less, colours outside 1-3, an address outside 1-65535
// or a SIM number with something other than digits.
Status setScreenParameters(Project& project, int screen, const ScreenParameterEdit& edit, const QDateTime& now);

// The smallest address from 1 that no screen uses.
int unusedScreenAddress(const Json& screens);

// A screen record for the screen parameters dialog's "Add Screen": the
// creation template with the address in "Com_address", "Screen_inner", the
// name ("3-Screen"), the controller name, "Gprs_id" and "Network_ID", the
// evening brightness times 16:30 and 18:30, and no lock keys until a lock
// command sets them.
Json newDialogScreenRecord(const CreationContext& context, int address);

// Appends the record (placed in a group by its "ParentIndex") with a program
// document of its own (one default program, projectlist/KVLED<address>.pj or
// the next free name) and an idle send item, and saves both. Returns its
// position. Refused at kMaxScreens screens with the operator's message.
Result<int> addScreen(Project& project, Json record);

// Adds a group inside the group `parentIndex` (an AbsoluteIndex; 0: at the
// top), named "DefaultGroup" and its AbsoluteIndex, and saves. Returns the new
// group's AbsoluteIndex. Refused below the 255th level.
Result<int> addGroup(Project& project, int parentIndex);

// The group's position in "GroupScreenList", or -1.
int findGroup(const Project& project, int absoluteIndex);

// Renames the group (cut at kMaxGroupNameLength characters) and saves.
Status renameGroup(Project& project, int absoluteIndex, const std::string& text);

// Deletes the screen's record and send item and saves the screen list (its
// program document file stays in projectlist/). Refused for the only
// screen, and while a job runs for this screen or one after it in the list
// (a job addresses its screen by position until it ends).
Status deleteScreen(Project& project, int screen);

// Deletes the group, every group inside it and every screen in them, then
// saves. Refused when that would leave no screen, or while a job runs for a
// screen it holds or one after the first of them.
Status deleteGroup(Project& project, int absoluteIndex);

// The screens (positions) and groups (AbsoluteIndex) a group holds, itself included.
struct GroupContents {
    std::vector<int> groups;
    std::vector<int> screens;
};
GroupContents groupContents(const Project& project, int absoluteIndex);

// The scan configuration a controller accepted: "Screen_scanstyle" (16, 8,
// 4, 2 or 1) and "Screen_scandata" (the item's position in that mode's
// list). Saves the screen list.
Status setScanSelection(Project& project, int screen, int scanStyle, int scanData);

// A program document that no longer fits its screen, moved aside rather than
// deleted so that its programs can be taken back.
struct SetAsideDocument {
    int screen = -1;
    std::string screenName;
    std::filesystem::path from; // projectlist/KVLED3.pj
    std::filesystem::path to;   // projectlist/KVLED3-20260506-070809-128x32.pj
    DisplayGeometry madeFor;    // the panel its programs were made for
};

// After the panels changed: every screen whose program document is there and
// was read gets, when the record's width, height and colours are each at
// least the document's and the controller is the same, the record's four
// values in its document (saved); otherwise the document file is renamed
// beside itself with the date and its old size, "Screen_ProjectName" is
// cleared (the next load makes a new document) and the move is reported.
// Then the screen list is saved. A failure puts every file and value back.
//
// `fitsNow`, when given, is asked about every document that would go aside,
// with a copy of the document it may change: when it answers true, the copy
// takes the document's place and follows the panel like a larger one.
Result<std::vector<SetAsideDocument>> followPanelChanges(Project& project, const QDateTime& now,
                                                         const std::function<bool(int screen, Json& document)>& fitsNow = {});

} // namespace lv::doc
