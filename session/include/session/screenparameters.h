#pragma once

#include "session/scanconfiguration.h"
#include "session/sendservice.h"
#include "session/workspace.h"

#include "document/screenrecords.h"
#include "platform/result.h"
#include "protocol/bytes.h"
#include "protocol/scanitem.h"

#include <QDateTime>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lv::session {

// The rules of the screen parameters dialog that do not depend on a window:
// the model table's limits, the lists the controls offer and the values they
// store, the address candidates, the read-back display and its import, and
// the jobs the dialog sends. The command line uses the same.

// ---- The model table ----

inline constexpr int kMinPanelSize = 16;
inline constexpr int kMaxPanelWidth = 8192;
inline constexpr int kMaxPanelHeight = 512;
inline constexpr int kPanelStep = 8;

// The highest panel a model drives: 64 rows for KV-W1 (index 0), 256 for KV-W2.
int heightLimit(int modelIndex);
// The widest panel for a model, height and colour mode (1 or 2 colours);
// nullopt where the table has no entry (three colours, a height above the
// model's limit): the width's maximum is then left as it was.
std::optional<int> widthLimit(int modelIndex, int height, int colors);
// The width a panel may have, from kMinPanelSize to the limit (or to
// kMaxPanelWidth where there is none).
int clampWidth(int modelIndex, int height, int colors, int width);
int clampHeight(int modelIndex, int height);

// The "Main Performance" text of a model, translated, one line per "\n".
std::string mainPerformanceText(int modelIndex);

// ---- What the controls offer and store ----

// The lists of the dialog, their items as English message identifiers in
// the order shown. The stored value is the item's position unless noted.
enum class Choice {
    Model,         // Screen_control: kModelCodes[position]
    SendMode,      // Screen_SendMode (2, the network link, is never offered)
    Colors,        // Screen_color: position + 1
    Pixels,        // Screen_pixels: position + 1
    DataPolarity,  // Screen_da
    OePolarity,    // Screen_oe
    RowOrder,      // Screen_roworder
    MirrorMode,    // Screen_MirrorMode ("Data flow")
    ScanFrequency, // Screen_FreqPar
    LineBlanking,  // Screen_oefront
    BaudRate,      // Com_baudrate: the number
    GprsStyle,     // Gprs_style
    QuickScan,     // not stored
};
std::span<const char* const> choiceItems(Choice choice);
// The position a stored value selects, or -1 when it is outside the list
// (the control then shows no selection and writes nothing back).
int choicePosition(Choice choice, int stored);
// The value a position stores.
int choiceValue(Choice choice, int position);

// "Three colors": what the colour list shows for a stored 3, which it does
// not offer.
const char* threeColorsText();

// The five addresses the "ID" list offers for the current address (0 when
// none): from 1 up, every address no screen uses, with the current one at
// its place; when it is larger than the fourth free one it is the fifth.
std::vector<int> idCandidates(const doc::Json& screens, int currentAddress);

// The GPRS gateway's port as typed: empty gives 4000, anything else is held
// to 4000-65535 (the highest TCP port).
inline constexpr int kMinGatewayPort = 4000;
inline constexpr int kMaxGatewayPort = 65535;
int clampGatewayPort(std::string_view typed);

// ---- Storing the controls ----

// An edit of the dialog as the rules take it: a changed model resets the
// panel to one colour, 768 x 64; width and height are held to the model's
// table. `modelChanged` says whether the reset happened (the dialog shows it).
struct CheckedEdit {
    doc::ScreenParameterEdit edit;
    bool modelChanged = false;
};
CheckedEdit checkEdit(const doc::Json& record, doc::ScreenParameterEdit edit);
// checkEdit, then the edit stored (doc::setScreenParameters).
Status storeScreenParameters(doc::Project& project, int screen, const doc::ScreenParameterEdit& edit,
                             const QDateTime& now = QDateTime::currentDateTime());

// "Add Screen": a record from the creation template with the controls'
// values (`controls`: what they show; a value left empty takes the
// template's), the next free address, placed in the group `parentIndex`,
// copying the network server settings of `networkFrom` (the selected
// screen) or taking the dialog's defaults; then doc::addScreen.
// `defaultPort`: "COM3", when no serial port is selected.
Result<int> addScreenFromControls(doc::Project& project, const doc::ScreenParameterEdit& controls, int parentIndex,
                                  const doc::Json* networkFrom, const std::string& defaultPort);

// ---- Reading the parameters back ----

enum class ReadBackField {
    Controller,
    Address,
    BaudRate,
    Width,
    Height,
    Color,
    Pixels,
    MirrorMode,
    OePolarity,
    DataPolarity,
    RowOrder,
    ScanFrequency,
    LineBlanking,
    ScanMode,
    FlowItem,
};
inline constexpr int kReadBackFieldCount = 15;

struct ReadBackEntry {
    bool shown = false;    // the answer is long enough for the field
    std::string text;      // translated
    bool compared = false; // compared with the record
    bool differs = false;  // and found different (shown red)
};

struct ReadBackDisplay {
    std::array<ReadBackEntry, kReadBackFieldCount> fields;
    std::string controllerName; // b[2..9], when the answer holds it
    bool controllerNameDiffers = false;
    // The answer holds the panel settings (23 bytes or more): it may be imported.
    bool importable = false;

    const ReadBackEntry& operator[](ReadBackField f) const { return fields[static_cast<std::size_t>(f)]; }
    ReadBackEntry& operator[](ReadBackField f) { return fields[static_cast<std::size_t>(f)]; }
};

// The answer of a parameters read-back: the controller's C000 data behind
// one class byte. Over GPRS the class byte is the controller's (0 KV-W1,
// 1 KV-W2); over a serial link it is a placeholder: classReported false
// shows the controller as not reported and compares nothing for it.
// `scan`: the flow item lists, for the flow item's name.
ReadBackDisplay describeReadBack(protocol::ByteView answer, const doc::Json& record, bool classReported,
                                 const ScanConfiguration* scan);
// The class byte is the controller's own on a GPRS link only.
bool readBackReportsClass(const doc::Json& record);

// What an import of the read-back would store, each value checked against
// the model table first. Refused (nothing stored) when another screen has
// the address, or a value is one the model cannot have.
Result<doc::ScreenParameterEdit> readBackEdit(const doc::Project& project, int screen, protocol::ByteView answer,
                                              bool classReported);
// readBackEdit, stored.
Status importReadBack(doc::Project& project, int screen, protocol::ByteView answer, bool classReported,
                      const QDateTime& now = QDateTime::currentDateTime());

// ---- The jobs of the dialog ----

// "Write parameters": the screen parameter file C000 of the screen (kind 1).
// directMode: broadcast, to whichever controller is on the line.
Result<Job> parameterWriteJob(const Workspace& workspace, int screen, bool directMode);
// "Parameters Read-back": read C000 (kind 255).
Job parameterReadJob(bool directMode);
// "Set Scan": the scan file S000 of one flow item and its position (kind 2).
Job scanJob(const protocol::tagScreenFlowItem& item, int index, bool directMode);

// The quick scan choices: which list and item each sends.
struct QuickScanTarget {
    int modeIndex; // in kScanModes
    int item;
};
QuickScanTarget quickScanTarget(int choice);

} // namespace lv::session
