/*
 * Presents the project's tree of groups, screens, programs and areas to Qt views as a one-column
 * tree whose indexes point straight at doc::TreeNode objects owned by the project. m_parents maps
 * each node's address to its parent's address, with null for roots; reload rebuilds it and
 * refreshScreen patches it. index, parent and indexOf derive rows from pointer offsets into the
 * sibling vectors. Group check marks, screen images set at run time and per-screen never-playing
 * reasons are cached beside the tree. The never reasons are worked out only when first needed, and
 * are dropped when programs, texts or marks change.
 */
#include "editor/screentreemodel.h"

#include "session/scheduleview.h"
#include "session/screenschedule.h"

#include "document/json.h"
#include "i18n/translate.h"

#include <algorithm>

namespace lv::editor {

using Kind = doc::TreeNode::Kind;

ScreenTreeModel::ScreenTreeModel(session::Workspace& workspace, QObject* parent)
    : QAbstractItemModel(parent)
    , m_workspace(workspace)
{
    // The first reload builds every map for the tree as loaded.
    reload();
}

void ScreenTreeModel::reload()
{
    // All caches are cleared and rebuilt inside the reset, since m_parents is keyed by node
    // addresses.
    beginResetModel();
    m_parents.clear();
    m_groupChecked.clear();
    m_screenImages.clear();
    m_never.clear();
    indexParents(roots(), nullptr);
    endResetModel();
}

void ScreenTreeModel::refreshScreen(int screen)
{
    // A screen that is not in the tree yields an invalid index, and nothing is done.
    const QModelIndex at = indexOf({Kind::Screen, screen, -1, -1, 0});
    if (!at.isValid())
        return;
    m_never.erase(screen);
    // The const_cast is needed because node() returns a const pointer into the tree owned by the
    // project.
    auto* screenNode = const_cast<doc::TreeNode*>(node(at));
    doc::Project& project = m_workspace.project();
    // The new program nodes are fetched first. The old children are removed inside
    // begin/endRemoveRows, and forgetParents runs while they still exist, since m_parents is keyed
    // by their addresses. The new list is then installed inside begin/endInsertRows.
    std::vector<doc::TreeNode> nodes = project.programNodes(screen);
    if (const int rows = static_cast<int>(screenNode->children.size()); rows > 0) {
        beginRemoveRows(at, 0, rows - 1);
        forgetParents(screenNode->children);
        project.setProgramNodes(screen, {});
        endRemoveRows();
    }
    if (!nodes.empty()) {
        beginInsertRows(at, 0, static_cast<int>(nodes.size()) - 1);
        project.setProgramNodes(screen, std::move(nodes));
        // The newly installed children are indexed with the screen node as their parent.
        indexParents(screenNode->children, screenNode);
        endInsertRows();
    }
}

void ScreenTreeModel::refreshTexts(int screen)
{
    // Names and marks are read from the project on demand, so dropping the screen's never cache
    // and announcing the whole subtree as changed is enough.
    m_never.erase(screen);
    const QModelIndex at = indexOf({Kind::Screen, screen, -1, -1, 0});
    if (at.isValid())
        emitSubtreeChanged(at);
}

void ScreenTreeModel::forgetParents(const std::vector<doc::TreeNode>& nodes)
{
    // Children are forgotten before their parent, so the whole subtree leaves m_parents.
    for (const doc::TreeNode& n : nodes) {
        forgetParents(n.children);
        m_parents.erase(&n);
    }
}

void ScreenTreeModel::indexParents(const std::vector<doc::TreeNode>& nodes, const doc::TreeNode* parent)
{
    for (const doc::TreeNode& n : nodes) {
        // Roots get a null parent. A group's mark is seeded from the node here, and later changes
        // from setData live only in m_groupChecked.
        m_parents[&n] = parent;
        if (n.kind == Kind::Group)
            m_groupChecked[n.absoluteIndex] = n.checked;
        indexParents(n.children, &n);
    }
}

const std::vector<doc::TreeNode>& ScreenTreeModel::roots() const
{
    return m_workspace.project().tree();
}

const std::vector<doc::TreeNode>& ScreenTreeModel::siblingsOf(const doc::TreeNode* node) const
{
    const auto p = m_parents.find(node);
    // Roots, which have a null parent, and unknown nodes both read as top level.
    return p != m_parents.end() && p->second ? p->second->children : roots();
}

const doc::TreeNode* ScreenTreeModel::node(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<const doc::TreeNode*>(index.internalPointer()) : nullptr;
}

QModelIndex ScreenTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    const std::vector<doc::TreeNode>& children = parent.isValid() ? node(parent)->children : roots();
    if (row >= static_cast<int>(children.size()))
        return {};
    // The internal pointer is the node's address within its sibling vector, valid only until that
    // vector changes. reload and refreshScreen wrap such changes in model signals.
    return createIndex(row, 0, const_cast<doc::TreeNode*>(&children[static_cast<size_t>(row)]));
}

QModelIndex ScreenTreeModel::parent(const QModelIndex& child) const
{
    const doc::TreeNode* n = node(child);
    if (!n)
        return {};
    const auto p = m_parents.find(n);
    if (p == m_parents.end() || !p->second)
        return {};
    const doc::TreeNode* parentNode = p->second;
    const std::vector<doc::TreeNode>& siblings = siblingsOf(parentNode);
    // The parent's row is its offset in its own sibling vector. For example, a parent stored third
    // among the roots gets row 2.
    const int row = static_cast<int>(parentNode - siblings.data());
    return createIndex(row, 0, const_cast<doc::TreeNode*>(parentNode));
}

int ScreenTreeModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children.
    if (parent.column() > 0)
        return 0;
    return static_cast<int>(parent.isValid() ? node(parent)->children.size() : roots().size());
}

int ScreenTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QString ScreenTreeModel::text(const doc::TreeNode& n) const
{
    const doc::Project& project = m_workspace.project();
    // Groups, and nodes whose screen is out of range, show the text stored in the node.
    if (n.kind == Kind::Group || n.screen < 0 || n.screen >= project.screenCount())
        return QString::fromStdString(n.text);
    if (n.kind == Kind::Screen)
        return QString::fromStdString(doc::readString(project.screens()[static_cast<size_t>(n.screen)], "Screen_name"));
    // A document not built yet has not changed since the load: its scan's text holds.
    const doc::Json* programs = project.programsIfBuilt(n.screen);
    if (!programs || n.program < 0 || n.program >= static_cast<int>(programs->size()))
        return QString::fromStdString(n.text);
    const doc::Json& program = (*programs)[static_cast<size_t>(n.program)];
    if (n.kind == Kind::Program)
        return QString::fromStdString(doc::readString(program, "Pro_name"));
    // An area missing from the program's area list falls back to the node's stored text.
    const doc::Json* areas = doc::readArray(program, "Pro_lstArea");
    if (!areas || n.area < 0 || n.area >= static_cast<int>(areas->size()))
        return QString::fromStdString(n.text);
    return QString::fromStdString(doc::readString((*areas)[static_cast<size_t>(n.area)], "Area_Name"));
}

bool ScreenTreeModel::checked(const doc::TreeNode& n) const
{
    if (n.kind == Kind::Group) {
        const auto g = m_groupChecked.find(n.absoluteIndex);
        // A group with no entry counts as checked.
        return g == m_groupChecked.end() || g->second;
    }
    // Programs of a screen whose documents are not built use the node's own mark. Every other node
    // asks session storage.
    if (n.kind == Kind::Program && !m_workspace.project().programsIfBuilt(n.screen))
        return n.checked;
    return session::storedCheckMark(m_workspace, session::NodeRef::of(n));
}

int ScreenTreeModel::screenImage(int screen) const
{
    // An image set at run time wins. Otherwise a linear scan over all nodes finds the screen
    // node's stored image, and a screen not in the tree reads as offline.
    const auto i = m_screenImages.find(screen);
    if (i != m_screenImages.end())
        return i->second;
    for (const auto& [n, parent] : m_parents)
        if (n->kind == Kind::Screen && n->screen == screen)
            return n->image;
    return doc::ImageScreenOffline;
}

void ScreenTreeModel::setScreenImage(int screen, int image)
{
    // An unchanged image sends no signal.
    if (screenImage(screen) == image)
        return;
    m_screenImages[screen] = image;
    const QModelIndex at = indexOf({Kind::Screen, screen, -1, -1, 0});
    if (at.isValid())
        emit dataChanged(at, at, {Qt::DecorationRole, ImageRole});
}

QVariant ScreenTreeModel::data(const QModelIndex& index, int role) const
{
    const doc::TreeNode* n = node(index);
    if (!n)
        return {};
    // Screens use the run-time image. Every other node uses the image stored on it.
    const int image = n->kind == Kind::Screen ? screenImage(n->screen) : n->image;
    switch (role) {
    case Qt::DisplayRole:
        return text(*n);
    case Qt::ToolTipRole:
        // Programs with a never reason add it on a second line of the tooltip.
        if (const std::string* never = n->kind == Kind::Program ? neverPlays(n->screen, n->program) : nullptr)
            return text(*n) + QLatin1Char('\n') + qtr("Can never play: %1.").arg(QString::fromStdString(*never));
        return text(*n);
    case Qt::DecorationRole:
        // The never-plays icon replaces the program's usual image.
        if (n->kind == Kind::Program && neverPlays(n->screen, n->program))
            return QIcon(QStringLiteral(":/icons/never-plays.svg"));
        return iconForImage(image);
    case NeverPlaysRole:
        if (const std::string* never = n->kind == Kind::Program ? neverPlays(n->screen, n->program) : nullptr)
            return QString::fromStdString(*never);
        return {};
    case Qt::CheckStateRole:
        // Areas carry no check box, which matches flags.
        if (n->kind == Kind::Area)
            return {};
        return checked(*n) ? Qt::Checked : Qt::Unchecked;
    case ImageRole:
        return image;
    case KindRole:
        return static_cast<int>(n->kind);
    case ScreenRole:
        return n->screen;
    case ProgramRole:
        return n->program;
    case AreaRole:
        return n->area;
    default:
        return {};
    }
}

bool ScreenTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const doc::TreeNode* n = node(index);
    if (!n || role != Qt::CheckStateRole || n->kind == Kind::Area)
        return false;
    // Only Qt::Checked turns the mark on, so a partial state counts as off.
    const bool on = value.toInt() == Qt::Checked;
    if (n->kind == Kind::Group) {
        // Group marks live here only; the group's direct subgroups follow it.
        m_groupChecked[n->absoluteIndex] = on;
        for (const doc::TreeNode& child : n->children)
            if (child.kind == Kind::Group)
                m_groupChecked[child.absoluteIndex] = on;
    }
    // A mark change can change what plays, so every screen's never reasons are dropped.
    m_never.clear();
    // A failed store is reported through saveFailed, but the edit still returns true and the
    // subtree is repainted from the stored state.
    if (Status stored = session::setCheckMark(m_workspace, *n, on); !stored)
        emit saveFailed(QString::fromStdString(stored.error()));
    emitSubtreeChanged(index);
    return true;
}

// Recurses through every descendant, emitting one range per level of children, so a mark change on
// a group repaints every nested check box.
void ScreenTreeModel::emitSubtreeChanged(const QModelIndex& index)
{
    emit dataChanged(index, index, {Qt::CheckStateRole, Qt::DisplayRole});
    const int rows = rowCount(index);
    if (rows == 0)
        return;
    emit dataChanged(this->index(0, 0, index), this->index(rows - 1, 0, index), {Qt::CheckStateRole, Qt::DisplayRole});
    for (int r = 0; r < rows; ++r)
        emitSubtreeChanged(this->index(r, 0, index));
}

Qt::ItemFlags ScreenTreeModel::flags(const QModelIndex& index) const
{
    const doc::TreeNode* n = node(index);
    if (!n)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (n->kind != Kind::Area)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

// Linear search over every node in m_parents. The row comes from the node's offset among its
// siblings.
QModelIndex ScreenTreeModel::indexOf(const session::NodeRef& ref) const
{
    for (const auto& [n, parent] : m_parents) {
        if (session::NodeRef::of(*n) != ref)
            continue;
        const std::vector<doc::TreeNode>& siblings = siblingsOf(n);
        return createIndex(static_cast<int>(n - siblings.data()), 0, const_cast<doc::TreeNode*>(n));
    }
    return {};
}

QModelIndex ScreenTreeModel::indexForPath(const QString& path) const
{
    // The path is made of numbers separated by slashes: screen, then program, then area, with
    // empty parts skipped. For example, "3/0/2" asks for area 2 of program 0 of screen 3. More
    // than three parts, or a part that is not a number, gives an invalid index.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > 3)
        return {};
    bool ok = true;
    session::NodeRef ref;
    ref.kind = parts.size() == 1 ? Kind::Screen : parts.size() == 2 ? Kind::Program : Kind::Area;
    ref.screen = parts[0].toInt(&ok);
    if (parts.size() > 1 && ok)
        ref.program = parts[1].toInt(&ok);
    if (parts.size() > 2 && ok)
        ref.area = parts[2].toInt(&ok);
    return ok ? indexOf(ref) : QModelIndex();
}

const std::string* ScreenTreeModel::neverPlays(int screen, int program) const
{
    auto found = m_never.find(screen);
    if (found == m_never.end()) {
        // Worked out once per screen until its programs or texts change:
        // only the programs' schedules are compiled, no area.
        std::map<int, std::string> reasons;
        const doc::Project& project = m_workspace.project();
        // A screen whose programs are not built, or that is out of range, caches an empty map and
        // shows no reasons until its entry is dropped. Reasons are computed against the current
        // time when first asked for.
        if (const doc::Json* programs = project.programsIfBuilt(screen);
            programs && screen >= 0 && screen < project.screenCount())
            for (session::NeverPlayingProgram& n : session::neverPlayingPrograms(
                     project.screens()[static_cast<std::size_t>(screen)], *programs, session::wallClockNow()))
                reasons[n.program] = std::move(n.reason);
        found = m_never.emplace(screen, std::move(reasons)).first;
    }
    const auto reason = found->second.find(program);
    // The returned pointer points into the cache and stays valid only until that screen's entry is
    // erased.
    return reason == found->second.end() ? nullptr : &reason->second;
}

QIcon ScreenTreeModel::iconForImage(int image)
{
    const char* name = nullptr;
    switch (image) {
    case doc::ImageGroup: name = "group"; break;
    case doc::ImageScreenOnline: name = "screen-online"; break;
    case doc::ImageScreenOffline: name = "screen-offline"; break;
    case doc::ImageSharedProgram: name = "program-shared"; break;
    case doc::ImageDynamicProgram: name = "program-dynamic"; break;
    case doc::ImageTemperatureArea: name = "area-temperature"; break;
    case doc::ImageHumidityArea: name = "area-humidity"; break;
    case doc::ImageNoiseArea: name = "area-noise"; break;
    case doc::ImageDynamicArea: name = "area-dynamic"; break;
    default:
        // Image values not named above map by range: 6 to 9 give the normal program icon, 10 and
        // above give the picture-text area icon, and any other value gives an empty icon.
        if (image >= 6 && image <= 9)
            name = "program-normal";
        else if (image >= 10)
            name = "area-picture-text";
        break;
    }
    if (!name)
        return {};
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name)));
}

} // namespace lv::editor
