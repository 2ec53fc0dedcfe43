#pragma once

#include <QObject>

class QWidget;

namespace lv::editor {

// The window's "editing" and "loading" flags: a property page writes to the
// document only while the operator is in one of its controls (editing) and
// the page is not being filled from the document (loading), so that filling
// a page, or a value set by the program, never writes anything back.
struct EditFlags {
    bool editing = false;
    bool loading = false;
    bool canWrite() const { return editing && !loading; }
};

// Sets the editing flag while the operator is in a control: from the moment
// it gets the focus, is clicked or typed into, until it loses the focus.
class EditTracker : public QObject {
public:
    EditTracker(EditFlags& flags, QObject* parent);
    // Tracks the control and every control inside it.
    void track(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    EditFlags& m_flags;
    unsigned m_entered = 0;
};

// Sets the loading flag for as long as it lives.
class Loading {
public:
    explicit Loading(EditFlags& flags)
        : m_flags(flags)
        , m_was(flags.loading)
    {
        m_flags.loading = true;
    }
    ~Loading() { m_flags.loading = m_was; }
    Loading(const Loading&) = delete;
    Loading& operator=(const Loading&) = delete;

private:
    EditFlags& m_flags;
    bool m_was;
};

} // namespace lv::editor
