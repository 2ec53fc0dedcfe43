// The main window's editing of programs and areas: the commands that add and
// delete them, the layout surface, and the program and area pages, all
// through the one EditorDocument. The rules are the session's. What an edit
// returns is not looked at here: a refusal or a failed save reaches the
// operator through EditorDocument::failed.
#include "editor/mainwindow.h"

#include "editor/areapage.h"
#include "editor/areapreviews.h"
#include "editor/editordocument.h"
#include "editor/layoutsurface.h"
#include "editor/programpage.h"
#include "editor/screentreemodel.h"

#include "session/areasettings.h"
#include "session/programrules.h"

#include "compiler/borders.h"
#include "compiler/pixelplanes.h"
#include "compiler/preview.h"
#include "compiler/screenparams.h"
#include "document/areagrid.h"
#include "document/templates.h"
#include "i18n/apptexts.h"
#include "i18n/translate.h"

#include <QAction>
#include <QLabel>
#include <QStackedWidget>
#include <QTreeView>
#include <QUndoStack>

namespace lv::editor {

namespace {

using Kind = doc::TreeNode::Kind;

// Undo steps that merge with the one before when it was the same kind of
// change to the same thing.
enum MergeId { MergeProgramField = 1, MergeAreaField, MergeSnap, MergeNudge };

// Any stored value outside 1 to 3 counts as 1, so pages and previews always get a usable count; 0
// and 4 both give 1.
int screenColors(const doc::Json& screen)
{
    const int colors = doc::readInt(screen, "Screen_color");
    return colors >= 1 && colors <= 3 ? colors : 1;
}

} // namespace

// Every member connected here is dereferenced at once, so m_document, the pages, the surface, the
// previews and the tree must already exist. buildFiles runs before the fileSelected connection is
// made.
void TFrm_Main::buildEditing()
{
    m_areaPage->setDocumentsFolder(QString::fromStdString(m_workspace.folder().documents.string()));
    connect(m_document, &EditorDocument::structureChanged, this, &TFrm_Main::onStructureChanged);
    connect(m_document, &EditorDocument::programChanged, this, &TFrm_Main::onProgramChanged);
    connect(m_document, &EditorDocument::failed, this, [this](const QString& message) { ask(message, false); });
    connect(m_document, &EditorDocument::notice, this, [this](const QString& message) {
        m_message->setText(message);
        m_message->setToolTip(message);
    });
    // The document asks this when a file changed on disk after it was read, and ask's answer is
    // returned to it. By the question's own wording, OK overwrites the other version and Cancel
    // takes it.
    m_document->setDiskChangeQuestion([this](const QString& file) {
        return ask(qtr("%1 was changed by another program after Lumivarta read it.\n\nOK: save the change made here "
                       "over it.\nCancel: keep the other program's version and show it here.")
                       .arg(file),
                   true);
    });

    // Undo and Redo are redrawn on both index and clean changes. The direct call sets them for the
    // stack's starting state.
    QUndoStack* stack = m_document->undoStack();
    connect(stack, &QUndoStack::indexChanged, this, &TFrm_Main::refreshUndoActions);
    connect(stack, &QUndoStack::cleanChanged, this, &TFrm_Main::refreshUndoActions);
    refreshUndoActions();

    // A preview that becomes ready redraws the surface only when its screen and program are the
    // ones shown; others are ignored here.
    connect(m_previews, &AreaPreviews::previewReady, this, [this](int screen, int program) {
        if (screen == m_shownScreen && program == m_shownProgram)
            refreshSurface();
    });
    connect(m_previews, &AreaPreviews::filesChanged, this, [this] { refreshSurface(); });

    connect(m_surface, &LayoutSurface::areaSelected, this, &TFrm_Main::selectSurfaceArea);
    // With no area selected, a background click changes nothing; only when an area is selected
    // does the tree move to the program node.
    connect(m_surface, &LayoutSurface::backgroundSelected, this, [this] {
        // The program itself: its page, no area selected.
        if (m_shownProgram >= 0 && m_navigator.area() >= 0)
            m_tree->setCurrentIndex(m_model->indexOf({Kind::Program, m_shownScreen, m_shownProgram, -1, 0}));
    });
    connect(m_surface, &LayoutSurface::areaDragged, this, &TFrm_Main::onAreaDragged);
    // During a drag, only the page's coordinates follow the rectangle, and only for the
    // navigator's selected area. The document changes only on areaDragged.
    connect(m_surface, &LayoutSurface::areaDragging, this, [this](int index, const session::AreaRect& rect) {
        if (index == m_navigator.area())
            m_areaPage->showDraggedRect(rect);
    });
    connect(m_surface, &LayoutSurface::deleteRequested, this, &TFrm_Main::DeleteSelected);
    // The Delete key deletes the selected program or area, as the menu's
    // "Delete Zone" does, where the focus is on the tree or the surface
    // (not in a page's fields, where it deletes characters).
    m_tree->addAction(action(Command::DeleteZone));
    m_surface->addAction(action(Command::DeleteZone));
    connect(m_surface, &LayoutSurface::snapRequested, this, &TFrm_Main::snapSelectedArea);
    connect(m_surface, &LayoutSurface::nudgeRequested, this, &TFrm_Main::nudgeSelectedArea);
    // The surface's selected area, if any, becomes the tree's current node. Then the tree takes
    // focus and TreeClick runs, so the pages follow that node even when no area was selected.
    connect(m_surface, &LayoutSurface::tabPressed, this, [this] {
        const int area = m_surface->selectedArea();
        if (area >= 0)
            m_tree->setCurrentIndex(m_model->indexOf({Kind::Area, m_shownScreen, m_shownProgram, area, 0}));
        m_tree->setFocus(Qt::TabFocusReason);
        TreeClick();
    });

    connect(m_programPage, &ProgramPage::settingsEdited, this, &TFrm_Main::onProgramSettings);
    connect(m_programPage, &ProgramPage::kindChosen, this, &TFrm_Main::onKindChosen);
    connect(m_programPage, &ProgramPage::message, this, [this](const QString& text) { ask(text, false); });

    connect(m_areaPage, &AreaPage::nameEdited, this, [this](const std::string& name) {
        const int screen = m_navigator.screen(), program = m_navigator.program(), area = m_navigator.area();
        // A rename needs a selected area. The new record is built by applyAreaName from the record
        // the page currently holds.
        if (area < 0)
            return;
        static_cast<void>(m_document->setAreaRecord(screen, program, area,
                                                    session::applyAreaName(m_areaPage->area(), name), qtr("Rename area")));
    });
    connect(m_areaPage, &AreaPage::coordinateEdited, this, &TFrm_Main::onCoordinateEdited);
    connect(m_areaPage, &AreaPage::alignRequested, this, &TFrm_Main::alignSelectedArea);
    connect(m_areaPage, &AreaPage::areaEdited, this, [this](const doc::Json& edited, const QString& what, int field) {
        const int screen = m_navigator.screen(), program = m_navigator.program(), area = m_navigator.area();
        const doc::Json* p = shownProgram();
        if (area < 0 || !p)
            return;
        // The sensor sample size is written into the record from the program's inner bounds and
        // the unit setting before it is stored. Edits carrying the same field number share a merge
        // key, so a run of them becomes one undo step.
        const session::InnerBounds bounds =
            session::InnerBounds::of(m_workspace.project().screens()[static_cast<size_t>(screen)], *p);
        const doc::Json record = session::withSensorSampleSize(edited, bounds, m_document->chineseUnits());
        // The page's file first: the edit refills the page at once.
        m_fileIndex = m_areaPage->selectedFile();
        static_cast<void>(
            m_document->setAreaRecord(screen, program, area, record, what, {MergeAreaField, QString::number(field)}));
    });
    buildFiles();
    // The picked file becomes the one previewed for the selected area; refreshSurface passes
    // m_fileIndex only for that area.
    connect(m_areaPage, &AreaPage::fileSelected, this, [this](int file) {
        m_fileIndex = file;
        refreshSurface();
    });
}

const doc::Json* TFrm_Main::shownProgram() const
{
    // Returns null when the shown screen or program is out of range, including -1 after a
    // structure change. Otherwise it points into the project's program list.
    const doc::Json* programs = m_shownScreen >= 0 && m_shownScreen < m_workspace.project().screenCount()
        ? m_workspace.project().programs(m_shownScreen)
        : nullptr;
    if (!programs || m_shownProgram < 0 || m_shownProgram >= static_cast<int>(programs->size()))
        return nullptr;
    return &(*programs)[static_cast<size_t>(m_shownProgram)];
}

// ---- The surface ----

void TFrm_Main::refreshSurface()
{
    const doc::Project& project = m_workspace.project();
    // An out-of-range screen clears the surface. A shown screen with no shown program appears
    // empty, with border 0 and no border picture or areas.
    if (m_shownScreen < 0 || m_shownScreen >= project.screenCount()) {
        m_surface->clearScreen();
        return;
    }
    const doc::Json& screen = project.screens()[static_cast<size_t>(m_shownScreen)];
    const int width = doc::readInt(screen, "Screen_Width"), height = doc::readInt(screen, "Screen_Height");
    const int colors = screenColors(screen);
    const int pixelOrder = compiler::readScreenParams(screen).pixelOrder;
    const doc::Json* program = shownProgram();
    if (!program) {
        m_surface->setScreen(width, height, 0);
        m_surface->setBorderPicture({});
        m_surface->setAreas({});
        return;
    }
    const session::InnerBounds bounds = session::InnerBounds::of(screen, *program);
    m_surface->setScreen(width, height, bounds.border);

    // The border as the screen shows it, drawn again only when it changed.
    const compiler::BorderSettings border = compiler::BorderSettings::fromProgram(*program);
    const doc::Json* frames = doc::readArray(*program, "Pro_tagFrameSetting");
    // The key joins the first frame setting's JSON text with the size, color count and pixel
    // order. For example, no frames on a 64x32 screen with 2 colors and order 0 gives
    // "|64x32|2|0". Only a change in one of these redraws the border.
    const std::string key = (frames && !frames->empty() ? (*frames)[0].dump() : std::string()) + "|"
        + std::to_string(width) + "x" + std::to_string(height) + "|" + std::to_string(colors) + "|"
        + std::to_string(pixelOrder);
    if (key != m_borderKey) {
        m_borderKey = key;
        // The player's border, as the screen will show it at rest; the
        // preview's drawing of the pattern when the program cannot be compiled.
        m_borderPicture = compiler::playedBorder(screen, *program);
        // The pattern drawing is used when the played border is empty or not exactly the screen's
        // size. It is then mapped into the screen's colors and pixel order.
        if (m_borderPicture.isNull() || m_borderPicture.size() != QSize(width, height)) {
            m_borderPicture = compiler::borderPreview(border, width, height);
            compiler::showInScreenColors(m_borderPicture, colors, pixelOrder);
        }
    }
    m_surface->setBorderPicture(m_borderPicture);

    // An area is marked selected only when the navigator is on the shown screen and program;
    // otherwise -1 marks none.
    const int selected = m_navigator.screen() == m_shownScreen && m_navigator.program() == m_shownProgram
        ? m_navigator.area()
        : -1;
    std::vector<SurfaceArea> areas;
    // An index past the end of this list counts as not overlapping.
    const std::vector<bool> inOverlap = session::AreasInOverlap(*program);
    if (const doc::Json* list = doc::readArray(*program, "Pro_lstArea"))
        for (size_t i = 0; i < list->size(); ++i) {
            const doc::Json& record = (*list)[i];
            SurfaceArea a;
            a.type = doc::readInt(record, "Area_type");
            // Where the screen will draw it: an area stored off the grid of
            // 8 columns shows at the controller's place, its picture cut to
            // the width drawn there.
            a.rect = doc::controllerPlace(a.type, doc::areaRect(record));
            a.offGrid = a.rect != doc::areaRect(record);
            a.overlapping = i < inOverlap.size() && inOverlap[i];
            a.name = QString::fromStdString(doc::readString(record, "Area_Name"));
            // Temperature and humidity areas can be moved on the surface but not resized.
            a.resizable = a.type != doc::TemperatureArea && a.type != doc::HumidityArea;
            // Only the selected area's preview uses the page's chosen file; every other area
            // passes -1.
            const AreaPreviews::Result preview =
                m_previews->request(m_shownScreen, m_shownProgram, record, colors, pixelOrder,
                                    static_cast<int>(i) == selected ? m_fileIndex : -1, m_document->chineseUnits());
            // When the drawn place differs from the stored one and a picture exists, the picture
            // is cut from its top left to the drawn size. For example, a stored width of 40 drawn
            // at 32 keeps the left 32 columns.
            a.picture = a.rect == doc::areaRect(record) || preview.picture.isNull()
                ? preview.picture
                : preview.picture.copy(0, 0, a.rect.width, a.rect.height);
            // The page's warnings come from the same preview the surface draws for the selected
            // area, so the two agree.
            if (static_cast<int>(i) == selected)
                m_areaPage->setWarnings(preview.warnings, preview.warningsKnown);
            areas.push_back(std::move(a));
        }
    m_surface->setAreas(std::move(areas));
    // The areas are set before the selection, so the selected index refers to the new list.
    m_surface->setSelectedArea(selected);
}

void TFrm_Main::selectSurfaceArea(int index)
{
    const QModelIndex node = m_model->indexOf({Kind::Area, m_shownScreen, m_shownProgram, index, 0});
    // The tree is touched only when the node exists and differs from the current one, so clicking
    // the already selected area does not set the index again.
    if (node.isValid() && node != m_tree->currentIndex())
        m_tree->setCurrentIndex(node);
}

void TFrm_Main::onAreaDragged(int index, const session::AreaRect& rect, bool resized)
{
    // The dragged area is selected first. If the document refuses the new rectangle, the surface
    // and the page are redrawn from the stored record, so the dragged outline and typed values do
    // not linger.
    if (m_navigator.area() != index)
        selectSurfaceArea(index);
    if (!m_document->setAreaRect(m_shownScreen, m_shownProgram, index, rect,
                                 resized ? qtr("Resize area") : qtr("Move area"))) {
        refreshSurface(); // back to where the document has it
        ShowAreaProper(m_shownScreen, m_shownProgram, index);
    }
}

void TFrm_Main::moveSelectedArea(const session::AreaRect& rect, const QString& text, int mergeId,
                                 const QString& mergeKey)
{
    const int area = m_navigator.area();
    if (area < 0)
        return;
    // The merge id and key let repeated steps of the same kind fold into one undo step, such as
    // snaps in one direction or nudges by the same dx and dy. Align passes -1 and an empty key.
    static_cast<void>(
        m_document->setAreaRect(m_navigator.screen(), m_navigator.program(), area, rect, text, {mergeId, mergeKey}));
}

std::optional<TFrm_Main::Placing> TFrm_Main::selectedPlacing() const
{
    const doc::Json* program = shownProgram();
    const int area = m_navigator.area();
    // Empty when no program is shown, no area is selected, the navigator is on a different program
    // than the surface, or the area index is past the list. The snap, nudge, align and
    // typed-coordinate commands all start from this.
    if (!program || area < 0 || m_navigator.program() != m_shownProgram)
        return std::nullopt;
    const doc::Json* list = doc::readArray(*program, "Pro_lstArea");
    if (!list || area >= static_cast<int>(list->size()))
        return std::nullopt;
    const doc::Json& record = (*list)[static_cast<size_t>(area)];
    return Placing{session::drawnAreas(*program),
                   session::InnerBounds::of(m_workspace.project().screens()[static_cast<size_t>(m_shownScreen)], *program),
                   area, doc::readInt(record, "Area_type"), doc::areaRect(record)};
}

void TFrm_Main::snapSelectedArea(session::SnapDirection direction)
{
    const std::optional<Placing> p = selectedPlacing();
    if (!p)
        return;
    const session::AreaRect snapped = session::snapArea(p->placing(), p->shown(), direction);
    // A snap that leaves the stored rectangle as it was stores nothing, so snapping against an
    // edge adds no undo step.
    if (snapped != p->stored)
        moveSelectedArea(snapped, qtr("Snap area"), MergeSnap, QString::number(static_cast<int>(direction)));
}

void TFrm_Main::nudgeSelectedArea(int dx, int dy)
{
    const std::optional<Placing> p = selectedPlacing();
    if (!p)
        return;
    const session::AreaRect moved = session::nudgeArea(p->placing(), p->shown(), dx, dy);
    if (moved != p->stored)
        moveSelectedArea(moved, qtr("Move area"), MergeNudge, QStringLiteral("%1,%2").arg(dx).arg(dy));
}

void TFrm_Main::alignSelectedArea()
{
    const std::optional<Placing> p = selectedPlacing();
    if (!p)
        return;
    // Align starts from the stored rectangle, while snap and nudge also use the shown one.
    const session::AreaRect aligned = session::alignArea(p->placing(), p->stored);
    if (aligned != p->stored)
        moveSelectedArea(aligned, qtr("Align area"), -1, {});
}

// ---- Adding and deleting ----

void TFrm_Main::AddProgram()
{
    const int screen = currentScreen();
    // A program can be added with only a screen current, whatever is selected under it.
    if (screen < 0)
        return;
    static_cast<void>(m_document->addProgram(screen));
}

void TFrm_Main::AddArea(int type)
{
    // A program or one of its areas must be selected.
    const int screen = currentScreen();
    const int program = m_navigator.program();
    if (screen < 0 || program < 0)
        return;
    static_cast<void>(m_document->addArea(screen, program, type));
}

void TFrm_Main::DeleteSelected()
{
    // A selected area is deleted; otherwise the program is. A shared program refuses both before
    // any question is asked. When the program is the screen's only one, the question speaks of
    // emptying its information, and deleteProgram is called either way.
    const int screen = currentScreen();
    const int program = m_navigator.program();
    const int area = m_navigator.area();
    const doc::Json* programs = screen >= 0 ? m_workspace.project().programs(screen) : nullptr;
    if (!programs || program < 0 || program >= static_cast<int>(programs->size()))
        return;
    if (doc::readInt((*programs)[static_cast<size_t>(program)], "Pro_showstyle") == doc::SharedProgram) {
        ask(qtr("The program has been shared lock, for editing,the canceled programs sharing"), false);
        return;
    }
    if (area >= 0) {
        if (ask(qtr("Continue to delete this item?"), true))
            static_cast<void>(m_document->deleteArea(screen, program, area));
        return;
    }
    const bool only = programs->size() == 1;
    if (!ask(only ? qtr("At least one program under the screen, sure to empty the program information?")
                  : qtr("Continue to delete this item?"),
             true))
        return;
    static_cast<void>(m_document->deleteProgram(screen, program));
}

void TFrm_Main::refreshUndoActions()
{
    // Returns at once while there is no document yet.
    if (!m_document)
        return;
    // The menu names the step the key would take back or do again.
    const QUndoStack* stack = m_document->undoStack();
    QAction* undo = action(Command::Undo);
    QAction* redo = action(Command::Redo);
    undo->setEnabled(stack->canUndo());
    redo->setEnabled(stack->canRedo());
    undo->setText(stack->canUndo() ? qtr("Undo %1").arg(stack->undoText()) : qtr("Undo"));
    redo->setText(stack->canRedo() ? qtr("Redo %1").arg(stack->redoText()) : qtr("Redo"));
    undo->setToolTip(stack->canUndo() ? qtr("Undo: %1").arg(stack->undoText()) : qtr("Undo"));
    redo->setToolTip(stack->canRedo() ? qtr("Redo: %1").arg(stack->redoText()) : qtr("Redo"));
}

// ---- Following the document ----

void TFrm_Main::onStructureChanged(int screen, const session::NodeRef& focus)
{
    // Rows go and come: the selection is put back by hand, not by the view.
    const bool wasInClick = m_inClick;
    // m_inClick is held true while rows are rebuilt. It is then restored to its earlier value
    // rather than cleared, so a call made during a click leaves that click's flag as it was.
    m_inClick = true;
    m_model->refreshScreen(screen);
    m_tree->expandRecursively(GetScreenNode(screen));
    m_inClick = wasInClick;
    // Indices held before the change may no longer exist, so the navigator and the shown screen
    // and program are reset before a target is chosen.
    m_navigator.clear();
    m_shownScreen = m_shownProgram = -1;
    // If the focus node is gone, its program is tried, then the screen node. For example, when
    // focus names an area that no longer exists, its program is selected.
    QModelIndex target = m_model->indexOf(focus);
    if (!target.isValid() && focus.program >= 0)
        target = m_model->indexOf({Kind::Program, screen, focus.program, -1, 0});
    if (!target.isValid())
        target = GetScreenNode(screen);
    selectIndexQuietly(target);
    TreeClick();
}

void TFrm_Main::onProgramChanged(int screen, int program)
{
    // Tree texts and shared copies are refreshed for any changed program. The surface is redrawn
    // only when it shows that program, and the pages are refilled only when the navigator is on
    // it.
    m_model->refreshTexts(screen);
    refreshSharedCopies(screen, program);
    if (screen == m_shownScreen && program == m_shownProgram)
        refreshSurface();
    if (screen != m_navigator.screen() || program != m_navigator.program())
        return;
    if (m_navigator.area() >= 0)
        ShowAreaProper(screen, program, m_navigator.area());
    else
        ShowProjectProper(screen, program);
    // The caption takes the tree's current display text, which refreshTexts has just renewed.
    m_pageCaption->setText(m_tree->currentIndex().data(Qt::DisplayRole).toString());
}

// ---- The pages ----

void TFrm_Main::ShowProjectProper(int screen, int program)
{
    // Bad indices return without filling. The Loading object on m_flags lasts to the end of the
    // method and covers the whole page fill.
    const doc::Json* programs = m_workspace.project().programs(screen);
    if (!programs || program < 0 || program >= static_cast<int>(programs->size()))
        return;
    const Loading loading(m_flags);
    m_programPage->fill((*programs)[static_cast<size_t>(program)],
                        screenColors(m_workspace.project().screens()[static_cast<size_t>(screen)]),
                        QDate::currentDate());
    // The tree's flag and the page's line say the same, from one reckoning.
    m_programPage->setNeverPlays(m_model->indexOf({Kind::Program, screen, program, -1, 0})
                                     .data(ScreenTreeModel::NeverPlaysRole)
                                     .toString()
                                     .toStdString());
}

void TFrm_Main::ShowAreaProper(int screen, int program, int area)
{
    // Any given area can be filled here, not only the one on the surface. Its preview uses
    // m_fileIndex, as refreshSurface does for the selected area, so the page and the surface show
    // the same file.
    const doc::Json* programs = m_workspace.project().programs(screen);
    if (!programs || program < 0 || program >= static_cast<int>(programs->size()))
        return;
    const doc::Json& p = (*programs)[static_cast<size_t>(program)];
    const doc::Json* areas = doc::readArray(p, "Pro_lstArea");
    if (!areas || area < 0 || area >= static_cast<int>(areas->size()))
        return;
    const doc::Json& screenRecord = m_workspace.project().screens()[static_cast<size_t>(screen)];
    const Loading loading(m_flags);
    m_areaPage->fill((*areas)[static_cast<size_t>(area)],
                     {screenColors(screenRecord), session::InnerBounds::of(screenRecord, p), m_document->chineseUnits()},
                     m_fileIndex);
    const AreaPreviews::Result preview =
        m_previews->request(screen, program, (*areas)[static_cast<size_t>(area)], screenColors(screenRecord),
                            compiler::readScreenParams(screenRecord).pixelOrder, m_fileIndex,
                            m_document->chineseUnits());
    m_areaPage->setWarnings(preview.warnings, preview.warningsKnown);
}

void TFrm_Main::onProgramSettings(const session::ProgramSettings& settings, int field)
{
    const int screen = m_navigator.screen(), program = m_navigator.program();
    const doc::Json* programs = m_workspace.project().programs(screen);
    if (!programs || program < 0 || program >= static_cast<int>(programs->size()))
        return;
    const doc::Json& before = (*programs)[static_cast<size_t>(program)];
    // A program without a name cannot be told apart in the tree or in the
    // controller's list: the name it had stays.
    if (field == ProgramPage::Name && QString::fromStdString(settings.name).trimmed().isEmpty()) {
        m_message->setText(qtr("A program needs a name; the previous name is kept."));
        m_message->setToolTip(m_message->text());
        ShowProjectProper(screen, program);
        return;
    }
    doc::Json record = session::applyProgramSettings(before, settings);
    // A border that appears, grows or shrinks re-places every area inside it,
    // in the document as on the surface.
    const doc::Json& screenRecord = m_workspace.project().screens()[static_cast<size_t>(screen)];
    const session::InnerBounds bounds = session::InnerBounds::of(screenRecord, record);
    // Areas that move or shrink never come to cover one another.
    if (doc::Json* areas = doc::readArray(record, "Pro_lstArea")) {
        std::vector<int> types;
        std::vector<session::AreaRect> places;
        for (const doc::Json& area : *areas) {
            types.push_back(doc::readInt(area, "Area_type"));
            places.push_back(doc::areaRect(area));
        }
        // Each area's X, Y, width and height are overwritten by index from keepAllInside's result.
        // Should it return fewer rectangles than there are areas, the rest keep their places.
        const std::vector<session::AreaRect> inside = session::keepAllInside(bounds, types, places);
        for (size_t i = 0; i < inside.size(); ++i) {
            doc::Json& area = (*areas)[i];
            area["Area_X"] = inside[i].x;
            area["Area_Y"] = inside[i].y;
            area["Area_Width"] = inside[i].width;
            area["Area_Height"] = inside[i].height;
        }
    }
    // Spin boxes and pickers step through values: one undo step for a run of them.
    const bool merge = field == ProgramPage::Times || field == ProgramPage::Length || field == ProgramPage::Dates
        || field == ProgramPage::DailyTimes;
    const QString what = field == ProgramPage::Name ? qtr("Rename program") : qtr("Edit program");
    static_cast<void>(m_document->setProgramRecord(screen, program, std::move(record), what,
                                                   merge ? EditorDocument::Merge{MergeProgramField, QString::number(field)}
                                                         : EditorDocument::Merge{}));
}

void TFrm_Main::onKindChosen(int kind)
{
    const int screen = m_navigator.screen(), program = m_navigator.program();
    const doc::Json* programs = m_workspace.project().programs(screen);
    if (!programs || program < 0 || program >= static_cast<int>(programs->size()))
        return;
    // Choosing the kind the program already has does nothing.
    if (doc::readInt((*programs)[static_cast<size_t>(program)], "Pro_showstyle") == kind)
        return;
    // Making a program dynamic while another program on the screen is already dynamic asks first;
    // the search stops at the first one found. Cancel refills the page, so its kind picker goes
    // back.
    if (kind == doc::DynamicProgram)
        for (size_t p = 0; p < programs->size(); ++p)
            if (static_cast<int>(p) != program && doc::readInt((*programs)[p], "Pro_showstyle") == doc::DynamicProgram) {
                if (!ask(qtr("    The screen has a dynamic program, the program is set to dynamic programming, the "
                             "original dynamic program will set the program back to normal. Continue?"),
                         true)) {
                    ShowProjectProper(screen, program);
                    return;
                }
                break;
            }
    static_cast<void>(m_document->setProgramKind(screen, program, kind));
}

void TFrm_Main::onCoordinateEdited(session::AreaField field, std::optional<int> value)
{
    const std::optional<Placing> p = selectedPlacing();
    if (!p)
        return;
    const int area = p->selected;
    // The typed value goes through typeAreaValue with the placing and the shown rectangle. When
    // the result equals the stored rectangle or the document refuses it, the page is refilled and
    // shows the corrected value. X and Y name the step "Move area"; any other field names it
    // "Resize area". Each field gets its own merge key.
    const session::AreaRect typed = session::typeAreaValue(p->placing(), p->shown(), field, value);
    if (typed == p->stored || !m_document->setAreaRect(m_shownScreen, m_shownProgram, area, typed,
                                                       field == session::AreaField::X || field == session::AreaField::Y
                                                           ? qtr("Move area")
                                                           : qtr("Resize area"),
                                                       {MergeAreaField, QStringLiteral("rect%1").arg(static_cast<int>(field))}))
        ShowAreaProper(m_shownScreen, m_shownProgram, area); // the corrected value, in place
}

} // namespace lv::editor
