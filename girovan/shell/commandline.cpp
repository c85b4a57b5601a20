/*
 * Turns the program's arguments into a StartupArguments value and later acts on it with the main
 * window. Parsing sets at most one of problem, showUsage and file, and returns at the first thing
 * that settles the outcome. ApplyStartupArguments does not look at showUsage, so the caller has to
 * answer --help itself.
 */
#include "girovan/shell/commandline.h"

#include "girovan/shell/mainform.h"
#include "platform/ui/messagebox.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace girovan {
namespace {

constexpr char kSyntax[] = "girovan [FILE]";

void DescribeArguments(QCommandLineParser& parser) {
    parser.addOption(
        QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Print this text and end.")));
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("A project file (.gyr) to open or a CIF file (.cif) to import."),
                                 QStringLiteral("[FILE]"));
}

}  // namespace

StartupArguments ParseStartupArguments(const QStringList& arguments) {
    StartupArguments result;
    QCommandLineParser parser;
    DescribeArguments(parser);
    // parse() returns false on an error and leaves the process running, unlike process(). It comes
    // before the help test, so --help together with an unknown option is reported as a problem.
    if (!parser.parse(arguments)) {
        result.problem = QStringLiteral("%1 Usage: %2").arg(parser.errorText(), QString::fromLatin1(kSyntax));
        return result;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        result.showUsage = true;
        return result;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        // The file names and the syntax go into one arg() call, which replaces both places at
        // once; in separate calls a "%3" inside a file name would be taken for a place marker.
        result.problem = QStringLiteral("Girovan opens one file at a time, %1 were given (%2). Usage: %3")
                             .arg(files.size())
                             .arg(files.join(QStringLiteral(", ")), QString::fromLatin1(kSyntax));
        return result;
    }
    if (files.size() == 1) {
        // An argument of "" still counts as one file, so the size tests let it through.
        if (files.front().isEmpty()) {
            result.problem =
                QStringLiteral("The file name given is empty. Usage: %1").arg(QString::fromLatin1(kSyntax));
            return result;
        }
        // The path is resolved against the working directory of this moment: "../a.cif" given in
        // /data/run becomes "/data/a.cif". Whether the file exists is not tested here.
        result.file = QDir::cleanPath(QFileInfo(files.front()).absoluteFilePath());
    }
    return result;
}

QString StartupUsage() {
    // Written out rather than QCommandLineParser::helpText(), which needs the application object:
    // --help is answered before it exists, so that it works without a display.
    return QStringLiteral(
        "Usage: girovan [options] [FILE]\n"
        "Girovan: the optical properties of a crystal from its structure.\n"
        "\n"
        "Options:\n"
        "  -h, --help  Print this text and end.\n"
        "\n"
        "Arguments:\n"
        "  FILE        A project file (.gyr) to open or a CIF file (.cif) to import.\n");
}

void ApplyStartupArguments(TMainForm& mainForm, const StartupArguments& arguments) {
    if (!arguments.problem.isEmpty()) {
        platform::ui::ShowMessage(&mainForm, platform::ui::ApplicationCaption(), arguments.problem,
                                  platform::NotifyIcon::Warning);
        return;
    }
    if (!arguments.file.isEmpty()) mainForm.OpenGivenFile(arguments.file);
}

}  // namespace girovan
