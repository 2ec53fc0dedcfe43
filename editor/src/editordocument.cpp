/*
 * Edits the programs and areas of the project's screens through the doc functions and records each
 * change as a step on a QUndoStack. Every public edit follows the same order: it copies the state
 * before, calls the doc mutation, calls afterFailure if that fails, and otherwise pushes a
 * ProgramStep (one program record) or a ProgramListStep (a screen's whole program list) and emits
 * programChanged or structureChanged. Steps do not store a screen index. Each one stores a
 * StepTarget, and on undo or redo it resolves that target back to a screen and checks the document
 * still holds the state it expects; if not, the step is made obsolete and a notice is emitted. A
 * disk-change handler installed in the constructor remembers which screens' documents must be
 * reloaded the next time afterFailure runs, and screenListChanged rebuilds the stack whenever the
 * screens change.
 */
#include "editor/editordocument.h"

#include "session/arealayout.h"
#include "session/areasettings.h"

#include "document/templates.h"
#include "i18n/translate.h"
#include "protocol/models.h"

#include <QUndoCommand>
#include <QStringList>
#include <QUndoStack>

#include <vector>

namespace lv::editor {

using Kind = doc::TreeNode::Kind;

namespace {

// Tree reference to a whole program on a screen; the area slot is -1.
session::NodeRef programNode(int screen, int program)
{
    return {Kind::Program, screen, program, -1, 0};
}

session::NodeRef areaNode(int screen, int program, int area)
{
    return {Kind::Area, screen, program, area, 0};
}

// Number of entries in the record's Pro_lstArea array, or 0 when readArray finds none. Steps
// compare this count before and after an edit to decide whether the tree's structure changed.
int areaCount(const doc::Json& program)
{
    const doc::Json* areas = doc::readArray(program, "Pro_lstArea");
    return areas ? static_cast<int>(areas->size()) : 0;
}

// A step of the undo stack: the change of one screen's program document,
// named by the screen's identity, the document's file and the panel it was
// made on, never by positions alone (screens come and go under the stack).
class Step : public QUndoCommand {
public:
    // The step is built after its change is already in the document; see m_done.
    Step(EditorDocument& document, EditorDocument::StepTarget target, const QString& text)
        : QUndoCommand(text)
        , m_document(document)
        , m_target(std::move(target))
    {
    }
    // Used by screenListChanged to test whether the step still resolves to a screen.
    const EditorDocument::StepTarget& target() const { return m_target; }
    // The same step, not yet applied and never merged, for a rebuilt stack.
    virtual Step* clone() const = 0;

    // The first call comes from QUndoStack::push and is swallowed. Later calls resolve the screen,
    // check the expected state and only then write the after state.
    void redo() override
    {
        // The change is made before the step is pushed.
        if (m_done) {
            m_done = false;
            return;
        }
        // applyingSteps is false only while screenListChanged refills the stack. During that time
        // the push and setIndex calls replay redo and undo, and they must leave the document
        // alone.
        if (!m_document.applyingSteps())
            return;
        // When checked returns -1 it has already made the step obsolete, and QUndoStack then
        // removes it after this call.
        if (const int screen = checked(true); screen >= 0)
            apply(screen, true);
    }
    // Undo needs no m_done test, because it always follows at least the swallowed first redo.
    void undo() override
    {
        if (!m_document.applyingSteps())
            return;
        if (const int screen = checked(false); screen >= 0)
            apply(screen, false);
    }

protected:
    // Whether the document holds what the step expects to find before it
    // puts back `forward` (redo) or the state before (undo).
    virtual bool expected(int screen, bool forward) const = 0;
    // Writes the after state (forward) or the before state into the given screen; it is called
    // only after expected has held for that screen.
    virtual void apply(int screen, bool forward) = 0;
    // Copies the target and clears m_done. The clone's change was not freshly made, so every redo
    // it receives goes through the applyingSteps and document checks.
    void copyFrom(const Step& other)
    {
        m_target = other.m_target;
        m_done = false;
    }

    // The stack that owns the steps is a child of this document, so the steps are destroyed with
    // it.
    EditorDocument& m_document;
    EditorDocument::StepTarget m_target;
    // True only until the first redo, which QUndoStack::push calls immediately. Swallowing that
    // call keeps the already-made change from being applied twice.
    bool m_done = true;

private:
    // The screen the step writes, or -1: then the step goes, and nothing is written.
    int checked(bool forward)
    {
        // The reason shown to the operator when the step is dropped; it is filled by resolveStep
        // or replaced below.
        QString why;
        int screen = m_document.resolveStep(m_target, &why);
        // Even a screen that resolves is refused if its current content is not what this step left
        // there or expects to undo.
        if (screen >= 0 && !expected(screen, forward)) {
            why = qtr("its program was changed by something else since");
            screen = -1;
        }
        // A dropped step is reported through stepDropped and never tried again.
        if (screen < 0) {
            setObsolete(true);
            m_document.stepDropped(text(), why);
        }
        return screen;
    }
};

// Focus nodes keep the screen index they had when the step was pushed. The index the step resolves
// to now replaces it, since screens may have moved since then.
session::NodeRef onScreen(session::NodeRef node, int screen)
{
    node.screen = screen;
    return node;
}

// One program record before and after a change.
class ProgramStep : public Step {
public:
    ProgramStep(EditorDocument& document, EditorDocument::StepTarget target, int program, doc::Json before,
                doc::Json after, const QString& text, EditorDocument::Merge merge, session::NodeRef focusAfter,
                session::NodeRef focusBefore)
        : Step(document, std::move(target), text)
        , m_program(program)
        , m_before(std::move(before))
        , m_after(std::move(after))
        , m_merge(std::move(merge))
        , m_focusAfter(focusAfter)
        , m_focusBefore(focusBefore)
    {
    }

    // The before and after records are copied, so the clone does not depend on the original step,
    // which is deleted when the stack is cleared.
    Step* clone() const override
    {
        auto* step = new ProgramStep(m_document, m_target, m_program, m_before, m_after, text(), {}, m_focusAfter,
                                     m_focusBefore);
        step->copyFrom(*this);
        return step;
    }
    // QUndoStack calls mergeWith only for consecutive steps with the same id, and never for id -1.
    int id() const override { return m_merge.id; }
    // Only ProgramStep overrides id, so a step with an equal id is a ProgramStep. Key, target and
    // program must all match. A merge keeps this step's m_before and takes the newer m_after:
    // three successive edits with one key become a single step from the first before to the last
    // after.
    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* next = static_cast<const ProgramStep*>(other);
        if (next->m_merge.key != m_merge.key || next->m_target != m_target || next->m_program != m_program)
            return false;
        m_after = next->m_after;
        return true;
    }

protected:
    // An index that is now out of range also fails the check, for example after programs were
    // removed since the step was recorded.
    bool expected(int screen, bool forward) const override
    {
        const doc::Json* programs = m_document.workspace().project().programs(screen);
        if (!programs || m_program < 0 || m_program >= static_cast<int>(programs->size()))
            return false;
        return (*programs)[static_cast<size_t>(m_program)] == (forward ? m_before : m_after);
    }
    // When the area count differs between before and after, structureChanged is emitted instead of
    // programChanged, and the focus is placed on the resolved screen.
    void apply(int screen, bool forward) override
    {
        m_document.applyProgram(screen, m_program, forward ? m_after : m_before, areaCount(m_before) != areaCount(m_after),
                                onScreen(forward ? m_focusAfter : m_focusBefore, screen));
    }

private:
    int m_program;
    doc::Json m_before, m_after;
    EditorDocument::Merge m_merge;
    session::NodeRef m_focusAfter, m_focusBefore;
};

// The whole program list before and after programs were added or removed.
class ProgramListStep : public Step {
public:
    ProgramListStep(EditorDocument& document, EditorDocument::StepTarget target, doc::Json before, doc::Json after,
                    const QString& text, session::NodeRef focusAfter, session::NodeRef focusBefore)
        : Step(document, std::move(target), text)
        , m_before(std::move(before))
        , m_after(std::move(after))
        , m_focusAfter(focusAfter)
        , m_focusBefore(focusBefore)
    {
    }
    Step* clone() const override
    {
        auto* step = new ProgramListStep(m_document, m_target, m_before, m_after, text(), m_focusAfter, m_focusBefore);
        step->copyFrom(*this);
        return step;
    }

protected:
    // Compares the screen's whole program list with the before list (redo) or the after list
    // (undo).
    bool expected(int screen, bool forward) const override
    {
        const doc::Json* programs = m_document.workspace().project().programs(screen);
        return programs && *programs == (forward ? m_before : m_after);
    }
    // Replaces the whole list in one call through applyPrograms.
    void apply(int screen, bool forward) override
    {
        m_document.applyPrograms(screen, forward ? m_after : m_before,
                                 onScreen(forward ? m_focusAfter : m_focusBefore, screen));
    }

private:
    doc::Json m_before, m_after;
    session::NodeRef m_focusAfter, m_focusBefore;
};

} // namespace

EditorDocument::EditorDocument(session::Workspace& workspace, QObject* parent)
    : QObject(parent)
    , m_workspace(workspace)
    , m_stack(new QUndoStack(this))
{
    // The project calls this handler when a program document changed on disk. When the question
    // callback says yes, the answer is Overwrite. Otherwise every screen that uses that file is
    // queued in m_reload and the answer is Keep.
    m_workspace.project().setDiskChangeHandler([this](const std::filesystem::path& path) {
        const QString file = QString::fromStdString(path.string());
        // With no question callback set, the answer is always Keep.
        if (m_question && m_question(file))
            return doc::DiskChangeAnswer::Overwrite;
        const doc::Project& project = m_workspace.project();
        for (int s = 0; s < project.screenCount(); ++s)
            if (project.programDocumentPath(s) == path)
                m_reload.insert(s);
        return doc::DiskChangeAnswer::Keep;
    });
}

EditorDocument::~EditorDocument()
{
    // The handler's lambda captures this; clearing it stops the project from calling into a
    // destroyed document.
    m_workspace.project().setDiskChangeHandler({});
}

void EditorDocument::setDiskChangeQuestion(std::function<bool(const QString&)> question)
{
    m_question = std::move(question);
}

// Empty for an index out of range. Otherwise the name comes from the screen record's
// Screen_control code, converted to a model index and then to a name.
std::string EditorDocument::modelName(int screen) const
{
    const doc::Project& project = m_workspace.project();
    if (screen < 0 || screen >= project.screenCount())
        return {};
    return std::string(protocol::ModelNameFromIndex(
        protocol::ModelIndexFromCode(doc::readInt(project.screens()[static_cast<size_t>(screen)], "Screen_control"))));
}

bool EditorDocument::chineseUnits() const
{
    return m_workspace.compileOptions().chineseUnits;
}

// Pointer into the project's program list, or null for a missing screen or an out-of-range index.
const doc::Json* EditorDocument::program(int screen, int program) const
{
    const doc::Json* programs = m_workspace.project().programs(screen);
    if (!programs || program < 0 || program >= static_cast<int>(programs->size()))
        return nullptr;
    return &(*programs)[static_cast<size_t>(program)];
}

void EditorDocument::afterFailure(const std::string& message)
{
    // The operator kept another program's version of a document: read it
    // again, and forget the steps that would put ours back.
    std::set<int> reload;
    // Swapping empties m_reload before the reloads, so any screens queued during them wait for the
    // next failure.
    reload.swap(m_reload);
    QString text = QString::fromStdString(message);
    for (int screen : reload) {
        // Reload errors are appended to the original message on new lines, so the operator sees
        // both.
        if (Status reloaded = m_workspace.project().reloadProgramDocument(screen); !reloaded)
            text += QStringLiteral("\n") + QString::fromStdString(reloaded.error());
        // The whole stack is cleared, not only the reloaded screen's steps. This happens once per
        // reloaded screen; with nothing queued, the stack is kept.
        m_stack->clear();
        emit structureChanged(screen, {Kind::Screen, screen, -1, -1, 0});
    }
    // failed is emitted on every failure, whether or not anything was reloaded.
    emit failed(text);
}

// Called after the change is already in the project; the after state is read back from the project
// here.
void EditorDocument::pushProgramStep(int screen, int program, doc::Json before, const QString& text, Merge merge,
                                     const session::NodeRef& focusAfter, const session::NodeRef& focusBefore)
{
    const doc::Json* after = this->program(screen, program);
    // The structure flag, like ProgramStep::apply, depends only on whether the area count changed.
    const bool structure = after && areaCount(before) != areaCount(*after);
    m_stack->push(new ProgramStep(*this, stepTarget(screen), program, std::move(before),
                                  after ? *after : doc::Json::object(), text, std::move(merge), focusAfter, focusBefore));
    if (structure)
        emit structureChanged(screen, focusAfter);
    else
        emit programChanged(screen, program);
}

// The after state is the screen's current list, or an empty array when the screen has none.
void EditorDocument::pushListStep(int screen, doc::Json before, const QString& text,
                                  const session::NodeRef& focusAfter, const session::NodeRef& focusBefore)
{
    const doc::Json* programs = m_workspace.project().programs(screen);
    m_stack->push(new ProgramListStep(*this, stepTarget(screen), std::move(before),
                                      programs ? *programs : doc::Json::array(), text, focusAfter, focusBefore));
    emit structureChanged(screen, focusAfter);
}

// ---- Programs ----

Result<int> EditorDocument::addProgram(int screen)
{
    // The before state is a copy taken before the change, and a missing list counts as empty.
    const doc::Json* programs = m_workspace.project().programs(screen);
    const doc::Json before = programs ? *programs : doc::Json::array();
    Result<int> added = doc::addProgram(m_workspace.project(), screen, modelName(screen));
    if (!added) {
        afterFailure(added.error());
        return added;
    }
    // The new program gets the focus; undoing the step focuses the screen.
    pushListStep(screen, before, qtr("Add program"), programNode(screen, *added), {Kind::Screen, screen, -1, -1, 0});
    return added;
}

Result<bool> EditorDocument::deleteProgram(int screen, int program)
{
    const doc::Json* programs = m_workspace.project().programs(screen);
    const doc::Json before = programs ? *programs : doc::Json::array();
    Result<bool> deleted = doc::deleteProgram(m_workspace.project(), screen, program);
    if (!deleted) {
        afterFailure(deleted.error());
        return deleted;
    }
    // The node shown afterwards: the next program, else the one before, else the screen.
    const int left = static_cast<int>(m_workspace.project().programs(screen)->size());
    session::NodeRef focus{Kind::Screen, screen, -1, -1, 0};
    // When doc::deleteProgram returns true, the first program is focused whatever index was
    // deleted.
    if (*deleted)
        focus = programNode(screen, 0);
    else if (program < left)
        focus = programNode(screen, program);
    else if (program > 0)
        focus = programNode(screen, program - 1);
    // Undo focuses the deleted program again.
    pushListStep(screen, before, qtr("Delete program"), focus, programNode(screen, program));
    return deleted;
}

Status EditorDocument::setProgramKind(int screen, int program, int kind)
{
    const doc::Json* programs = m_workspace.project().programs(screen);
    const doc::Json before = programs ? *programs : doc::Json::array();
    if (Status set = doc::setProgramKind(m_workspace.project(), screen, program, kind); !set) {
        afterFailure(set.error());
        return set;
    }
    // Recorded as a list step, so undo restores the whole program list and not just this one
    // program.
    pushListStep(screen, before, qtr("Change program type"), programNode(screen, program), programNode(screen, program));
    return {};
}

Status EditorDocument::setProgramRecord(int screen, int program, doc::Json record, const QString& text, Merge merge)
{
    const doc::Json* current = this->program(screen, program);
    // A bad index is returned as an error without calling afterFailure, so nothing is reloaded and
    // failed is not emitted.
    if (!current)
        return fail(formatText(lv::tr("Screen %1 has no program number %2."), {std::to_string(screen), std::to_string(program)}));
    // An unchanged record pushes no step, so the stack gets no empty entries.
    if (*current == record)
        return {};
    const doc::Json before = *current;
    if (Status set = doc::replaceProgram(m_workspace.project(), screen, program, std::move(record)); !set) {
        afterFailure(set.error());
        return set;
    }
    pushProgramStep(screen, program, before, text, std::move(merge), programNode(screen, program),
                    programNode(screen, program));
    return {};
}

// ---- Areas ----

Result<int> EditorDocument::addArea(int screen, int program, int type)
{
    const doc::Json* current = this->program(screen, program);
    const doc::Json before = current ? *current : doc::Json::object();
    Result<int> added = doc::addArea(m_workspace.project(), screen, program, type, modelName(screen));
    if (!added) {
        afterFailure(added.error());
        return added;
    }
    // added is the new area's index inside the updated program.
    const doc::Json& record = (*this->program(screen, program))["Pro_lstArea"][static_cast<size_t>(*added)];
    const session::InnerBounds bounds = session::InnerBounds::of(
        m_workspace.project().screens()[static_cast<size_t>(screen)], *this->program(screen, program));
    // A sensor area is resized to its sample for these bounds and units before it is placed.
    doc::Json sized = session::withSensorSampleSize(record, bounds, chineseUnits());
    // Picture/text and dynamic areas start on the controller's grid of 8 columns.
    // Placed clear of the areas already there where there is room.
    std::vector<session::AreaRect> others = session::drawnAreas(*this->program(screen, program));
    // The new area is removed from the list of others, so it is not kept clear of itself.
    others.erase(others.begin() + *added);
    const session::AreaRect place = session::newAreaPlace(bounds, type, doc::areaRect(sized), others);
    sized["Area_X"] = place.x;
    sized["Area_Y"] = place.y;
    sized["Area_Width"] = place.width;
    sized["Area_Height"] = place.height;
    // Written only when sizing or placing changed the record. If the write fails, the area stays
    // added and the step below is still pushed.
    if (sized != record)
        if (Status set = doc::replaceArea(m_workspace.project(), screen, program, *added, sized); !set) {
            // The area stays at its default size; the next change sizes it.
            emit failed(QString::fromStdString(set.error()));
        }
    // An empty Merge keeps each added area as its own step. Undo goes back to the program as it
    // was before the add.
    pushProgramStep(screen, program, before, qtr("Add area"), {}, areaNode(screen, program, *added),
                    programNode(screen, program));
    return added;
}

Status EditorDocument::deleteArea(int screen, int program, int area)
{
    const doc::Json* current = this->program(screen, program);
    const doc::Json before = current ? *current : doc::Json::object();
    if (Status deleted = doc::deleteArea(m_workspace.project(), screen, program, area); !deleted) {
        afterFailure(deleted.error());
        return deleted;
    }
    // The focus after a delete: with 3 areas, deleting index 2 leaves 2, so area 1 is focused;
    // deleting the only area focuses the program.
    const int left = areaCount(*this->program(screen, program));
    session::NodeRef focus = programNode(screen, program);
    if (area < left)
        focus = areaNode(screen, program, area);
    else if (area > 0)
        focus = areaNode(screen, program, area - 1);
    pushProgramStep(screen, program, before, qtr("Delete area"), {}, focus, areaNode(screen, program, area));
    return {};
}

Status EditorDocument::setAreaRecord(int screen, int program, int area, doc::Json record, const QString& text,
                                     Merge merge)
{
    const doc::Json* current = this->program(screen, program);
    if (!current)
        return fail(formatText(lv::tr("Screen %1 has no program number %2."), {std::to_string(screen), std::to_string(program)}));
    const doc::Json before = *current;
    const doc::Json* areas = doc::readArray(before, "Pro_lstArea");
    // An area that already equals the record pushes no step and writes nothing.
    if (areas && area >= 0 && area < static_cast<int>(areas->size()) && (*areas)[static_cast<size_t>(area)] == record)
        return {};
    if (Status set = doc::replaceArea(m_workspace.project(), screen, program, area, std::move(record)); !set) {
        afterFailure(set.error());
        return set;
    }
    // The area index is appended to the key, so edits of different areas never merge: key "k" for
    // area 3 becomes "k/3". When only an id is set, the key becomes "/3".
    if (!merge.key.isEmpty() || merge.id >= 0)
        merge.key += QStringLiteral("/%1").arg(area);
    pushProgramStep(screen, program, before, text, std::move(merge), areaNode(screen, program, area),
                    areaNode(screen, program, area));
    return {};
}

Status EditorDocument::setAreaRect(int screen, int program, int area, const doc::AreaRect& rect, const QString& text,
                                   Merge merge)
{
    const doc::Json* current = this->program(screen, program);
    if (!current)
        return fail(formatText(lv::tr("Screen %1 has no program number %2."), {std::to_string(screen), std::to_string(program)}));
    const doc::Json* areas = doc::readArray(*current, "Pro_lstArea");
    if (!areas || area < 0 || area >= static_cast<int>(areas->size()))
        return fail(formatText(lv::tr("Program %1 of screen %2 has no area number %3."),
                               {std::to_string(program), std::to_string(screen), std::to_string(area)}));
    // A copy of the stored area; only its four rect fields are replaced.
    doc::Json record = (*areas)[static_cast<size_t>(area)];
    record["Area_X"] = rect.x;
    record["Area_Y"] = rect.y;
    record["Area_Width"] = rect.width;
    record["Area_Height"] = rect.height;
    // A sensor area keeps the size of its sample wherever it goes.
    record = session::withSensorSampleSize(
        std::move(record),
        session::InnerBounds::of(m_workspace.project().screens()[static_cast<size_t>(screen)], *current), chineseUnits());
    // Delegates to setAreaRecord, so its unchanged-record check, error reporting and merge-key
    // suffix apply to rect changes too.
    return setAreaRecord(screen, program, area, std::move(record), text, std::move(merge));
}

// ---- Undo and redo ----

EditorDocument::StepTarget EditorDocument::stepTarget(int screen) const
{
    const doc::Project& project = m_workspace.project();
    StepTarget target;
    // A screen out of range gives a default target. Its empty document never resolves, so any step
    // built from it is dropped on its first undo.
    if (screen < 0 || screen >= project.screenCount())
        return target;
    const doc::Json& record = project.screens()[static_cast<size_t>(screen)];
    target.screenSrc = doc::readString(record, "Screen_src");
    target.document = project.programDocumentPath(screen);
    // The panel size is part of the identity, so a resized screen no longer matches its old steps.
    target.width = doc::readInt(record, "Screen_Width");
    target.height = doc::readInt(record, "Screen_Height");
    return target;
}

int EditorDocument::resolveStep(const StepTarget& target, QString* why) const
{
    // The screen with the step's identity and document: two screens may
    // share an identity (a record copied by hand) or have none, but never a
    // program document.
    const doc::Project& project = m_workspace.project();
    int screen = -1;
    bool sameIdentity = false;
    // The scan stops at the first screen whose identity and document both match.
    for (int s = 0; s < project.screenCount() && screen < 0; ++s) {
        if (doc::readString(project.screens()[static_cast<size_t>(s)], "Screen_src") != target.screenSrc)
            continue;
        sameIdentity = true;
        if (project.programDocumentPath(s) == target.document)
            screen = s;
    }
    QString reason;
    // The checks run in order: a missing identity (or an empty document path), then a different
    // document for that identity, then a different panel size, meaning the same identity and file
    // but another width or height.
    if (target.document.empty() || !sameIdentity)
        reason = qtr("its screen is no longer there");
    else if (screen < 0)
        reason = qtr("its screen has another program document now");
    else if (stepTarget(screen) != target)
        reason = qtr("its screen's panel changed");
    if (why)
        *why = reason;
    // The screen is returned only when no reason was found.
    return reason.isEmpty() ? screen : -1;
}

void EditorDocument::stepDropped(const QString& step, const QString& why)
{
    emit notice(qtr("The step \"%1\" cannot be undone or redone any more (%2); it was dropped and nothing was "
                    "written.")
                    .arg(step, why));
}

void EditorDocument::screenListChanged()
{
    // Positions in the stack and in the screen list both change: the steps
    // that still name a screen, document and panel that are there stay, in
    // their order; the others go. The stack is built again without applying
    // anything.
    const int count = m_stack->count();
    // index is the number of steps currently done; steps below it can be undone.
    const int index = m_stack->index();
    std::vector<Step*> kept;
    int keptDone = 0;
    QStringList dropped;
    for (int i = 0; i < count; ++i) {
        // Entries that are not Step objects are skipped and are not carried over into the rebuilt
        // stack.
        const auto* step = dynamic_cast<const Step*>(m_stack->command(i));
        if (!step)
            continue;
        if (resolveStep(step->target(), nullptr) < 0) {
            dropped << step->text();
            continue;
        }
        kept.push_back(step->clone());
        // keptDone restores the undo position among the kept steps. For example, with 5 steps at
        // index 3, dropping step 1 leaves 4 steps at index 2.
        if (i < index)
            ++keptDone;
    }
    // When nothing was dropped, the existing stack stays as it is and the clones are deleted.
    if (dropped.isEmpty()) {
        for (Step* step : kept)
            delete step;
        return;
    }
    // The pushes and setIndex below call redo and undo on each step; with applying off, none of
    // those calls touch the document.
    m_applying = false;
    // clear deletes the original steps; only the clones are pushed back.
    m_stack->clear();
    for (Step* step : kept)
        m_stack->push(step);
    m_stack->setIndex(keptDone);
    m_applying = true;
    emit notice(qtr("These undo steps were dropped, their screen, its program document or its panel having "
                    "changed: %1").arg(dropped.join(QStringLiteral(", "))));
}

void EditorDocument::applyProgram(int screen, int program, const doc::Json& record, bool structure,
                                  const session::NodeRef& focus)
{
    // A failed write during undo or redo goes to afterFailure like any other edit.
    if (Status set = doc::replaceProgram(m_workspace.project(), screen, program, record); !set) {
        afterFailure(set.error());
        return;
    }
    if (structure)
        emit structureChanged(screen, focus);
    else
        emit programChanged(screen, program);
}

void EditorDocument::applyPrograms(int screen, const doc::Json& programs, const session::NodeRef& focus)
{
    if (Status set = doc::replacePrograms(m_workspace.project(), screen, programs); !set) {
        afterFailure(set.error());
        return;
    }
    emit structureChanged(screen, focus);
}

} // namespace lv::editor
