// The command line of the desktop program: `girovan [FILE]`. FILE is a project file (.gyr) to
// open or a CIF file (.cif) to import once the splash window has gone; it takes the path a file
// dropped on the main window takes, so a bad file gives the same messages. Qt's own options
// (-platform, -style, ...) are taken out by QApplication before these arguments are read.
//
// A command line the program cannot follow (an unknown option, more than one file) is reported
// on stderr and in a message box over the main window, and the program starts with no project.
#ifndef GIROVAN_SHELL_COMMANDLINE_H
#define GIROVAN_SHELL_COMMANDLINE_H

#include <QString>
#include <QStringList>

namespace girovan {

class TMainForm;

struct StartupArguments {
    QString file;            // absolute path; empty: start with no project
    QString problem;         // what is wrong with the command line; empty when nothing is
    bool showUsage = false;  // --help: print Usage() on stdout and end
};

// `arguments` as QCoreApplication::arguments() gives them, the program's name first. Needs no
// application object, so that --help can be answered before there is one.
StartupArguments ParseStartupArguments(const QStringList& arguments);

// The text of --help.
QString StartupUsage();

// What the start does with `arguments` once the main window shows: the problem in a message box,
// else the file opened or imported as a dropped file is.
void ApplyStartupArguments(TMainForm& mainForm, const StartupArguments& arguments);

}  // namespace girovan

#endif
