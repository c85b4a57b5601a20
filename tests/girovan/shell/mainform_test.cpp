// The main window on real widgets: kerbos is registered into a temporary registry and reached,
// as the program reaches it, through the component runtime.
#include "gui/app.h"
#include "gui/filelimit.h"
#include "gui/modal.h"
#include "gui/office.h"

#include <gtest/gtest.h>

#include "girovan/project_fixture.h"
#include "platform/registry_fixture.h"
#include "test_paths.h"

#include "girovan/description/notice.h"
#include "girovan/description/projectcommands.h"
#include "girovan/description/projectfile.h"
#include "girovan/description/report.h"
#include "girovan/description/sync.h"
#include "girovan/dialogs/atomdlg.h"
#include "girovan/dialogs/celldlg.h"
#include "girovan/dialogs/controller.h"
#include "girovan/dialogs/dialogs.h"
#include "girovan/dialogs/enteratdlg.h"
#include "girovan/dialogs/fieldconv.h"
#include "girovan/dialogs/flselect.h"
#include "girovan/dialogs/scandlg.h"
#include "girovan/dialogs/uvw.h"
#include "girovan/optics/go.h"
#include "girovan/shell/calcsettings.h"
#include "girovan/shell/childwin.h"
#include "girovan/shell/fitdlg.h"
#include "girovan/shell/graph.h"
#include "girovan/shell/helpcontexts.h"
#include "girovan/shell/mainform.h"
#include "girovan/shell/settings.h"
#include "platform/notify/notify.h"
#include "platform/registry/registry.h"
#include "platform/ui/fonts.h"
#include "platform/ui/help.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/printing.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>
#include <QXYSeries>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace girovan;
namespace fs = std::filesystem;

// --- Driving the common dialogs -------------------------------------------------------------

void ExpectFileDialog(const QString& path, QStringList* filters = nullptr) {
    // The step is queued before the action that opens the dialog, because that action does not
    // return until the dialog is closed. The path is captured by value since the step runs after
    // this function has returned; the list behind filters must still exist at that time.
    guitest::ExpectModal([path, filters](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr) << widget->metaObject()->className();
        if (filters != nullptr) *filters = dialog->nameFilters();
        dialog->selectFile(path);
        // accept() is protected in QFileDialog but public in QDialog, so the cast is what makes
        // the call compile. The call is virtual and still reaches the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog's own accept checks the name
    });
}

void ExpectFileDialogCancelled() {
    // Rejecting ends the dialog without a file name, as its Cancel button would, so the command
    // behind it has to stop there.
    guitest::ExpectModal([](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr) << widget->metaObject()->className();
        dialog->reject();
    });
}

void ExpectColorDialog(const QColor& color) {
    guitest::ExpectModal([color](QWidget* widget) {
        auto* dialog = qobject_cast<QColorDialog*>(widget);
        ASSERT_NE(dialog, nullptr) << widget->metaObject()->className();
        // The colour has to be current before accept(), which makes the current colour the
        // selected one.
        dialog->setCurrentColor(color);
        dialog->accept();
    });
}

// What a queued step saw of the unsaved-changes question.
struct Prompt {
    // Stays 0 when the question did not come, which tells that case from a box with plain values.
    // A second question answered with the same record would make it 2.
    int shown = 0;
    QString caption;
    QString text;
    QString objectName;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Closes a modal that a step did not expect, so that the test goes on and fails rather than hangs.
void CloseUnexpected(QWidget* widget, const char* expected) {
    // ADD_FAILURE records the failure without returning, so the widget is still closed below and
    // the blocked action can go on. The class, title and text tell which modal came instead.
    ADD_FAILURE() << "expected " << expected << ", got " << widget->metaObject()->className() << " \""
                  << widget->windowTitle().toStdString() << "\" " << guitest::MessageBoxText(widget).toStdString();
    // A dialog is ended with reject() so that its exec() returns with a refusal; a plain widget
    // has no such call and is just closed.
    if (auto* dialog = qobject_cast<QDialog*>(widget))
        dialog->reject();
    else
        widget->close();
}

// Answers the unsaved-changes question with `answer`; `screenshot` names a picture of the
// question over the main window.
void ExpectSaveChangesPrompt(QMessageBox::StandardButton answer, Prompt* seen = nullptr,
                             const char* screenshot = nullptr) {
    // seen and screenshot are kept as pointers, so what they point to must live until the question
    // has been answered.
    guitest::ExpectModal([answer, seen, screenshot](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        // The box is known by its object name, not by its text or buttons, so that another message
        // box arriving first is reported and not answered by mistake.
        if (box == nullptr || box->objectName() != QLatin1String("SaveChangesBox")) {
            CloseUnexpected(widget, "the unsaved-changes question");
            return;
        }
        if (seen != nullptr) {
            ++seen->shown;
            seen->caption = box->windowTitle();
            seen->text = box->text();
            seen->objectName = box->objectName();
            seen->icon = box->icon();
            seen->buttons = box->standardButtons();
            // defaultButton() gives the button object; standardButton() turns it back into the
            // enum value that a test can compare, or NoButton when the box has no default.
            seen->defaultButton = box->standardButton(box->defaultButton());
        }
        if (screenshot != nullptr) {
            // The wait runs the event loop, so that the box and the window behind it are laid out
            // and painted before they are grabbed.
            QTest::qWait(300);
            // Grabbing the main window does not include the box, which is a window of its own. The
            // box is therefore grabbed separately and drawn over the middle: with an owner 1100
            // wide and a box 400 wide it starts at x = (1100 - 400) / 2 = 350.
            QWidget* owner = box->parentWidget() != nullptr ? box->parentWidget()->window() : nullptr;
            QImage picture = owner != nullptr ? owner->grab().toImage() : QImage();
            const QImage question = box->grab().toImage();
            // Without an owner there is nothing to draw on, and the picture is the box alone.
            if (picture.isNull()) {
                picture = question;
            } else {
                QPainter painter(&picture);
                painter.drawImage((picture.width() - question.width()) / 2, (picture.height() - question.height()) / 2,
                                  question);
            }
            const QDir dir(QStringLiteral(KERBOS_ARTIFACT_DIR "/screenshots"));
            QDir().mkpath(dir.path());
            EXPECT_TRUE(picture.save(dir.filePath(QString::fromLatin1(screenshot) + QStringLiteral(".png"))));
            EXPECT_TRUE(guitest::SaveScreenshot(*box, QString::fromLatin1(screenshot) + QStringLiteral("-box")));
        }
        // button() gives null when the box does not offer the answer. The box is then closed as
        // unexpected, since leaving it open would block the test.
        QAbstractButton* button = box->button(answer);
        if (button == nullptr) {
            CloseUnexpected(widget, "a box with the answer's button");
            return;
        }
        button->click();
    });
}

// Queued after the modals an action should bring: the first one more fails the test and is
// closed. Afterwards ExpectNoFurtherModal() checks that it was not used.
void GuardAgainstFurtherModals() {
    // Steps are used in the order they are queued, so the guard belongs after the last modal the
    // action should bring. Queued earlier, it would take an expected dialog and report it as a
    // failure.
    guitest::ExpectModal([](QWidget* widget) { CloseUnexpected(widget, "no further modal"); });
}

void ExpectNoFurtherModal() {
    // Exactly the guard must be left. A count of 0 means one modal too many used it up; 2 means an
    // expected modal never came. Clearing then removes the guard, which would otherwise answer the
    // next modal and fail the check in TearDown.
    EXPECT_EQ(guitest::PendingModals(), 1) << "the guard was used up, or an expected modal did not come";
    guitest::ClearModals();
}

std::string ReadText(const std::string& path) {
    // Read in binary so that RTF and CIF output is compared byte for byte. A file that cannot be
    // opened gives an empty string, which fails the searches made in it.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

QStringList ToLines(const Report& report) {
    QStringList lines;
    for (const ReportLine& line : report) lines.append(QString::fromStdString(line.text));
    return lines;
}

// The decimal separator of the reports in this desktop's locale.
QString Decimal(const char* text) {
    // With a decimal comma "4.00000" becomes "4,00000". Every point in the text is replaced, so
    // only text whose points are decimal separators may be passed.
    return QString::fromLatin1(text).replace(QLatin1Char('.'), QString::fromStdString(GuiNumberLocale().decimal));
}

// --- The fixture --------------------------------------------------------------------------------

class Shell : public projecttest::KerbosRegistry {
protected:
    void SetUp() override {
        // Steps left by an earlier test must not answer the dialogs of this one.
        guitest::ClearModals();
        KerbosRegistry::SetUp();
        // An ASSERT that fails in the base class returns from the base's SetUp only, so the
        // failure has to be asked for here before the window is built on a registry that is not
        // ready.
        if (HasFatalFailure()) return;
        // Each test starts as a first run: no remembered geometry, positions or recent files.
        MainSettings()->clear();
        OpenForm();
    }
    void TearDown() override {
        // A step still queued means that a dialog the test expected did not appear. That fails the
        // test here even when its own checks passed.
        EXPECT_EQ(guitest::PendingModals(), 0);
        guitest::ClearModals();
        // The hooks that the print tests set hold references to their local variables, so the hook
        // must not outlive the test.
        platform::ui::SetPrintDialogHook({});
        // The window was built on a reference to the state and goes first; the temporary registry
        // goes last, when no window is left that could use it.
        m_form.reset();
        m_state.reset();
        KerbosRegistry::TearDown();
    }

    // A fresh main window on a fresh state, as after a new start of the program.
    void RestartForm() {
        // The old window is destroyed before its state, and both before the new pair is made.
        // References and pointers a test took from Form() or State() are invalid after this call.
        m_form.reset();
        m_state.reset();
        OpenForm();
    }

    void OpenForm() {
        // The state has to exist first because the window keeps working on this object. The tests
        // change it through State() and the window sees the change.
        m_state = std::make_unique<ProgramState>();
        m_form = std::make_unique<TMainForm>(*m_state);
        m_form->CreateAboutBox();
        m_form->CreateDialogs();
        m_form->resize(1100, 760);
        m_form->show();
        // Focus and keyboard shortcuts work only in an active window, so the tests wait for
        // activation. Here the ASSERT leaves just this function; in SetUp that also keeps the test
        // body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    }

    TMainForm& Form() { return *m_form; }
    ProgramState& State() { return *m_state; }
    // Builds a path in the test's own folder and creates nothing. Tests also use it for folders
    // that do not exist, to make a write fail.
    QString TempFile(const char* name) const { return QString::fromStdString(m_dir + "/" + name); }
    // Lets pending layouts and paints happen first, as they would before the user looks.
    bool Screenshot(const char* name) {
        QTest::qWait(400);
        return guitest::SaveScreenshot(Form(), QString::fromLatin1(name));
    }
    // An absent Summary gives an empty list, so a comparison with lines saved earlier also fails
    // when the window has gone.
    QStringList SummaryLines() { return Form().SummaryWin() != nullptr ? Form().SummaryWin()->Lines() : QStringList(); }

    void New() {
        // trigger() does nothing on a disabled action, and New disables its own menu item. A
        // second call in one test would leave the old project in place and still pass the check
        // below, unless the item is enabled again first.
        Form().FileNewItem->trigger();
        ASSERT_NE(Form().SummaryWin(), nullptr);
    }

    // The default project as a file.
    QString DefaultProjectFile() {
        // The file is written without the main window, so a test can have a project to open before
        // any command has run. The name is fixed; a second call in the same test writes the same
        // file again.
        const QString path = TempFile("default.gyr");
        projecttest::WriteDefaultProject(path.toStdString());
        return path;
    }

    // Declared before the window so that, without an explicit reset, the members' reverse
    // destruction order also removes the window first.
    std::unique_ptr<ProgramState> m_state;
    std::unique_ptr<TMainForm> m_form;
};

// --- The command-state table --------------------------------------------------------------------

// One command: its menu item and tool button, and for each event its state right after it, two
// characters (menu item, tool button): '1' enabled, '0' disabled, 'k' as before the event,
// '-' where the command has no item or no button.
struct CommandRow {
    const char* item;
    const char* button;
    // The index is the column number handed to ExpectColumn and follows the order of kEvents, so
    // the two lists must be changed together.
    std::array<const char*, 5> states;  // Start, New, Open read, Open cancelled (nothing changes), Close
};

// To read a row, take WindowCascadeItem with "1k" for an opened file: the menu item must be
// enabled and ToolButton8 must be as it was before the Open. Its "10" for Close means that the
// item stays enabled while the button goes off.
constexpr CommandRow kCommandTable[] = {
    {"FileNewItem", "ToolButton9", {"11", "00", "01", "kk", "11"}},
    {"FileOpenItem", "ToolButton1", {"00", "11", "00", "kk", "00"}},
    {"Import1", nullptr, {"0-", "1-", "1-", "k-", "0-"}},
    {"Export", nullptr, {"0-", "1-", "1-", "k-", "0-"}},
    {"FileCloseItem", "ToolButton18", {"00", "11", "11", "kk", "00"}},
    {"FileSaveItem", "ToolButton2", {"00", "11", "11", "kk", "00"}},
    {"Summary1", nullptr, {"0-", "1-", "1-", "k-", "0-"}},
    {"Printer1", nullptr, {"1-", "1-", "1-", "k-", "1-"}},
    {"FileExitItem", nullptr, {"1-", "1-", "1-", "k-", "1-"}},
    {"BackgroundColor1", nullptr, {"1-", "1-", "1-", "k-", "1-"}},
    {"ForegroundColor1", nullptr, {"1-", "1-", "1-", "k-", "1-"}},
    {"Help2", nullptr, {"1-", "1-", "1-", "k-", "1-"}},
    {"HelpAboutItem", nullptr, {"1-", "1-", "1-", "k-", "1-"}},
    {nullptr, "ToolButton4", {"-0", "-1", "-1", "-k", "-0"}},  // Cut
    {nullptr, "ToolButton5", {"-0", "-1", "-1", "-k", "-0"}},  // Copy
    {nullptr, "ToolButton6", {"-0", "-1", "-0", "-k", "-0"}},  // Paste
    {"Cell1", "ToolButton14", {"00", "11", "11", "kk", "00"}},
    {"AtomList", "ToolButton13", {"00", "11", "11", "kk", "00"}},
    {"Direction1", "ToolButton16", {"00", "11", "11", "kk", "00"}},
    {"Symmetry1", "ToolButton20", {"00", "11", "11", "kk", "00"}},
    {"StructureView1", nullptr, {"0-", "1-", "1-", "k-", "0-"}},
    {"Control1", "ToolButton12", {"00", "11", "11", "kk", "00"}},
    {"Go1", "ToolButton17", {"00", "11", "11", "kk", "00"}},
    {"Scan1", "ToolButton21", {"00", "11", "kk", "kk", "00"}},
    {"Graph1", "ToolButton22", {"11", "11", "kk", "kk", "11"}},
    {"WindowCascadeItem", "ToolButton8", {"11", "11", "1k", "kk", "10"}},
    {"WindowTileItem", "ToolButton10", {"11", "11", "1k", "kk", "10"}},
    {"WindowTileItem2", "ToolButton11", {"11", "11", "1k", "kk", "10"}},
    {"WindowMinimizeItem", nullptr, {"1-", "1-", "1-", "k-", "1-"}},
    {"WindowArrangeItem", nullptr, {"1-", "1-", "1-", "k-", "1-"}},
};

// The names appear in the failure messages, picked by the same column number as the states.
constexpr const char* kEvents[] = {"Start", "New", "Open, file read", "Open, dialog cancelled", "Close"};

using Snapshot = std::map<std::string, bool>;

// Menu items and tool buttons share one map under their object names. A control that is not found
// fails here and gets no entry.
Snapshot TakeSnapshot(TMainForm& form) {
    Snapshot snapshot;
    for (const CommandRow& row : kCommandTable) {
        if (row.item != nullptr) {
            auto* item = form.findChild<QAction*>(QString::fromLatin1(row.item));
            EXPECT_NE(item, nullptr) << row.item;
            if (item != nullptr) snapshot[row.item] = item->isEnabled();
        }
        if (row.button != nullptr) {
            auto* button = form.findChild<QToolButton*>(QString::fromLatin1(row.button));
            EXPECT_NE(button, nullptr) << row.button;
            if (button != nullptr) snapshot[row.button] = button->isEnabled();
        }
    }
    return snapshot;
}

// Checks one column of the table against the snapshot taken after the event; "before" is the
// snapshot that a 'k' refers to.
void ExpectColumn(const Snapshot& before, const Snapshot& now, int column) {
    for (const CommandRow& row : kCommandTable) {
        const char* state = row.states[static_cast<std::size_t>(column)];
        // The first character of the state belongs to the menu item and the second to the button.
        // A side that the command does not have is null and skipped, so its '-' is not
        // interpreted.
        const std::pair<const char*, char> parts[] = {{row.item, state[0]}, {row.button, state[1]}};
        for (const auto& [name, code] : parts) {
            if (name == nullptr) continue;
            // at() throws for a name missing from the snapshot, so a control that was not found
            // cannot pass as disabled.
            const bool expected = code == 'k' ? before.at(name) : code == '1';
            EXPECT_EQ(now.at(name), expected) << name << " after " << kEvents[column];
        }
    }
}

// Runs one window through start, New, Open, a cancelled Open and Close, and compares every control
// of the table after each step. A snapshot is taken again after each extra click, because the
// click itself changes states that a 'k' would be compared with.
TEST_F(Shell, CommandStateTableHoldsAfterEveryEvent) {
    // The table names every tool button of the bar.
    for (QToolButton* button : Form().ToolBar2->findChildren<QToolButton*>()) {
        // The bar can hold buttons that Qt adds itself, such as the one for tools that do not fit;
        // their names do not begin with "ToolButton" and they are not commands.
        if (button->objectName().isEmpty() || !button->objectName().startsWith(QLatin1String("ToolButton"))) continue;
        const bool listed = std::any_of(std::begin(kCommandTable), std::end(kCommandTable), [&](const CommandRow& row) {
            return row.button != nullptr && button->objectName() == QLatin1String(row.button);
        });
        EXPECT_TRUE(listed) << button->objectName().toStdString();
    }
    const QString project = DefaultProjectFile();

    Snapshot before = TakeSnapshot(Form());
    // Nothing has happened yet, so the same snapshot serves as before and now. A 'k' in the Start
    // column would compare a control with itself and check nothing.
    ExpectColumn(before, before, 0);

    Form().FileNewItem->trigger();
    Snapshot now = TakeSnapshot(Form());
    ExpectColumn(before, now, 1);

    // From here a 'k' means the state that New left, for example for Graph1 and Scan1.
    before = now;
    // The project is new and unchanged, so Open goes straight to the file dialog and no question
    // has to be queued.
    ExpectFileDialog(project);
    Form().FileOpenItem->trigger();
    ASSERT_NE(Form().SummaryWin(), nullptr);
    now = TakeSnapshot(Form());
    ExpectColumn(before, now, 2);

    // After an opened file only the tool bar's New is left; it leads to Open again.
    Form().ToolButton9->click();
    before = TakeSnapshot(Form());
    // The pointer is compared after the cancelled Open, to show that the same window is still
    // there and not a rebuilt one.
    const TMDIChild* summaryBefore = Form().SummaryWin();
    ASSERT_NE(summaryBefore, nullptr);
    ExpectFileDialogCancelled();
    Form().FileOpenItem->trigger();
    now = TakeSnapshot(Form());
    ExpectColumn(before, now, 3);
    // A cancelled Open leaves the project and its windows as they were.
    EXPECT_EQ(Form().SummaryWin(), summaryBefore);
    EXPECT_EQ(Form().ClientArea()->subWindowList().size(), 1);

    Form().ToolButton9->click();
    before = TakeSnapshot(Form());
    Form().FileCloseItem->trigger();
    now = TakeSnapshot(Form());
    ExpectColumn(before, now, 4);
    EXPECT_TRUE(Form().ClientArea()->subWindowList().isEmpty());
    // Close also empties the project itself, not just the windows.
    EXPECT_EQ(State().Cryst.NUnitCell, 0);
}

// --- Menus, hints and the status bar -------------------------------------------------------------

struct ItemRow {
    const char* name;
    const char* caption;
    const char* shortcut;   // portable text, empty for none
    const char* statusTip;  // the long part of the hint
};

constexpr ItemRow kItems[] = {
    {"FileNewItem", "&New", "Ctrl+N", "Create a new file"},
    {"FileOpenItem", "&Open", "Ctrl+O", "Open a file"},
    {"Import1", "&Import Cif", "", ""},
    {"Export", "&Export Cif", "", ""},
    {"FileCloseItem", "&Close", "Ctrl+C", "Close current file"},
    {"FileSaveItem", "&Save", "Ctrl+S", "Save current file"},
    {"Summary1", "Save Output", "Ctrl+I", "Save Output Information"},
    {"Printer1", "&Print", "", ""},
    {"FileExitItem", "E&xit", "Ctrl+X", "Exit application"},
    {"BackgroundColor1", "&Background Color", "", ""},
    {"ForegroundColor1", "&Foreground Color", "", ""},
    {"Cell1", "C&ell", "", ""},
    {"AtomList", "&Atoms", "", ""},
    {"Direction1", "&Direction", "", ""},
    {"Symmetry1", "&Symmetry", "", ""},
    {"Control1", "C&ontrol", "", ""},
    {"Go1", "&Go", "F9", ""},
    {"Scan1", "&Scan", "", ""},
    {"Graph1", "&Graph", "", ""},
    {"WindowCascadeItem", "&Cascade", "", ""},
    {"WindowTileItem", "Tile &Horizontally", "", ""},
    {"WindowTileItem2", "Tile &Vertically", "", ""},
    {"WindowMinimizeItem", "&Minimize All", "", ""},
    {"WindowArrangeItem", "&Arrange All", "", ""},
    {"Help2", "&Help", "", ""},
    {"HelpAboutItem", "&About...", "", ""},
};

// Each row is looked up by object name, and the trace adds that name to a failure. The second half
// checks the hints of five tool buttons as the mouse enters them.
TEST_F(Shell, MenuItemsCarryTheirCaptionsShortcutsAndHints) {
    for (const ItemRow& row : kItems) {
        SCOPED_TRACE(row.name);
        auto* item = Form().findChild<QAction*>(QString::fromLatin1(row.name));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(), row.caption);
        // The portable form reads "Ctrl+N" on every platform and in every language, where the
        // native form could differ.
        EXPECT_EQ(item->shortcut().toString(QKeySequence::PortableText), row.shortcut);
        EXPECT_EQ(item->statusTip(), row.statusTip);
    }
    EXPECT_EQ(Form().windowTitle(), "Girovan");
    EXPECT_EQ(Form().objectName(), "MainForm");

    // The status bar shows the long part of the hint of the control under the mouse.
    const std::pair<QToolButton*, const char*> buttons[] = {
        {Form().ToolButton18, "Close current file"}, {Form().ToolButton14, "Cell"},
        {Form().ToolButton13, "Atom List"},          {Form().ToolButton21, "Scan Calculations"},
        {Form().ToolButton22, "Draw graph"},
    };
    for (const auto& [button, hint] : buttons) {
        // The enter event is delivered directly, so the result does not depend on where the real
        // mouse pointer is, and the message can be read as soon as sendEvent returns.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(button, &enter);
        EXPECT_EQ(Form().statusBar()->currentMessage(), hint) << button->objectName().toStdString();
    }
    // The short part of the hint is the tool tip: "Close" here, against "Close current file" in
    // the status bar.
    EXPECT_EQ(Form().ToolButton18->toolTip(), "Close");
}

// With a Summary and a Results window open, the menu must number them in the order in which they
// were opened.
TEST_F(Shell, WindowMenuListsTheChildWindows) {
    New();
    Form().Go1->trigger();
    auto* menu = Form().findChild<QMenu*>(QStringLiteral("Window1"));
    ASSERT_NE(menu, nullptr);
    // The signal that a menu sends before it opens is emitted by hand, so the list is brought up
    // to date without a popup that would have to be closed again.
    emit menu->aboutToShow();
    QStringList listed;
    // A window's entry begins with an ampersand and a digit, as in "&1 Summary"; commands such as
    // "&Cascade" have a letter there and are left out.
    for (QAction* action : menu->actions())
        if (action->text().startsWith('&') && action->text().at(1).isDigit()) listed << action->text();
    EXPECT_EQ(listed, QStringList({"&1 Summary - Dummy atom in structure", "&2 Results - Dummy atom in structure"}));
}

// Copy, cut and paste are tried in turn on the Summary's text. Each step needs the one before:
// paste can bring back only what cut removed.
TEST_F(Shell, ClipboardButtonsWorkOnTheFocusedText) {
    New();
    QTextEdit* text = Form().SummaryWin()->RichEdit1;
    text->setFocus();
    // Focus arrives through the event loop and not with setFocus() itself. Without the wait the
    // buttons might find no focused text to act on.
    ASSERT_TRUE(QTest::qWaitFor([text] { return text->hasFocus(); }));
    text->selectAll();
    // Emptied first, so that text found afterwards can come only from the button.
    QGuiApplication::clipboard()->clear();
    Form().ToolButton5->click();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(" Dummy atom in structure"));
    Form().ToolButton4->click();
    EXPECT_TRUE(text->toPlainText().isEmpty());
    Form().ToolButton6->click();
    EXPECT_TRUE(text->toPlainText().contains("Cryst Direction is"));
}

// --- File commands ------------------------------------------------------------------------------

TEST_F(Shell, NewShowsTheDefaultProjectInTheSummary) {
    New();
    TMDIChild& summary = *Form().SummaryWin();
    EXPECT_EQ(summary.windowTitle(), "Summary - Dummy atom in structure");
    // An output window holds both a text and a grid and shows one of them. isVisibleTo asks
    // whether the child would show with its window, so the answer does not depend on the window
    // itself being on screen.
    EXPECT_TRUE(summary.RichEdit1->isVisibleTo(&summary));
    EXPECT_FALSE(summary.StringGrid1->isVisibleTo(&summary));

    const QStringList lines = summary.Lines();
    // 22 lines come before the atoms and each atom of the unit cell adds one, so the default
    // project with one atom gives 23. The ASSERT is needed because the lines below are read by
    // index.
    ASSERT_EQ(lines.size(), 23) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], QString::fromStdString(State().Cryst.Title.str()));
    EXPECT_EQ(lines[2], "Optical Rotation to be calculated");
    EXPECT_EQ(lines[3], "Polarisability ellipsoids to be calculated");
    EXPECT_EQ(lines[4], "Ellipsoid axes and eigenvectors not calculated");
    EXPECT_EQ(lines[5], "Renormalise polarisabilities");
    EXPECT_EQ(lines[7], "Space Group");
    EXPECT_EQ(lines[8], QString::fromStdU16String(State().Cryst.SpaceGroup));
    EXPECT_EQ(lines[10], "Cell parameters");
    EXPECT_EQ(lines[11], Decimal("4.00000        4.00000      4.00000      90.00000      90.00000      90.00000"));
    EXPECT_TRUE(lines[13].startsWith("Crystal density is ")) << lines[13].toStdString();
    EXPECT_EQ(lines[15], Decimal("R = 1.77250     RS = 4.00000"));
    EXPECT_EQ(lines[17], Decimal("Lambda = 5000   Mean Refractive Index = 1.50000"));
    EXPECT_EQ(lines[19], "Cryst Direction is  [0 0 1]");
    EXPECT_EQ(lines[21], "Atom      x     y     z          alpha11    alpha22   alpha33   alpha23   alpha13   alpha12");
    EXPECT_TRUE(lines[22].startsWith(QString::fromStdString(State().Cryst.CellLabels[1].str()) + "   "))
        << lines[22].toStdString();
    EXPECT_EQ(State().Cryst.NUnitCell, 1);
}

TEST_F(Shell, OpenOffersTheProjectFiltersAndReadsTheFile) {
    const QString project = DefaultProjectFile();
    New();
    // Written straight into the state, without a command, this already counts as an unsaved
    // change. That is why the question has to be queued before the file dialog.
    State().Cryst.DirW = 7;  // the file's direction must replace it
    QStringList filters;
    ExpectSaveChangesPrompt(QMessageBox::Discard);
    ExpectFileDialog(project, &filters);
    Form().FileOpenItem->trigger();
    EXPECT_EQ(filters, QStringList({"Girovan files (*.gyr)", "All other files (*.*)"}));
    EXPECT_EQ(State().Cryst.DirW, 1);
    ASSERT_NE(Form().SummaryWin(), nullptr);
    // The old Summary was replaced and not joined by a second one.
    EXPECT_EQ(Form().ClientArea()->subWindowList().size(), 1);
}

// The program's notices reach the person through the one message-box handler that the desktop
// program installs at start: a plain box captioned with the program's name.
TEST_F(Shell, AProjectInAnUnknownSpaceGroupOpensInP1AfterANotice) {
    ProgramState project;
    project.SetNewProjectDefaults();
    project.Cryst.SpaceGroup = u"Q 7 z";
    const QString path = TempFile("unknown-group.gyr");
    WriteProject(project, path.toStdString());
    // Open is disabled until there is a project, so one is made first.
    New();
    // The handler is shared by the whole program. The one found here is kept and put back before
    // the checks, so that a failing ASSERT cannot leave the message box installed for later tests.
    platform::NotifyHandler previous = platform::SetNotifyHandler({});
    platform::ui::InstallMessageBoxNotifyHandler();
    guitest::Message notice;
    // Queued in the order in which they appear: the file is chosen first, and reading it brings
    // the notice.
    ExpectFileDialog(path);
    guitest::ExpectMessage(&notice);
    Form().FileOpenItem->trigger();
    platform::SetNotifyHandler(std::move(previous));
    EXPECT_EQ(notice.text, "The space group \"Q 7 z\" was not recognised; the structure is in P 1.");
    EXPECT_EQ(notice.caption, "Girovan");
    EXPECT_EQ(notice.icon, QMessageBox::NoIcon);
    EXPECT_EQ(State().Cryst.SpaceGroup, u"P 1");
    ASSERT_NE(Form().SummaryWin(), nullptr);
}

// Atoms that Open leaves out are named in one notice before the Summary shows the project.
TEST_F(Shell, AtomsLeftOutOnOpenAreNamedBeforeTheSummaryAppears) {
    ProgramState project;
    project.SetNewProjectDefaults();
    // The count is raised before SizeArrays, which makes room for the second atom. Its label and
    // position can be written only after that.
    project.Cryst.NAsym = 2;
    project.SizeArrays();
    project.Cryst.AsymLabels[2] = "Xx";
    project.Cryst.AsymPos[4][2] = 1.0;
    const QString path = TempFile("left-out.gyr");
    WriteProject(project, path.toStdString());
    New();
    std::vector<std::string> notices;
    // Starts as true so that the check below also fails when no notice came at all.
    bool summaryAtNotice = true;
    {
        const platform::ScopedNotifyHandler record(
            [&](const std::string& caption, const std::string& text, platform::NotifyIcon) {
                // Notices with another caption are ignored, so the count below covers the
                // program's own.
                if (caption != girovan::kNoticeCaption) return;
                notices.push_back(text);
                // New has already made a Summary, so false here also means that Open had removed
                // the old one by the time of the notice.
                summaryAtNotice = Form().SummaryWin() != nullptr;
            });
        ExpectFileDialog(path);
        Form().FileOpenItem->trigger();
    }
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "Atom 2 (Xx) was left out: its label names no element.");
    EXPECT_FALSE(summaryAtNotice);
    ASSERT_NE(Form().SummaryWin(), nullptr);
    EXPECT_EQ(State().Cryst.NAsym, 1);
}

// The round trip goes through the two commands and the file, and compares the whole Summary text
// rather than single values.
TEST_F(Shell, SavedProjectReopensWithTheSameSummary) {
    New();
    const QStringList saved = SummaryLines();
    const QString path = TempFile("saved.gyr");
    QStringList filters;
    ExpectFileDialog(path, &filters);
    Form().FileSaveItem->trigger();
    // The Save filters are worded differently from the Open filters, so each dialog is checked
    // against its own list.
    EXPECT_EQ(filters, QStringList({"Girovan Files (*.gyr)", "All other files(*.*)"}));
    ASSERT_TRUE(fs::exists(path.toStdString()));

    ExpectFileDialog(path);
    Form().FileOpenItem->trigger();
    EXPECT_EQ(SummaryLines(), saved);
}

// Import replaces the new project with alpha-quartz, and Export then writes that structure out
// again. The test is skipped where the example file is not present.
TEST_F(Shell, ImportCifTakesTheStructureOverAndEnablesGo) {
    const fs::path cif = fs::path(KERBOS_TEST_DATA_DIR) / ".." / ".." / "examples" / "alpha-quartz.cif";
    if (!fs::exists(cif)) GTEST_SKIP() << cif;
    New();
    // New has already enabled Go. It is switched off here so that the check after the import shows
    // Import's own effect.
    Form().Go1->setEnabled(false);
    QStringList filters;
    ExpectFileDialog(QString::fromStdString(cif.string()), &filters);
    Form().Import1->trigger();
    EXPECT_EQ(filters, QStringList({"Cif files (*.cif)"}));
    EXPECT_TRUE(Form().Go1->isEnabled());
    EXPECT_EQ(State().Cryst.NAsym, 2);
    // The same count as for a new project: 22 lines ahead of the atoms and one for each atom in
    // the unit cell.
    EXPECT_EQ(SummaryLines().size(), 22 + State().Cryst.NUnitCell);

    const QString exported = TempFile("exported.cif");
    // The list is overwritten by the second dialog, so the Import filters had to be checked before
    // this point.
    ExpectFileDialog(exported, &filters);
    Form().Export->trigger();
    EXPECT_EQ(filters, QStringList({"Cif (*.cif)"}));
    EXPECT_NE(ReadText(exported.toStdString()).find("_cell_length_a"), std::string::npos);
}

// --- Unsaved changes -----------------------------------------------------------------------------

// A changed project is the subject of one question before any way of dropping it, whatever key,
// menu item or button starts it; Cancel keeps everything, Discard goes on, Save saves through the
// Save command first.
TEST_F(Shell, UnsavedChangesAreAskedAboutBeforeTheProjectIsDropped) {
    // The kinds decide which dialogs follow the question and what must be true afterwards; several
    // ways share one kind.
    enum Kind { kNew, kOpen, kClose, kExit };
    struct Way {
        const char* how;
        Kind kind;
        std::function<void(TMainForm&)> run;
    };
    // The focus is moved to the frame first, because Ctrl+C and Ctrl+X in a focused text field
    // copy and cut instead of closing and exiting.
    const auto key = [](Qt::Key k) {
        return [k](TMainForm& form) {
            form.setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&form] { return form.hasFocus(); }));
            QTest::keyClick(&form, k, Qt::ControlModifier);
        };
    };
    const Way ways[] = {
        {"New tool button", kNew, [](TMainForm& form) { form.ToolButton9->click(); }},
        {"File > Open", kOpen, [](TMainForm& form) { form.FileOpenItem->trigger(); }},
        {"Open tool button", kOpen, [](TMainForm& form) { form.ToolButton1->click(); }},
        {"Ctrl+O", kOpen, key(Qt::Key_O)},
        {"File > Close", kClose, [](TMainForm& form) { form.FileCloseItem->trigger(); }},
        {"Close tool button", kClose, [](TMainForm& form) { form.ToolButton18->click(); }},
        {"Ctrl+C", kClose, key(Qt::Key_C)},
        {"File > Exit", kExit, [](TMainForm& form) { form.FileExitItem->trigger(); }},
        {"Ctrl+X", kExit, key(Qt::Key_X)},
        {"the window's close button", kExit, [](TMainForm& form) { form.windowHandle()->close(); }},
    };
    const QString project = DefaultProjectFile();
    int saves = 0;
    for (const Way& way : ways) {
        // Ten ways with three answers make 30 runs, each with a new window and state, so that
        // nothing a run leaves behind can help the next.
        for (const QMessageBox::StandardButton answer :
             {QMessageBox::Cancel, QMessageBox::Discard, QMessageBox::Save}) {
            SCOPED_TRACE(std::string(way.how) + (answer == QMessageBox::Cancel    ? ", Cancel"
                                                 : answer == QMessageBox::Discard ? ", Discard"
                                                                                  : ", Save"));
            RestartForm();
            New();
            // Every run gets its own name, saved-1.gyr to saved-30.gyr. Otherwise a file saved by
            // an earlier run would spoil the later check that Discard wrote none.
            const QString saved = TempFile(("saved-" + std::to_string(++saves) + ".gyr").c_str());
            // Only an opened project leaves New enabled (on the tool bar). It is a copy of its own,
            // which Save writes into.
            if (way.kind == kNew) {
                // Opened from a copy because Save writes back into the opened file; the shared
                // project is used again by the Open runs and has to stay as it is.
                fs::copy_file(project.toStdString(), saved.toStdString());
                ExpectFileDialog(saved);
                Form().FileOpenItem->trigger();
            }
            // The project must count as unchanged before the value is altered, or the question
            // would prove nothing about that change.
            ASSERT_FALSE(Form().HasUnsavedChanges());
            State().Cryst.DirU = 3;
            ASSERT_TRUE(Form().HasUnsavedChanges());
            // A QPointer turns null when its window is deleted. After Cancel this shows that the
            // Summary is the same living window.
            const QPointer<TMDIChild> summary = Form().SummaryWin();
            // The fixture owns the window, so the object is still there after an exit; the signal
            // is what shows that it closed.
            bool closed = false;
            QObject::connect(&Form(), &TMainForm::closed, [&closed] { closed = true; });

            Prompt prompt;
            // The steps are queued in the order of the dialogs. For File > Open with Save these
            // are the question, the name to save under, the file to open, and last the guard.
            ExpectSaveChangesPrompt(answer, &prompt);
            // Save writes an opened project into its file; one never saved asks for a name.
            if (answer == QMessageBox::Save && way.kind != kNew) ExpectFileDialog(saved);
            if (answer != QMessageBox::Cancel && way.kind == kOpen) ExpectFileDialog(project);
            GuardAgainstFurtherModals();
            way.run(Form());
            ExpectNoFurtherModal();

            // Exactly one question, also when the action goes on to close the window.
            EXPECT_EQ(prompt.shown, 1);
            EXPECT_EQ(prompt.caption, "Girovan");
            EXPECT_EQ(prompt.text, "The project has unsaved changes. Save them first?");
            EXPECT_EQ(prompt.icon, QMessageBox::Question);
            EXPECT_EQ(prompt.buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
            EXPECT_EQ(prompt.defaultButton, QMessageBox::Save);

            if (answer == QMessageBox::Cancel) {
                // Nothing happened: the same windows, the same changed project, still running.
                EXPECT_FALSE(closed);
                EXPECT_TRUE(Form().isVisible());
                EXPECT_FALSE(summary.isNull());
                EXPECT_EQ(Form().SummaryWin(), summary.data());
                EXPECT_EQ(State().Cryst.DirU, 3);
                EXPECT_TRUE(Form().HasUnsavedChanges());
                continue;
            }
            if (answer == QMessageBox::Save) {
                // The file is read into a separate state, so the check sees what is on disk and
                // not what the window holds.
                ProgramState written;
                ReadProject(written, saved.toStdString());
                EXPECT_EQ(written.Cryst.DirU, 3) << "the changed project was saved first";
            } else if (way.kind == kNew) {
                // New started from an opened file, so after Discard that file exists but must
                // still hold its old direction.
                ProgramState written;
                ReadProject(written, saved.toStdString());
                EXPECT_NE(written.Cryst.DirU, 3) << "the project's file as it was opened";
            } else {
                // In the other ways the project was never saved, so after Discard no file may
                // exist under this run's name.
                EXPECT_FALSE(fs::exists(saved.toStdString()));
            }
            // The action went on.
            switch (way.kind) {
                case kNew:
                case kOpen:
                    // Both the default project and the file opened here have 0 in this place, so
                    // the changed 3 is gone.
                    EXPECT_EQ(State().Cryst.DirU, 0);
                    EXPECT_NE(Form().SummaryWin(), nullptr);
                    EXPECT_FALSE(Form().HasUnsavedChanges());
                    break;
                case kClose:
                    EXPECT_EQ(Form().SummaryWin(), nullptr);
                    EXPECT_FALSE(Form().FileCloseItem->isEnabled());
                    EXPECT_FALSE(Form().HasUnsavedChanges());
                    break;
                case kExit:
                    EXPECT_TRUE(closed);
                    EXPECT_FALSE(Form().isVisible());
                    break;
            }
        }
    }
}

// Makes the pictures of the question over the main window. Cancel is the answer, so the window is
// still there to be checked at the end.
TEST_F(Shell, UnsavedChangesQuestionScreenshot) {
    New();
    State().Cryst.DirU = 3;
    // The state was changed directly, so the Summary is rebuilt to show the new direction in the
    // picture behind the question.
    Form().ShowSummary();
    ExpectSaveChangesPrompt(QMessageBox::Cancel, nullptr, "prompt-unsaved-changes");
    Form().FileExitItem->trigger();
    EXPECT_TRUE(Form().isVisible());
}

// Every command that changes what the project file holds makes the project changed, and
// nothing else does; the question needs no list of commands kept up to date.
TEST_F(Shell, EveryCommandThatChangesTheProjectFileCountsAsAChange) {
    const fs::path cif = fs::path(KERBOS_TEST_DATA_DIR) / ".." / ".." / "examples" / "alpha-quartz.cif";
    struct Command {
        const char* name;
        bool changes;
        std::function<void(TMainForm&)> run;
        // Empty for commands that open no modal dialog. The step is queued ahead of the command,
        // as it has to answer while run is still blocked.
        std::function<void(QWidget*)> modal = {};  // the step for the command's own modal dialog
    };
    const Command commands[] = {
        {"Cell", true,
         [](TMainForm& form) {
             form.Cell1->trigger();
             // The cell dialog does not block: trigger() returns and the dialog is filled in from
             // here. The direction dialog below is modal and needs a queued step instead.
             TOKHelpRightDlg& cell = *form.FormDialogs()->CellDlg();
             cell.Edit(1)->setText(QStringLiteral("4.5"));
             cell.OKBtnClick();
         }},
        {"Direction", true, [](TMainForm& form) { form.Direction1->trigger(); },
         [](QWidget* widget) {
             auto* dialog = qobject_cast<TDirection*>(widget);
             ASSERT_NE(dialog, nullptr);
             dialog->Edit(1)->setText(QStringLiteral("1"));
             dialog->OKBtnClick();
         }},
        {"Controls", true, [](TMainForm& form) { form.Control1->trigger(); },
         [](QWidget* widget) {
             auto* dialog = qobject_cast<TControlsDlg*>(widget);
             ASSERT_NE(dialog, nullptr);
             // The box is inverted, not set to a fixed value, so the step is a real change
             // whatever the default is.
             dialog->Ellipsoids()->setChecked(!dialog->Ellipsoids()->isChecked());
             dialog->OKBtnClick();
         }},
        {"Symmetry", true, [](TMainForm& form) { form.Symmetry1->trigger(); },
         [](QWidget* widget) {
             auto* find = widget->findChild<QLineEdit*>(QStringLiteral("findEdit"));
             auto* go = widget->findChild<QPushButton*>(QStringLiteral("goButton"));
             auto* ok = widget->findChild<QPushButton*>(QStringLiteral("okButton"));
             ASSERT_TRUE(find != nullptr && go != nullptr && ok != nullptr);
             find->setText(QStringLiteral("14"));
             go->click();
             ok->click();
         }},
        {"Import Cif", true, [](TMainForm& form) { form.Import1->trigger(); },
         [cif](QWidget* widget) {
             auto* dialog = qobject_cast<QFileDialog*>(widget);
             ASSERT_NE(dialog, nullptr);
             dialog->selectFile(QString::fromStdString(cif.string()));
             static_cast<QDialog*>(dialog)->accept();
         }},
        {"Atoms: an atom edited", true,
         [](TMainForm& form) {
             form.AtomList->trigger();
             TAtomListDlg& list = *form.FormDialogs()->AtomListDlg();
             // The list needs a selected row before its Edit button is pressed. The button opens
             // the modal editor, which the queued step answers before the list is closed.
             list.StringGrid1()->selectRow(0);
             list.EditBtn1()->click();
             list.close();
         },
         [](QWidget* widget) {
             auto* editor = qobject_cast<TEditAtomsDlg*>(widget);
             ASSERT_NE(editor, nullptr);
             editor->Edit(5)->setText(QStringLiteral("7.5"));
             editor->ReplaceBtn()->click();
         }},
        {"scan set-up", true,
         [](TMainForm& form) {
             // The atom is marked directly in the settings, without the atom list. Atoms are
             // counted from 1.
             form.FormDialogs()->Scan().MarkedAtom = 1;
             TScanDlg& dialog = *form.FormDialogs()->ScanDlg();
             dialog.Preset(QStringLiteral("3"), QStringLiteral("0.7"), QStringLiteral("0.1"));
             dialog.OKBtnClick();
         }},
        // What Go works out is not part of a project file.
        {"Go", false, [](TMainForm& form) { form.Go1->trigger(); }},
        {"background colour", false, [](TMainForm& form) { form.BackgroundColor1->trigger(); },
         [](QWidget* widget) {
             auto* dialog = qobject_cast<QColorDialog*>(widget);
             ASSERT_NE(dialog, nullptr);
             dialog->setCurrentColor(QColor(200, 10, 20));
             dialog->accept();
         }},
        {"Tile Horizontally", false, [](TMainForm& form) { form.WindowTileItem->trigger(); }},
        {"Summary rebuilt", false, [](TMainForm& form) { form.ShowSummary(); }},
    };
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        // Without the example file only the import is left out; the other commands are still
        // checked.
        if (std::string(command.name) == "Import Cif" && !fs::exists(cif)) continue;
        RestartForm();
        New();
        ASSERT_FALSE(Form().HasUnsavedChanges());
        // The command's own step comes before the guard. A command that asks something unexpected,
        // or does not open its dialog, is caught by ExpectNoFurtherModal.
        if (command.modal) guitest::ExpectModal(command.modal);
        GuardAgainstFurtherModals();
        command.run(Form());
        ExpectNoFurtherModal();
        EXPECT_EQ(Form().HasUnsavedChanges(), command.changes);
    }
}

// No question when nothing would be lost.
TEST_F(Shell, NoQuestionWhenNothingWouldBeLost) {
    const QString project = DefaultProjectFile();
    struct Case {
        const char* name;
        // Brings the program into the state that the case names and uses up its own dialogs, so
        // that the Exit below starts with an empty queue.
        std::function<void()> before;
    };
    const Case cases[] = {
        {"no project", [] {}},
        {"a new project", [this] { New(); }},
        {"an opened project",
         [this, &project] {
             New();
             ExpectFileDialog(project);
             Form().FileOpenItem->trigger();
         }},
        {"a change undone",
         [this] {
             New();
             // Changed and then set back by hand. The project counts as unchanged because of what
             // it holds, not because of a flag that a change would have raised.
             State().Cryst.DirU = 3;
             State().Cryst.DirU = 0;
         }},
        {"a change saved",
         [this] {
             New();
             State().Cryst.DirU = 3;
             ExpectFileDialog(TempFile("saved.gyr"));
             Form().FileSaveItem->trigger();
         }},
        {"a changed project closed",
         [this] {
             New();
             State().Cryst.DirU = 3;
             // Closing the changed project brings its own question here. The later Exit has no
             // project left to ask about.
             ExpectSaveChangesPrompt(QMessageBox::Discard);
             Form().FileCloseItem->trigger();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestartForm();
        c.before();
        // A dialog that did not come during the preparation would leave its step here, and that
        // step would answer the Exit instead of the guard.
        ASSERT_EQ(guitest::PendingModals(), 0);
        EXPECT_FALSE(Form().HasUnsavedChanges());
        bool closed = false;
        QObject::connect(&Form(), &TMainForm::closed, [&closed] { closed = true; });
        GuardAgainstFurtherModals();
        Form().FileExitItem->trigger();
        ExpectNoFurtherModal();
        EXPECT_TRUE(closed);
    }
}

// Save in the question runs the Save command; a save that is cancelled or fails cancels the
// action, and the project stays changed. A failing Save says what failed.
TEST_F(Shell, ASaveThatIsCancelledOrFailsCancelsTheAction) {
    New();
    State().Cryst.DirU = 3;
    bool closed = false;
    QObject::connect(&Form(), &TMainForm::closed, [&closed] { closed = true; });

    // Save leads to the name dialog, because the project has no file yet. Cancelling that dialog
    // has to stop the exit as well, or the change would be lost.
    ExpectSaveChangesPrompt(QMessageBox::Save);
    ExpectFileDialogCancelled();
    GuardAgainstFurtherModals();
    Form().FileExitItem->trigger();
    ExpectNoFurtherModal();
    EXPECT_FALSE(closed);
    EXPECT_TRUE(Form().HasUnsavedChanges());

    // A file that cannot be written: the question's Save and the menu's.
    const QString unwritable = TempFile("no-such-folder/saved.gyr");
    // The first pass has to leave the project open and changed, or the second would have nothing
    // to save.
    for (const bool fromQuestion : {true, false}) {
        SCOPED_TRACE(fromQuestion ? "Save in the question" : "File > Save");
        if (fromQuestion) ExpectSaveChangesPrompt(QMessageBox::Save);
        ExpectFileDialog(unwritable);
        guitest::Message error;
        // Queued after the file dialog, since the error can come only once the name is known.
        guitest::ExpectMessage(&error);
        GuardAgainstFurtherModals();
        if (fromQuestion)
            Form().FileCloseItem->trigger();
        else
            Form().FileSaveItem->trigger();
        ExpectNoFurtherModal();
        EXPECT_NE(error.text.indexOf(unwritable), -1) << error.text.toStdString();
        EXPECT_EQ(error.icon, QMessageBox::Critical);
        EXPECT_EQ(error.caption, "Girovan");
        EXPECT_NE(Form().SummaryWin(), nullptr) << "not closed";
        EXPECT_TRUE(Form().HasUnsavedChanges());
    }
    // Checked once more after the failing saves: in this whole test the window must not have
    // closed.
    EXPECT_FALSE(closed);
}

// --- Output windows ------------------------------------------------------------------------------

TEST_F(Shell, OutputWindowClosedByItsCloseBoxIsForgotten) {
    New();
    QPointer<TMDIChild> summary = Form().SummaryWin();
    EXPECT_EQ(summary->StringGrid1->horizontalHeader()->defaultSectionSize(), 72);
    EXPECT_EQ(summary->StringGrid1->verticalHeader()->defaultSectionSize(), 24);
    EXPECT_EQ(summary->StringGrid1->rowCount(), 6);
    EXPECT_EQ(summary->RichEdit1->lineWrapMode(), QTextEdit::NoWrap);
    summary->close();
    // Closing only marks the window for deletion. processEvents does not carry out deferred
    // deletions here, so they are sent explicitly; without that the QPointer would still see the
    // window.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(summary.isNull());
    EXPECT_EQ(Form().SummaryWin(), nullptr);
    EXPECT_EQ(Form().SummaryText(), nullptr);
    // A rebuild makes a new one.
    Form().ShowSummary();
    EXPECT_NE(Form().SummaryWin(), nullptr);
}

// Compares the Go of the windows with the same calculation run directly on a second state, so the
// expected text is not written into the test.
TEST_F(Shell, GoWritesTheResultsOfTheHeadlessCalculation) {
    New();
    // Kept to show at the end that Go changed the Summary; otherwise a Summary that was not
    // rebuilt could go unnoticed.
    const QStringList before = SummaryLines();
    // F9, the key of Calculate > Go, as a user presses it.
    QTest::keyClick(&Form(), Qt::Key_F9);
    TMDIChild* results = Form().ResultsWin();
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->windowTitle(), "Results - Dummy atom in structure");

    // The same project, calculated without the windows.
    ProgramState reference;
    {
        // The component serves to set up the default project and is released at the end of the
        // block; the calculation below then runs on the state alone.
        CrystalComponent component;
        NewProject(*component, reference);
    }
    const Report report = RunGo(reference, GuiNumberLocale()).results;
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(results->Lines(), ToLines(report));
    // The Summary is rebuilt after the preparation: the renormalised tensors.
    EXPECT_EQ(SummaryLines(), ToLines(BuildSummary(reference, GuiNumberLocale())));
    EXPECT_NE(SummaryLines(), before);

    // Emphasised lines are bold in 16 pt, the others are not.
    QTextBlock block = results->RichEdit1->document()->begin();
    for (const ReportLine& line : report) {
        ASSERT_TRUE(block.isValid());
        if (!line.text.empty()) {
            const QTextCharFormat format = block.begin().fragment().charFormat();
            // Both directions are checked: an emphasised line must be bold and a plain one must
            // not be.
            EXPECT_EQ(format.fontWeight() >= QFont::Bold, line.emphasised) << line.text;
            EXPECT_EQ(format.fontPointSize() == 16.0, line.emphasised) << line.text;
        }
        block = block.next();
    }
    EXPECT_TRUE(Form().Graph1->isEnabled());
    EXPECT_FALSE(State().CalcActive);

    // Brings the Results to the front for the picture.
    Form().ClientArea()->setActiveSubWindow(results);
    EXPECT_TRUE(Screenshot("mainwindow-go"));
}

// Calculate > Fit Polarisabilities on imported alpha-quartz: the dialog takes no and ne, the
// fitted values become the atoms' tensors, the Summary says they are fitted and the Results
// window holds Go at the fit.
TEST_F(Shell, FitPolarisabilitiesPutsTheFittedTensorsIntoTheAtomList) {
    const fs::path cif = fs::path(KERBOS_TEST_DATA_DIR) / ".." / ".." / "examples" / "alpha-quartz.cif";
    if (!fs::exists(cif)) GTEST_SKIP() << cif;
    New();
    ExpectFileDialog(QString::fromStdString(cif.string()));
    Form().Import1->trigger();
    ASSERT_TRUE(Form().FitPolarisabilities1->isEnabled());
    // Set directly in the state, since the imported structure does not have to bring the
    // conditions that this fit is made for.
    State().Cryst.Lambda = 5893.0;
    State().Cryst.MeanIndex = 1.55;
    State().Renormalise = false;

    // Starts as true, so the check also fails if the dialog never came and the step did not run.
    bool okWasEnabledEmpty = true;
    guitest::ExpectModal([&okWasEnabledEmpty](QWidget* widget) {
        auto* no = widget->findChild<QLineEdit*>(QStringLiteral("Index1"));
        auto* ne = widget->findChild<QLineEdit*>(QStringLiteral("Index2"));
        auto* buttons = widget->findChild<QDialogButtonBox*>();
        ASSERT_TRUE(no != nullptr && ne != nullptr && buttons != nullptr);
        // Both fields are emptied first, because OK must be disabled while there is no index to
        // fit.
        no->clear();
        ne->clear();
        okWasEnabledEmpty = buttons->button(QDialogButtonBox::Ok)->isEnabled();
        no->setText(QStringLiteral("1.54425"));
        ne->setText(QStringLiteral("1.55336"));
        buttons->button(QDialogButtonBox::Ok)->click();
    });
    // The result is told in a message after the dialog, so this step is queued second.
    guitest::Message message;
    guitest::ExpectMessage(&message);
    Form().FitPolarisabilities1->trigger();
    EXPECT_FALSE(okWasEnabledEmpty);
    EXPECT_TRUE(message.text.contains("The solution is unique in the searched range.")) << message.text.toStdString();
    // Quartz has two equal indices and one different, so the fit gives no = 1.54425 twice and ne =
    // 1.55336 once.
    EXPECT_TRUE(message.text.contains("Refractive indices at the fit: 1.544250  1.544250  1.553360"))
        << message.text.toStdString();
    EXPECT_TRUE(SummaryLines().contains("Polarisabilities fitted to the measured indices no = 1.54425, ne = 1.55336"))
        << SummaryLines().join('\n').toStdString();
    ASSERT_NE(Form().ResultsWin(), nullptr);
    const TCryst& c = State().Cryst;
    // Atoms are counted from 1 and are the last index of the tensor array. The fitted tensors are
    // isotropic: positive, equal on the diagonal and zero beside it.
    for (int n = 1; n <= c.NAsym; ++n) {
        EXPECT_GT(c.AsymPolar[1][1][n], 0.0);
        EXPECT_EQ(c.AsymPolar[2][2][n], c.AsymPolar[1][1][n]);
        EXPECT_EQ(c.AsymPolar[1][2][n], 0.0);
    }
}

// Two minima that reproduce the indices alike (two labels swapped by a translation): the notice
// names them as several distinct minima and lists both, the applied one first.
TEST(FitNotice, SeveralDistinctMinimaAreListed) {
    // The fit result is filled in by hand, so the wording is tested without a window and without a
    // calculation.
    FitResult fit;
    fit.Groups = {{"Cs", {1}, 1.6, 3e-4}, {"Cl", {2}, 0.4, 3e-4}};
    // The two minima swap the values 1.6 and 0.4 between the groups and have the same misfit. The
    // first entry is the one in use and has to be listed first.
    fit.Minima = {{{1.6, 0.4}, 1e-14, 2}, {{0.4, 1.6}, 1e-14, 3}};
    // A rank of 2 matches the two groups, so here it is the second minimum alone that makes the
    // fit ambiguous.
    fit.Rank = 2;
    fit.Unique = false;
    ProgramState state;
    state.SetNewProjectDefaults();
    const QString text = DescribeFit(fit, state);
    EXPECT_TRUE(text.endsWith(QStringLiteral(
        "The solution is not unique: the measured indices are reproduced at several distinct minima (2 found); "
        "the first is used:\n  1  Cs = 1.6  Cl = 0.4\n  2  Cs = 0.4  Cl = 1.6")))
        << text.toStdString();
}

// Go has to stop with a message before it opens a Results window.
TEST_F(Shell, GoWithAZeroPolarisabilityOnlySaysSo) {
    New();
    // One zero on the diagonal of the only atom is enough; the other components keep their values.
    State().Cryst.CellPolar[2][2][1] = 0.0;
    guitest::Message message;
    guitest::ExpectMessage(&message);
    Form().Go1->trigger();
    EXPECT_EQ(message.text, "One of your atoms has zero polarisability");
    EXPECT_EQ(Form().ResultsWin(), nullptr);
}

// Notes every progress dialog that shows (its label) and, when asked, clicks its Cancel button
// as soon as the event loop runs again, as a person would.
class ProgressWatcher : public QObject {
public:
    // A filter on the application sees the events of all its widgets, so the watcher needs no
    // pointer to a dialog that does not exist yet. It has to be taken off again before the object
    // goes, which the destructor does.
    explicit ProgressWatcher(bool cancel) : m_cancel(cancel) { qApp->installEventFilter(this); }
    ~ProgressWatcher() override { qApp->removeEventFilter(this); }
    int shown = 0;
    QString label;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QProgressDialog*>(watched);
        // Only the moment a progress dialog is shown counts; a dialog that was created but stayed
        // hidden is not noted.
        if (event->type() != QEvent::Show || dialog == nullptr) return false;
        ++shown;
        label = dialog->labelText();
        // The dialog's push button is its Cancel. The click is put off to the next turn of the
        // event loop, because the dialog is only just being shown. Tying the timer to the button
        // drops the click if the button is destroyed before that.
        if (QPushButton* cancel = dialog->findChild<QPushButton*>(); m_cancel && cancel != nullptr)
            QTimer::singleShot(0, cancel, [dialog, cancel] {
                guitest::SaveScreenshot(*dialog, QStringLiteral("progress-dialog"));
                cancel->click();
            });
        // The event is passed on, so watching does not change what the dialog does.
        return false;
    }

private:
    bool m_cancel;
};

// A quick run shows no progress dialog; one expected to be long shows its estimate, and Cancel
// there stops it with the program as before: no Results window, the Summary unchanged, Go
// still enabled, and the next Go as if nothing had happened.
TEST_F(Shell, CancelInTheProgressDialogOfGoLeavesEverythingAsItWas) {
    New();
    {
        // Only counts. The block ends its life before the second watcher is installed, so that the
        // two do not overlap.
        ProgressWatcher watcher(false);
        Form().Go1->trigger();
        EXPECT_EQ(watcher.shown, 0);
        ASSERT_NE(Form().ResultsWin(), nullptr);
    }
    const QStringList results = Form().ResultsWin()->Lines();
    // The window of the first run is removed so that its absence after the cancelled run means
    // something. Its lines were copied above, for the comparison at the end.
    delete Form().ResultsWin();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // New switched its own menu item off, and a disabled action ignores trigger(). Go does not
    // count as a change, so no question comes.
    Form().FileNewItem->setEnabled(true);
    New();
    const QStringList summary = SummaryLines();

    // With a threshold of 0 even a calculation for one atom counts as long and shows the dialog.
    Form().SetProgressThreshold(0.0);
    ProgressWatcher watcher(true);
    Form().Go1->trigger();
    EXPECT_EQ(watcher.shown, 1);
    EXPECT_TRUE(watcher.label.startsWith("The unit cell holds 1 atom:\nthe calculation needs "))
        << watcher.label.toStdString();
    EXPECT_EQ(Form().ResultsWin(), nullptr);
    EXPECT_EQ(SummaryLines(), summary);
    EXPECT_TRUE(Form().Go1->isEnabled());
    EXPECT_FALSE(State().CalcActive);
    // The dialog must be gone, not merely hidden.
    EXPECT_EQ(Form().findChild<QProgressDialog*>(), nullptr);

    // With the higher threshold the same quick run shows no dialog. The watcher is still installed
    // and would cancel the run if one appeared, and then there would be no Results window.
    Form().SetProgressThreshold(1.0);
    Form().Go1->trigger();
    ASSERT_NE(Form().ResultsWin(), nullptr);
    EXPECT_EQ(Form().ResultsWin()->Lines(), results);
}

// The memory limit of the settings refuses a run that needs more, with its size; a setting that
// is no size is named in a notice and the run goes ahead.
TEST_F(Shell, GoKeepsToTheMemoryLimitOfTheSettings) {
    New();
    namespace registry = platform::registry;
    // Goes into the temporary registry. "1K" is 1024 bytes, which the refusal writes as 1.0 KB;
    // the run for one atom needs 66.2 KB and is turned down.
    ASSERT_EQ(registry::WriteText(registry::Root::CurrentUser, kCalculationSettingsKey, kMaxMemoryValue, "1K"),
              registry::kSuccess);
    guitest::Message refusal;
    guitest::ExpectMessage(&refusal);
    Form().Go1->trigger();
    EXPECT_EQ(refusal.text.toStdString(),
              "The unit cell holds 1 atom: the calculation needs 66.2 KB of memory, more than the limit of 1.0 KB.");
    EXPECT_EQ(Form().ResultsWin(), nullptr);

    // The same window sees the new value, so the limit has to be read again at each Go.
    ASSERT_EQ(registry::WriteText(registry::Root::CurrentUser, kCalculationSettingsKey, kMaxMemoryValue, "lots"),
              registry::kSuccess);
    // The complaint is a notice and not a message box of the window, so the handler that shows
    // notices as boxes is installed for this Go and the earlier one put back.
    platform::NotifyHandler previous = platform::SetNotifyHandler({});
    platform::ui::InstallMessageBoxNotifyHandler();
    guitest::Message complaint;
    guitest::ExpectMessage(&complaint);
    Form().Go1->trigger();
    platform::SetNotifyHandler(std::move(previous));
    EXPECT_EQ(complaint.text.toStdString(),
              "The setting MaxMemory = \"lots\" under HKEY_CURRENT_USER\\Software\\Farrowdale\\girovan\\Calculation "
              "is not a size in bytes (a K, M or G may follow); the calculation may use the memory available.");
    EXPECT_NE(Form().ResultsWin(), nullptr);
}

// The Threads setting: a count of 0 to 1024 as a number or as text; anything else is named in a
// notice and counts as automatic (0).
TEST_F(Shell, ThreadsSettingIsReadAsACountOrNamedInANotice) {
    namespace registry = platform::registry;
    // With no value in the fresh registry the answer is the automatic count.
    EXPECT_EQ(ReadThreadsSetting(), 0u);
    // The common end of the notices, beginning with the quote that closes a text value. A number
    // is written without quotes, so its case drops that character: Threads = "-1 is followed by
    // the whole text, Threads = 1025 by substr(1).
    const std::string complaint =
        "\" under HKEY_CURRENT_USER\\Software\\Farrowdale\\girovan\\Calculation is not a "
        "thread count (0 for every CPU, or 1 to 1024); the calculation uses every CPU.";
    struct Case {
        // Chooses how the value is stored: with a number it is written as a number and the text is
        // ignored, without one the text is written.
        std::optional<std::uint32_t> number;
        const char* text;
        unsigned threads;
        std::string notice;
    };
    const Case cases[] = {
        {4u, "", 4, ""},
        {0u, "", 0, ""},
        {1024u, "", 1024, ""},
        {1025u, "", 0, "The setting Threads = 1025" + complaint.substr(1)},
        {std::nullopt, "6", 6, ""},
        {std::nullopt, "-1", 0, "The setting Threads = \"-1" + complaint},
        {std::nullopt, "all", 0, "The setting Threads = \"all" + complaint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threads);
        ASSERT_EQ(c.number ? registry::WriteNumber(registry::Root::CurrentUser, kCalculationSettingsKey, kThreadsValue,
                                                   *c.number)
                           : registry::WriteText(registry::Root::CurrentUser, kCalculationSettingsKey, kThreadsValue,
                                                 c.text),
                  registry::kSuccess);
        // New for each case, so a notice from the case before cannot satisfy this one; for valid
        // settings it must stay empty.
        std::string notice;
        const platform::ScopedNotifyHandler handler(
            [&notice](const std::string&, const std::string& text, platform::NotifyIcon) { notice = text; });
        EXPECT_EQ(ReadThreadsSetting(), c.threads);
        EXPECT_EQ(notice, c.notice);
    }
}

// Records the grid's row count each time the Scan Results grid is painted.
class GridPaintRecorder : public QObject {
public:
    std::vector<int> rowCounts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A table paints its cells on an inner viewport, so the paint event belongs to that child
        // and the grid is its parent.
        if (event->type() == QEvent::Paint && watched->parent() != nullptr &&
            watched->parent()->objectName() == QLatin1String("StringGrid1")) {
            // Every output window has a grid, but only a visible one counts; the grid behind a
            // Summary's text is hidden.
            if (auto* grid = qobject_cast<QTableWidget*>(watched->parent()); grid != nullptr && grid->isVisible())
                rowCounts.push_back(grid->rowCount());
        }
        return false;
    }
};

// Sets up a scan through the dialog, runs it while a recorder watches the painting, and then plots
// the finished points.
TEST_F(Shell, ScanFillsItsTableAsItRunsAndGraphPlotsTheSteps) {
    New();
    // Without renormalisation the indices follow the polarisability.
    State().Renormalise = false;
    ScanSettings& scan = Form().FormDialogs()->Scan();
    scan.MarkedAtom = 1;
    TScanDlg& dialog = *Form().FormDialogs()->ScanDlg();
    // The three values are the number of steps, the first value and the step. Five steps from 0.1
    // by 0.1 give the six points 0.1 to 0.6.
    dialog.Preset(QStringLiteral("5"), QStringLiteral("0.1"), QStringLiteral("0.1"));
    dialog.OKBtnClick();
    // OK has to mark the atom and leave Scan enabled, otherwise the trigger below would do
    // nothing.
    ASSERT_TRUE(scan.AtomMarked);
    ASSERT_TRUE(Form().Scan1->isEnabled());

    GridPaintRecorder recorder;
    // Installed just for the scan itself, so painting before and after it is not recorded.
    qApp->installEventFilter(&recorder);
    Form().Scan1->trigger();
    qApp->removeEventFilter(&recorder);

    TMDIChild* window = Form().ScanWin();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->windowTitle().startsWith("Scanning with atom  ")) << window->windowTitle().toStdString();
    // The fixed beginning "Scanning with atom  ", with its two spaces, is 20 characters long; the
    // atom's label follows.
    EXPECT_EQ(window->windowTitle().mid(20).toStdString(), State().ScanAtomLabel);
    EXPECT_TRUE(window->StringGrid1->isVisibleTo(window));
    EXPECT_FALSE(window->RichEdit1->isVisibleTo(window));
    // One heading row and six points. The recorder must therefore have seen 2 rows after the first
    // point and then each count up to 7; if the table were painted only at the end, the smaller
    // counts would be missing.
    ASSERT_EQ(window->StringGrid1->rowCount(), 7);
    EXPECT_EQ(window->Cell(0, 0), "Alpha");
    EXPECT_EQ(window->Cell(0, 4), "Rho");
    EXPECT_EQ(window->Cell(1, 0), Decimal("0.1"));
    EXPECT_EQ(window->Cell(6, 0), Decimal("0.6"));
    // Each point was drawn before the next was calculated.
    for (int rows = 2; rows <= 7; ++rows)
        EXPECT_NE(std::find(recorder.rowCounts.begin(), recorder.rowCounts.end(), rows), recorder.rowCounts.end())
            << rows;
    EXPECT_TRUE(Form().Graph1->isEnabled());

    // Graph plots every point, ScanSteps + 1 of them, x rising; a second Graph replaces them.
    for (int run = 0; run < 2; ++run) {
        // On the second pass a series must again hold 6 points; 12 would mean that the new points
        // were added to the old.
        Form().Graph1->trigger();
        ASSERT_TRUE(Form().Chart1()->isVisible());
        for (int number = 1; number <= 4; ++number) {
            const QXYSeries* series = Form().Chart1()->Series(number);
            ASSERT_EQ(series->count(), 6) << number;
            for (int i = 1; i < series->count(); ++i) EXPECT_LT(series->at(i - 1).x(), series->at(i).x());
            EXPECT_DOUBLE_EQ(series->at(0).x(), 0.1);
            // The last point is compared with a tolerance because 0.1 has no exact binary form,
            // and the start plus five steps need not come out as exactly 0.6.
            EXPECT_NEAR(series->at(5).x(), 0.6, 1e-12);
        }
    }
    EXPECT_TRUE(Screenshot("mainwindow-graph"));
}

// Cancel in the progress dialog of a scan leaves no table behind, the atom as it was and Graph
// with the scan before.
TEST_F(Shell, CancelledScanLeavesNoTableAndTheAtomAsItWas) {
    New();
    ScanSettings& scan = Form().FormDialogs()->Scan();
    scan.MarkedAtom = 1;
    TScanDlg& dialog = *Form().FormDialogs()->ScanDlg();
    dialog.Preset(QStringLiteral("5"), QStringLiteral("0.1"), QStringLiteral("0.1"));
    dialog.OKBtnClick();
    ASSERT_TRUE(Form().Scan1->isEnabled());
    // The scan gives the marked atom one value after another, so the original has to be back after
    // Cancel, and exactly: the check below allows no tolerance.
    const double alpha = State().Cryst.AsymPolar[1][1][1];
    const int steps = Form().LastScanSteps();

    // Makes the dialog appear even for this short scan, and the watcher then cancels it.
    Form().SetProgressThreshold(0.0);
    ProgressWatcher watcher(true);
    Form().Scan1->trigger();
    EXPECT_EQ(watcher.shown, 1);
    // Five steps are six points, since the starting value counts too.
    EXPECT_TRUE(watcher.label.contains("each of the 6 points")) << watcher.label.toStdString();
    EXPECT_EQ(Form().ScanWin(), nullptr);
    EXPECT_EQ(State().Cryst.AsymPolar[1][1][1], alpha);
    // No scan was finished earlier in this test, so no points may be kept from the cancelled one.
    EXPECT_EQ(State().ScanAlpha.size(), 0);
    EXPECT_EQ(Form().LastScanSteps(), steps);
    EXPECT_TRUE(Form().Scan1->isEnabled());
}

// After New the Scan command is enabled although no atom is marked, so the command itself has to
// say what is missing.
TEST_F(Shell, ScanWithoutAMarkedAtomSaysSo) {
    New();
    guitest::Message message;
    guitest::ExpectMessage(&message);
    Form().Scan1->trigger();
    EXPECT_FALSE(message.text.isEmpty());
    EXPECT_EQ(Form().ScanWin(), nullptr);
}

// Prints three times: with no window, with the Summary, and with the Summary and the Results. The
// text is read back from the PDF where pdftotext is present.
TEST_F(Shell, PrintPutsEveryOutputWindowIntoOneDocument) {
    const QString pdf = TempFile("print.pdf");
    // Stands in for the print dialog: it sends the printout to a PDF file, and returning true
    // means that the user accepted.
    platform::ui::SetPrintDialogHook([&pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    // Gives the printed text, or an empty string when the tool fails, which then fails the
    // searches made in it.
    const auto text = [&pdf]() -> std::string {
        const std::string out = (fs::path(pdf.toStdString()).parent_path() / "print.txt").string();
        const std::string command = "pdftotext '" + pdf.toStdString() + "' '" + out + "' 2>/dev/null";
        if (std::system(command.c_str()) != 0) return {};
        return ReadText(out);
    };
    // The tool is optional. Without it the test still checks that the file is written, and just
    // leaves out the contents.
    const bool havePdfToText = std::system("command -v pdftotext > /dev/null 2>&1") == 0;

    Form().Printer1->trigger();
    EXPECT_FALSE(fs::exists(pdf.toStdString())) << "nothing to print without output windows";

    New();
    Form().Printer1->trigger();
    ASSERT_TRUE(fs::exists(pdf.toStdString()));
    if (havePdfToText) {
        EXPECT_NE(text().find("Cryst Direction is"), std::string::npos);
    }

    // With both windows they are one document: the Summary, then the Results from a new page.
    Form().Go1->trigger();
    // The first printout is removed, so a file found afterwards must come from the second.
    fs::remove(pdf.toStdString());
    Form().Printer1->trigger();
    ASSERT_TRUE(fs::exists(pdf.toStdString()));
    if (havePdfToText) {
        const std::string printed = text();
        const std::size_t summary = printed.find("Cryst Direction is");
        const std::size_t results = printed.find("REFRACTIVE INDICES");
        ASSERT_NE(summary, std::string::npos) << printed;
        ASSERT_NE(results, std::string::npos) << printed;
        EXPECT_LT(summary, results);
        // pdftotext ends each page with a form feed, so one between the two headings shows the
        // page break.
        EXPECT_NE(printed.substr(summary, results - summary).find('\f'), std::string::npos)
            << "the Results begin on a page of their own";
    }
    // Nothing is left beside the file.
    for (const auto& entry : fs::directory_iterator(m_dir))
        EXPECT_NE(entry.path().filename().string().rfind(".print.pdf", 0), 0u) << entry.path();
}

// Print to a file goes through a temporary file: a printout that cannot be written whole (here
// the file-size limit stops it, as a full disk would) says so and leaves the old file.
TEST_F(Shell, PrintThatCannotBeWrittenSaysSoAndKeepsTheOldFile) {
    New();
    Form().Go1->trigger();
    const QString pdf = TempFile("print.pdf");
    {
        // The block closes the stream, so the old text is on disk before the printing starts.
        std::ofstream old(pdf.toStdString(), std::ios::binary);
        old << "the printout of last week";
    }
    platform::ui::SetPrintDialogHook([&pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    guitest::Message error;
    guitest::ExpectMessage(&error);
    GuardAgainstFurtherModals();
    {
        // The limit of 4096 bytes holds for this block alone, so it cuts the printout short
        // without touching the file checks below.
        const guitest::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Active());
        Form().Printer1->trigger();
    }
    ExpectNoFurtherModal();
    EXPECT_TRUE(error.text.startsWith("Cannot write " + pdf + ": ")) << error.text.toStdString();
    EXPECT_EQ(error.caption, "Girovan");
    EXPECT_EQ(error.icon, QMessageBox::Critical);
    // The old text must be there in full, so the target may be replaced only after the new
    // printout is complete.
    EXPECT_EQ(ReadText(pdf.toStdString()), "the printout of last week");
    for (const auto& entry : fs::directory_iterator(m_dir))
        EXPECT_NE(entry.path().filename().string().rfind(".print.pdf", 0), 0u) << "left behind: " << entry.path();
}

// Save Output that cannot write its file says which file and why.
TEST_F(Shell, SaveOutputThatCannotWriteSaysSo) {
    New();
    // The selection dialog does not block, so its boxes are set from here after the command has
    // returned.
    Form().Summary1->trigger();
    TFileSelect& select = *Form().FormDialogs()->FileSelectDlg();
    // Only the Summary is chosen; the Results would bring a second notice and file dialog.
    select.CheckBox1()->setChecked(true);
    select.CheckBox2()->setChecked(false);
    const QString path = TempFile("no-such-folder/summary.rtf");
    guitest::Message notice, error;
    // The order of the three modals: the notice asking for a name, the file dialog, and the error
    // when the file cannot be written.
    guitest::ExpectMessage(&notice);
    ExpectFileDialog(path);
    guitest::ExpectMessage(&error);
    GuardAgainstFurtherModals();
    select.Button1()->click();
    ExpectNoFurtherModal();
    EXPECT_TRUE(error.text.startsWith("Cannot write ") && error.text.contains("/no-such-folder/summary.rtf: "))
        << error.text.toStdString();
    EXPECT_EQ(error.icon, QMessageBox::Critical);
    // The failed save must not have created the folder either.
    EXPECT_FALSE(fs::exists(fs::path(path.toStdString()).parent_path()));
}

// Saves both windows in one go, checks marks of the RTF text, and then lets LibreOffice convert
// the files back to plain text for a comparison line by line.
TEST_F(Shell, SaveOutputWritesBothWindowsAsRichText) {
    New();
    Form().Go1->trigger();
    Form().Summary1->trigger();
    TFileSelect& select = *Form().FormDialogs()->FileSelectDlg();
    ASSERT_TRUE(select.isVisible());
    select.CheckBox1()->setChecked(true);
    select.CheckBox2()->setChecked(true);
    const QString summary = TempFile("summary.rtf");
    const QString results = TempFile("results.rtf");
    guitest::Message first, second;
    // Each file has a notice before its dialog, so the four steps alternate: Summary notice,
    // Summary name, Results notice, Results name.
    guitest::ExpectMessage(&first);
    ExpectFileDialog(summary);
    guitest::ExpectMessage(&second);
    ExpectFileDialog(results);
    select.Button1()->click();
    EXPECT_EQ(first.text, " Enter file name for Summary data");
    EXPECT_EQ(second.text, " Enter file name for Results data");

    const std::string summaryRtf = ReadText(summary.toStdString());
    const std::string resultsRtf = ReadText(results.toStdString());
    EXPECT_EQ(summaryRtf.rfind("{\\rtf1", 0), 0u);
    EXPECT_NE(summaryRtf.find("Cryst Direction is"), std::string::npos) << summaryRtf;
    EXPECT_EQ(resultsRtf.rfind("{\\rtf1", 0), 0u);
    EXPECT_NE(resultsRtf.find("OPTICAL ROTATORY POWER IN DEGREES/MM"), std::string::npos);
    // RTF gives font sizes in half points, so 16 pt is written as fs32.
    EXPECT_NE(resultsRtf.find("\\fs32"), std::string::npos) << "emphasised lines in 16 pt";

    // Another program reads back exactly the windows' text, line for line.
    if (guitest::OfficeProgram().isEmpty()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    const std::pair<QString, TMDIChild*> saved[] = {{summary, Form().SummaryWin()}, {results, Form().ResultsWin()}};
    for (const auto& [path, window] : saved) {
        QString error;
        const QStringList read = guitest::ConvertRtfToText(path, QString::fromStdString(m_dir), &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(read, window->RichEdit1->toPlainText().split(QLatin1Char('\n'))) << path.toStdString();
    }
}

// --- Keys ----------------------------------------------------------------------------------------

// A text field of each kind inside the main window, where Close's and Exit's shortcuts apply.
struct TextFieldCase {
    const char* kind;
    // Makes a new field under the given parent, which then owns it; the cases themselves hold no
    // widgets.
    std::function<QWidget*(QWidget* parent)> make;
    bool readOnly = false;  // Ctrl+X then cuts nothing, and still does not exit
};

QLineEdit* LineEditOf(QWidget* widget) {
    // The field may be the line edit itself, contain one as a combo box does, or keep it as a
    // child as a spin box does. The combo box gives null if it is not editable.
    if (auto* line = qobject_cast<QLineEdit*>(widget)) return line;
    if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->lineEdit();
    return widget->findChild<QLineEdit*>();
}

const std::vector<TextFieldCase>& TextFieldCases() {
    static const std::vector<TextFieldCase> cases = {
        {"line edit", [](QWidget* p) { return new QLineEdit(QStringLiteral("alpha beta"), p); }},
        {"read-only line edit",
         [](QWidget* p) {
             auto* line = new QLineEdit(QStringLiteral("alpha beta"), p);
             line->setReadOnly(true);
             return line;
         },
         true},
        {"plain text edit", [](QWidget* p) { return new QPlainTextEdit(QStringLiteral("alpha beta"), p); }},
        {"read-only text edit",
         [](QWidget* p) {
             auto* text = new QTextEdit(p);
             text->setPlainText(QStringLiteral("alpha beta"));
             text->setReadOnly(true);
             // A read-only text still has to take a selection by mouse or keyboard, or there would
             // be nothing to copy.
             text->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
             return text;
         },
         true},
        {"spin box",
         [](QWidget* p) {
             auto* spin = new QSpinBox(p);
             // The range comes before the value: a spin box goes up to 99 by default and would cut
             // 12345 down to that.
             spin->setRange(0, 99999);
             spin->setValue(12345);
             return spin;
         }},
        {"editable combo box",
         [](QWidget* p) {
             auto* combo = new QComboBox(p);
             // Made editable first, because only then does the combo box have a line edit to take
             // the text.
             combo->setEditable(true);
             combo->setEditText(QStringLiteral("alpha beta"));
             return combo;
         }},
    };
    return cases;
}

QString FieldText(QWidget* field) {
    // QTextEdit and QPlainTextEdit are not related to each other, so each needs its own cast. What
    // is left must have a line edit inside, since the result is used without a null check.
    if (auto* text = qobject_cast<QTextEdit*>(field)) return text->toPlainText();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) return plain->toPlainText();
    return LineEditOf(field)->text();
}

void SelectAll(QWidget* field) {
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        plain->selectAll();
    else if (auto* text = qobject_cast<QTextEdit*>(field))
        text->selectAll();
    else
        LineEditOf(field)->selectAll();
}

// The two keys are also the shortcuts of Close and Exit. In a focused field they must act on the
// text, and the project and the window must stay.
TEST_F(Shell, CtrlCAndCtrlXCopyAndCutInAFocusedTextField) {
    New();
    // The Summary's own text area and a field of every other kind in a window of the frame.
    struct Field {
        std::string kind;
        QWidget* widget;
        bool readOnly;
    };
    // The Summary's text can be edited, so a cut there is expected to empty it.
    std::vector<Field> fields = {{"Summary text", Form().SummaryWin()->RichEdit1, false}};
    for (const TextFieldCase& c : TextFieldCases()) {
        // The holder is given to a sub-window of the frame, so the field lies inside the main
        // window, where the menu's shortcuts apply.
        auto* holder = new QWidget;
        QWidget* field = c.make(holder);
        QMdiSubWindow* window = Form().ClientArea()->addSubWindow(holder);
        window->show();
        fields.push_back({c.kind, field, c.readOnly});
    }
    for (const Field& entry : fields) {
        SCOPED_TRACE(entry.kind);
        QWidget* field = entry.widget;
        QMdiSubWindow* window = nullptr;
        // Climbs from the field to the sub-window around it. That window has to be the active one
        // before the field can keep the focus.
        for (QWidget* w = field; w != nullptr && window == nullptr; w = w->parentWidget())
            window = qobject_cast<QMdiSubWindow*>(w);
        Form().ClientArea()->setActiveSubWindow(window);
        field->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasFocus(); }));
        SelectAll(field);
        // Emptied for each field, so the text copied from the field before cannot pass as this
        // one's.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
        EXPECT_FALSE(QGuiApplication::clipboard()->text().isEmpty()) << "copied";
        EXPECT_NE(Form().SummaryWin(), nullptr) << "not closed";
        EXPECT_TRUE(Form().FileSaveItem->isEnabled());

        const QString before = FieldText(field);
        QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
        EXPECT_TRUE(Form().isVisible()) << "not exited";
        // Everything was selected, so a cut leaves an editable field empty and a read-only one
        // with its old text.
        EXPECT_EQ(FieldText(field), entry.readOnly ? before : QString()) << "cut";
    }
}

// The counterpart of the test before: with the focus on the frame the same keys close the project
// and then exit.
TEST_F(Shell, CtrlCClosesAndCtrlXExitsOutsideTextFields) {
    New();
    // New can leave the focus in the Summary's text, where Ctrl+C would copy. The wait makes sure
    // that the frame has it.
    Form().setFocus();
    ASSERT_TRUE(QTest::qWaitFor([this] { return Form().hasFocus(); }));
    QTest::keyClick(&Form(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Form().SummaryWin(), nullptr);
    EXPECT_TRUE(Form().ClientArea()->subWindowList().isEmpty());
    EXPECT_FALSE(Form().FileCloseItem->isEnabled());

    bool closed = false;
    QObject::connect(&Form(), &TMainForm::closed, [&closed] { closed = true; });
    // The project is closed and nothing is unsaved, so the exit comes without a question.
    QTest::keyClick(&Form(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(Form().isVisible());
}

// No project is open here; the message must come from the frame's own handling of the key.
TEST_F(Shell, ACharacterTypedOnTheFrameIsReported) {
    Form().setFocus();
    ASSERT_TRUE(QTest::qWaitFor([this] { return Form().hasFocus(); }));
    guitest::Message message;
    guitest::ExpectMessage(&message);
    QTest::keyClick(&Form(), Qt::Key_Q);
    EXPECT_EQ(message.text, "q has been pressed");
    EXPECT_EQ(message.icon, QMessageBox::Information);
    EXPECT_EQ(message.caption, "Girovan");
}

// --- Colours -------------------------------------------------------------------------------------

TEST_F(Shell, ColourCommandsRebuildOnlyTheOpenWindows) {
    const QColor red(200, 10, 20);
    const auto background = [](const TMDIChild* window) { return window->RichEdit1->palette().color(QPalette::Base); };

    // No output window: the choice is dropped.
    ExpectColorDialog(red);
    Form().BackgroundColor1->trigger();
    EXPECT_TRUE(Form().ClientArea()->subWindowList().isEmpty());
    EXPECT_EQ(State().OutBackColor, 0x00FFFFFFu);

    // The Summary is rebuilt in the new colour.
    New();
    const TMDIChild* oldSummary = Form().SummaryWin();
    ExpectColorDialog(red);
    Form().BackgroundColor1->trigger();
    ASSERT_NE(Form().SummaryWin(), nullptr);
    // A different object shows that the window was built again and not just recoloured.
    EXPECT_NE(Form().SummaryWin(), oldSummary);
    EXPECT_EQ(background(Form().SummaryWin()), red);

    // With only the Results window open, that one is rebuilt and no Summary appears.
    Form().Go1->trigger();
    Form().SummaryWin()->close();
    // Carries out the deletion that close() only scheduled; until then the Summary would still
    // count as open.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(Form().SummaryWin(), nullptr);
    const QColor blue(10, 20, 200);
    ExpectColorDialog(blue);
    Form().ForegroundColor1->trigger();
    EXPECT_EQ(Form().SummaryWin(), nullptr);
    ASSERT_NE(Form().ResultsWin(), nullptr);
    EXPECT_EQ(Form().ResultsWin()->RichEdit1->palette().color(QPalette::Text), blue);
    // The colour is stored with blue in the highest place: 200, 20 and 10 are C8, 14 and 0A, which
    // gives 0x00C8140A for red 10, green 20, blue 200.
    EXPECT_EQ(State().OutTextColor, 0x00C8140Au);
}

// --- Help and About ------------------------------------------------------------------------------

TEST_F(Shell, HelpOpensTheBookAtTheContextOfTheControl) {
    // The book from the sources, where the help window looks first.
    const fs::path book = fs::path(KERBOS_TEST_DATA_DIR) / ".." / ".." / "girovan" / "shell" / "help";
    if (!fs::exists(book / "contents.html")) GTEST_SKIP() << book;
    const fs::path helpDir = fs::path(m_dir) / "help";
    fs::create_directories(helpDir);
    // The variable names the folder above the book, and the book is looked for in it under the
    // name girovan. A link with that name saves copying the sources.
    fs::create_directory_symlink(fs::canonical(book), helpDir / "girovan");
    setenv("KERBOS_HELP_DIR", helpDir.c_str(), 1);

    const std::pair<QWidget*, int> contexts[] = {
        {Form().ToolButton13, 4},  {Form().ToolButton14, 6},  {Form().ToolButton16, 7}, {Form().ToolButton12, 8},
        {Form().ToolButton21, 10}, {Form().ToolButton22, 11}, {Form().ToolButton17, 1}, {&Form(), 1},
    };
    // A control gives its own number; the frame has context 1, the same as the Go button.
    for (const auto& [widget, context] : contexts)
        EXPECT_EQ(Form().HelpContextOf(widget), context) << widget->objectName().toStdString();

    // The menu command opens the contents, context 0, whatever has the focus.
    Form().Help2->trigger();
    EXPECT_TRUE(platform::ui::CurrentHelpSource().toString().endsWith(HelpTopicForContext(0)));
    Form().setFocus();
    ASSERT_TRUE(QTest::qWaitFor([this] { return Form().hasFocus(); }));
    // F1 asks for the context of the focused widget, here the frame, so the topic has to change
    // from the contents to that of context 1.
    QTest::keyClick(&Form(), Qt::Key_F1);
    EXPECT_TRUE(platform::ui::CurrentHelpSource().toString().endsWith(HelpTopicForContext(1)))
        << platform::ui::CurrentHelpSource().toString().toStdString();
    // The link lies in this test's temporary folder, so the variable must not stay set for the
    // tests that follow.
    unsetenv("KERBOS_HELP_DIR");
    // The help window does not go away with the main window, so it is closed here.
    if (QWidget* window = platform::ui::HelpWindow()) window->close();
}

// The values are noted while the box is open and mostly compared after it has closed.
TEST_F(Shell, AboutBoxShowsTheProgramInFixedSys) {
    QString caption, font;
    guitest::ExpectModal([&](QWidget* widget) {
        caption = widget->windowTitle();
        font = widget->font().family();
        EXPECT_EQ(widget->size(), QSize(298, 218));
        auto* ok = widget->findChild<QPushButton*>(QStringLiteral("OKButton"));
        ASSERT_NE(ok, nullptr);
        ok->click();
    });
    Form().HelpAboutItem->trigger();
    EXPECT_EQ(caption, "About");
    // FixedSys need not be installed, so the font is compared with what the program's own mapping
    // gives for it at 8 pt.
    EXPECT_EQ(font, platform::ui::MapFont(QStringLiteral("FixedSys"), 8).family());
}

// --- The space-group chooser ---------------------------------------------------------------------

TEST_F(Shell, SymmetryTakesTheChoiceOfTheChooser) {
    New();
    QString selected;
    // Searches for 14, notes which entry the search made current, and accepts it.
    guitest::ExpectModal([&selected](QWidget* widget) {
        auto* find = widget->findChild<QLineEdit*>(QStringLiteral("findEdit"));
        auto* go = widget->findChild<QPushButton*>(QStringLiteral("goButton"));
        auto* tree = widget->findChild<QTreeWidget*>(QStringLiteral("tree"));
        auto* ok = widget->findChild<QPushButton*>(QStringLiteral("okButton"));
        ASSERT_TRUE(find != nullptr && go != nullptr && tree != nullptr && ok != nullptr)
            << widget->metaObject()->className();
        find->setText(QStringLiteral("14"));
        go->click();
        QTreeWidgetItem* item = tree->currentItem();
        ASSERT_NE(item, nullptr);
        selected = item->text(0);
        // Climbs from the chosen entry to the root and puts each parent in front, which gives the
        // whole path with " / " between the levels. The checks below look for parts of this path.
        for (QTreeWidgetItem* parent = item->parent(); parent != nullptr; parent = parent->parent())
            selected = parent->text(0) + " / " + selected;
        ok->click();
    });
    Form().Symmetry1->trigger();
    EXPECT_NE(selected.indexOf("unique b"), -1) << selected.toStdString();
    EXPECT_NE(selected.indexOf("cell choice 1"), -1) << selected.toStdString();
    EXPECT_NE(selected.indexOf("P 21/c"), -1) << selected.toStdString();
    // The atom at the origin has two sites in P 21/c.
    EXPECT_EQ(State().Cryst.NUnitCell, 2);
    const QStringList lines = SummaryLines();
    // Two atoms now stand in the unit cell, so the Summary has 22 + 2 = 24 lines.
    ASSERT_EQ(lines.size(), 24);
    EXPECT_EQ(lines[8], QString::fromStdU16String(State().Cryst.SpaceGroup));
    EXPECT_NE(lines[8], "P 1");
}

// Has no comparison of its own beyond the saving of the picture, which is meant to be looked at.
TEST_F(Shell, MainWindowAfterNewScreenshot) {
    New();
    EXPECT_TRUE(Screenshot("mainwindow-new"));
}

// --- Without the crystal component ---------------------------------------------------------------

class ShellWithoutComponent : public TempRegistry {};

TEST_F(ShellWithoutComponent, WindowOpensAndCommandsSayTheComponentIsMissing) {
    guitest::ClearModals();
    guitest::Message atStart;
    // Queued before the window is built, because the missing component is already reported while
    // the window and its dialogs are being set up.
    guitest::ExpectMessage(&atStart);
    // Declared before the window that refers to it, so it is destroyed after it.
    ProgramState state;
    TMainForm form(state);
    form.CreateAboutBox();
    form.CreateDialogs();
    EXPECT_NE(atStart.text.indexOf("Cannot create the crystal component"), -1) << atStart.text.toStdString();
    EXPECT_EQ(atStart.icon, QMessageBox::Critical);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    guitest::Message onNew;
    guitest::ExpectMessage(&onNew);
    // The command has to come back with a message, even though there is no component to build a
    // project with.
    form.FileNewItem->trigger();
    EXPECT_TRUE(onNew.text.startsWith("The crystal component is not available: Cannot create the crystal component"))
        << onNew.text.toStdString();
    EXPECT_EQ(form.SummaryWin(), nullptr);
    // The commands are as at the start: New can be tried again, and Open stays disabled because no
    // project was made.
    EXPECT_TRUE(form.FileNewItem->isEnabled());
    EXPECT_FALSE(form.FileOpenItem->isEnabled());
    EXPECT_EQ(guitest::PendingModals(), 0);
}

}  // namespace
