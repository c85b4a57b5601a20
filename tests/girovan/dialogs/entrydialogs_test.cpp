// Cell Parameters, Crystal Direction, Controls and Select File; the help buttons; the dialogs
// without a crystal component.
#include "girovan/dialogs/dialogfixture.h"

#include "girovan/dialogs/atomdlg.h"
#include "girovan/dialogs/celldlg.h"
#include "girovan/dialogs/controller.h"
#include "girovan/dialogs/enteratdlg.h"
#include "girovan/dialogs/flselect.h"
#include "girovan/dialogs/scandlg.h"
#include "girovan/dialogs/uvw.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>

#include <functional>

namespace {

using namespace dialogtest;

// Drives the dialogs through the calls a main window would make and through clicks on their
// buttons, then compares the fields, the program state, the component and the host's records. Cell
// Parameters and Select File open modeless, so a test opens them and works on them in sequence.
// Crystal Direction and Controls hold their opening call until they close, so their steps are
// queued beforehand with guitest::ExpectModal and run in that order. A PendingModals count of 0
// afterwards shows that the queued steps were used up.
class EntryDialogs : public DialogsTest {
protected:
    TOKHelpRightDlg& Cell() { return *dialogs->CellDlg(); }
    TControlsDlg& Controls() { return *dialogs->ControlsDlg(); }
    TDirection& Direction() { return *dialogs->DirectionDlg(); }
    TFileSelect& FileSelect() { return *dialogs->FileSelectDlg(); }
    // Asks the component itself, not the program state, so a test can tell a cell that was merely
    // stored in Cryst from one that was also sent on.
    double ComponentCellA() {
        double a = 0, b = 0, c = 0, alpha = 0, beta = 0, gamma = 0;
        EXPECT_EQ(Crystal().GetCellParameters(&a, &b, &c, &alpha, &beta, &gamma), S_OK);
        return a;
    }
};

TEST_F(EntryDialogs, CellOpensModelessWithTheComponentsCellAndSetsTheEwaldFields) {
    // Placeholder texts that the checks below cannot match, so those checks pass only if opening
    // the cell dialog rewrites both Ewald fields of the other dialog.
    Controls().Edit(1)->setText("?");
    Controls().Edit(2)->setText("?");
    dialogs->Cell1Click();
    ASSERT_TRUE(Cell().isVisible());
    EXPECT_FALSE(Cell().isModal());
    EXPECT_EQ(Cell().windowTitle(), "Cell Parameters");
    const char* cell[6] = {"4", "4", "4", "90", "90", "90"};
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(Cell().Edit(n)->text(), cell[n - 1]) << n;
    // The first field is the square root of pi to 15 significant digits; the second is 4, like the
    // edge of the default cubic cell.
    EXPECT_EQ(Controls().Edit(1)->text(), "1.77245385090552");
    EXPECT_EQ(Controls().Edit(2)->text(), "4");
    EXPECT_DOUBLE_EQ(host.state.EwaldRS, 4.0);
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(EntryDialogs, CellOkSendsTheCellToTheComponent) {
    dialogs->Cell1Click();
    SetTexts({Cell().Edit(1), Cell().Edit(2), Cell().Edit(3), Cell().Edit(4), Cell().Edit(5), Cell().Edit(6)},
             {"5.5", "6", "7", "90", "100", "90"});
    Cell().OKBtn()->click();
    EXPECT_FALSE(Cell().isVisible());
    EXPECT_EQ(host.summaries, 1);
    EXPECT_DOUBLE_EQ(ComponentCellA(), 5.5);
    EXPECT_DOUBLE_EQ(Cryst().CellBeta, 100.0);
    // ShowSummary reads the cell back from the component before building the report, so this text
    // shows the full round trip: "5.5" typed, 5.5 sent, 5.50000 printed.
    EXPECT_TRUE(host.summary->toPlainText().contains("5.50000"));
    // RS stays as it was.
    EXPECT_DOUBLE_EQ(host.state.EwaldRS, 4.0);
}

// Fields are converted and stored one by one in order. With 5, abc and 6 typed, a becomes 5, b
// fails and keeps 4, and c also keeps 4 because its turn never comes. The component is not called,
// so it still holds 4 while Cryst.CellA is already 5.
TEST_F(EntryDialogs, CellFieldThatDoesNotConvertIsNamedAndStopsThere) {
    dialogs->Cell1Click();
    Cell().Edit(1)->setText("5");
    Cell().Edit(2)->setText("abc");
    Cell().Edit(3)->setText("6");
    Cell().OKBtn()->click();
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.LastError(), "'abc' is not a valid floating point value for \"b (angs)\"");
    EXPECT_TRUE(Cell().isVisible());
    EXPECT_EQ(Cryst().CellA, 5.0);
    EXPECT_EQ(Cryst().CellB, 4.0);
    EXPECT_EQ(Cryst().CellC, 4.0);
    EXPECT_DOUBLE_EQ(ComponentCellA(), 4.0);
    EXPECT_EQ(host.summaries, 0);
    Cell().CancelBtn()->click();
    EXPECT_FALSE(Cell().isVisible());
}

// One way of closing the direction dialog, with what must be left in the state, in the W field and
// on the host.
struct DirectionCase {
    const char* name;
    const char* fields[3];
    bool ok;  // closed by OK, else by Cancel
    int direction[3];
    const char* wField;
    const char* notice;  // nullptr: none
    int summaries;
};

TEST_F(EntryDialogs, DirectionWhicheverButtonClosesIt) {
    // Cancel also stores the typed direction; it differs from OK in skipping the summary and in
    // how it treats a zero vector. For 0, 0, 0 both store [0 0 1], but OK also rewrites the W
    // field to "1", whereas Cancel leaves "0" there and shows the notice.
    const DirectionCase cases[] = {
        {"ok", {"2", "-1", "3"}, true, {2, -1, 3}, "3", nullptr, 1},
        {"zero with ok becomes [0 0 1]", {"0", "0", "0"}, true, {0, 0, 1}, "1", nullptr, 1},
        {"cancel keeps what was typed", {"1", "1", "0"}, false, {1, 1, 0}, "0", nullptr, 0},
        {"zero with cancel", {"0", "0", "0"}, false, {0, 0, 1}, "0", "You have entered impossible direction", 0},
    };
    for (const DirectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The host and the dialog are shared by the cases, so the count starts again from zero for
        // each one.
        host.summaries = 0;
        // 7 appears in none of the expected directions, so a component that was not stored cannot
        // pass by holding the previous case's value.
        Cryst().DirU = Cryst().DirV = Cryst().DirW = 7;
        guitest::Message notice;
        guitest::ExpectModal([&](QWidget* w) {
            EXPECT_EQ(w, &Direction());
            SetTexts({Direction().Edit(1), Direction().Edit(2), Direction().Edit(3)},
                     {c.fields[0], c.fields[1], c.fields[2]});
            (c.ok ? Direction().OKBtn() : Direction().CancelBtn())->click();
        });
        // Queued after the dialog's own step because the message appears once a button has been
        // pressed. Without a notice nothing is queued, and notice.text stays empty for the
        // comparison below.
        if (c.notice != nullptr) guitest::ExpectMessage(&notice);
        dialogs->Direction1Click();
        EXPECT_EQ(guitest::PendingModals(), 0);
        EXPECT_FALSE(Direction().isVisible());
        EXPECT_EQ(Cryst().DirU, c.direction[0]);
        EXPECT_EQ(Cryst().DirV, c.direction[1]);
        EXPECT_EQ(Cryst().DirW, c.direction[2]);
        EXPECT_EQ(Direction().Edit(3)->text(), c.wField);
        EXPECT_EQ(notice.text, c.notice != nullptr ? c.notice : "");
        EXPECT_EQ(host.summaries, c.summaries);
        EXPECT_TRUE(host.errors.empty());
    }
}

// The failed OK leaves the same modal loop running, so the second queued step meets the dialog
// again, corrects V and closes it. Both steps must be queued before Direction1Click, which returns
// only after the second.
TEST_F(EntryDialogs, DirectionThatIsNotAnIntegerKeepsTheDialogOpen) {
    bool stayedOpen = false;
    guitest::ExpectModal([&](QWidget*) {
        SetTexts({Direction().Edit(1), Direction().Edit(2), Direction().Edit(3)}, {"1", "0.5", "0"});
        Direction().OKBtn()->click();
    });
    guitest::ExpectModal([&](QWidget* w) {
        // Comparing the pointer as well as the visibility shows that this is the dialog still
        // open, not a message box about the error.
        stayedOpen = w == &Direction() && w->isVisible();
        Direction().Edit(2)->setText("2");
        Direction().OKBtn()->click();
    });
    dialogs->Direction1Click();
    EXPECT_EQ(guitest::PendingModals(), 0);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.LastError(), "'0.5' is not a valid integer value for \"V\"");
    EXPECT_EQ(Cryst().DirU, 1);
    EXPECT_EQ(Cryst().DirV, 2);
    EXPECT_EQ(Cryst().DirW, 0);
}

TEST_F(EntryDialogs, ControlsShowTheStateAndOkStoresEverything) {
    // Neighbouring switches get opposite values, so two that were mixed up would show. The modal
    // step then flips all four, which makes a switch that was not stored show as well.
    host.state.OptRotation = false;
    host.state.EllipsoidsOut = true;
    host.state.EllipsoidAxes = false;
    host.state.Renormalise = true;
    // Filled inside the modal step, before the controls are changed, and checked after the dialog
    // has closed; by then OK has rewritten the fields.
    bool loaded[4] = {};
    QString texts[5];
    const QString longTitle = QString(100, QLatin1Char('t'));
    guitest::ExpectModal([&](QWidget* w) {
        EXPECT_EQ(w, &Controls());
        loaded[0] = Controls().Rotation()->isChecked();
        loaded[1] = Controls().Ellipsoids()->isChecked();
        loaded[2] = Controls().EllipseAxes()->isChecked();
        loaded[3] = Controls().Renormalise()->isChecked();
        for (int n = 1; n <= 5; ++n) texts[n - 1] = Controls().Edit(n)->text();
        // The two Ewald fields are closed to typing, yet setText below still changes them and OK
        // stores the result: "2.0" ends up as EwaldR 2.
        EXPECT_FALSE(Controls().Edit(1)->isEnabled());
        EXPECT_FALSE(Controls().Edit(2)->isEnabled());
        Controls().Rotation()->setChecked(true);
        Controls().Ellipsoids()->setChecked(false);
        Controls().EllipseAxes()->setChecked(true);
        Controls().Renormalise()->setChecked(false);
        Controls().CheckBox1()->setChecked(false);
        // The temporary byte array behind longTitle lives until the end of this full expression,
        // which covers the SetTexts call. Storing its constData() in a variable first would leave
        // a dangling pointer.
        SetTexts({Controls().Edit(1), Controls().Edit(2), Controls().Edit(3), Controls().Edit(4), Controls().Edit(5)},
                 {"2.0", "3.50", "6000.0", "1.6", longTitle.toUtf8().constData()});
        Controls().OKBtn()->click();
    });
    dialogs->Control1Click();

    EXPECT_EQ(guitest::PendingModals(), 0);
    EXPECT_FALSE(Controls().isVisible());
    EXPECT_FALSE(loaded[0]);
    EXPECT_TRUE(loaded[1]);
    EXPECT_FALSE(loaded[2]);
    EXPECT_TRUE(loaded[3]);
    EXPECT_EQ(texts[0], "1.77245385090552");
    EXPECT_EQ(texts[1], "4");
    EXPECT_EQ(texts[2], "5000");
    EXPECT_EQ(texts[3], "1.5");
    EXPECT_EQ(texts[4], " Dummy atom in structure  ");

    const ProgramState& s = host.state;
    EXPECT_TRUE(s.OptRotation);
    EXPECT_FALSE(s.EllipsoidsOut);
    EXPECT_TRUE(s.EllipsoidAxes);
    EXPECT_FALSE(s.Renormalise);
    EXPECT_FALSE(s.CalcBonds);
    EXPECT_EQ(s.EwaldR, 2.0);
    EXPECT_EQ(s.EwaldRS, 3.5);
    EXPECT_EQ(s.Cryst.Lambda, 6000.0);
    EXPECT_EQ(s.Cryst.MeanIndex, 1.6);
    // The title holds 80 characters: of the 100 typed, the last 20 are dropped, and the field is
    // rewritten with the shortened text.
    EXPECT_EQ(s.Cryst.Title.str(), std::string(80, 't'));
    // Written back in general format.
    EXPECT_EQ(Controls().Edit(2)->text(), "3.5");
    EXPECT_EQ(Controls().Edit(3)->text(), "6000");
    EXPECT_EQ(Controls().Edit(5)->text(), QString(80, QLatin1Char('t')));
    EXPECT_EQ(host.summaries, 1);
}

// OK stores the switches first and then converts the fields in order. The bad Lambda therefore
// leaves EllipsoidsOut already changed, while Lambda and the title, which comes later, keep their
// old values.
TEST_F(EntryDialogs, ControlsFieldThatDoesNotConvertStopsWithTheSwitchesStored) {
    bool stayedOpen = false;
    guitest::ExpectModal([&](QWidget*) {
        Controls().Ellipsoids()->setChecked(false);
        // A comma is not a decimal separator here, and a single digit after it does not make a
        // thousands group either.
        Controls().Edit(3)->setText("5,5");
        Controls().Edit(5)->setText("new title");
        Controls().OKBtn()->click();
    });
    // The dialog is still open after the error, so this step has to close it; otherwise
    // Control1Click would not return.
    guitest::ExpectModal([&](QWidget* w) {
        stayedOpen = w->isVisible();
        Controls().CancelBtn()->click();
    });
    dialogs->Control1Click();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(host.LastError(), "'5,5' is not a valid floating point value for \"Lambda\"");
    EXPECT_FALSE(host.state.EllipsoidsOut);
    EXPECT_EQ(host.state.Cryst.Lambda, 5000.0);
    EXPECT_EQ(host.state.Cryst.Title, " Dummy atom in structure  ");
    EXPECT_EQ(host.summaries, 0);
}

TEST_F(EntryDialogs, MainWindowEntriesWriteTheFields) {
    dialogs->ResetControlsAndCell();
    EXPECT_TRUE(Controls().Rotation()->isChecked());
    EXPECT_FALSE(Controls().Ellipsoids()->isChecked());
    EXPECT_FALSE(Controls().EllipseAxes()->isChecked());
    EXPECT_FALSE(Controls().Renormalise()->isChecked());
    EXPECT_EQ(Controls().Edit(3)->text(), "5080");
    // Reset leaves trailing zeros in the text, unlike the "1.5" that the dialog shows when it
    // loads the index from the state.
    EXPECT_EQ(Controls().Edit(4)->text(), "1.5000");

    dialogs->WriteEwaldFields(std::sqrt(3.14159265358979323846), 4.0);
    EXPECT_EQ(Controls().Edit(1)->text(), "1.77245385090552");
    EXPECT_EQ(Controls().Edit(2)->text(), "4");

    // A project separate from host.state, so the texts below must come from the argument. Cell
    // values get five decimals (4.9134 becomes "4.91340"), the mean index six, and Lambda none.
    ProgramState opened;
    opened.Cryst.CellA = 4.9134;
    opened.Cryst.CellGamma = 120;
    opened.Cryst.Lambda = 5080;
    opened.Cryst.MeanIndex = 1.55;
    dialogs->WriteOpenedProject(opened);
    EXPECT_EQ(Cell().Edit(1)->text(), "4.91340");
    EXPECT_EQ(Cell().Edit(6)->text(), "120.00000");
    EXPECT_EQ(Controls().Edit(3)->text(), "5080");
    EXPECT_EQ(Controls().Edit(4)->text(), "1.550000");
}

TEST_F(EntryDialogs, SelectFileSavesTheTickedWindowsAsRtf) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Creates and fills the Summary box, which the host does not have until then.
    host.ShowSummary();
    host.results = std::make_unique<QTextEdit>();
    host.results->setPlainText("Results line");
    const QString summaryPath = dir.filePath("summary.txt");

    dialogs->Summary1Click();
    ASSERT_TRUE(FileSelect().isVisible());
    EXPECT_FALSE(FileSelect().isModal());
    EXPECT_EQ(FileSelect().windowTitle(), "Select File");
    FileSelect().CheckBox1()->setChecked(true);
    FileSelect().CheckBox2()->setChecked(false);
    guitest::Message notice;
    // The notice comes before the file dialog, so it is queued first.
    guitest::ExpectMessage(&notice);
    guitest::ExpectModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(summaryPath);
        // QFileDialog declares accept() protected, while QDialog has it public. The call through
        // the base is still virtual and runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();
    });
    FileSelect().Button1()->click();

    EXPECT_EQ(guitest::PendingModals(), 0);
    EXPECT_EQ(notice.text, " Enter file name for Summary data");
    EXPECT_FALSE(FileSelect().isVisible());
    QFile file(summaryPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray rtf = file.readAll();
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    EXPECT_TRUE(rtf.contains("Dummy atom in structure"));
    EXPECT_FALSE(rtf.contains("Results line"));
    // The Results box exists but is not ticked, so the summary must be the one file written.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(EntryDialogs, SelectFileSkipsAMissingWindowAndACancelledName) {
    host.results = std::make_unique<QTextEdit>();
    dialogs->Summary1Click();
    FileSelect().CheckBox1()->setChecked(true);  // no Summary window: skipped silently
    FileSelect().CheckBox2()->setChecked(true);
    guitest::Message notice;
    // One message is queued although two boxes are ticked: the missing Summary window is passed
    // over before its notice would appear.
    guitest::ExpectMessage(&notice);
    guitest::ExpectModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    FileSelect().Button1()->click();
    EXPECT_EQ(guitest::PendingModals(), 0);
    EXPECT_EQ(notice.text, " Enter file name for Results data");
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(EntryDialogs, HelpButtonsOpenTheirContexts) {
    // The buttons are looked up through functions, so each is fetched when its turn comes.
    const std::pair<std::function<QAbstractButton*()>, int> cases[] = {
        {[&] { return Cell().HelpBtn(); }, 30},
        {[&] { return dialogs->AtomListDlg()->HelpBtn(); }, 37},
        {[&] { return dialogs->EditAtomsDlg()->HelpBtn(); }, 26},
        {[&] { return Direction().HelpBtn(); }, 31},
        {[&] { return Controls().HelpBtn(); }, 33},
        {[&] { return FileSelect().Button3(); }, 19},
        {[&] { return dialogs->ScanDlg()->HelpBtn(); }, 25},
    };
    for (const auto& [button, context] : cases) {
        button()->click();
        ASSERT_FALSE(host.helpContexts.empty());
        EXPECT_EQ(host.helpContexts.back(), context);
    }
    // Equal sizes mean that no click asked for help twice.
    EXPECT_EQ(host.helpContexts.size(), std::size(cases));
}

TEST_F(EntryDialogs, WithoutAComponentEveryCommandReportsAndNothingBreaks) {
    host.component = nullptr;
    dialogs->Cell1Click();
    dialogs->AtomListClick();
    EXPECT_FALSE(dialogs->AtomListDlg()->isVisible());
    // OK fails without a component and leaves the dialog open, so Cancel follows in the same step
    // to let the Add click return.
    guitest::ExpectModal([&](QWidget*) {
        SetTexts({dialogs->EditAtomsDlg()->Edit(1)}, {"O"});
        dialogs->EditAtomsDlg()->OKBtn()->click();
        dialogs->EditAtomsDlg()->Cancel()->click();
    });
    dialogs->AtomListDlg()->AddBtn1()->click();
    dialogs->AtomListDlg()->DelAllBtn1()->click();
    // One error for each command: opening the cell, opening the list, adding an atom and deleting
    // all.
    ASSERT_EQ(host.errors.size(), 4u);
    for (const std::string& error : host.errors)
        EXPECT_NE(error.find("Cannot create the crystal component"), std::string::npos);
    // The new project's single atom survives both the failed add and the failed delete.
    EXPECT_EQ(Cryst().NAsym, 1);
}

TEST(DialogsLifetime, MainWindowMayGoFirst) {
    FakeHost host;
    auto dialogs = std::make_unique<Dialogs>(host);
    dialogs->ControlsDlg()->show();
    // Destroying a Qt parent deletes its child widgets, here while a dialog is still shown.
    // Dialogs must then report null for it, and its own destruction afterwards must not delete the
    // widget again.
    host.mainWindow.reset();
    EXPECT_EQ(dialogs->ControlsDlg(), nullptr);
    dialogs.reset();
}

}  // namespace
