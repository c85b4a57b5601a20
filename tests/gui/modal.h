// Driving modal dialogs from GUI tests.
//
// A modal dialog (exec()) blocks the test until it closes, so a test queues what to do with each
// modal before it triggers the command: every queued step runs once, in order, on the next
// modal widget that becomes active. A modal that stays open after a nested message box becomes
// active again when the box closes and takes the next step.
#ifndef TESTS_GUI_MODAL_H
#define TESTS_GUI_MODAL_H

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

namespace guitest {

namespace detail {

struct ModalQueue {
    std::deque<std::function<void(QWidget*)>> steps;
    QPointer<QWidget> handled;
    QTimer* timer = nullptr;
};

inline ModalQueue& Queue() {
    static ModalQueue queue;
    return queue;
}

inline void Poll() {
    ModalQueue& queue = Queue();
    if (queue.steps.empty()) {
        queue.timer->stop();
        return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible() || modal == queue.handled.data()) return;
    queue.handled = modal;
    auto step = std::move(queue.steps.front());
    queue.steps.pop_front();
    step(modal);
    // A modal that the step left open may take the next step once it is active again.
    if (modal == queue.handled.data() && QApplication::activeModalWidget() == modal) queue.handled = nullptr;
}

}  // namespace detail

inline void ExpectModal(std::function<void(QWidget*)> step) {
    detail::ModalQueue& queue = detail::Queue();
    queue.steps.push_back(std::move(step));
    queue.handled = nullptr;
    if (queue.timer == nullptr) {
        queue.timer = new QTimer(qApp);
        queue.timer->setInterval(5);
        QObject::connect(queue.timer, &QTimer::timeout, [] { detail::Poll(); });
    }
    queue.timer->start();
}

inline int PendingModals() { return static_cast<int>(detail::Queue().steps.size()); }

inline void ClearModals() { detail::Queue().steps.clear(); }

inline QString MessageBoxText(QWidget* widget) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    return box != nullptr ? box->text() : QString();
}

// Records the box's text (when `text` is given) and presses its OK button.
inline void AcceptMessageBox(QWidget* widget, QString* text = nullptr) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (text != nullptr)
        *text = box != nullptr ? box->text()
                               : QStringLiteral("<not a message box: %1>").arg(widget->metaObject()->className());
    if (box != nullptr) {
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            ok->click();
            return;
        }
        box->accept();
    } else if (auto* dialog = qobject_cast<QDialog*>(widget)) {
        dialog->reject();
    } else {
        widget->close();
    }
}

// A queued step that records a message box's text and caption and presses OK.
struct Message {
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

inline void ExpectMessage(Message* into) {
    ExpectModal([into](QWidget* widget) {
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            into->caption = box->windowTitle();
            into->icon = box->icon();
        }
        AcceptMessageBox(widget, &into->text);
    });
}

#ifdef KERBOS_ARTIFACT_DIR
// Saves a picture of the widget as <artifact dir>/screenshots/<name>.png.
inline bool SaveScreenshot(QWidget& widget, const QString& name) {
    const QDir dir(QStringLiteral(KERBOS_ARTIFACT_DIR "/screenshots"));
    QDir().mkpath(dir.path());
    return widget.grab().save(dir.filePath(name + QStringLiteral(".png")));
}
#endif

}  // namespace guitest

#endif
