// The Drawing Properties dialog on real widgets: the fields from the view, the colour swatches
// with the colour chooser, the checks of the numbers, what OK hands to the owner (and that
// Cancel hands nothing), Set Defaults, the help topic. The view's defaults live in a private
// registry.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "gui/app.h"
#include "gui/modal.h"
#include "kerbos/dialogs/drawingdialog.h"
#include "kerbos/model/modelview.h"
#include "kerbos/model/structuremodel.h"
#include "kerbos/structure/crystal.h"
#include "platform/registry/registry.h"
#include "platform/registry_fixture.h"
#include "platform/ui/help.h"

namespace {

using kerbos::dialogs::DrawingDialog;
using kerbos::dialogs::RunDrawingDialog;

// Finds a descendant widget by object name and type. Field, Type and Click are built on it, so a
// renamed widget is reported by its name.
template <class T>
T* Child(QWidget* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

QLineEdit* Field(QWidget* dialog, const char* name) { return Child<QLineEdit>(dialog, name); }

void Type(QWidget* dialog, const char* field, const QString& text) { Field(dialog, field)->setText(text); }

void Click(QWidget* dialog, const char* button) { Child<QPushButton>(dialog, button)->click(); }

// Posts the click to the event loop instead of running it at once. The step can then return before
// the button opens the colour chooser, whose own loop would otherwise run inside the step.
void ClickLater(QWidget* dialog, const char* button) {
    QMetaObject::invokeMethod(Child<QPushButton>(dialog, button), &QAbstractButton::click, Qt::QueuedConnection);
}

// A queued step for the colour chooser: picks `chosen` and presses OK (or Cancel without one).
void ExpectColourChooser(std::optional<QColor> chosen) {
    // The colour is captured by value, because the step runs after this function has returned.
    guitest::ExpectModal([chosen](QWidget* widget) {
        auto* chooser = qobject_cast<QColorDialog*>(widget);
        ASSERT_NE(chooser, nullptr) << widget->metaObject()->className();
        if (!chosen) {
            // Closes the chooser as its Cancel button would, leaving the colour to the caller as
            // it was.
            chooser->reject();
            return;
        }
        chooser->setCurrentColor(*chosen);
        chooser->accept();
    });
}

// The drawing options as one comparable record (colours 0x00BBGGRR).
struct Options {
    std::string title;
    unsigned background = 0;
    int drawCell = 0;
    // Lower and upper limit in turn for a, b and c, the order in which SetReplication takes them.
    double ranges[6] = {};
    double bondRadius = 0;
    unsigned bondColour = 0;
    // Compares the numbers exactly. A tolerance would hide a 1/3 that came back as 0.333333, which
    // is what one of the tests looks for.
    bool operator==(const Options& other) const {
        for (int i = 0; i < 6; ++i)
            if (ranges[i] != other.ranges[i]) return false;
        return title == other.title && background == other.background && drawCell == other.drawCell &&
               bondRadius == other.bondRadius && bondColour == other.bondColour;
    }
};

// Lets gtest print a readable record when a comparison fails. The colours are written in
// hexadecimal, and the stream is set back to decimal before the remaining numbers.
std::ostream& operator<<(std::ostream& out, const Options& o) {
    out << "'" << o.title << "' bg " << std::hex << o.background << " bonds " << o.bondColour << std::dec << " cell "
        << o.drawCell << " radius " << o.bondRadius << " ranges";
    for (double r : o.ranges) out << " " << r;
    return out;
}

// Copies the options out as plain values, so that a record stays valid when the view is changed or
// gone.
Options Of(const CModelView& view) {
    Options o;
    o.title = view.GetTitle();
    o.background = view.GetBackgroundColour().Value();
    o.drawCell = view.GetDrawCell();
    view.GetReplication().GetReplication(o.ranges);
    o.bondRadius = view.GetBondRadius();
    o.bondColour = view.GetBondColour().Value();
    return o;
}

// Holds a view whose options differ from one another, and records both what the owner is handed on
// OK and what the view itself reports. Together the two lists show that the dialog edits a copy.
class DrawingDialogTest : public TempRegistry {
protected:
    void SetUp() override {
        TempRegistry::SetUp();
        // A view reads its defaults from the registry when it is created, so it is built after the
        // private registry is in place. That is why the member is an optional.
        m_View.emplace();
        m_View->SetTitle("Quartz");
        m_View->SetBackgroundColour(colour(10, 20, 30));
        m_View->SetDrawCell(0);
        // The last limit, 1/3, has no finite decimal form. The text in the field is therefore not
        // the exact value, which the tests on shown and untouched fields rely on.
        m_View->SetReplication(-1, 1, 0, 2, 0.25, 1.0 / 3.0);
        m_View->SetBondRadius(0.15);
        m_View->SetBondColour(colour(200, 100, 50));
        // Set after the options above, so that m_ViewEvents holds no events from the set-up and an
        // empty list means the dialog left the view alone.
        m_View->SetChangeHandler([this](std::uint32_t bits) { m_ViewEvents.push_back(bits); });
    }
    void TearDown() override {
        EXPECT_EQ(guitest::PendingModals(), 0);
        guitest::ClearModals();
        TempRegistry::TearDown();
    }

    // The owner's side of OK: records the copies it is handed.
    std::function<void(const CModelView&)> Owner() {
        // The edited view comes by reference, so its options are copied out while the call lasts.
        return [this](const CModelView& edited) { m_Applied.push_back(Of(edited)); };
    }

    std::optional<CModelView> m_View;
    // The change bits the view reported, one entry for each call of its handler.
    std::vector<std::uint32_t> m_ViewEvents;
    // One record for each time the owner was called: one after OK, none after Cancel.
    std::vector<Options> m_Applied;
};

TEST_F(DrawingDialogTest, ShowsTheViewsOptions) {
    // Built directly and not run as a modal dialog, so the widgets can be read without a queued
    // step.
    DrawingDialog dialog(*m_View);
    EXPECT_EQ(dialog.windowTitle(), "Drawing Properties");
    EXPECT_EQ(Field(&dialog, "titleEdit")->text(), "Quartz");
    EXPECT_FALSE(Child<QCheckBox>(&dialog, "drawCellCheck")->isChecked());
    EXPECT_EQ(Child<QCheckBox>(&dialog, "drawCellCheck")->text(), "Draw Unit Cell");
    struct Shown {
        const char* field;
        const char* text;
    };
    // Numbers appear with at most six significant digits and no padding: 1/3 gives 0.333333, and
    // -1 stays -1.
    const Shown shown[] = {{"minAEdit", "-1"},   {"maxAEdit", "1"},        {"minBEdit", "0"},         {"maxBEdit", "2"},
                           {"minCEdit", "0.25"}, {"maxCEdit", "0.333333"}, {"bondRadiusEdit", "0.15"}};
    for (const Shown& s : shown) EXPECT_EQ(Field(&dialog, s.field)->text(), s.text) << s.field;
    // The swatches show the colours (0x00BBGGRR in the view, #rrggbb on screen).
    EXPECT_EQ(Child<QPushButton>(&dialog, "backgroundButton")->toolTip(), "#0a141e");
    // 200, 100 and 50 are c8, 64 and 32 in hexadecimal, written here in the order red, green,
    // blue.
    EXPECT_EQ(Child<QPushButton>(&dialog, "bondColourButton")->toolTip(), "#c86432");

    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
    for (const char* text : {"Title", "Background", "Along a", "Along b", "Along c", "to", "Radius (A):", "Color"})
        EXPECT_TRUE(labels.contains(QString::fromLatin1(text))) << text;
    QStringList groups;
    for (const QGroupBox* box : dialog.findChildren<QGroupBox*>()) groups << box->title();
    EXPECT_TRUE(groups.contains("Number of Unit Cells"));
    QStringList buttons;
    for (const QPushButton* button : dialog.findChildren<QPushButton*>()) buttons << button->text();
    for (const char* text : {"OK", "Cancel", "Set &Defaults", "&Help"})
        EXPECT_TRUE(buttons.contains(QString::fromLatin1(text))) << text;

    // Shown for the picture; the checks above work on hidden widgets as well.
    dialog.show();
    EXPECT_TRUE(guitest::SaveScreenshot(dialog, QStringLiteral("drawingproperties")));
}

// The five steps alternate between the dialog and the colour chooser. When a chooser closes, the
// drawing dialog is the active one again and meets the next step, so the order in which they are
// queued must follow the order of the clicks.
TEST_F(DrawingDialogTest, OkHandsTheOwnerACopyWithTheEditedFields) {
    guitest::ExpectModal([](QWidget* dialog) {
        Type(dialog, "titleEdit", QStringLiteral("Alpha quartz"));
        // The view starts with the cell not drawn, so one click turns the option on.
        Child<QCheckBox>(dialog, "drawCellCheck")->click();
        Type(dialog, "minAEdit", QStringLiteral("0"));
        // The spaces around the number are ignored, and the owner gets 3.
        Type(dialog, "maxAEdit", QStringLiteral(" 3 "));
        Type(dialog, "maxCEdit", QStringLiteral("-0.5"));  // the wrong way round: stored swapped
        Type(dialog, "bondRadiusEdit", QStringLiteral("0.3"));
        ClickLater(dialog, "backgroundButton");
    });
    ExpectColourChooser(QColor(255, 128, 0));
    guitest::ExpectModal([](QWidget* dialog) { ClickLater(dialog, "bondColourButton"); });
    ExpectColourChooser(QColor(1, 2, 3));
    guitest::ExpectModal([](QWidget* dialog) { Click(dialog, "okButton"); });
    const Options before = Of(*m_View);
    EXPECT_EQ(RunDrawingDialog(*m_View, Owner(), nullptr), 1);

    Options expected;
    expected.title = "Alpha quartz";
    expected.background = colour(255, 128, 0).Value();
    expected.drawCell = 1;
    // Along a the fields typed are 0 and 3. Along b nothing was touched, so 0 and 2 remain. Along
    // c the lower limit 0.25 met an upper one of -0.5, and the two are exchanged.
    const double ranges[6] = {0, 3, 0, 2, -0.5, 0.25};
    for (int i = 0; i < 6; ++i) expected.ranges[i] = ranges[i];
    expected.bondRadius = 0.3;
    expected.bondColour = colour(1, 2, 3).Value();
    // Stops here if the owner was not called, since the first record is read next.
    ASSERT_EQ(m_Applied.size(), 1u);
    EXPECT_EQ(m_Applied[0], expected);
    // Taking the copy over is the owner's: the view itself is as it was and said nothing.
    EXPECT_EQ(Of(*m_View), before);
    EXPECT_TRUE(m_ViewEvents.empty());
}

// Presses OK without typing anything. A dialog that parsed every field again would hand back
// 0.333333 in place of 1/3 and fail the exact comparison.
TEST_F(DrawingDialogTest, UntouchedFieldsKeepTheirExactValues) {
    guitest::ExpectModal([](QWidget* dialog) { Click(dialog, "okButton"); });
    EXPECT_EQ(RunDrawingDialog(*m_View, Owner(), nullptr), 1);
    ASSERT_EQ(m_Applied.size(), 1u);
    // 1/3 shows as 0.333333 but is handed back as the view has it.
    EXPECT_EQ(m_Applied[0], Of(*m_View));
}

// Changes two fields and a colour first, so that there is something to lose. A colour accepted in
// the chooser is still dropped when the dialog itself is cancelled.
TEST_F(DrawingDialogTest, CancelHandsNothing) {
    guitest::ExpectModal([](QWidget* dialog) {
        Type(dialog, "titleEdit", QStringLiteral("Changed"));
        Type(dialog, "maxAEdit", QStringLiteral("4"));
        ClickLater(dialog, "backgroundButton");
    });
    ExpectColourChooser(QColor(9, 9, 9));
    guitest::ExpectModal([](QWidget* dialog) { Click(dialog, "cancelButton"); });
    const Options before = Of(*m_View);
    EXPECT_EQ(RunDrawingDialog(*m_View, Owner(), nullptr), 0);
    EXPECT_TRUE(m_Applied.empty());
    EXPECT_EQ(Of(*m_View), before);
    EXPECT_TRUE(m_ViewEvents.empty());
}

// Cancels the chooser for one colour and accepts it for the other, then reads both from the
// dialog's copy.
TEST_F(DrawingDialogTest, CancellingTheColourChooserKeepsTheColour) {
    DrawingDialog dialog(*m_View);
    dialog.show();
    ExpectColourChooser(std::nullopt);
    // A direct click will do here, as it is not made from inside a step. It returns once the
    // queued step has closed the chooser.
    Click(&dialog, "backgroundButton");
    ExpectColourChooser(QColor(40, 50, 60));
    Click(&dialog, "bondColourButton");
    // takeFields moves the typed values into the copy that edited() returns, and reports whether
    // they were all usable.
    ASSERT_TRUE(dialog.takeFields());
    EXPECT_EQ(dialog.edited().GetBackgroundColour(), colour(10, 20, 30));
    EXPECT_EQ(dialog.edited().GetBondColour(), colour(40, 50, 60));
    // The swatch follows the choice: 40, 50 and 60 are 28, 32 and 3c in hexadecimal.
    EXPECT_EQ(Child<QPushButton>(&dialog, "bondColourButton")->toolTip(), "#28323c");
}

TEST_F(DrawingDialogTest, OkRefusesFieldsThatAreNoUsableNumbers) {
    struct Case {
        const char* field;
        const char* text;
        const char* message;
    };
    // The message names the axis and not the single field, so a bad lower limit and a bad upper
    // one share a text.
    const char* const alongA = "The number of unit cells along a needs two numbers from -100 to 100.";
    const char* const radius = "The bond radius needs a number of at least 0 (Angstrom).";
    // Covers an empty field, words, values beyond the limits, and a negative radius. The texts nan
    // and inf matter because number parsers commonly accept them, though neither is a usable
    // limit.
    const Case cases[] = {
        {"minAEdit", "", alongA},
        {"maxAEdit", "two", alongA},
        {"maxAEdit", "101", alongA},
        {"minAEdit", "-1e9", alongA},
        {"maxBEdit", "nan", "The number of unit cells along b needs two numbers from -100 to 100."},
        {"minCEdit", "inf", "The number of unit cells along c needs two numbers from -100 to 100."},
        {"bondRadiusEdit", "-0.1", radius},
        {"bondRadiusEdit", "thick", radius},
    };
    for (const Case& c : cases) {
        // A new dialog for each case, so that a wrong field of one case cannot cause the message
        // of the next.
        DrawingDialog dialog(*m_View);
        dialog.show();
        Type(&dialog, c.field, QString::fromLatin1(c.text));
        guitest::Message message;
        // Queued before the click, because OK opens the message box and waits for it.
        guitest::ExpectMessage(&message);
        Click(&dialog, "okButton");
        EXPECT_EQ(message.text, c.message) << c.field << " '" << c.text << "'";
        EXPECT_EQ(message.caption, "Kerbos");
        EXPECT_TRUE(dialog.isVisible()) << c.field;
        // The dialog stays open and unaccepted, so the user can correct the field.
        EXPECT_NE(dialog.result(), QDialog::Accepted) << c.field;
        // Nothing of the fields was taken.
        EXPECT_EQ(Of(dialog.edited()), Of(*m_View)) << c.field;
    }
    // The limits themselves and a number in the C locale are fine.
    DrawingDialog dialog(*m_View);
    // Both limits belong to the range, whereas 101 was refused above; a radius of 0 is allowed as
    // well.
    Type(&dialog, "minAEdit", QStringLiteral("-100"));
    Type(&dialog, "maxAEdit", QStringLiteral("100"));
    Type(&dialog, "bondRadiusEdit", QStringLiteral("0"));
    ASSERT_TRUE(dialog.takeFields());
    EXPECT_EQ(dialog.edited().GetReplication().Min(0), -100);
    EXPECT_EQ(dialog.edited().GetReplication().Max(0), 100);
    EXPECT_EQ(dialog.edited().GetBondRadius(), 0);
}

// Shows that the copy handed to the owner is complete with its atoms worked out for the new range,
// while the connected view keeps its own.
TEST_F(DrawingDialogTest, TheCopyOfAConnectedViewHoldsTheNewCells) {
    CCrystal crystal;
    crystal.SupressMaintainence(1);
    crystal.SetCellDegrees(5, 5, 5, 90, 90, 90);
    crystal.AddAtomA("Na1", "", 0, 0, 0);
    crystal.AddAtomA("Cl1", "", 0.5, 0.5, 0.5);
    crystal.SupressMaintainence(0);
    CStructureModel model;
    ASSERT_EQ(model.ConnectToCrystal(crystal), 1);
    CModelView view;
    // The upper limit of 0.9 leaves out the repeats of Na1 at 1, so a single atom of each kind is
    // in range.
    view.SetReplication(0, 0.9, 0, 0.9, 0, 0.9);  // Na1 at the origin and Cl1 at the centre
    ASSERT_EQ(view.ConnectToModel(model), 1);
    ASSERT_EQ(view.GetAtoms().size(), 2u);

    // Starts at 0, so the check below also fails if the owner was never called.
    std::size_t copiedAtoms = 0;
    guitest::ExpectModal([](QWidget* dialog) {
        Type(dialog, "maxAEdit", QStringLiteral("1.9"));
        Click(dialog, "okButton");
    });
    EXPECT_EQ(RunDrawingDialog(
                  view, [&copiedAtoms](const CModelView& edited) { copiedAtoms = edited.GetAtoms().size(); }, nullptr),
              1);
    // From 0 to 1.9 along a, Na1 appears at 0 and 1 and Cl1 at 0.5 and 1.5, which makes four; b
    // and c still end at 0.9 and add none.
    EXPECT_EQ(copiedAtoms, 4u);
    EXPECT_EQ(view.GetAtoms().size(), 2u);
}

// Set Defaults stores the fields for future views without closing the dialog and without changing
// the view it was opened for.
TEST_F(DrawingDialogTest, SetDefaultsWritesTheFieldsAsTheyStand) {
    DrawingDialog dialog(*m_View);
    dialog.show();
    Type(&dialog, "titleEdit", QStringLiteral("Not a setting"));
    Child<QCheckBox>(&dialog, "drawCellCheck")->click();
    Type(&dialog, "minBEdit", QStringLiteral("-2"));
    Type(&dialog, "bondRadiusEdit", QStringLiteral("0.125"));
    ExpectColourChooser(QColor(0, 0, 255));
    Click(&dialog, "backgroundButton");
    Click(&dialog, "defaultsButton");
    EXPECT_TRUE(dialog.isVisible());

    // Reads a stored value directly as text, past the view's own parsing. A key that cannot be
    // read is reported by name.
    auto read = [](const char* key) {
        std::string text;
        EXPECT_EQ(platform::registry::ReadText(platform::registry::Root::CurrentUser,
                                               "Software\\Farrowdale\\kerbos\\StructureDrawing", key, text),
                  platform::registry::kSuccess)
            << key;
        return text;
    };
    // All six limits go into one text, lower before upper for a, b and c. The -2 is the edited
    // limit, and 1/3 is stored with the six digits shown.
    EXPECT_EQ(read("Replication"), "-1 1 -2 2 0.25 0.333333");
    EXPECT_EQ(read("BondRadius"), "0.125");
    // A new view starts with them; the title is no setting.
    const CModelView fresh;
    // The view is created after the defaults were written and picks them up as it is built: the
    // edited cell option, background, radius and limit, and the bond colour that was not touched.
    EXPECT_EQ(fresh.GetDrawCell(), 1);
    EXPECT_EQ(fresh.GetBackgroundColour(), colour(0, 0, 255));
    EXPECT_EQ(fresh.GetBondColour(), colour(200, 100, 50));
    EXPECT_EQ(fresh.GetBondRadius(), 0.125);
    EXPECT_EQ(fresh.GetReplication().Min(1), -2);
    EXPECT_EQ(fresh.GetTitle(), "");
    // The view itself waits for OK.
    EXPECT_EQ(m_View->GetDrawCell(), 0);
    EXPECT_TRUE(m_ViewEvents.empty());

    // A field that is no number writes nothing.
    Type(&dialog, "bondRadiusEdit", QStringLiteral("-1"));
    guitest::Message message;
    guitest::ExpectMessage(&message);
    // The fields are checked before anything is written, so the radius stored earlier is still
    // there after the message.
    Click(&dialog, "defaultsButton");
    EXPECT_EQ(message.text, "The bond radius needs a number of at least 0 (Angstrom).");
    EXPECT_EQ(read("BondRadius"), "0.125");
}

TEST_F(DrawingDialogTest, HelpOpensTheDialogsTopic) {
    // The final 1 replaces a value that may already be set, so the topic comes from the books
    // folder of this test.
    setenv("KERBOS_HELP_DIR", KERBOS_HELP_BOOKS_DIR, 1);
    DrawingDialog dialog(*m_View);
    Click(&dialog, "helpButton");
    // Removed before the first ASSERT, which could otherwise end the test with the variable still
    // set for those that follow.
    unsetenv("KERBOS_HELP_DIR");
    ASSERT_NE(platform::ui::HelpWindow(), nullptr);
    // The whole path can be compared here, because the folder was given above.
    EXPECT_EQ(platform::ui::CurrentHelpSource().toLocalFile(),
              QStringLiteral(KERBOS_HELP_BOOKS_DIR "/kerbos/htm/drawingproperties.htm"));
}

}  // namespace
