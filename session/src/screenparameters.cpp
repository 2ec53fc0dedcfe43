/*
 * Supports the screen parameter dialog and the controller's parameter read-back. It provides the
 * choice lists with their stored values, panel size limits per controller model, and checking of
 * an edit before it is stored. It also builds a new screen record from the dialog's controls. A
 * controller's read-back answer is decoded twice: describeReadBack lays it out next to the stored
 * record for display, and readBackEdit checks it into an edit that importReadBack stores. Writes
 * and reads of the parameter and scan files are wrapped into transfer jobs.
 */
#include "session/screenparameters.h"

#include "document/identifiers.h"
#include "i18n/translate.h"
#include "platform/codepage.h"
#include "protocol/colorcode.h"
#include "protocol/commands.h"
#include "protocol/models.h"
#include "protocol/screencommands.h"
#include "protocol/seriallink.h"
#include "protocol/transferfiles.h"

#include <algorithm>
#include <array>
#include <set>

namespace lv::session {

namespace {

using protocol::ByteView;

// The widest panel by height band (upper bound of the band), for one and two
// colours. KV-W1 stops at 64 rows.
struct WidthBand {
    int maxHeight;
    int oneColour;
    int twoColours;
};
constexpr WidthBand kWidthBands[] = {
    {16, 2048, 1536}, {32, 1536, 768}, {48, 1024, 512}, {64, 768, 384},  {80, 608, 288},
    {96, 512, 256},   {112, 416, 192}, {128, 384, 192}, {144, 320, 160}, {160, 288, 128},
    {192, 256, 128},  {208, 224, 96},  {256, 192, 96},
};
// Indexed by model index through heightLimit: index 1 gets the second limit, every other index
// gets the first.
constexpr int kHeightLimits[] = {64, 256};

constexpr const char* kModelItems[] = {"KV-W1", "KV-W2"};
constexpr const char* kSendModeItems[] = {N_("Serial communication"), N_("GPRS Communication")};
constexpr const char* kColorItems[] = {N_("Single color"), N_("Two colors")};
constexpr const char* kPixelItems[] = {N_("I  (R+G)"), N_("II (G+R)")};
constexpr const char* kDataPolarityItems[] = {N_("Negative"), N_("Positive")};
constexpr const char* kOePolarityItems[] = {N_("Low"), N_("High")};
constexpr const char* kRowOrderItems[] = {N_("Normal"), "+1", "-1"};
constexpr const char* kMirrorItems[] = {N_("Normal"), N_("Mirror")};
constexpr const char* kFrequencyItems[] = {N_("Default"), "4.0MHz", "3.3MHz", "2.8MHz", "2.5MHz"};
constexpr const char* kBlankingItems[] = {N_("Normal"), N_("Mode1"), N_("Mode2")};
constexpr const char* kBaudItems[] = {"9600", "57600"};
constexpr const char* kGprsStyleItems[] = {"DE-RIDA"};
constexpr const char* kQuickScanItems[] = {N_("Indoor (0.0)"), N_("Outdoor P10 (2.8)"), N_("Outdoor P16 (2.9)")};

// The controller's line-blanking codes, by Screen_oefront.
constexpr int kBlankingCodes[] = {0, 2, 4};

int modelIndexOf(const doc::Json& record)
{
    return protocol::ModelIndexFromCode(doc::readInt(record, "Screen_control"));
}

std::string itemText(Choice choice, int position)
{
    // A position outside the list shows the bare number, so an unknown read-back byte such as 5
    // for the mirror mode displays "5".
    const std::span<const char* const> items = choiceItems(choice);
    if (position < 0 || position >= static_cast<int>(items.size()))
        return std::to_string(position);
    return tr(items[static_cast<std::size_t>(position)]);
}

int blankingPosition(int code)
{
    for (int i = 0; i < 3; ++i)
        if (kBlankingCodes[i] == code)
            return i;
    // A code not in kBlankingCodes shows as the first position.
    return 0;
}

std::string ansiText(ByteView bytes)
{
    // The field is zero-padded, so the name ends at the first NUL byte before the conversion from
    // the ANSI code page.
    std::string raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (const auto end = raw.find('\0'); end != std::string::npos)
        raw.resize(end);
    return platform::ansiToUtf8(raw);
}

int le16(ByteView b, std::size_t at)
{
    // Little-endian; bytes 0x40, 0x00 give 64. The caller must check that both bytes exist.
    return b[at] | (b[at + 1] << 8);
}

} // namespace

int heightLimit(int modelIndex)
{
    return kHeightLimits[modelIndex == 1 ? 1 : 0];
}

std::optional<int> widthLimit(int modelIndex, int height, int colors)
{
    if (colors != 1 && colors != 2)
        return std::nullopt;
    if (height > heightLimit(modelIndex))
        return std::nullopt;
    // The first band whose maxHeight is at least `height` decides. With one colour and height 40
    // that is the 48 band, which gives 1024. Heights above the model's limit, or colour counts
    // other than 1 or 2, have no width limit.
    for (const WidthBand& band : kWidthBands)
        if (height <= band.maxHeight)
            return colors == 1 ? band.oneColour : band.twoColours;
    return std::nullopt;
}

int clampWidth(int modelIndex, int height, int colors, int width)
{
    // Without a width limit for these settings, the general kMaxPanelWidth caps the width.
    return std::clamp(width, kMinPanelSize, widthLimit(modelIndex, height, colors).value_or(kMaxPanelWidth));
}

int clampHeight(int modelIndex, int height)
{
    return std::clamp(height, kMinPanelSize, heightLimit(modelIndex));
}

std::string mainPerformanceText(int modelIndex)
{
    // Only model index 1 lists the display modes taller than 64 rows, matching its higher height
    // limit.
    const bool w2 = modelIndex == 1;
    const std::string single = "   " + tr("Single-color");
    const std::string two = "   " + tr("Two-colors");
    const std::string dots = " " + tr("dots");
    std::vector<std::string> lines = {
        "1." + tr("Maximum pixels:"),
        single + " 48K" + dots + "( 49152 )",
        two + " 24K" + dots + "( 24576 )",
        "2." + tr("Display Mode:"),
        single,
        "   2048*16, 1536*32",
        "   1024*48, 768*64",
    };
    if (w2) {
        lines.push_back("   224*208, 192*224");
        lines.push_back("   192*240, 192*256");
    }
    lines.push_back(two);
    lines.push_back("   1536*16, 768*32");
    lines.push_back("   512*48, 384*64");
    if (w2) {
        lines.push_back("   96*208, 96*224");
        lines.push_back("   96*240, 96*256");
    }
    lines.push_back("3." + tr("Communication interface: RS232/RS485"));
    lines.push_back("4." + tr("Sensors: Temperature/Humidity"));
    lines.push_back("5." + tr("Timer support"));
    lines.push_back("6." + tr("Support full-screen test"));
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

std::span<const char* const> choiceItems(Choice choice)
{
    switch (choice) {
    case Choice::Model: return kModelItems;
    case Choice::SendMode: return kSendModeItems;
    case Choice::Colors: return kColorItems;
    case Choice::Pixels: return kPixelItems;
    case Choice::DataPolarity: return kDataPolarityItems;
    case Choice::OePolarity: return kOePolarityItems;
    case Choice::RowOrder: return kRowOrderItems;
    case Choice::MirrorMode: return kMirrorItems;
    case Choice::ScanFrequency: return kFrequencyItems;
    case Choice::LineBlanking: return kBlankingItems;
    case Choice::BaudRate: return kBaudItems;
    case Choice::GprsStyle: return kGprsStyleItems;
    case Choice::QuickScan: return kQuickScanItems;
    }
    // Reached only for a value outside the enum; the empty list makes itemText fall back to the
    // number.
    return {};
}

int choiceValue(Choice choice, int position)
{
    // Colours and pixels are stored counted from 1, the baud rate as the rate itself, and the
    // model as its controller code. The other choices store the list position.
    switch (choice) {
    case Choice::Model: return protocol::ModelCodeFromIndex(position);
    case Choice::Colors:
    case Choice::Pixels: return position + 1;
    case Choice::BaudRate: return position == 0 ? 9600 : 57600;
    default: return position;
    }
}

int choicePosition(Choice choice, int stored)
{
    // Linear search through every position's stored value. A stored value that no position yields,
    // such as a baud rate of 19200, gives -1.
    const int count = static_cast<int>(choiceItems(choice).size());
    for (int position = 0; position < count; ++position)
        if (choiceValue(choice, position) == stored)
            return position;
    return -1;
}

const char* threeColorsText()
{
    // Returned untranslated, as a marker for the translation catalogue; callers pass it through
    // tr.
    return N_("Three colors");
}

std::vector<int> idCandidates(const doc::Json& screens, int current)
{
    // Offers five addresses: the smallest unused ones, plus the screen's own address placed in
    // order. With {1, 2, 4} used and current 2, the free run is 3, 5, 6, 7, 8. Adding 2 and
    // sorting gives 2, 3, 5, 6, 7 once the last is dropped. A current address above the fourth
    // free one keeps four free addresses and puts the current one last.
    std::set<int> used;
    for (const doc::Json& s : screens)
        used.insert(doc::readInt(s, "Com_address"));
    std::vector<int> free;
    for (int n = 1; free.size() < 5; ++n)
        if (!used.count(n) && n != current)
            free.push_back(n);
    if (current <= 0)
        return free;
    if (current > free[3]) {
        free.resize(4);
        free.push_back(current);
        return free;
    }
    free.push_back(current);
    std::sort(free.begin(), free.end());
    free.resize(5);
    return free;
}

int clampGatewayPort(std::string_view typed)
{
    // Characters that are not digits are skipped, so "60a01" gives 6001. The running value is
    // capped at 1000000 so long input cannot overflow before the final clamp. Empty input or input
    // without digits gives the minimum port.
    if (typed.empty())
        return kMinGatewayPort;
    long long value = 0;
    bool digits = false;
    for (char c : typed) {
        if (c < '0' || c > '9')
            continue;
        digits = true;
        value = std::min<long long>(value * 10 + (c - '0'), 1000000);
    }
    if (!digits)
        return kMinGatewayPort;
    return static_cast<int>(std::clamp<long long>(value, kMinGatewayPort, kMaxGatewayPort));
}

CheckedEdit checkEdit(const doc::Json& record, doc::ScreenParameterEdit edit)
{
    CheckedEdit checked;
    const int storedCode = doc::readInt(record, "Screen_control");
    // Only a code that really differs counts as a model change; sending the stored code again
    // keeps the panel values.
    if (edit.controllerCode && *edit.controllerCode != storedCode) {
        // Another controller: start again from a panel every model drives.
        checked.modelChanged = true;
        edit.colors = 1;
        edit.width = 768;
        edit.height = 64;
    }
    // The model, colours and height fall back to the record where the edit leaves them out, so
    // limits always reflect the settings that will result.
    const int model = protocol::ModelIndexFromCode(edit.controllerCode.value_or(storedCode));
    const int colors = edit.colors.value_or(doc::readInt(record, "Screen_color"));
    const int height = clampHeight(model, edit.height.value_or(doc::readInt(record, "Screen_Height")));
    // The clamped height goes back into the edit only if the height was edited, so a stored height
    // is never rewritten unasked.
    if (edit.height)
        edit.height = height;
    // The width limit depends on model, height and colours, so the width is re-checked when any of
    // them changes. For model index 1 at height 128 with one colour, a stored width of 768 becomes
    // 384.
    if (edit.width || edit.height || edit.colors)
        edit.width = clampWidth(model, height, colors, edit.width.value_or(doc::readInt(record, "Screen_Width")));
    if (edit.gprsUnitSize)
        edit.gprsUnitSize = std::clamp(*edit.gprsUnitSize, 600, 1400);
    if (edit.gprsUnitTime)
        edit.gprsUnitTime = std::clamp(*edit.gprsUnitTime, 500, 3000);
    checked.edit = std::move(edit);
    return checked;
}

Status storeScreenParameters(doc::Project& project, int screen, const doc::ScreenParameterEdit& edit,
                             const QDateTime& now)
{
    if (screen < 0 || screen >= project.screenCount())
        return fail(formatText(tr("There is no screen %1."), {std::to_string(screen)}));
    // The edit is always checked against the stored record before it is written, so direct stores
    // get the same clamping as the dialog.
    const CheckedEdit checked = checkEdit(project.screens()[static_cast<size_t>(screen)], edit);
    return doc::setScreenParameters(project, screen, checked.edit, now);
}

Result<int> addScreenFromControls(doc::Project& project, const doc::ScreenParameterEdit& c, int parentIndex,
                                  const doc::Json* networkFrom, const std::string& defaultPort)
{
    if (project.screenCount() >= doc::kMaxScreens)
        return fail(formatText(tr("The system supports up to %1 screens!"), {std::to_string(doc::kMaxScreens)}));
    // A new record gets an address no other screen uses, then the control values override the
    // record's defaults.
    const int address = doc::unusedScreenAddress(project.screens());
    doc::Json r = doc::newDialogScreenRecord(project.creationContext(), address);
    r["ParentIndex"] = parentIndex;
    const int code = c.controllerCode.value_or(protocol::kModelCodes[0]);
    const int model = protocol::ModelIndexFromCode(code);
    // Any colour count other than 2 becomes 1. The height is clamped before the width because the
    // width limit depends on it.
    const int colors = c.colors == 2 ? 2 : 1;
    const int height = clampHeight(model, c.height.value_or(doc::readInt(r, "Screen_Height")));
    r["Screen_control"] = code;
    r["Screen_Height"] = height;
    r["Screen_Width"] = clampWidth(model, height, colors, c.width.value_or(doc::readInt(r, "Screen_Width")));
    r["Screen_color"] = colors;
    r["Screen_pixels"] = c.pixels.value_or(1);
    r["Screen_roworder"] = c.rowOrder.value_or(0);
    r["Screen_MirrorMode"] = c.mirrorMode.value_or(0);
    r["Screen_FreqPar"] = c.scanFrequency.value_or(0);
    r["Screen_oe"] = c.oePolarity.value_or(0);
    r["Screen_da"] = c.dataPolarity.value_or(0);
    r["Screen_scanstyle"] = c.scanStyle.value_or(16);
    r["Screen_scandata"] = c.scanData.value_or(0);
    const int sendMode = c.sendMode.value_or(0);
    r["Screen_SendMode"] = sendMode;
    // The read timeout follows the send mode instead of being taken from the controls.
    r["Screen_ReadWaitTimeOut"] = doc::readWaitTimeoutFor(sendMode);
    r["Com_port"] = c.comPort.value_or(protocol::ComNumber(defaultPort));
    // Any baud rate other than 9600 is stored as 57600.
    r["Com_baudrate"] = c.baudRate == 9600 ? 9600 : 57600;
    // Network settings are copied from the given record for each key it has; keys it lacks keep
    // the new record's defaults. Without a record, fixed defaults are written.
    if (networkFrom) {
        for (const char* key : {"Net_ServerIP", "Net_ServerPort", "Net_ConnnectMode", "Net_ServerMode",
                                "Net_ServerHeartBeatInterval"})
            if (const auto it = networkFrom->find(key); it != networkFrom->end())
                r[key] = *it;
    } else {
        r["Net_ServerIP"] = "192.168.0.10";
        r["Net_ServerPort"] = 6001;
        r["Net_ConnnectMode"] = 0;
        r["Net_ServerMode"] = 0;
        r["Net_ServerHeartBeatInterval"] = 20;
    }
    return doc::addScreen(project, std::move(r));
}

bool readBackReportsClass(const doc::Json& record)
{
    // Only send mode 1, the GPRS position in kSendModeItems, has an answer whose first byte is the
    // controller class.
    return doc::readInt(record, "Screen_SendMode") == 1;
}

ReadBackDisplay describeReadBack(ByteView b, const doc::Json& record, bool classReported, const ScanConfiguration* scan)
{
    ReadBackDisplay d;
    const std::size_t n = b.size();
    // A field with no comparison (nullopt) is shown as not compared, and its differs flag stays
    // false.
    const auto field = [&](ReadBackField f, std::string text, std::optional<bool> differs) {
        ReadBackEntry& e = d[f];
        e.shown = true;
        e.text = std::move(text);
        e.compared = differs.has_value();
        e.differs = differs.value_or(false);
    };
    const auto item = [&](ReadBackField f, Choice choice, int value, const char* key) {
        field(f, itemText(choice, value), value != doc::readInt(record, key));
    };

    // Each field is filled only when the answer is long enough to hold its bytes, so a short
    // answer shows just its leading fields.
    if (n >= 1) {
        if (classReported)
            field(ReadBackField::Controller, std::string(protocol::ModelNameFromIndex(b[0])),
                  protocol::ModelNameFromIndex(b[0]) != protocol::ModelNameFromIndex(modelIndexOf(record)));
        else
            field(ReadBackField::Controller, tr("not reported over the serial link"), std::nullopt);
    }
    if (n >= 10) {
        d.controllerName = ansiText(b.subspan(2, 8));
        d.controllerNameDiffers = d.controllerName != doc::readString(record, "Screen_controllerName");
    }
    if (n >= 12) {
        const int address = le16(b, 10);
        field(ReadBackField::Address, std::to_string(address), address != doc::readInt(record, "Com_address"));
    }
    if (n >= 13) {
        static const char* const baud[] = {N_("Auto"), "9600", "57600"};
        const int code = b[12];
        // Code 0 shows as Auto and compares as rate 0 against the stored baud rate. Codes of 3 or
        // more show as their number.
        const int rate = code == 1 ? 9600 : code == 2 ? 57600 : 0;
        field(ReadBackField::BaudRate, code < 3 ? tr(baud[code]) : std::to_string(code),
              rate != doc::readInt(record, "Com_baudrate"));
    }
    if (n >= 15) {
        const int width = le16(b, 13);
        field(ReadBackField::Width, std::to_string(width), width != doc::readInt(record, "Screen_Width"));
    }
    if (n >= 17) {
        const int height = le16(b, 15);
        field(ReadBackField::Height, std::to_string(height), height != doc::readInt(record, "Screen_Height"));
    }
    if (n >= 18) {
        const int mode = protocol::ColorMaskToMode(b[17]);
        const int stored = doc::readInt(record, "Screen_color");
        // A stored colour count of 2 or 3 is compared as is; any other stored value is compared as
        // one colour.
        field(ReadBackField::Color, mode == 3 ? tr(threeColorsText()) : itemText(Choice::Colors, mode - 1),
              mode != (stored == 2 || stored == 3 ? stored : 1));
        // The pixel order is not in the answer: the record's own value is shown, without
        // comparison.
        const int pixels = doc::readInt(record, "Screen_pixels") - 1;
        field(ReadBackField::Pixels, itemText(Choice::Pixels, pixels), std::nullopt);
    }
    if (n >= 19)
        item(ReadBackField::MirrorMode, Choice::MirrorMode, b[18], "Screen_MirrorMode");
    if (n >= 20)
        item(ReadBackField::OePolarity, Choice::OePolarity, b[19], "Screen_oe");
    if (n >= 21)
        item(ReadBackField::DataPolarity, Choice::DataPolarity, b[20], "Screen_da");
    if (n >= 22)
        item(ReadBackField::RowOrder, Choice::RowOrder, b[21], "Screen_roworder");
    if (n >= 23) {
        item(ReadBackField::ScanFrequency, Choice::ScanFrequency, b[22], "Screen_FreqPar");
        // Answers of 23 bytes or more carry every setting readBackEdit needs, so only they can be
        // imported.
        d.importable = true;
    }
    // Older controllers (class 2 and up) have no line-blanking setting.
    const int blanking = n >= 25 && b[0] < 2 ? blankingPosition(b[24]) : 0;
    // Always computed so the entry exists, but shown only for answers of at least 23 bytes.
    // Answers shorter than 25 bytes show the first position.
    item(ReadBackField::LineBlanking, Choice::LineBlanking, blanking, "Screen_oefront");
    d[ReadBackField::LineBlanking].shown = n >= 23;

    const int modeIndex = n >= 40 ? scanModeIndex(b[39]) : -1;
    field(ReadBackField::ScanMode, modeIndex >= 0 ? tr(scanModeName(modeIndex)) : std::string(), std::nullopt);
    std::string flow;
    if (n >= 41 && modeIndex >= 0 && scan) {
        // The flow item is looked up in the scan lists under the reported scanning mode. A mode
        // not found, a missing list or a position past the list's end leaves the text empty.
        const auto& list = scan->lists[static_cast<std::size_t>(modeIndex)];
        if (b[40] < list.size())
            flow = list[b[40]].ItemName;
    }
    field(ReadBackField::FlowItem, flow, std::nullopt);
    return d;
}

Result<doc::ScreenParameterEdit> readBackEdit(const doc::Project& project, int screen, ByteView b, bool classReported)
{
    if (screen < 0 || screen >= project.screenCount())
        return fail(formatText(tr("There is no screen %1."), {std::to_string(screen)}));
    const doc::Json& record = project.screens()[static_cast<size_t>(screen)];
    const std::size_t n = b.size();
    doc::ScreenParameterEdit e;
    const auto refuse = [](const char* what, int value) {
        return fail(formatText(tr("The controller reports %1 %2, which its model cannot have; nothing was "
                                  "imported."),
                               {tr(what), std::to_string(value)}));
    };

    // The address is checked first, so a clash with another screen stops the import before any
    // other value is looked at.
    if (n >= 12) {
        const int address = le16(b, 10);
        const doc::Json& screens = project.screens();
        for (size_t i = 0; i < screens.size(); ++i)
            if (static_cast<int>(i) != screen && doc::readInt(screens[i], "Com_address") == address)
                return fail(formatText(tr("Read out the current parameters and software of other screen displays a "
                                          "list of numbers (%1) there is a conflict,please modify the software "
                                          "screen number in the conflict, and then import the current screen "
                                          "parameters!"),
                                       {doc::readString(screens[i], "Screen_name")}));
        if (address < 1)
            return refuse(N_("the address"), address);
        e.address = address;
    }
    // Over a serial link the class byte is a placeholder, not the model.
    int model = modelIndexOf(record);
    if (n >= 1 && classReported) {
        if (b[0] >= protocol::kModelCodes.size())
            return refuse(N_("the controller class"), b[0]);
        model = b[0];
        e.controllerCode = protocol::ModelCodeFromIndex(b[0]);
    }
    if (n >= 10)
        e.controllerName = ansiText(b.subspan(2, 8));
    // Only codes 1 and 2 set a baud rate; Auto and unknown codes leave the stored rate.
    if (n >= 13 && (b[12] == 1 || b[12] == 2))
        e.baudRate = b[12] == 1 ? 9600 : 57600;
    int colors = doc::readInt(record, "Screen_color");
    // Colours are read before the height, and the height before the width, because the width limit
    // depends on both.
    if (n >= 18) {
        colors = protocol::ColorMaskToMode(b[17]);
        if (colors != 1 && colors != 2)
            return refuse(N_("the colour mode"), colors);
        e.colors = colors;
    }
    int height = doc::readInt(record, "Screen_Height");
    if (n >= 17) {
        height = le16(b, 15);
        if (height < kMinPanelSize || height > heightLimit(model))
            return refuse(N_("the height"), height);
        e.height = height;
    }
    if (n >= 15) {
        const int width = le16(b, 13);
        // Without a width limit for the model, height and colours, the general kMaxPanelWidth
        // bounds the width.
        if (width < kMinPanelSize || width > widthLimit(model, height, colors).value_or(kMaxPanelWidth))
            return refuse(N_("the width"), width);
        e.width = width;
    }
    // The bytes are list positions; one outside the list is no setting the model has.
    const auto listed = [&](std::optional<int>& target, Choice choice, int value, const char* what) -> Status {
        // Only the upper end of each list is checked here.
        if (value >= static_cast<int>(choiceItems(choice).size()))
            return refuse(what, value);
        target = value;
        return {};
    };
    // Each check stops the whole import on the first refusal, so the edit is returned only when
    // every present field passed.
    if (n >= 19)
        if (Status s = listed(e.mirrorMode, Choice::MirrorMode, b[18], N_("the data flow")); !s)
            return fail(s.error());
    if (n >= 20)
        if (Status s = listed(e.oePolarity, Choice::OePolarity, b[19], N_("the OE polarity")); !s)
            return fail(s.error());
    if (n >= 21)
        if (Status s = listed(e.dataPolarity, Choice::DataPolarity, b[20], N_("the data polarity")); !s)
            return fail(s.error());
    if (n >= 22)
        if (Status s = listed(e.rowOrder, Choice::RowOrder, b[21], N_("the row order")); !s)
            return fail(s.error());
    if (n >= 23)
        if (Status s = listed(e.scanFrequency, Choice::ScanFrequency, b[22], N_("the scan frequency")); !s)
            return fail(s.error());
    // Line blanking is set on every import of 23 bytes or more. It falls back to the first
    // position when the answer is too short or its class has no such setting.
    if (n >= 23)
        e.lineBlanking = n >= 25 && b[0] < 2 ? blankingPosition(b[24]) : 0;
    // A zero scanning mode is no mode at all: the serial link puts zeros
    // where a newer controller leaves the scan settings to its ping answer.
    // The record then keeps its own.
    if (n >= 40 && b[39] != 0) {
        if (scanModeIndex(b[39]) < 0)
            return refuse(N_("the scanning mode"), b[39]);
        e.scanStyle = b[39];
        if (n >= 41)
            e.scanData = b[40];
    }
    return e;
}

Status importReadBack(doc::Project& project, int screen, ByteView answer, bool classReported, const QDateTime& now)
{
    // Nothing is stored unless readBackEdit accepted the whole answer.
    Result<doc::ScreenParameterEdit> edit = readBackEdit(project, screen, answer, classReported);
    if (!edit)
        return fail(edit.error());
    return doc::setScreenParameters(project, screen, *edit, now);
}

Result<Job> parameterWriteJob(const Workspace& workspace, int screen, bool directMode)
{
    const doc::Project& project = workspace.project();
    if (screen < 0 || screen >= project.screenCount())
        return fail(tr("Select a screen first."));
    Job job;
    job.jobCode = protocol::job::kFileTransfer;
    job.requesterKind = 1;
    job.caption = tr("Set the screen parameters");
    job.directMode = directMode;
    job.preparationTexts = true;
    // The parameter file is built from all screens together with this screen's Screen_src. An
    // empty result is treated as a failure, so no empty job is queued.
    job.payload = protocol::buildScreenParameterFile(
        project.screens(), doc::readString(project.screens()[static_cast<size_t>(screen)], "Screen_src"));
    if (job.payload.empty())
        return fail(tr("The screen's parameters cannot be built."));
    return job;
}

Job parameterReadJob(bool directMode)
{
    Job job;
    job.jobCode = protocol::job::kReadFile;
    job.requesterKind = 255;
    job.caption = tr("Read the current screen parameters");
    job.directMode = directMode;
    job.preparationTexts = true;
    // Asks the controller for its parameter file by name; the answer is what describeReadBack and
    // readBackEdit decode.
    job.payload = protocol::buildReadFile(protocol::kScreenParameterFileName);
    return job;
}

Job scanJob(const protocol::tagScreenFlowItem& item, int index, bool directMode)
{
    Job job;
    job.jobCode = protocol::job::kFileTransfer;
    job.requesterKind = 2;
    job.caption = tr("Set the screen scan parameters");
    job.directMode = directMode;
    job.preparationTexts = true;
    job.payload = protocol::buildScanFile(item, index);
    return job;
}

QuickScanTarget quickScanTarget(int choice)
{
    switch (choice) {
    case 0: return {0, 0}; // 1/16, its first item
    case 1: return {2, 0}; // 1/4, its first item
    // Any choice other than 0 or 1 falls here.
    default: return {2, 1}; // 1/4, its second item
    }
}

} // namespace lv::session
