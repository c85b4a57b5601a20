/*
 * Pushes an hourglass onto Qt's override-cursor stack for the object's lifetime; the destructor
 * pops it if the constructor pushed and an application still exists.
 */
#include "platform/ui/waitcursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace platform::ui {

WaitCursor::WaitCursor() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_active = true;
    }
}

WaitCursor::~WaitCursor() {
    if (m_active && QCoreApplication::instance() != nullptr) QGuiApplication::restoreOverrideCursor();
}

}  // namespace platform::ui
