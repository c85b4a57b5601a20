/*
 * Shows modal message and question boxes, and keeps a process-wide caption that callers can pass
 * to them. The installed notify handler converts a notice's strings and picks a box or stderr for
 * it.
 */
#include "platform/ui/messagebox.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace platform::ui {

// The cast also yields null when no application object exists yet, or when it is a console or
// plain GUI one without widgets.
bool HaveGuiApplication() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

void ShowMessage(QWidget* parent, const QString& caption, const QString& text, platform::NotifyIcon icon) {
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    switch (icon) {
        case platform::NotifyIcon::None: boxIcon = QMessageBox::NoIcon; break;
        case platform::NotifyIcon::Information: boxIcon = QMessageBox::Information; break;
        case platform::NotifyIcon::Warning: boxIcon = QMessageBox::Warning; break;
        case platform::NotifyIcon::Error: boxIcon = QMessageBox::Critical; break;
    }
    QMessageBox box(boxIcon, caption, text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.exec();
}

SaveChangesAnswer AskToSaveChanges(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Question, caption, text,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box.setObjectName(QStringLiteral("SaveChangesBox"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
        case QMessageBox::Save: return SaveChangesAnswer::Save;
        case QMessageBox::Discard: return SaveChangesAnswer::Discard;
        default: return SaveChangesAnswer::Cancel;
    }
}

namespace {

// The local static is constructed on first use, so the caption works whatever the initialisation
// order of other files.
QString& Caption() {
    static QString caption;
    return caption;
}

}  // namespace

void SetApplicationCaption(const QString& caption) { Caption() = caption; }

// An empty caption counts as unset, so setting an empty one brings the application name back.
QString ApplicationCaption() { return Caption().isEmpty() ? QCoreApplication::applicationName() : Caption(); }

void InstallMessageBoxNotifyHandler() {
    // The check runs for each notice, not at installation, so the handler can be installed before
    // the QApplication is created.
    platform::SetNotifyHandler([](const std::string& caption, const std::string& text, platform::NotifyIcon icon) {
        if (HaveGuiApplication()) {
            ShowMessage(nullptr, QString::fromStdString(caption), QString::fromStdString(text), icon);
        } else {
            std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        }
    });
}

}  // namespace platform::ui
