// params compare|import: the screen's parameters as its controller holds
// them, field by field beside the screen list's; import takes them over
// after the same checks as the screen parameters dialog.
#include "commands.h"

#include "session/scanconfiguration.h"
#include "session/panelchange.h"
#include "session/screenparameters.h"

#include "document/json.h"
#include "i18n/translate.h"

#include <cstdio>

namespace lv::cli {

namespace {

// Pairs a read-back field with the key it gets in the JSON output and the caption the console
// shows; the caption is only marked for translation here and goes through tr when it is printed.
struct FieldName {
    session::ReadBackField field;
    const char* key;     // for --json
    const char* caption; // as the dialog shows it
};
// Both outputs list the fields in this order. The JSON keys do not always follow the field's own
// name: MirrorMode is written as "dataFlow" and Address as "address" under the caption "ID".
constexpr FieldName kFields[] = {
    {session::ReadBackField::Controller, "controller", N_("Controller")},
    {session::ReadBackField::Address, "address", N_("ID")},
    {session::ReadBackField::BaudRate, "baudRate", N_("Baudrate")},
    {session::ReadBackField::Width, "width", N_("Width")},
    {session::ReadBackField::Height, "height", N_("Height")},
    {session::ReadBackField::Color, "color", N_("Screen Color")},
    {session::ReadBackField::Pixels, "pixels", N_("Pixels")},
    {session::ReadBackField::MirrorMode, "dataFlow", N_("Data flow")},
    {session::ReadBackField::OePolarity, "oePolarity", N_("OE Polarity")},
    {session::ReadBackField::DataPolarity, "dataPolarity", N_("Data Polarity")},
    {session::ReadBackField::RowOrder, "rowOrder", N_("Row order")},
    {session::ReadBackField::ScanFrequency, "scanFrequency", N_("Scan frequency")},
    {session::ReadBackField::LineBlanking, "lineBlanking", N_("Line blanking time")},
    {session::ReadBackField::ScanMode, "scanMode", N_("Scanning Mode")},
    {session::ReadBackField::FlowItem, "flowItem", N_("Flow")},
};

// With --json it prints one object holding every shown field and returns before any console line.
// Otherwise it writes one console line per shown field that has text, and marks those that differ
// from the screen list.
void print(Context& c, const session::ReadBackDisplay& d)
{
    if (c.options.json) {
        doc::Json fields = doc::Json::object();
        for (const FieldName& f : kFields) {
            const session::ReadBackEntry& e = d[f.field];
            // A field that is not shown is left out of the object altogether; it is not written
            // with an empty value.
            if (e.shown)
                fields[f.key] = {{"value", e.text}, {"compared", e.compared}, {"differs", e.differs}};
        }
        // controllerName and importable are written whatever the fields hold, so a script can read
        // importable before it tries an import.
        const doc::Json out = {{"fields", fields}, {"controllerName", d.controllerName}, {"importable", d.importable}};
        std::printf("%s\n", out.dump(2).c_str());
        return;
    }
    for (const FieldName& f : kFields) {
        const session::ReadBackEntry& e = d[f.field];
        // Only the console skips empty text; in JSON a shown field with empty text still appears.
        if (!e.shown || e.text.empty())
            continue;
        c.console.info(tr(f.caption) + ": " + e.text + (e.differs ? "   <- " + tr("differs from the screen list") : ""));
    }
}

} // namespace

// Reads the screen's parameters from its controller, then either compares them with the screen
// list or, after a confirmation, takes them over and makes the screen's programs follow any new
// panel size.
ExitCode paramsCommand(Context& c)
{
    const Options& o = c.options;
    // The subcommand is the second word. When it is missing, the empty string falls into the usage
    // error below.
    const std::string what = o.words.size() >= 2 ? o.words[1] : std::string();
    if (what != "compare" && what != "import") {
        c.console.error(tr("params compare or params import? See lumivarta-cli --help."));
        return ExitUsage;
    }
    const bool import = what == "import";
    session::Workspace workspace;
    // The fourth argument is true only for import, the one path here that changes the project.
    if (const ExitCode opened = openWorkspace(c, workspace, false, import); opened != ExitOk)
        return opened;
    const int s = selectedScreen(c, workspace);
    if (s < 0)
        return ExitRefused;

    session::JobOutcome outcome;
    // The read job's outcome carries the controller's answer. The same answer feeds both the
    // display and the import, so what was compared is what gets taken over.
    if (const ExitCode code = runJob(c, workspace, s, session::parameterReadJob(false), false, false, &outcome);
        code != ExitOk)
        return code;
    const doc::Json& record = workspace.project().screens()[static_cast<size_t>(s)];
    // Worked out once and passed both to describeReadBack and to importReadBack, so the two read
    // the answer the same way.
    const bool classReported = session::readBackReportsClass(record);
    // The scan configuration file is optional. Only a Loaded read is passed on; when it is missing
    // or refused, nullptr is passed and the comparison goes on without it.
    const session::ScanConfigurationRead scan =
        session::readScanConfiguration(session::scanConfigurationPath(workspace.folder()));
    const session::ReadBackDisplay display = session::describeReadBack(
        outcome.answer, record, classReported,
        scan.outcome == session::ScanConfigurationRead::Outcome::Loaded ? &scan.configuration : nullptr);

    if (!import) {
        print(c, display);
        // A differing controller name counts only when the name is not empty. This loop runs over
        // every entry in display.fields, not just those in kFields, and any difference ends the
        // command with ExitMismatch.
        bool differs = display.controllerNameDiffers && !display.controllerName.empty();
        for (const session::ReadBackEntry& e : display.fields)
            differs = differs || e.differs;
        return differs ? ExitMismatch : ExitOk;
    }
    // Checked before the prompt, so a short answer never asks the operator anything.
    if (!display.importable) {
        c.console.error(tr("The controller's answer is too short to take its parameters over."));
        return ExitRefused;
    }
    // Declining ends the command with ExitRefused, and nothing has been written.
    if (!confirmed(c, N_("Continue to export the parameters to the screen list?")))
        return ExitRefused;
    if (Status imported = session::importReadBack(workspace.project(), s, outcome.answer, classReported); !imported) {
        c.console.error(imported.error());
        return ExitRefused;
    }
    c.console.info(tr("Export parameters successfully!"));
    // The programs follow the panel as in the screen parameters dialog:
    // fitted when asked, otherwise set aside and named.
    const std::vector<session::PanelMisfit> misfits = session::panelMisfits(workspace.project());
    // A misfit is only warned about when it will not be fitted: either --fit was not given, or it
    // was given but that screen cannot be fitted.
    for (const session::PanelMisfit& m : misfits)
        if (!o.fit || !m.fittable) {
            std::string names;
            for (const std::string& name : m.programs)
                names += (names.empty() ? "" : ", ") + name;
            c.console.warning(formatText(tr("The programs of screen \"%1\" do not fit its new %2 x %3 panel: %4"),
                                         {m.screenName, std::to_string(m.now.width), std::to_string(m.now.height),
                                          names}));
        }
    // --fit fits the areas into the new panel; otherwise the programs are set aside. The result
    // lists the set-aside documents and the positions of the fitted screens.
    Result<session::PanelFollowed> followed = session::followPanelChanges(
        workspace.project(), o.fit ? session::PanelAnswer::Fit : session::PanelAnswer::SetAside);
    if (!followed) {
        c.console.error(followed.error());
        return ExitFailure;
    }
    // Each set-aside document is reported with the panel size it was made for and the path it is
    // now kept at.
    for (const doc::SetAsideDocument& moved : followed->setAside)
        c.console.warning(formatText(tr("The programs of screen \"%1\" were made for a %2 x %3 panel and no longer fit "
                                        "it; they are kept in %4."),
                                     {moved.screenName, std::to_string(moved.madeFor.width),
                                      std::to_string(moved.madeFor.height), moved.to.string()}));
    for (int screen : followed->fitted)
        c.console.info(formatText(tr("The areas of screen \"%1\" were fitted into its new panel."),
                                  {doc::readString(workspace.project().screens()[static_cast<size_t>(screen)],
                                                   "Screen_name")}));
    // Set-aside programs give warnings only; the import itself succeeded, so the exit code stays
    // ExitOk.
    return ExitOk;
}

} // namespace lv::cli
