#pragma once

#include "session/workspace.h"

#include "document/treemodel.h"
#include "platform/result.h"

#include <string>
#include <vector>

namespace lv::session {

// The rules of the screen tree that every front end shares: check marks,
// which node the operator may leave, which commands a node allows, what the
// screen information page says, and when a screen counts as reachable.

// What a tree node stands for, by its place in the documents.
struct NodeRef {
    doc::TreeNode::Kind kind = doc::TreeNode::Kind::Group;
    int screen = -1;
    int program = -1;
    int area = -1;
    int group = 0; // a group's AbsoluteIndex

    static NodeRef of(const doc::TreeNode& node);
    bool operator==(const NodeRef&) const = default;
};

// The navigation state of a node kind, as the command enabling knows it:
// the kind's tree image, or kNoNode.
inline constexpr int kNoNode = 255;
int navigationKind(const doc::TreeNode& node, const Workspace& workspace);

// ---- Check marks ----

// Sets a node's check mark and what follows from it, and stores it: a
// screen's normal and shared programs take the screen's mark (its dynamic
// program keeps its own); a group's direct screens take the group's, whether
// they can be reached now or not, and keep their programs' marks. Each
// program document touched is saved, then the screen list. Group marks are
// not stored; the caller keeps them.
Status setCheckMark(Workspace& workspace, const doc::TreeNode& node, bool checked);

// Whether a node is checked in the documents (screens and programs).
bool storedCheckMark(const Workspace& workspace, const NodeRef& node);

// ---- Selection ----

// The selection procedure's memory: the current indexes and the node
// selected before, which decides whether the surface must be laid out anew
// and whether a program with overlapping areas is being left.
class Navigator {
public:
    struct Outcome {
        bool accepted = true;
        // When refused: the message for the operator and the node to go back to.
        std::string refusal;
        NodeRef stayOn;
        // The surface shows another program now (another screen or program).
        bool relayout = false;
    };

    Outcome select(const Workspace& workspace, const NodeRef& node);
    // Nothing selected (no node, or the tree was rebuilt).
    void clear();

    int screen() const { return m_screen; }
    int program() const { return m_program; }
    int area() const { return m_area; }
    int file() const { return m_file; }
    // The program the surface shows: the selected one, or the first of a selected screen.
    int shownProgram() const { return m_program >= 0 ? m_program : (m_screen >= 0 ? 0 : -1); }

private:
    bool m_hasPrevious = false;
    NodeRef m_previous;
    int m_previousScreen = -1;
    int m_previousProgram = -1;
    int m_screen = -1, m_program = -1, m_area = -1, m_file = -1;
};

// The width of a program's border on the screen: its border width when the
// border is shown, 0 otherwise.
int programBorderWidth(const doc::Json& program);

// ---- Commands ----

// Which commands a node kind allows (the command enabling table), and the
// ones that follow the screen's controller.
struct CommandStates {
    bool program = false;      // "General Program" and the toolbar's "Program"
    bool areas = false;        // "Image/Text Zone", "Dynamic Zone"
    bool sensors = false;      // temperature and humidity areas
    bool noise = false;
    bool remove = false;       // "Delete", "Delete Zone"
    bool files = false;        // "New", "Open", "Save As" program file
    bool device = false;       // the device commands and Send: need a screen
    bool screenEncryption = false;
    bool shared = false;       // the selected program is shared
};
CommandStates commandStates(int navigationKind, const Workspace& workspace, int screen, int program);

// The screen's controller speaks the password commands (code 64 or more).
bool controllerHasPasswords(const doc::Json& screenRecord);

// ---- Screen information page ----

struct ScreenInformation {
    std::string communication;
    std::string controller;
    std::string dimensions;
    std::string memory;
    std::string playFile;
    // When the screen last took its programs and which, as noted in
    // projectlist/LastSend.json; says so when no send was noted.
    std::string lastProgramSend;
};
ScreenInformation describeScreen(const Workspace& workspace, int screen);

} // namespace lv::session
