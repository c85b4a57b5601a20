// The desktop program's command line: what `girovan [FILE]` asks for, and that the file given takes
// the way of a dropped file once the main window shows (the same messages for a bad file). Real
// widgets on the offscreen platform.
#include "girovan/shell/commandline.h"

#include "gui/app.h"
#include "gui/modal.h"

#include <gtest/gtest.h>

#include "girovan/project_fixture.h"
#include "test_paths.h"

#include "girovan/description/state.h"
#include "girovan/shell/mainform.h"
#include "girovan/shell/settings.h"

#include <QAction>
#include <QDir>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

using namespace girovan;
namespace fs = std::filesystem;

// Two levels up from the test data directory. The ".." parts stay in the path, so a comparison
// with a path the program reports needs cleaning first.
const fs::path kExamples = fs::path(KERBOS_TEST_DATA_DIR) / ".." / ".." / "examples";

// Puts the program name in front, as QCoreApplication::arguments() does, so the arguments under
// test start at index 1.
QStringList CommandLine(std::initializer_list<const char*> arguments) {
    QStringList line{QStringLiteral("girovan")};
    for (const char* argument : arguments) line << QString::fromUtf8(argument);
    return line;
}

TEST(StartupArgumentsTest, OneFileIsOpenedByItsAbsolutePath) {
    // Relative names are expected against the current directory with ".." folded away. None of
    // these files has to exist, since only the text of the path is checked. No argument at all is
    // valid too and leaves the file empty.
    const struct {
        std::initializer_list<const char*> arguments;
        QString file;
    } cases[] = {
        {{}, QString()},
        {{"project.gyr"}, QDir::current().absoluteFilePath(QStringLiteral("project.gyr"))},
        {{"sub/../quartz.cif"}, QDir::current().absoluteFilePath(QStringLiteral("quartz.cif"))},
        {{"/data/quartz.cif"}, QStringLiteral("/data/quartz.cif")},
        // After "--" a name that starts with a dash is a file.
        {{"--", "-odd.gyr"}, QDir::current().absoluteFilePath(QStringLiteral("-odd.gyr"))},
    };
    for (const auto& c : cases) {
        const StartupArguments parsed = ParseStartupArguments(CommandLine(c.arguments));
        SCOPED_TRACE(CommandLine(c.arguments).join(' ').toStdString());
        EXPECT_EQ(parsed.file, c.file);
        // QString compares null and empty as equal, so either one passes as "no problem".
        EXPECT_EQ(parsed.problem, QString());
        EXPECT_FALSE(parsed.showUsage);
    }
}

// A usable file name beside the mistake, as in "-x a.gyr", must not come through: the file stays
// empty whenever there is a problem.
TEST(StartupArgumentsTest, ALineItCannotFollowIsReportedAndNoFileOpened) {
    const struct {
        std::initializer_list<const char*> arguments;
        const char* saying;  // a part of the problem that names what is wrong
    } cases[] = {
        {{"--bogus"}, "Unknown option 'bogus'."},
        {{"-x", "a.gyr"}, "Unknown option 'x'."},
        {{"a.gyr", "b.cif"}, "one file at a time, 2 were given (a.gyr, b.cif)"},
        {{"a.gyr", "b.cif", "c.cif"}, "3 were given (a.gyr, b.cif, c.cif)"},
        {{""}, "The file name given is empty."},
    };
    for (const auto& c : cases) {
        const StartupArguments parsed = ParseStartupArguments(CommandLine(c.arguments));
        SCOPED_TRACE(CommandLine(c.arguments).join(' ').toStdString());
        EXPECT_TRUE(parsed.problem.contains(QString::fromUtf8(c.saying))) << parsed.problem.toStdString();
        // Each problem ends with the usage line, so the text can be shown to the user as it is.
        EXPECT_TRUE(parsed.problem.endsWith(QStringLiteral("Usage: girovan [FILE]"))) << parsed.problem.toStdString();
        EXPECT_EQ(parsed.file, QString());
        EXPECT_FALSE(parsed.showUsage);
    }
}

// Help takes effect even with a file on the same line, and is not a problem.
TEST(StartupArgumentsTest, HelpAsksForTheUsage) {
    for (const char* option : {"-h", "--help"}) {
        const StartupArguments parsed = ParseStartupArguments(CommandLine({option, "a.gyr"}));
        EXPECT_TRUE(parsed.showUsage) << option;
        EXPECT_EQ(parsed.problem, QString()) << option;
    }
    const QString usage = StartupUsage();
    EXPECT_TRUE(usage.contains(QStringLiteral("[FILE]"))) << usage.toStdString();
    EXPECT_TRUE(usage.contains(QStringLiteral(".gyr")) && usage.contains(QStringLiteral(".cif")))
        << usage.toStdString();
    EXPECT_TRUE(usage.contains(QStringLiteral("--help"))) << usage.toStdString();
}

// A real main window over a program state and a temporary registry with kerbos in it. Message
// boxes are announced to guitest beforehand, and each test must use up those it announced.
class StartWithArguments : public projecttest::KerbosRegistry {
protected:
    void SetUp() override {
        guitest::ClearModals();
        KerbosRegistry::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so it has to be asked for
        // here before the window is built.
        if (HasFatalFailure()) return;
        // Emptied before the form is constructed, so that settings stored by an earlier test
        // cannot shape this window.
        MainSettings()->clear();
        m_state = std::make_unique<ProgramState>();
        m_form = std::make_unique<TMainForm>(*m_state);
        m_form->CreateAboutBox();
        m_form->CreateDialogs();
        m_form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    }
    void TearDown() override {
        // An announced message that never appeared is still pending here and fails the test.
        // Clearing afterwards keeps it from reaching the next one.
        EXPECT_EQ(guitest::PendingModals(), 0);
        guitest::ClearModals();
        // The form was built on a reference to the state, so it goes first. Both are gone before
        // the base class frees unused libraries and takes the registry down.
        m_form.reset();
        m_state.reset();
        KerbosRegistry::TearDown();
    }
    TMainForm& Form() { return *m_form; }
    // The start given `arguments`, as the program makes it once the splash has gone.
    void Start(std::initializer_list<const char*> arguments) {
        // Parses and applies in one go, so these tests cover the whole way from the argument list
        // to the window.
        ApplyStartupArguments(Form(), ParseStartupArguments(CommandLine(arguments)));
    }

    std::unique_ptr<ProgramState> m_state;
    std::unique_ptr<TMainForm> m_form;
};

TEST_F(StartWithArguments, TheExampleProjectIsOpenedAndACifFileImported) {
    const fs::path project = kExamples / "alpha-quartz.gyr";
    const fs::path cif = kExamples / "alpha-quartz.cif";
    if (!fs::exists(project) || !fs::exists(cif)) GTEST_SKIP() << kExamples;

    Start({project.c_str()});
    // The project was given with ".." in its path, while the form reports the folded path;
    // cleanPath brings the expected side to the same form.
    EXPECT_EQ(Form().ProjectPath(), QDir::cleanPath(QString::fromStdString(project.string())));
    // windowTitle() returns Qt's "[*]" placeholder literally; whether the marker is shown depends
    // on isWindowModified(), checked next.
    EXPECT_EQ(Form().windowTitle(), "alpha-quartz.gyr[*] - Girovan");
    EXPECT_FALSE(Form().isWindowModified());
    EXPECT_EQ(m_state->Cryst.NAsym, 2);
    EXPECT_NE(Form().SummaryWin(), nullptr);
    EXPECT_TRUE(Form().Go1->isEnabled());

    // A CIF file with no project open starts one for the structure, as a drop does.
    Form().FileCloseItem->trigger();
    // Makes sure the first project's summary window is gone; otherwise the check after the second
    // start could pass on the old window.
    ASSERT_EQ(Form().SummaryWin(), nullptr);
    Start({cif.c_str()});
    EXPECT_EQ(m_state->Cryst.NAsym, 2);
    EXPECT_NE(Form().SummaryWin(), nullptr);
    EXPECT_TRUE(Form().Go1->isEnabled());
}

// Sends a drag of `path` and its drop to the window, as a file manager would.
void DropFile(QWidget& target, const QString& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPointF at(target.width() / 2.0, target.height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    // Qt delivers a drop only to a widget that accepted the drag, so the drop is not sent by hand
    // after a refusal.
    ASSERT_TRUE(enter.isAccepted()) << path.toStdString();
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
}

// Two kinds of bad file: missing.gyr is never written, garbage.gyr exists but holds no project.
// Each goes through a drop and then a start, and the drop's message serves as the expected one.
TEST_F(StartWithArguments, ABadFileGivesTheMessageADropOfItGives) {
    std::ofstream(m_dir + "/garbage.gyr") << "this is not a project\n";
    for (const char* name : {"missing.gyr", "garbage.gyr"}) {
        SCOPED_TRACE(name);
        const std::string path = m_dir + "/" + name;
        guitest::Message dropped;
        // Has to be announced before the drop, because the message box comes up inside the call
        // that causes it.
        guitest::ExpectMessage(&dropped);
        DropFile(Form(), QString::fromStdString(path));
        guitest::Message given;
        guitest::ExpectMessage(&given);
        Start({path.c_str()});
        // Zero pending means that both the drop and the start brought up their message.
        EXPECT_EQ(guitest::PendingModals(), 0);
        EXPECT_TRUE(given.text.contains(QString::fromLatin1(name))) << given.text.toStdString();
        EXPECT_EQ(given.text, dropped.text);
        EXPECT_EQ(given.caption, dropped.caption);
        EXPECT_EQ(Form().ProjectPath(), QString());
    }
}

TEST_F(StartWithArguments, ALineItCannotFollowIsShownAndTheProgramStartsEmpty) {
    const fs::path project = kExamples / "alpha-quartz.gyr";
    guitest::Message message;
    guitest::ExpectMessage(&message);
    // The project itself can be valid; the unknown option alone keeps it from being opened.
    Start({"--bogus", project.c_str()});
    EXPECT_EQ(guitest::PendingModals(), 0);
    EXPECT_TRUE(message.text.startsWith(QStringLiteral("Unknown option 'bogus'."))) << message.text.toStdString();
    EXPECT_EQ(message.caption, QStringLiteral("Girovan"));

    guitest::ExpectMessage(&message);
    // The same file twice still counts as two.
    Start({project.c_str(), project.c_str()});
    EXPECT_EQ(guitest::PendingModals(), 0);
    EXPECT_TRUE(message.text.contains(QStringLiteral("2 were given"))) << message.text.toStdString();

    // Checked once after both refused starts: neither may have left a project, a summary window or
    // an enabled Go behind.
    EXPECT_EQ(Form().ProjectPath(), QString());
    EXPECT_EQ(Form().SummaryWin(), nullptr);
    EXPECT_EQ(Form().windowTitle(), "Girovan");
    EXPECT_FALSE(Form().Go1->isEnabled());
}

}  // namespace
