#pragma once

#include <span>

namespace lv::editor {

// Every command of the main window's menus, toolbar and tree context menu.
// One QAction each, shared by all three, so that they never disagree.
enum class Command {
    // File
    NewProgramFile,
    OpenProgramFile,
    SaveProgramFileAs,
    OpenTemplate,
    SaveTemplate,
    SystemBackup,
    SystemRestore,
    Exit,
    // Edit
    Undo,
    Redo,
    GeneralProgram,
    SharedProgram,
    ImageTextZone,
    DynamicZone,
    TemperatureZone,
    HumidityZone,
    NoiseZone,
    FontsZone,
    DeleteZone,
    // Alignment on the layout surface (toolbar)
    AlignLeft,
    AlignRight,
    AlignTop,
    AlignBottom,
    // View: the layout surface's zoom
    ZoomIn,
    ZoomOut,
    ZoomFit,
    // View: the Play and Schedule windows
    Play,
    // View: every screen at a glance
    Screens,
    Schedule,
    // Setup
    SetScreenParameters,
    ResetScreenParameters,
    ControllerReset,
    MonitorDevices,
    CorrectTime,
    Format,
    TurnOn,
    TurnOff,
    AdjustBrightness,
    TimerForSwitch,
    FirmwareMaintenance,
    FontConfiguration,
    DeleteAllDynamicZone,
    SensorsConfigurations,
    CheckScreenState,
    LockScreen,
    UnlockScreen,
    ScreenEncryption,
    // Send
    Send,
    SendDynamic,
    MultiScreensMode,
    SingleScreenMode,
    AllScreensMode,
    // Tree context menu
    ShareProgram,
    UnshareProgram,
    DeleteSharedProgram,
    // Help
    About,
    ReleaseNotes,
    UserTips,
    UsbGuide,
    UserManual,
};

enum class Menu { None, File, Edit, View, Setup, SendMode, Help };

// What a command is before any window exists: its caption (an English message
// identifier), its picture, where it lives, whether the operator ever sees
// it, and whether this version can run it yet.
struct CommandSpec {
    Command id;
    const char* text;     // N_(): translated when shown
    const char* icon;     // ":/icons/<name>.svg", or nullptr
    Menu menu;
    bool hidden;          // never shown
    bool built;           // false: shown disabled, its tooltip says it is not available yet
    bool separatorBefore; // in its menu
    const char* toolText = nullptr; // the toolbar's shorter caption; nullptr: text
};

std::span<const CommandSpec> commandTable();
const CommandSpec& commandSpec(Command id);

// The toolbar, left to right; Command::Exit ends it. The three sensor buttons
// follow "Dynamic" only when Setup.ini offers those areas.
std::span<const Command> toolbarOrder();

} // namespace lv::editor
