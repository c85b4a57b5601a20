// The main window as a desktop program handles its files and windows: suffixes added by the save
// dialogs, Save and Save As, the title bar, recent files across a restart, dropped files, a
// cancelled Open, the captions and scroll position of the output windows, remembered dialog
// positions, the Multiple Crystals chooser, help over a modal dialog and the message of a start
// without a registered library. Real widgets on the offscreen platform.
#include "gui/app.h"
#include "gui/modal.h"

#include <gtest/gtest.h>

#include "girovan/project_fixture.h"
#include "platform/registry_fixture.h"
#include "test_paths.h"

#include "girovan/description/state.h"
#include "girovan/dialogs/dialogs.h"
#include "girovan/dialogs/flselect.h"
#include "girovan/shell/childwin.h"
#include "girovan/shell/mainform.h"
#include "girovan/shell/settings.h"
#include "platform/ui/filedialogs.h"
#include "platform/ui/help.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

using namespace girovan;
namespace fs = std::filesystem;

const fs::path kQuartz = fs::path(KERBOS_TEST_DATA_DIR) / ".." / ".." / "examples" / "alpha-quartz.cif";
// The example project: quartz with the polarisabilities that Go needs.
const fs::path kQuartzProject = fs::path(KERBOS_TEST_DATA_DIR) / ".." / ".." / "examples" / "alpha-quartz.gyr";

// Call this before the action that opens the dialog: the trigger then blocks inside the dialog
// until the handler accepts it. The path is captured by value because the handler runs after this
// function has returned.
void ExpectFileDialog(const QString& path) {
    guitest::ExpectModal([path](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr) << widget->metaObject()->className();
        dialog->selectFile(path);
        // QFileDialog redeclares accept() as protected, so it is reached through the public slot
        // of QDialog. The call is virtual and still runs the file dialog's own accept(), which
        // checks the chosen name and applies the default suffix.
        static_cast<QDialog*>(dialog)->accept();
    });
}

// The counterpart of ExpectFileDialog for a user who backs out. The type check makes a message box
// that turns up in the file dialog's place fail the test rather than be dismissed as if it were
// the file dialog.
void ExpectFileDialogCancelled() {
    guitest::ExpectModal([](QWidget* widget) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        ASSERT_NE(qobject_cast<QFileDialog*>(widget), nullptr) << widget->metaObject()->className();
        dialog->reject();
    });
}

// A modal that should not come: closed, and the test fails.
void GuardAgainstModals() {
    // When no modal comes, this handler stays queued. A test that wants silence therefore expects
    // PendingModals() to be 1 afterwards and then calls ClearModals(); without that call the check
    // for 0 in TearDown would fail.
    guitest::ExpectModal([](QWidget* widget) {
        ADD_FAILURE() << "unexpected modal " << widget->metaObject()->className() << " \""
                      << widget->windowTitle().toStdString() << "\"";
        if (auto* dialog = qobject_cast<QDialog*>(widget)) dialog->reject();
    });
}

// Binary mode keeps the bytes as they are on disk, so two results can be compared for identity. A
// file that cannot be opened gives an empty string, which the content checks of the callers then
// reject.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test its own ProgramState and a shown TMainForm built on it, over a temporary
// registry. The form is constructed from a reference to the state, so the state has to exist first
// and go last; the member order and the explicit resets both keep to that.
class DesktopFiles : public projecttest::KerbosRegistry {
protected:
    void SetUp() override {
        guitest::ClearModals();
        KerbosRegistry::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so the failure has
        // to be asked for here before a form is built on a registry that was not set up.
        if (HasFatalFailure()) return;
        // Cleared before the form exists, since stored settings carry recent files and window
        // positions from one form to the next. A leftover list would break the test that expects
        // the recent files menu to start disabled.
        MainSettings()->clear();
        OpenForm();
    }
    void TearDown() override {
        // Checked before the queue is cleared: a handler still waiting means that a dialog the
        // test announced never appeared.
        EXPECT_EQ(guitest::PendingModals(), 0);
        guitest::ClearModals();
        m_form.reset();
        m_state.reset();
        KerbosRegistry::TearDown();
    }

    // Shared by SetUp and RestartForm. It does not touch the settings, which is what lets a
    // restarted form find what the previous one stored. The assertion ends this function alone,
    // not the test that called it.
    void OpenForm() {
        m_state = std::make_unique<ProgramState>();
        m_form = std::make_unique<TMainForm>(*m_state);
        m_form->CreateAboutBox();
        m_form->CreateDialogs();
        m_form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    }
    // Closing the window as the user does, so that it keeps what it keeps at the end of a run.
    void RestartForm() {
        // This restart queues no answer to a question about saving, so a test has to save or close
        // its project before calling it.
        if (m_form->HasUnsavedChanges()) ADD_FAILURE() << "restart with unsaved changes";
        m_form->close();
        m_form.reset();
        m_state.reset();
        OpenForm();
    }

    TMainForm& Form() { return *m_form; }
    ProgramState& State() { return *m_state; }
    QString TempFile(const std::string& name) const { return QString::fromStdString(m_dir + "/" + name); }

    void New() {
        Form().FileNewItem->trigger();
        ASSERT_NE(Form().SummaryWin(), nullptr);
    }
    // Two atoms in the asymmetric unit, one silicon and one oxygen, are enough for quartz;
    // symmetry generates the others. The count also tells an imported structure from the one a new
    // project starts with.
    void ImportQuartz() {
        ExpectFileDialog(QString::fromStdString(kQuartz.string()));
        Form().Import1->trigger();
        ASSERT_EQ(State().Cryst.NAsym, 2);
    }

    std::unique_ptr<ProgramState> m_state;
    std::unique_ptr<TMainForm> m_form;
};

// --- Suffixes ------------------------------------------------------------------------------------

TEST(SaveDialogSuffix, ComesFromAFilterOfOnePlainExtension) {
    // A suffix comes out only when the pattern is a single "*." followed by a literal extension.
    // "*.*" names no extension, "*.cif *.txt" leaves the choice open, and a bare star or an empty
    // pattern has nothing to take.
    const struct {
        const char* pattern;
        const char* suffix;
    } cases[] = {{"*.gyr", "gyr"},    {"*.cif", "cif"}, {"*.rtf", "rtf"}, {"*.*", ""},
                 {"*.cif *.txt", ""}, {"*", ""},        {"", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(platform::ui::DefaultSuffixOf({QStringLiteral("Files"), QString::fromLatin1(c.pattern)}),
                  QString::fromLatin1(c.suffix))
            << c.pattern;
    }
}

TEST_F(DesktopFiles, EverySaveDialogAddsItsSuffixToABareName) {
    if (!fs::exists(kQuartz)) GTEST_SKIP() << kQuartz;
    New();
    ImportQuartz();
    // The name is given without an extension. The next checks look at both ends: the file on disk
    // is project.gyr, and the project remembers that full name rather than the one typed, so a
    // later Save goes to the same file.
    ExpectFileDialog(TempFile("project"));
    Form().FileSaveItem->trigger();
    EXPECT_TRUE(fs::exists(m_dir + "/project.gyr"));
    EXPECT_EQ(Form().ProjectPath(), TempFile("project.gyr"));

    ExpectFileDialog(TempFile("exported"));
    Form().Export->trigger();
    EXPECT_NE(ReadText(m_dir + "/exported.cif").find("_cell_length_a"), std::string::npos);

    Form().Summary1->trigger();
    TFileSelect& select = *Form().FormDialogs()->FileSelectDlg();
    // Both boxes are set explicitly, so the result does not hang on their initial state.
    select.CheckBox1()->setChecked(true);
    select.CheckBox2()->setChecked(false);
    // The click raises a message as well as the save dialog. Both answers are queued beforehand,
    // because click() does not return until the modals it raised have been dealt with.
    guitest::Message notice;
    guitest::ExpectMessage(&notice);
    ExpectFileDialog(TempFile("summary"));
    select.Button1()->click();
    // Searching backwards from position 0 can match at the very start or nowhere, so this is a
    // starts-with test for the RTF signature. An empty or missing file gives npos and fails.
    EXPECT_EQ(ReadText(m_dir + "/summary.rtf").rfind("{\\rtf1", 0), 0u);
    // A name that has its extension keeps it.
    EXPECT_FALSE(fs::exists(m_dir + "/project.gyr.gyr"));
}

// --- Save, Save As and the title bar ------------------------------------------------------------

TEST_F(DesktopFiles, SaveWritesTheCurrentFileAndSaveAsAsksForAnother) {
    EXPECT_EQ(Form().windowTitle(), "Girovan");
    New();
    // windowTitle() returns the raw text with its "[*]" placeholder. Qt replaces that with an
    // asterisk on screen when isWindowModified() is true and with nothing otherwise, so the
    // caption stays the same while the mark is tested separately.
    EXPECT_EQ(Form().windowTitle(), "Untitled[*] - Girovan");
    EXPECT_FALSE(Form().isWindowModified());

    ExpectFileDialog(TempFile("first.gyr"));
    Form().FileSaveItem->trigger();
    EXPECT_EQ(Form().windowTitle(), "first.gyr[*] - Girovan");
    EXPECT_FALSE(Form().isWindowModified());

    // The state is changed directly, without a dialog, so the form has had no occasion to refresh
    // its caption; UpdateTitle() makes it compare the project with what was saved.
    State().Cryst.DirU = 3;
    Form().UpdateTitle();
    EXPECT_TRUE(Form().isWindowModified()) << "the mark of unsaved changes";

    // Save again: no dialog, the same file takes the change.
    GuardAgainstModals();
    Form().FileSaveItem->trigger();
    // The guard must still be waiting. A count of 0 would mean that it had been used up by a
    // dialog.
    EXPECT_EQ(guitest::PendingModals(), 1) << "Save asked for a name although the project has one";
    guitest::ClearModals();
    EXPECT_FALSE(Form().HasUnsavedChanges());
    EXPECT_FALSE(Form().isWindowModified());
    const std::string first = ReadText(m_dir + "/first.gyr");

    ExpectFileDialog(TempFile("second.gyr"));
    Form().FileSaveAsItem->trigger();
    EXPECT_EQ(Form().ProjectPath(), TempFile("second.gyr"));
    EXPECT_EQ(Form().windowTitle(), "second.gyr[*] - Girovan");
    // Nothing changed between the two saves, so the copies must agree byte for byte. This holds
    // only while the project format contains neither its own file name nor the time of saving.
    EXPECT_EQ(ReadText(m_dir + "/second.gyr"), first);

    // A cancelled Save As keeps the file the project has.
    ExpectFileDialogCancelled();
    Form().FileSaveAsItem->trigger();
    EXPECT_EQ(Form().ProjectPath(), TempFile("second.gyr"));

    // The project is saved at this point, so Close has nothing to ask about and no handler is
    // queued for it.
    Form().FileCloseItem->trigger();
    EXPECT_EQ(Form().windowTitle(), "Girovan");
    EXPECT_TRUE(Form().ProjectPath().isEmpty());
}

// --- Recent files --------------------------------------------------------------------------------

TEST_F(DesktopFiles, RecentFilesOutliveARestartAndOpenTheirFile) {
    if (!fs::exists(kQuartz)) GTEST_SKIP() << kQuartz;
    EXPECT_FALSE(Form().RecentFilesMenu->isEnabled()) << "nothing yet";
    New();
    ExpectFileDialog(TempFile("kept.gyr"));
    Form().FileSaveItem->trigger();
    // The import adds the CIF file to the list after kept.gyr. The second Save then brings
    // kept.gyr forward again, which gives the order checked after the restart: kept.gyr, then the
    // CIF file.
    ImportQuartz();
    GuardAgainstModals();
    Form().FileSaveItem->trigger();  // into kept.gyr, the project's file
    EXPECT_EQ(guitest::PendingModals(), 1);
    guitest::ClearModals();
    RestartForm();

    // The constant is built with ".." steps, so it is turned into an absolute path before it is
    // compared with the list.
    const QString cif = QFileInfo(QString::fromStdString(kQuartz.string())).absoluteFilePath();
    // Saved again: kept.gyr moves to the top rather than being listed twice.
    ASSERT_EQ(Form().RecentFiles(), QStringList({TempFile("kept.gyr"), cif}));
    const QList<QAction*> items = Form().RecentFilesMenu->actions();
    ASSERT_EQ(items.size(), 2);
    // The ampersand makes the digit the item's mnemonic, so pressing 1 in the open menu picks the
    // newest file.
    EXPECT_EQ(items[0]->text(), "&1 " + TempFile("kept.gyr"));
    EXPECT_EQ(items[1]->text(), "&2 " + cif);

    items[0]->trigger();
    EXPECT_EQ(Form().ProjectPath(), TempFile("kept.gyr"));
    // The first save of kept.gyr was made before the import. Two atoms here show that the second
    // save reached the file, and that the menu item loaded it into the state of the restarted
    // form.
    EXPECT_EQ(State().Cryst.NAsym, 2);
    EXPECT_EQ(Form().windowTitle(), "kept.gyr[*] - Girovan");
}

TEST_F(DesktopFiles, RecentFilesKeepTheTenNewest) {
    New();
    // Twelve saves under different names overflow the list by two. With ten places, p1 and p2 drop
    // out, which leaves p12 at the front and p3 at the back.
    for (int i = 1; i <= 12; ++i) {
        ExpectFileDialog(TempFile("p" + std::to_string(i) + ".gyr"));
        Form().FileSaveAsItem->trigger();
    }
    const QStringList files = Form().RecentFiles();
    ASSERT_EQ(files.size(), kRecentFileCount);
    EXPECT_EQ(files.front(), TempFile("p12.gyr"));
    EXPECT_EQ(files.back(), TempFile("p3.gyr"));
    EXPECT_EQ(Form().RecentFilesMenu->actions().size(), kRecentFileCount);
}

// --- Drops ---------------------------------------------------------------------------------------

// Sends a drag of `path` over the window and, when the window takes it, the drop; true when taken.
bool DropFile(QWidget& target, const QString& path) {
    // The events hold a pointer to this object and do not own it, so it has to outlive both of
    // them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPointF at(target.width() / 2.0, target.height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers the event synchronously, so the widget's answer can be read from the
    // event straight afterwards.
    QApplication::sendEvent(&target, &enter);
    // A widget that refuses the drag never receives the drop from a real window system, so the
    // drop is not sent in that case either.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
    return drop.isAccepted();
}

TEST_F(DesktopFiles, ADroppedCifFileIsImportedAndAProjectFileOpened) {
    if (!fs::exists(kQuartz)) GTEST_SKIP() << kQuartz;
    EXPECT_TRUE(Form().acceptDrops());
    // No project open: the drop starts one for the structure.
    ASSERT_TRUE(DropFile(Form(), QString::fromStdString(kQuartz.string())));
    EXPECT_EQ(State().Cryst.NAsym, 2);
    ASSERT_NE(Form().SummaryWin(), nullptr);
    EXPECT_TRUE(Form().Go1->isEnabled());

    ExpectFileDialog(TempFile("dropped.gyr"));
    Form().FileSaveItem->trigger();
    Form().FileCloseItem->trigger();
    // With the project closed and no summary window left, the atoms and the window found after the
    // next drop must come from the project file and not from the earlier import.
    ASSERT_EQ(Form().SummaryWin(), nullptr);
    ASSERT_TRUE(DropFile(Form(), TempFile("dropped.gyr")));
    EXPECT_EQ(Form().ProjectPath(), TempFile("dropped.gyr"));
    EXPECT_EQ(State().Cryst.NAsym, 2);

    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is dropped.
    std::ofstream(m_dir + "/notes.txt") << "text\n";
    EXPECT_FALSE(DropFile(Form(), TempFile("notes.txt")));
}

// --- A cancelled Open ----------------------------------------------------------------------------

TEST_F(DesktopFiles, ACancelledOpenLeavesTheProjectAndItsWindows) {
    New();
    Form().Go1->trigger();
    // The window pointers are kept so that the checks after the cancelled Open can prove that
    // these very windows survived, not that equal ones were built again.
    TMDIChild* summary = Form().SummaryWin();
    TMDIChild* results = Form().ResultsWin();
    ASSERT_NE(results, nullptr);
    State().Cryst.DirV = 5;  // an unsaved change
    // The user agrees to discard the changes and then cancels the file dialog. Agreeing must not
    // yet throw anything away: the project may be replaced only once another file has been chosen,
    // so DirV has to be 5 still.
    guitest::ExpectModal([](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::Discard)->click();
    });
    ExpectFileDialogCancelled();
    Form().FileOpenItem->trigger();
    EXPECT_EQ(Form().SummaryWin(), summary);
    EXPECT_EQ(Form().ResultsWin(), results);
    EXPECT_EQ(State().Cryst.DirV, 5);
    EXPECT_TRUE(Form().HasUnsavedChanges()) << "the change is still there to save";
    EXPECT_TRUE(Form().Go1->isEnabled());
}

// --- Output windows ------------------------------------------------------------------------------

TEST_F(DesktopFiles, OutputWindowsNameTheirCrystalAndAnImportClosesTheOldResults) {
    if (!fs::exists(kQuartz)) GTEST_SKIP() << kQuartz;
    New();
    EXPECT_EQ(Form().SummaryWin()->windowTitle(), "Summary - Dummy atom in structure");
    Form().Go1->trigger();
    ASSERT_NE(Form().ResultsWin(), nullptr);
    EXPECT_EQ(Form().ResultsWin()->windowTitle(), "Results - Dummy atom in structure");

    ImportQuartz();
    EXPECT_EQ(Form().ResultsWin(), nullptr) << "the results of the crystal before";
    // The title is trimmed on this side because the caption shows it without surrounding blanks.
    // The assertion after it keeps the comparison from passing on a caption with no crystal name.
    const QString title = QString::fromStdString(State().Cryst.Title.str()).trimmed();
    ASSERT_FALSE(title.isEmpty());
    EXPECT_EQ(Form().SummaryWin()->windowTitle(), "Summary - " + title);

    // New closes them as well (after an Open, the tool bar's New is the one enabled).
    ExpectFileDialog(TempFile("quartz.gyr"));
    // Saved first, so that the Open below goes straight to its file dialog without a question
    // about unsaved changes.
    Form().FileSaveItem->trigger();
    ExpectFileDialog(QString::fromStdString(kQuartzProject.string()));
    Form().FileOpenItem->trigger();
    Form().Go1->trigger();
    ASSERT_NE(Form().ResultsWin(), nullptr);
    EXPECT_EQ(Form().ResultsWin()->windowTitle(),
              "Results - " + QString::fromStdString(State().Cryst.Title.str()).trimmed());
    Form().ToolButton9->click();
    EXPECT_EQ(Form().ResultsWin(), nullptr);
    EXPECT_EQ(Form().SummaryWin()->windowTitle(), "Summary - Dummy atom in structure");
}

TEST_F(DesktopFiles, ResultsWindowOpensAtTheRefractiveIndicesAndRotatoryPower) {
    if (!fs::exists(kQuartzProject)) GTEST_SKIP() << kQuartzProject;
    New();
    ExpectFileDialog(QString::fromStdString(kQuartzProject.string()));
    Form().FileOpenItem->trigger();
    Form().Go1->trigger();
    TMDIChild* results = Form().ResultsWin();
    ASSERT_NE(results, nullptr);
    // Runs the event loop for a moment, so that layout and scrolling have settled before positions
    // are measured.
    QTest::qWait(100);
    QTextEdit& text = *results->RichEdit1;
    EXPECT_GT(text.verticalScrollBar()->value(), 0) << "opened at the top";
    // The last block of stars opens the optical results; it and the rotatory power are in view.
    const auto inView = [&text](const QString& line) {
        // The search runs from the end of the document and stops at the first match, so a line
        // that occurs several times, such as a row of stars, is found at its last occurrence.
        QTextBlock found;
        for (QTextBlock block = text.document()->lastBlock(); block.isValid() && !found.isValid();
             block = block.previous())
            if (block.text().trimmed().startsWith(line)) found = block;
        if (!found.isValid()) return false;
        // cursorRect() gives viewport coordinates, so a top of at least 0 and a bottom within the
        // viewport's height mean that the whole line is visible at the current scroll position.
        const QRect at = text.cursorRect(QTextCursor(found));
        return at.top() >= 0 && at.bottom() <= text.viewport()->height();
    };
    EXPECT_TRUE(inView(QString(74, QLatin1Char('*'))));
    EXPECT_TRUE(inView(QStringLiteral("REFRACTIVE INDICES")));
    const bool rotatoryInView = inView(QStringLiteral("OPTICAL ROTATORY POWER"));
    EXPECT_TRUE(rotatoryInView);
    // The bond check is above, one key away.
    text.setFocus();
    QTest::keyClick(&text, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(text.cursorForPosition(QPoint(4, 4)).block().blockNumber(), 0);
    // Less than one line is accepted instead of exactly 0, because the document's margin can leave
    // a few pixels of scroll while the first line is fully shown.
    EXPECT_LT(text.verticalScrollBar()->value(), text.fontMetrics().height()) << "back at the top";
}

// --- Window geometry and dialog positions ---------------------------------------------------------

TEST_F(DesktopFiles, WindowGeometryAndDialogPositionsAreKeptBetweenRuns) {
    Form().setGeometry(QRect(40, 50, 900, 640));
    QTest::qWait(50);
    // Read back after the wait instead of reusing the rectangle asked for, because the platform
    // may adjust a requested geometry. The dialog's position is treated in the same way below.
    const QRect kept = Form().geometry();
    New();
    Form().Summary1->trigger();
    TFileSelect* select = Form().FormDialogs()->FileSelectDlg();
    ASSERT_TRUE(select->isVisible());
    select->move(210, 170);
    QTest::qWait(50);
    const QPoint place = select->pos();
    select->Button2()->click();
    Form().FileCloseItem->trigger();
    RestartForm();

    EXPECT_EQ(Form().geometry().size(), kept.size());
    New();
    Form().Summary1->trigger();
    // Fetched again, because the earlier pointer belonged to the form that RestartForm destroyed.
    select = Form().FormDialogs()->FileSelectDlg();
    ASSERT_TRUE(select->isVisible());
    EXPECT_EQ(select->pos(), place);
    select->Button2()->click();
}

// --- The Multiple Crystals chooser ---------------------------------------------------------------

TEST_F(DesktopFiles, ChooserShowsNameFormulaCellAndSpaceGroupOfEveryBlock) {
    if (!fs::exists(kQuartz)) GTEST_SKIP() << kQuartz;
    // Two blocks named alike, told apart by their formula, cell and space group.
    std::string quartz = ReadText(kQuartz);
    // Both blocks get the same name, so the chooser's other columns are all that separates them.
    // The heading is asserted first, because replace() with npos would throw.
    const auto heading = quartz.find("data_alpha_quartz");
    ASSERT_NE(heading, std::string::npos);
    quartz.replace(heading, std::string("data_alpha_quartz").size(), "data_global");
    std::string second = quartz;
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"4.9134", "5.0000"},
                                   {"'O2 Si'", "'Ge O2'"},
                                   {"'P 32 2 1'", "'P 31 2 1'"}}) {
        // The search continues behind the text just inserted, so a replacement that contained its
        // own pattern could not loop for ever. Replacing every occurrence matters for the cell: a
        // and b are both 4.9134 and both have to become 5.0000.
        for (auto at = second.find(from); at != std::string::npos; at = second.find(from, at + to.size()))
            second.replace(at, from.size(), to);
    }
    const std::string file = m_dir + "/two-blocks.cif";
    std::ofstream(file) << quartz << "\n" << second;

    New();
    QStringList headers;
    std::vector<QStringList> rows;
    ExpectFileDialog(QString::fromStdString(file));
    // Capturing locals by reference works here because trigger() returns only after the chooser
    // has closed, while headers and rows are still alive.
    guitest::ExpectModal([&](QWidget* widget) {
        auto* list = widget->findChild<QTreeWidget*>(QStringLiteral("blockList"));
        ASSERT_NE(list, nullptr) << widget->metaObject()->className();
        for (int c = 0; c < list->columnCount(); ++c) headers << list->headerItem()->text(c);
        for (int r = 0; r < list->topLevelItemCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < list->columnCount(); ++c) cells << list->topLevelItem(r)->text(c);
            rows.push_back(cells);
        }
        QTest::qWait(200);
        EXPECT_TRUE(guitest::SaveScreenshot(*widget, QStringLiteral("multiple-crystals-chooser")));
        // Row 1 is the second block. Its cell length of 5.0 differs from the 4.9134 of the first,
        // so CellA at the end shows which block was read.
        list->setCurrentItem(list->topLevelItem(1));
        widget->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    });
    Form().Import1->trigger();
    EXPECT_EQ(headers, QStringList({"data block", "formula", "cell", "space group"}));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], QStringList({"global", "O2 Si", "4.9134 4.9134 5.4052 90 90 120", "P 32 2 1"}));
    EXPECT_EQ(rows[1], QStringList({"global", "Ge O2", "5.0000 5.0000 5.4052 90 90 120", "P 31 2 1"}));
    EXPECT_DOUBLE_EQ(State().Cryst.CellA, 5.0) << "the second block was read";
}

// --- Help over a modal dialog --------------------------------------------------------------------

TEST_F(DesktopFiles, HelpCanBeUsedWhileAModalDialogIsOpen) {
    const fs::path book = fs::path(KERBOS_TEST_DATA_DIR) / ".." / ".." / "girovan" / "shell" / "help";
    if (!fs::exists(book / "contents.html")) GTEST_SKIP() << book;
    const fs::path helpDir = fs::path(m_dir) / "help";
    fs::create_directories(helpDir);
    // A relative link target would be resolved against the folder of the link, so the book's path
    // is made absolute with canonical() first.
    fs::create_directory_symlink(fs::canonical(book), helpDir / "girovan");
    setenv("KERBOS_HELP_DIR", helpDir.c_str(), 1);
    New();

    // The results are collected inside the handler and checked after the dialog has closed. A
    // failed assertion in the handler leaves these at false, so the later checks fail too.
    bool visible = false, enabled = false, aboveTheDialog = false;
    QString afterClick;
    guitest::ExpectModal([&](QWidget* dialog) {
        auto* help = dialog->findChild<QPushButton*>(QStringLiteral("HelpBtn"));
        ASSERT_NE(help, nullptr) << dialog->metaObject()->className();
        help->click();
        QWidget* window = platform::ui::HelpWindow();
        ASSERT_NE(window, nullptr);
        visible = window->isVisible();
        enabled = window->isEnabled();
        // A modal dialog blocks the other windows of the program but not its own child windows.
        // The help window must therefore be a top-level window whose parent is this dialog, or it
        // would ignore the mouse.
        aboveTheDialog = window->isWindow() && window->parentWidget() == dialog;
        // The window takes the mouse while the dialog runs: its Contents button works.
        auto* tools = window->findChild<QToolBar*>();
        ASSERT_NE(tools, nullptr);
        // value() returns a null pointer when the tool bar has fewer than three actions, so the
        // assertion reports that instead of an out-of-range access.
        QAction* contents = tools->actions().value(2);
        ASSERT_NE(contents, nullptr);
        QTest::mouseClick(tools->widgetForAction(contents), Qt::LeftButton);
        afterClick = platform::ui::CurrentHelpSource().fileName();
        static_cast<QDialog*>(dialog)->reject();
    });
    Form().Direction1->trigger();
    // Nothing between setenv and this line can leave the test early, since assertions inside New()
    // and the handler end just those functions. The variable therefore does not leak into later
    // tests.
    unsetenv("KERBOS_HELP_DIR");
    EXPECT_TRUE(visible);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(aboveTheDialog);
    EXPECT_EQ(afterClick, "contents.html");
    // The dialog has gone; the help window stays, on its own again.
    ASSERT_NE(platform::ui::HelpWindow(), nullptr);
    EXPECT_TRUE(platform::ui::HelpWindow()->isVisible());
    // Qt deletes child widgets together with their parent, so the window has to be detached from
    // the dialog to outlast it.
    EXPECT_EQ(platform::ui::HelpWindow()->parentWidget(), nullptr);
}

// --- Start without registration ------------------------------------------------------------------

class StartWithoutRegistration : public TempRegistry {};

TEST_F(StartWithoutRegistration, TheMessageSaysSoAndGivesTheCommand) {
    guitest::ClearModals();
    guitest::Message atStart;
    // Queued before the form is constructed, because the message appears inside the constructor,
    // before there is a window to show.
    guitest::ExpectMessage(&atStart);
    ProgramState state;
    TMainForm form(state);
    EXPECT_NE(atStart.text.indexOf("crystal library (kerbos) is not registered"), -1) << atStart.text.toStdString();
    EXPECT_NE(atStart.text.indexOf("kerbos register"), -1) << atStart.text.toStdString();
    EXPECT_NE(atStart.text.indexOf("Cannot create the crystal component"), -1) << "the loader's reason as well";
    EXPECT_EQ(atStart.icon, QMessageBox::Critical);
    EXPECT_EQ(guitest::PendingModals(), 0);
}

}  // namespace
