#pragma once

#include "session/screentree.h"
#include "session/workspace.h"

#include "document/json.h"
#include "document/operations.h"
#include "platform/result.h"

#include <QObject>
#include <QString>

#include <functional>
#include <set>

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

    // Used by the undo steps.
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
    std::set<int> m_reload; // screens whose document the operator chose to keep as another program left it
};

} // namespace lv::editor
