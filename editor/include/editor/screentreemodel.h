#pragma once

#include "session/screentree.h"
#include "session/workspace.h"

#include "document/treemodel.h"

#include <QAbstractItemModel>
#include <QIcon>

#include <map>
#include <string>
#include <unordered_map>

namespace lv::editor {

// The screen tree over the documents: groups, screens, programs and areas
// in document order. Texts and check marks are read from the documents each
// time they are shown; a check mark set here goes through the session's rule
// and is saved at once. Only the shape of the tree is kept, and rebuilt with
// reload() whenever the documents are loaded again.
class ScreenTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        ImageRole = Qt::UserRole + 1, // the node's tree image: its kind
        KindRole,                     // doc::TreeNode::Kind as int
        ScreenRole,
        ProgramRole,
        AreaRole,
        NeverPlaysRole, // a program's reason it can never play (translated); none when it can
    };

    explicit ScreenTreeModel(session::Workspace& workspace, QObject* parent = nullptr);

    void reload();
    // A screen's programs or areas were added or removed: its rows are
    // taken out and put in again from the documents.
    void refreshScreen(int screen);
    // Names changed: the screen's rows are shown again.
    void refreshTexts(int screen);
    // The tree image of a screen changes with the online lists.
    void setScreenImage(int screen, int image);
    int screenImage(int screen) const;

    const doc::TreeNode* node(const QModelIndex& index) const;
    QModelIndex indexOf(const session::NodeRef& ref) const;
    // "0/1/2": screen 0, its program 1, that program's area 2 (positions in
    // the documents); an empty index when there is no such node.
    QModelIndex indexForPath(const QString& path) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    static QIcon iconForImage(int image);

signals:
    // A check mark could not be stored (the message names the file).
    void saveFailed(const QString& message);

private:
    const std::vector<doc::TreeNode>& roots() const;
    const std::vector<doc::TreeNode>& siblingsOf(const doc::TreeNode* node) const;
    void indexParents(const std::vector<doc::TreeNode>& nodes, const doc::TreeNode* parent);
    void forgetParents(const std::vector<doc::TreeNode>& nodes);
    QString text(const doc::TreeNode& node) const;
    bool checked(const doc::TreeNode& node) const;
    void emitSubtreeChanged(const QModelIndex& index);
    // Why the program can never play, as its schedule and the screen's
    // timer stand; null when it can (or its document is not read yet).
    const std::string* neverPlays(int screen, int program) const;

    session::Workspace& m_workspace;
    std::unordered_map<const doc::TreeNode*, const doc::TreeNode*> m_parents;
    std::map<int, bool> m_groupChecked;  // by AbsoluteIndex; groups start checked
    std::map<int, int> m_screenImages;   // by screen, once the online lists changed it
    mutable std::map<int, std::map<int, std::string>> m_never; // by screen, then program: the reason
};

} // namespace lv::editor
