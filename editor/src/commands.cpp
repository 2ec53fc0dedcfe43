/*
 * Holds the editor's fixed command list in one static table: each entry ties a Command id to a
 * label marked with N_ for translation, an icon resource path or nullptr, the Menu it belongs to,
 * three flags and, for some entries, a shorter label. A second static array gives the toolbar's
 * own order, which is separate from the menu order. commandTable exposes the whole table,
 * commandSpec finds one entry by id, and toolbarOrder returns the toolbar ids. All three return
 * views into the static arrays, so the spans and references they hand out stay valid for the whole
 * run of the program.
 */
#include "editor/commands.h"

#include "i18n/translate.h"

#include <array>

namespace lv::editor {

namespace {

using C = Command;
using M = Menu;

// The order here is the order of each menu.
const CommandSpec kCommands[] = {
    {C::NewProgramFile, N_("New Program file"), ":/icons/new-program-file.svg", M::File, false, true, false, N_("New")},
    {C::OpenProgramFile, N_("Open Program file"), ":/icons/open-program-file.svg", M::File, false, true, false, N_("Open")},
    {C::SaveProgramFileAs, N_("Program file Save As"), ":/icons/save-program-file-as.svg", M::File, false, true, false, N_("Save As")},
    {C::OpenTemplate, N_("Open Program Template"), nullptr, M::File, false, false, true},
    {C::SaveTemplate, N_("Save Program Template"), nullptr, M::File, false, false, false},
    {C::SystemBackup, N_("System backup"), nullptr, M::File, false, false, true},
    {C::SystemRestore, N_("System Restore"), nullptr, M::File, false, false, false},
    {C::Exit, N_("Exit"), ":/icons/exit.svg", M::File, false, true, true},

    {C::Undo, N_("Undo"), nullptr, M::Edit, false, true, false},
    {C::Redo, N_("Redo"), nullptr, M::Edit, false, true, false},
    {C::GeneralProgram, N_("General Program"), ":/icons/program.svg", M::Edit, false, true, true, N_("Program")},
    {C::SharedProgram, N_("Shared Program"), nullptr, M::Edit, true, false, false},
    {C::ImageTextZone, N_("Image/Text Zone"), ":/icons/image-text-area.svg", M::Edit, false, true, true, N_("Image/Text")},
    {C::DynamicZone, N_("Dynamic Zone"), ":/icons/dynamic-area.svg", M::Edit, false, true, false, N_("Dynamic")},
    {C::TemperatureZone, N_("Temperature Zone"), ":/icons/temperature-area.svg", M::Edit, false, true, false, N_("Temperature")},
    {C::HumidityZone, N_("Humidity Zone"), ":/icons/humidity-area.svg", M::Edit, false, true, false, N_("Humidity")},
    {C::NoiseZone, N_("Noise Zone"), ":/icons/noise-area.svg", M::Edit, false, true, false, N_("Noise")},
    {C::FontsZone, N_("Fonts Zone"), nullptr, M::Edit, true, false, false},
    {C::DeleteZone, N_("Delete Zone"), ":/icons/delete.svg", M::Edit, false, true, true, N_("Delete")},

    {C::AlignLeft, N_("Left"), ":/icons/align-left.svg", M::None, false, true, false},
    {C::AlignRight, N_("Right"), ":/icons/align-right.svg", M::None, false, true, false},
    {C::AlignTop, N_("Top"), ":/icons/align-top.svg", M::None, false, true, false},
    {C::AlignBottom, N_("Bottom"), ":/icons/align-bottom.svg", M::None, false, true, false},

    {C::ZoomIn, N_("Zoom In"), nullptr, M::View, false, true, false},
    {C::ZoomOut, N_("Zoom Out"), nullptr, M::View, false, true, false},
    {C::ZoomFit, N_("Fit to Window"), nullptr, M::View, false, true, false},
    {C::Play, N_("Play"), ":/icons/play.svg", M::View, false, true, true},
    {C::Screens, N_("Screens"), nullptr, M::View, false, true, false},
    {C::Schedule, N_("Schedule"), nullptr, M::View, false, true, false},

    {C::SetScreenParameters, N_("Set Screen Parameters"), ":/icons/screen-parameters.svg", M::Setup, false, true, false},
    {C::ResetScreenParameters, N_("Reset Screen Parameters"), nullptr, M::Setup, false, true, true},
    {C::ControllerReset, N_("Controller Reset"), ":/icons/controller-reset.svg", M::Setup, false, true, false},
    {C::MonitorDevices, N_("Monitor Devices"), ":/icons/monitor-devices.svg", M::Setup, false, true, false},
    {C::CorrectTime, N_("Correct Time"), ":/icons/correct-time.svg", M::Setup, false, true, false},
    {C::Format, N_("Format"), ":/icons/format.svg", M::Setup, false, true, false},
    {C::TurnOn, N_("Turn On"), ":/icons/turn-on.svg", M::Setup, false, true, true},
    {C::TurnOff, N_("Turn Off"), ":/icons/turn-off.svg", M::Setup, false, true, false},
    {C::AdjustBrightness, N_("Adjust Brightness"), ":/icons/brightness.svg", M::Setup, false, true, true, N_("Brightness")},
    {C::TimerForSwitch, N_("Timer for switch"), ":/icons/timer.svg", M::Setup, false, true, false},
    {C::FirmwareMaintenance, N_("Firmware Maintenance"), ":/icons/firmware.svg", M::Setup, false, true, true},
    {C::FontConfiguration, N_("Font configuration"), ":/icons/font-configuration.svg", M::Setup, false, true, false},
    {C::DeleteAllDynamicZone, N_("Delete All Dynamic Zone"), nullptr, M::Setup, false, true, true},
    {C::SensorsConfigurations, N_("Sensors Configurations"), nullptr, M::Setup, true, false, false},
    {C::CheckScreenState, N_("Check the screen state"), nullptr, M::Setup, true, false, false},
    {C::LockScreen, N_("Lock Screen"), ":/icons/lock-screen.svg", M::Setup, false, true, true},
    {C::UnlockScreen, N_("Unlock Screen"), nullptr, M::Setup, true, false, false},
    {C::ScreenEncryption, N_("Screen Encryption"), nullptr, M::Setup, true, true, false},

    {C::Send, N_("Send"), ":/icons/send.svg", M::None, false, true, false},
    {C::SendDynamic, N_("Send Dynamic"), ":/icons/send-dynamic.svg", M::None, false, true, false},
    {C::MultiScreensMode, N_("Multi-screens Mode"), ":/icons/multi-screen-send.svg", M::SendMode, false, true, false},
    {C::SingleScreenMode, N_("Single Screen Mode"), nullptr, M::SendMode, true, false, false},
    {C::AllScreensMode, N_("All Screens Mode"), nullptr, M::SendMode, true, false, false},

    {C::ShareProgram, N_("Sharing the program"), ":/icons/program-shared.svg", M::None, false, true, false},
    {C::UnshareProgram, N_("The program unshared"), nullptr, M::None, false, true, false},
    {C::DeleteSharedProgram, N_("Delete the shared program"), nullptr, M::None, false, true, false},

    {C::ReleaseNotes, N_("Release Notes"), nullptr, M::Help, true, true, false},
    {C::UserTips, N_("User Tips"), nullptr, M::Help, true, true, false},
    {C::UsbGuide, N_("USB Device User Guide"), nullptr, M::Help, true, true, false},
    {C::UserManual, N_("Software User Manual"), ":/icons/help.svg", M::Help, true, true, false},
    {C::About, N_("About"), nullptr, M::Help, false, true, false},
};

// Toolbar buttons from left to right, independent of the menu order in kCommands. It names twenty
// commands, including the four alignment commands whose menu is None, so a command can be on the
// toolbar without being in any menu. Each id here should also have an entry in kCommands, because
// commandSpec answers an unknown id with the first entry.
constexpr std::array kToolbar = {
    C::NewProgramFile, C::OpenProgramFile, C::SaveProgramFileAs, C::GeneralProgram, C::ImageTextZone,
    C::DynamicZone,    C::TemperatureZone, C::HumidityZone,      C::NoiseZone,      C::DeleteZone,
    C::AlignLeft,      C::AlignRight,      C::AlignTop,          C::AlignBottom,    C::AdjustBrightness,
    C::CorrectTime,    C::Play,              C::Send,            C::SendDynamic,       C::Exit,
};

} // namespace

// The span covers every entry in table order. Because entries are grouped by menu, filtering this
// order by Menu gives each menu's items in their intended order.
std::span<const CommandSpec> commandTable()
{
    // The C array converts implicitly to a span of its full length, so nothing is copied.
    return kCommands;
}

// Looks an id up with a linear scan of the table in declaration order, so the first entry with a
// matching id wins.
const CommandSpec& commandSpec(Command id)
{
    for (const CommandSpec& spec : kCommands)
        if (spec.id == id)
            return spec;
    // An id with no entry gets the first entry (NewProgramFile) instead of an error, so a caller
    // cannot tell a missing id apart from that command.
    return kCommands[0];
}

// Returns ids only; the label and icon for each id come from commandSpec.
std::span<const Command> toolbarOrder()
{
    // The std::array converts to a span over all of its elements without copying.
    return kToolbar;
}

} // namespace lv::editor
