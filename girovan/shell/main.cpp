// girovan: the desktop program. It takes no arguments.
//
// Start-up, in this order: the application; the main window (whose creation binds the crystal
// component); the About box and every data-entry dialog, created once for the whole run; the
// main window hidden; the splash window, which after 3000 ms shows the main window maximised and
// hides itself; then the message loop until the main window closes. The crystal component is
// released with the main window, after its windows have gone.
#include "girovan/description/notice.h"
#include "girovan/shell/artwork.h"
#include "girovan/shell/mainform.h"
#include "girovan/shell/splash.h"
#include "platform/ui/messagebox.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // Qt 6 scales for high-density screens by itself; sizes below are device-independent pixels.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("girovan"));
    // The caption of the program's message boxes, the one its notices carry. Not Qt's display
    // name: window systems would append that to every window title.
    platform::ui::SetApplicationCaption(QString::fromLatin1(girovan::kNoticeCaption));
    QApplication::setWindowIcon(girovan::ProgramIcon());
    // The program ends with its main window, whatever other windows (help, a modeless dialog)
    // are still open.
    QApplication::setQuitOnLastWindowClosed(false);
    // The one handler of notices meant for a person, the library's and the program's own: a
    // message box each.
    platform::ui::InstallMessageBoxNotifyHandler();

    girovan::TMainForm mainForm;
    mainForm.CreateAboutBox();
    mainForm.CreateDialogs();
    QObject::connect(&mainForm, &girovan::TMainForm::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    mainForm.hide();

    girovan::TSplashForm splash(mainForm);
    return QApplication::exec();
}
