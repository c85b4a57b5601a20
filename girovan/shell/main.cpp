// girovan: the desktop program. `girovan [FILE]`: a project file (.gyr) or a CIF file (.cif) given
// on the command line is opened or imported once the main window shows, as a file dropped on it
// would be; --help prints the usage. An unknown option or more than one file is reported on
// stderr and in a message box, and the program starts with no project (girovan/shell/commandline.h).
//
// Start-up, in this order: the application; the main window (whose creation binds the crystal
// component); the About box and every data-entry dialog, created once for the whole run; the
// main window hidden; the splash window, which after 3000 ms shows the main window maximised and
// hides itself, after which the command line's file is opened; then the message loop until the
// main window closes. The crystal component is released with the main window, after its windows
// have gone.
#include "girovan/description/notice.h"
#include "girovan/shell/artwork.h"
#include "girovan/shell/commandline.h"
#include "girovan/shell/mainform.h"
#include "girovan/shell/splash.h"
#include "platform/ui/messagebox.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[]) {
    // --help before the application, which would need a display. Qt's own options are not known
    // yet at this point; a line with them is read again below, once QApplication has taken them.
    {
        QStringList raw;
        for (int i = 0; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
        if (girovan::ParseStartupArguments(raw).showUsage) {
            std::fputs(girovan::StartupUsage().toLocal8Bit().constData(), stdout);
            return 0;
        }
    }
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

    const girovan::StartupArguments arguments = girovan::ParseStartupArguments(QCoreApplication::arguments());
    if (arguments.showUsage) {
        std::fputs(girovan::StartupUsage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!arguments.problem.isEmpty())
        std::fprintf(stderr, "girovan: %s\n", arguments.problem.toLocal8Bit().constData());

    girovan::TMainForm mainForm;
    mainForm.CreateAboutBox();
    mainForm.CreateDialogs();
    QObject::connect(&mainForm, &girovan::TMainForm::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    mainForm.hide();

    girovan::TSplashForm splash(mainForm);
    // Queued: the file is opened from the message loop once the main window is up, so that its
    // messages have a window to stand over.
    QObject::connect(
        splash.Timer1, &QTimer::timeout, &mainForm,
        [&mainForm, arguments] { girovan::ApplyStartupArguments(mainForm, arguments); }, Qt::QueuedConnection);
    return QApplication::exec();
}
