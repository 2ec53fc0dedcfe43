// scan list | scan set: the flow items of the scan configuration file, and
// one of them sent to a screen's unit boards and kept in its record once the
// controller took it.
#include "commands.h"

#include "session/scanconfiguration.h"
#include "session/screenparameters.h"

#include "document/json.h"
#include "document/screenrecords.h"
#include "i18n/translate.h"

#include <cctype>
#include <cstdio>

namespace lv::cli {

namespace {

// "1/16", "16", "static", "1"...: the mode's position in kScanModes, or -1.
int modeIndex(const std::string& text)
{
    // Modes are tried in kScanModes order and the first match wins. The text matches a mode's name
    // exactly, the name in all lowercase, or its kScanModes entry written as a decimal; any other
    // mix of case fails.
    for (int i = 0; i < static_cast<int>(session::kScanModes.size()); ++i) {
        const std::string name = session::scanModeName(i);
        std::string lower;
        for (char ch : name)
            lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
        if (text == name || text == lower || text == std::to_string(session::kScanModes[static_cast<std::size_t>(i)]))
            return i;
    }
    return -1;
}

} // namespace

ExitCode scanCommand(Context& c)
{
    const Options& o = c.options;
    const std::string what = o.words.size() >= 2 ? o.words[1] : std::string();
    if (what != "list" && what != "set") {
        c.console.error(tr("scan list or scan set? See lumivarta-cli --help."));
        return ExitUsage;
    }
    const bool set = what == "set";
    session::Workspace workspace;
    // The fourth argument is true only for set, the path that stores a selection in the project.
    if (const ExitCode opened = openWorkspace(c, workspace, false, set); opened != ExitOk)
        return opened;
    const std::filesystem::path file = session::scanConfigurationPath(workspace.folder());
    const session::ScanConfigurationRead read = session::readScanConfiguration(file);
    // A file that is refused or missing stops both list and set; set needs the items, and list has
    // nothing to show without them.
    if (read.outcome == session::ScanConfigurationRead::Outcome::Refused) {
        c.console.error(read.message);
        return ExitRefused;
    }
    if (read.outcome == session::ScanConfigurationRead::Outcome::Missing) {
        c.console.error(formatText(tr("There is no scan configuration file %1."), {file.string()}));
        return ExitRefused;
    }
    const session::ScanConfiguration& configuration = read.configuration;

    // The console lines are written whether or not --json is given; the JSON array follows them on
    // standard output.
    if (!set) {
        doc::Json modes = doc::Json::array();
        for (int m = 0; m < static_cast<int>(session::kScanModes.size()); ++m) {
            // configuration.lists is indexed by mode position, the same index as kScanModes.
            const auto& list = configuration.lists[static_cast<std::size_t>(m)];
            doc::Json items = doc::Json::array();
            c.console.info(tr(session::scanModeName(m)) + " (" + std::to_string(list.size()) + ")");
            for (std::size_t i = 0; i < list.size(); ++i) {
                items.push_back({{"item", i}, {"name", list[i].ItemName}, {"notes", list[i].ItemNotes}});
                c.console.info("  " + std::to_string(i) + "  " + list[i].ItemName
                               + (list[i].ItemNotes.empty() ? "" : "  - " + list[i].ItemNotes));
            }
            modes.push_back({{"mode", session::kScanModes[static_cast<std::size_t>(m)]}, {"items", items}});
        }
        if (o.json)
            std::printf("%s\n", modes.dump(2).c_str());
        return ExitOk;
    }

    // A missing --mode gives -1 and lands in the same usage error as an unknown one.
    const int mode = o.mode ? modeIndex(*o.mode) : -1;
    if (mode < 0) {
        c.console.error(tr("--mode needs a scanning mode: 1/16, 1/8, 1/4, 1/2 or static."));
        return ExitUsage;
    }
    const auto& list = configuration.lists[static_cast<std::size_t>(mode)];
    // A list of 3 items accepts --item 0 to 2. A missing --item and a number past the end are both
    // refused, and the message states how many items there are.
    if (!o.item || *o.item >= static_cast<int>(list.size())) {
        c.console.error(formatText(tr("The scanning mode %1 has %2 flow items; give one with --item (from 0)."),
                                   {session::scanModeName(mode), std::to_string(list.size())}));
        return ExitRefused;
    }
    const int s = selectedScreen(c, workspace);
    if (s < 0)
        return ExitRefused;
    // The item is sent together with its position in the list.
    const ExitCode sent =
        runJob(c, workspace, s, session::scanJob(list[static_cast<std::size_t>(*o.item)], *o.item, false));
    // Only a send that ends with ExitOk reaches the record update below, so a failed send leaves
    // the stored selection as it was.
    if (sent != ExitOk)
        return sent;
    // Kept once the controller took it, as the dialog does.
    if (Status stored = doc::setScanSelection(workspace.project(), s,
                                              session::kScanModes[static_cast<std::size_t>(mode)], *o.item);
        !stored) {
        // The controller already took the item, but the record could not be updated, so this is a
        // failure and not a refusal.
        c.console.error(stored.error());
        return ExitFailure;
    }
    return ExitOk;
}

} // namespace lv::cli
