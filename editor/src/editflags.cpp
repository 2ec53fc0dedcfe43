#include "editor/editflags.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QWidget>

namespace lv::editor {

EditTracker::EditTracker(EditFlags& flags, QObject* parent)
    : QObject(parent)
    , m_flags(flags)
{
}

void EditTracker::track(QWidget* widget)
{
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool EditTracker::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        m_flags.editing = true;
        ++m_entered;
        break;
    case QEvent::FocusOut: {
        // A control finishes its edit as it loses the focus (a line edit's
        // editingFinished): the flag goes only after that, and stays when
        // the focus went to another control of the pages.
        const unsigned entered = m_entered;
        QMetaObject::invokeMethod(
            this,
            [this, entered] {
                if (m_entered == entered)
                    m_flags.editing = false;
            },
            Qt::QueuedConnection);
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace lv::editor
