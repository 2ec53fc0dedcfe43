#pragma once

#include "session/screentree.h"
#include "session/workspace.h"

#include "document/json.h"
#include "document/operations.h"
#include "platform/result.h"

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

class QUndoStack;

namespace lv::editor {

// Steps that follow one another with the same merge key become one step
// (arrow-key nudges in one direction, edits of one field).
struct UndoMerge {
    int id = -1; // -1: never merged
    QString key; // what must be equal, besides the program
};

// The one object through which the editor changes programs and areas: every
// change goes through a typed document operation (saved at once) and becomes
// one step of the undo stack, and what changed is announced so that the
// tree, the layout surface and the property pages follow. The views never
// change the documents themselves.
//
// An undo or redo step puts the records back exactly as they were before or
// after (whole program records, or the whole program list when programs were
// added or removed), and is saved like any edit.
class EditorDocument : public QObject {
    Q_OBJECT
public:
    explicit EditorDocument(session::Workspace& workspace, QObject* parent = nullptr);
    ~EditorDocument() override;

    session::Workspace& workspace() { return m_workspace; }
    QUndoStack* undoStack() const { return m_stack; }

    using Merge = UndoMerge;

    // ---- Programs ----
    Result<int> addProgram(int screen);
    // Returns whether a new program took the place of the last one.
    Result<bool> deleteProgram(int screen, int program);
    Status setProgramKind(int screen, int program, int kind);
    Status setProgramRecord(int screen, int program, doc::Json record, const QString& text, Merge merge = {});

    // ---- Areas ----
    // A sensor area takes the size of its sample reading at once.
    Result<int> addArea(int screen, int program, int type);
    Status deleteArea(int screen, int program, int area);
    Status setAreaRecord(int screen, int program, int area, doc::Json record, const QString& text, Merge merge = {});
    Status setAreaRect(int screen, int program, int area, const doc::AreaRect& rect, const QString& text,
                       Merge merge = {});

    // The controller model's name ("KV-W1") for the refusals at the limits.
    std::string modelName(int screen) const;
    // Sensor units in Chinese (the compiler's choice for this language).
    bool chineseUnits() const;

    // Asked when a program document changed on disk since it was read: true
    // saves over it. Answering no keeps the file, and the document is read
    // again from it (the undo history of the editor is dropped then).
    void setDiskChangeQuestion(std::function<bool(const QString& file)> question);

    // What an undo step names its document by: the screen's identity, the
    // document's file and the panel the programs were laid out on. A step
    // writes only when all three are still the same.
    struct StepTarget {
        std::string screenSrc;
        std::filesystem::path document;
        int width = 0;
        int height = 0;
        bool operator==(const StepTarget&) const = default;
    };
    StepTarget stepTarget(int screen) const;
    // The screen a step writes now, or -1 with the reason.
    int resolveStep(const StepTarget& target, QString* why) const;

    // After the screen list was loaded again or changed under the stack (the
    // screen parameters dialog, sharing, program files): the steps whose
    // screen, document or panel are gone are dropped (said through notice),
    // the others stay, in their order.
    void screenListChanged();

    // Used by the undo steps.
    bool applyingSteps() const { return m_applying; }
    void stepDropped(const QString& step, const QString& why);
    void applyProgram(int screen, int program, const doc::Json& record, bool structure, const session::NodeRef& focus);
    void applyPrograms(int screen, const doc::Json& programs, const session::NodeRef& focus);

signals:
    // Programs or areas of a screen were added or removed (the tree's shape
    // changes); focus is the node to show now.
    void structureChanged(int screen, const session::NodeRef& focus);
    // A program's record changed (its page, its areas' places or pages).
    void programChanged(int screen, int program);
    // A save or a step failed: the message for the operator.
    void failed(const QString& message);
    // Something the operator should read in the status line.
    void notice(const QString& message);

private:
    const doc::Json* program(int screen, int program) const;
    void pushProgramStep(int screen, int program, doc::Json before, const QString& text, Merge merge,
                         const session::NodeRef& focusAfter, const session::NodeRef& focusBefore);
    void pushListStep(int screen, doc::Json before, const QString& text, const session::NodeRef& focusAfter,
                      const session::NodeRef& focusBefore);
    void afterFailure(const std::string& message);

    session::Workspace& m_workspace;
    QUndoStack* m_stack;
    std::function<bool(const QString&)> m_question;
    std::set<int> m_reload;
    bool m_applying = true; // false while the stack is built again // screens whose document the operator chose to keep as another program left it
};

} // namespace lv::editor
