// The single-phase powder dialog, a phase's own dialog and the background dialog on real
// widgets: the values they show, "Param" enabled only for the shapes that have one, the checks of
// OK and Set Defaults in their order, the background taken over only on OK, writing back through
// CPowder::ShowDialog and CPowderPhase::ShowDialog, the "Powder" settings and the help topics.
// Settings live in a private registry.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gui/app.h"
#include "gui/modal.h"
#include "kerbos/dialogs/backgrounddialog.h"
#include "kerbos/dialogs/powderdialog.h"
#include "kerbos/diffraction/powder.h"
#include "platform/registry/registry.h"
#include "platform/registry_fixture.h"
#include "platform/ui/help.h"

namespace {

using kerbos::dialogs::PhaseDialog;
using kerbos::dialogs::PowderDialog;

namespace reg = platform::registry;

// Tests the dialogs both directly, reading widgets and the dialog's working copy, and through
// ShowDialog, where queued steps act on the modals in the order they appear. Most start from
// QuartzPowder, whose values make it visible whether a field was filled, changed or left alone.
// Input is checked first, then stored in the dialog's copy, and reaches the caller's object when
// ShowDialog ends with OK. Set Defaults takes a separate path from the fields to the registry.
constexpr const char* kSettingsKey = "Software\\Farrowdale\\kerbos\\Powder";
// Indexed by the shape function's number, so the order must match the constants: index 4 is
// pearsonRadio and PEARSON7 is stored as 4.
const char* const kShapeRadios[] = {"stickRadio", "gaussianRadio", "lorentzianRadio", "pvoigtRadio", "pearsonRadio"};

template <class T>
T* Child(QWidget* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

void Set(QWidget* dialog, const char* field, const char* text) {
    Child<QLineEdit>(dialog, field)->setText(QString::fromUtf8(text));
}
QString Text(QWidget* dialog, const char* field) { return Child<QLineEdit>(dialog, field)->text(); }
void Click(QWidget* dialog, const char* button) { Child<QAbstractButton>(dialog, button)->click(); }
// Presses a button from the event loop, so that the modal it opens runs in a loop the modal queue
// can reach (a step must not block inside itself).
void ClickLater(QWidget* dialog, const char* button) {
    QMetaObject::invokeMethod(Child<QAbstractButton>(dialog, button), &QAbstractButton::click, Qt::QueuedConnection);
}
void ChooseShape(QWidget* dialog, int shape) { Click(dialog, kShapeRadios[shape]); }

// Collects the texts into a map so that a single comparison covers all fields and a failure shows
// them together.
std::map<std::string, QString> Fields(QWidget* dialog, std::initializer_list<const char*> names) {
    std::map<std::string, QString> fields;
    for (const char* name : names) fields[name] = Text(dialog, name);
    return fields;
}

// A powder with one phase whose values all differ from the defaults.
CPowder QuartzPowder() {
    CPowder powder;
    powder.AddPhase("Quartz", {{26.6, 100.0}, {20.9, 20.0}}, 7);
    powder.SetRangeAndStep(5, 80, 0.05);
    powder.SetZeroError(0.03);
    powder.SetKa2(0);
    powder.SetUseBackground(1);
    powder.SetBackground(10, 0.5, 0, 0, 0, 1e-6);
    CPowderPhase& phase = *powder.GetPhase(0);
    phase.SetScaleFactor(2.5);
    phase.SetShapeFunction(PEARSON7);
    phase.SetShapeParam(1.8);
    phase.SetUVW(0.01, -0.002, 0.005);
    return powder;
}

// The first phase of a dialog's copy (CPowder gives its phases from a non-const object only).
CPowderPhase FirstPhase(CPowder powder) { return *powder.GetPhase(0); }

std::string Setting(const char* name) {
    std::string text;
    // A value that cannot be read gives a marker instead of an empty text, so that a missing
    // setting cannot be taken for an empty one.
    if (reg::ReadText(reg::Root::CurrentUser, kSettingsKey, name, text) != reg::kSuccess) return "<missing>";
    return text;
}

class PowderDialogTest : public TempRegistry {
protected:
    void TearDown() override {
        // A step still waiting means a dialog that never opened. The check comes before the
        // clearing, which would hide it, and the clearing keeps leftovers out of the next test.
        EXPECT_EQ(guitest::PendingModals(), 0);
        guitest::ClearModals();
        TempRegistry::TearDown();
    }
};

TEST_F(PowderDialogTest, ShowsTheFirstPhaseWithThePatternWideValues) {
    PowderDialog dialog(QuartzPowder());
    EXPECT_EQ(dialog.windowTitle(), "Single-Phase Powder Pattern");
    const std::map<std::string, QString> expected{{"titleEdit", "Quartz"}, {"scaleEdit", "2.5"}, {"startEdit", "5"},
                                                  {"endEdit", "80"},       {"stepEdit", "0.05"}, {"zeroEdit", "0.03"},
                                                  {"paramEdit", "1.8"},    {"uEdit", "0.01"},    {"vEdit", "-0.002"},
                                                  {"wEdit", "0.005"}};
    EXPECT_EQ(Fields(&dialog, {"titleEdit", "scaleEdit", "startEdit", "endEdit", "stepEdit", "zeroEdit", "paramEdit",
                               "uEdit", "vEdit", "wEdit"}),
              expected);
    EXPECT_FALSE(Child<QCheckBox>(&dialog, "ka2Check")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(&dialog, "backgroundCheck")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>(&dialog, "pearsonRadio")->isChecked());
    // The labels the dialog promises.
    const QStringList radios{"Peaks Only", "Gaussian", "Lorentzian", "Pseudo-Voigt", "Pearson VII"};
    // Also ties the order of kShapeRadios to the visible labels, which list the shapes by number.
    for (int shape = 0; shape < N_SHAPE_FUNCTIONS; ++shape)
        EXPECT_EQ(Child<QRadioButton>(&dialog, kShapeRadios[shape])->text(), radios[shape]);
    EXPECT_EQ(Child<QCheckBox>(&dialog, "ka2Check")->text(), "Include K-Alpha2");
    EXPECT_EQ(Child<QCheckBox>(&dialog, "backgroundCheck")->text(), "Include Background");
    dialog.show();
    EXPECT_TRUE(guitest::SaveScreenshot(dialog, QStringLiteral("powderproperties")));
}

TEST_F(PowderDialogTest, WithoutPhasesShowsThePowdersDefaultsForNewPhases) {
    CPowder powder;
    // With no phase to show, the dialog falls back on the powder's own values. Scale and W are set
    // here to prove that; the other fields checked keep what a new powder starts with.
    powder.SetScaleFactor(4);
    powder.SetUVW(0, 0, 0.02);
    PowderDialog dialog(powder);
    EXPECT_EQ(Text(&dialog, "titleEdit"), "Untitled");
    EXPECT_EQ(Text(&dialog, "scaleEdit"), "4");
    EXPECT_EQ(Text(&dialog, "wEdit"), "0.02");
    EXPECT_EQ(Text(&dialog, "stepEdit"), "0.02");
    EXPECT_TRUE(Child<QRadioButton>(&dialog, "pvoigtRadio")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(&dialog, "ka2Check")->isChecked());
}

TEST_F(PowderDialogTest, ParamIsEnabledOnlyForPseudoVoigtAndPearsonVII) {
    // Indexed by shape number, like kShapeRadios.
    const bool hasParam[] = {false, false, false, true, true};
    // On opening, for each shape of the phase.
    for (int shape = 0; shape < N_SHAPE_FUNCTIONS; ++shape) {
        CPowder powder = QuartzPowder();
        powder.GetPhase(0)->SetShapeFunction(shape);
        PowderDialog dialog(powder);
        EXPECT_TRUE(Child<QRadioButton>(&dialog, kShapeRadios[shape])->isChecked()) << shape;
        EXPECT_EQ(Child<QLineEdit>(&dialog, "paramEdit")->isEnabled(), hasParam[shape]) << shape;
    }
    // And after every choice.
    PowderDialog dialog(QuartzPowder());
    // The order makes each choice flip the state: the dialog opens on Pearson VII with the field
    // enabled, then goes off, on, off, on, off, on.
    for (int shape : {0, 3, 1, 4, 2, 3}) {
        ChooseShape(&dialog, shape);
        EXPECT_EQ(Child<QLineEdit>(&dialog, "paramEdit")->isEnabled(), hasParam[shape]) << shape;
    }
}

// Each fault is reported in turn, in the promised order; the dialog stays open and the copy is
// unchanged until all are mended.
TEST_F(PowderDialogTest, OkReportsEachFaultInOrder) {
    PowderDialog dialog(QuartzPowder());
    dialog.show();
    // All faults are planted at once, so the message that appears shows which check comes first:
    // step, then range, then scale, then shape parameter.
    Set(&dialog, "stepEdit", "0");
    Set(&dialog, "startEdit", "60");
    Set(&dialog, "endEdit", "40");
    Set(&dialog, "scaleEdit", "-1");
    ChooseShape(&dialog, PVOIGT);
    Set(&dialog, "paramEdit", "1.5");
    struct Mend {
        const char* message;
        std::function<void()> mend;
    };
    // Each row names the message expected in the present state, then the change to make after it.
    // Some changes only swap one fault for another: an end of 60 equals the start, and 60.005
    // leaves a span of 0.005, shorter than the step of 0.01, so the range is refused three times
    // before 90 passes.
    const Mend mends[] = {
        {"Step size must be positive", [&] { Set(&dialog, "stepEdit", "-0.01"); }},
        {"Step size must be positive", [&] { Set(&dialog, "stepEdit", "0.01"); }},
        {"Range and step size are inconsistent", [&] { Set(&dialog, "endEdit", "60"); }},
        {"Range and step size are inconsistent", [&] { Set(&dialog, "endEdit", "60.005"); }},
        {"Range and step size are inconsistent", [&] { Set(&dialog, "endEdit", "90"); }},
        {"Scale factor must be positive", [&] { Set(&dialog, "scaleEdit", "0"); }},
        {"Scale factor must be positive", [&] { Set(&dialog, "scaleEdit", "3"); }},
        {"Pseudo Voigt shape parameter must lie between 0 and 1", [&] { Set(&dialog, "paramEdit", "-0.1"); }},
        {"Pseudo Voigt shape parameter must lie between 0 and 1", [&] { ChooseShape(&dialog, PEARSON7); }},
        {"Pearson VII shape parameter must not be less than 1", [&] { Set(&dialog, "paramEdit", "0.99"); }},
        {"Pearson VII shape parameter must not be less than 1", [&] { Set(&dialog, "paramEdit", "1"); }},
    };
    // The scale field already holds -1, while the copy still holds 2.5; it must stay so through
    // every refused OK.
    const double scaleBefore = FirstPhase(dialog.powder()).GetScaleFactor();
    for (const Mend& m : mends) {
        guitest::Message message;
        guitest::ExpectMessage(&message);
        Click(&dialog, "okButton");
        EXPECT_EQ(message.text, m.message);
        EXPECT_EQ(message.icon, QMessageBox::Warning);
        EXPECT_TRUE(dialog.isVisible()) << m.message;
        EXPECT_EQ(FirstPhase(dialog.powder()).GetScaleFactor(), scaleBefore);
        m.mend();
    }
    Click(&dialog, "okButton");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    double min = 0, max = 0, step = 0;
    dialog.powder().GetRangeAndStep(min, max, step);
    EXPECT_EQ(min, 60);
    EXPECT_EQ(max, 90);
    EXPECT_EQ(step, 0.01);
    EXPECT_EQ(FirstPhase(dialog.powder()).GetShapeFunction(), PEARSON7);
    // The limit itself is allowed for Pearson VII: 0.99 was refused, 1 is accepted.
    EXPECT_EQ(FirstPhase(dialog.powder()).GetShapeParam(), 1.0);
}

TEST_F(PowderDialogTest, FieldsThatAreNoNumberAndRangesBeyondThePointLimitAreRefused) {
    struct Case {
        const char* field;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"stepEdit", "abc", "Please enter a number for Step"},
        {"startEdit", "", "Please enter a number for Two Theta Start"},
        {"wEdit", "inf", "Please enter a number for W"},
        {"scaleEdit", "nan", "Please enter a number for Scale Factor"},
        // 9e7 points: more than a pattern may have (the model would refuse the range).
        {"stepEdit", "1e-6", "Range and step size give more than 10000000 points"},
    };
    // A fresh dialog for each case keeps one bad field from masking the next. The untouched fields
    // give a range of 5 to 80, so a step of 1e-6 asks for about 7.5e7 points, above the limit of
    // 1e7. The texts inf and nan are refused like words, since a field must hold a finite number.
    for (const Case& c : cases) {
        PowderDialog dialog(QuartzPowder());
        dialog.show();
        Set(&dialog, c.field, c.text);
        guitest::Message message;
        guitest::ExpectMessage(&message);
        Click(&dialog, "okButton");
        EXPECT_EQ(message.text, c.message) << c.field << " " << c.text;
        EXPECT_TRUE(dialog.isVisible());
    }
    // A disabled "Param" is not read: its text belongs to another shape.
    PowderDialog dialog(QuartzPowder());
    dialog.show();
    Set(&dialog, "paramEdit", "x");
    // The phase opens as Pearson VII, where the x would be refused. Choosing Gaussian disables the
    // field, and OK then passes.
    ChooseShape(&dialog, GAUSSIAN);
    Click(&dialog, "okButton");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(PowderDialogTest, ShowDialogWritesBackToThePhaseAndThePatternOnOkOnly) {
    CPowder powder = QuartzPowder();
    guitest::ExpectModal([](QWidget* dialog) {
        Set(dialog, "titleEdit", "Cristobalite");
        Click(dialog, "cancelButton");
    });
    EXPECT_EQ(powder.ShowDialog(), 0);
    EXPECT_EQ(powder.GetPhase(0)->GetTitle(), "Quartz");

    guitest::ExpectModal([](QWidget* dialog) {
        Set(dialog, "titleEdit", "Cristobalite");
        Set(dialog, "scaleEdit", "0.75");
        Set(dialog, "startEdit", "10");
        Set(dialog, "endEdit", "70");
        Set(dialog, "stepEdit", "0.01");
        Set(dialog, "zeroEdit", "-0.02");
        // The check boxes are toggled, not set: QuartzPowder starts with K-Alpha2 off and the
        // background on, so both end up reversed.
        Click(dialog, "ka2Check");
        Click(dialog, "backgroundCheck");
        ChooseShape(dialog, PVOIGT);
        Set(dialog, "paramEdit", "0.3");
        Set(dialog, "uEdit", "0.02");
        Set(dialog, "vEdit", "0");
        Set(dialog, "wEdit", "0.01");
        Click(dialog, "okButton");
    });
    EXPECT_EQ(powder.ShowDialog(), 1);
    const CPowderPhase& phase = *powder.GetPhase(0);
    EXPECT_EQ(phase.GetTitle(), "Cristobalite");
    // The dialog has no field for the id or the peaks, so both must come through the edit
    // unchanged; the peak list is checked below.
    EXPECT_EQ(phase.GetId(), 7);
    EXPECT_EQ(phase.GetScaleFactor(), 0.75);
    EXPECT_EQ(phase.GetShapeFunction(), PVOIGT);
    EXPECT_EQ(phase.GetShapeParam(), 0.3);
    // V starts at 1 so that the expected 0 can only come from the call.
    double U = 0, V = 1, W = 0;
    phase.GetUVW(U, V, W);
    EXPECT_EQ(U, 0.02);
    EXPECT_EQ(V, 0.0);
    EXPECT_EQ(W, 0.01);
    double min = 0, max = 0, step = 0;
    powder.GetRangeAndStep(min, max, step);
    EXPECT_EQ(min, 10);
    EXPECT_EQ(max, 70);
    EXPECT_EQ(step, 0.01);
    EXPECT_EQ(powder.GetZeroError(), -0.02);
    EXPECT_EQ(powder.GetKa2(), 1);
    EXPECT_EQ(powder.GetUseBackground(), 0);
    EXPECT_EQ(powder.GetNPhases(), 1);
    EXPECT_EQ(powder.GetPhase(0)->GetPeakList().size(), 2u);
    // The pattern-wide values reach the phase too.
    phase.GetRangeAndStep(min, max, step);
    EXPECT_EQ(step, 0.01);
    EXPECT_EQ(phase.GetZeroError(), -0.02);
    EXPECT_EQ(phase.GetKa2(), 1);

    // Without phases the phase-wide values are the powder's own for new phases.
    CPowder empty;
    guitest::ExpectModal([](QWidget* dialog) {
        Set(dialog, "titleEdit", "Mixture");
        Set(dialog, "scaleEdit", "5");
        ChooseShape(dialog, GAUSSIAN);
        Click(dialog, "okButton");
    });
    EXPECT_EQ(empty.ShowDialog(), 1);
    EXPECT_EQ(empty.GetTitle(), "Mixture");
    EXPECT_EQ(empty.GetScaleFactor(), 5);
    EXPECT_EQ(empty.GetShapeFunction(), GAUSSIAN);
    // A phase added afterwards takes its scale from the powder, which shows that the values
    // entered really serve new phases.
    empty.AddPhase("first", {}, 1);
    EXPECT_EQ(empty.GetPhase(0)->GetScaleFactor(), 5);
}

TEST_F(PowderDialogTest, TheBackgroundIsTakenOverOnlyOnOk) {
    CPowder powder = QuartzPowder();
    guitest::Message message;
    // The button is pressed from the event loop, because the background dialog it opens needs the
    // next step. Once that dialog closes, the powder dialog is in front again and takes a step of
    // its own.
    guitest::ExpectModal([](QWidget* dialog) { ClickLater(dialog, "backgroundButton"); });
    // Cancel in the background dialog: nothing taken over.
    guitest::ExpectModal([](QWidget* background) {
        EXPECT_EQ(background->windowTitle(), "Background");
        EXPECT_EQ(Text(background, "coefficient0Edit"), "10");
        EXPECT_EQ(Text(background, "coefficient5Edit"), "1e-06");
        Set(background, "coefficient0Edit", "99");
        Click(background, "cancelButton");
    });
    guitest::ExpectModal([](QWidget* dialog) { ClickLater(dialog, "backgroundButton"); });
    // OK with a field that is no number: the message, then the mended values are taken over.
    guitest::ExpectModal([](QWidget* background) {
        // The 99 entered before Cancel must not have been kept, neither in the powder dialog nor
        // in the reopened one.
        EXPECT_EQ(Text(background, "coefficient0Edit"), "10");
        Set(background, "coefficient0Edit", "20");
        Set(background, "coefficient2Edit", "two");
        // This OK raises a message box, so it too is pressed from the event loop; the OK after the
        // mending opens nothing and can be clicked directly.
        ClickLater(background, "okButton");
    });
    guitest::ExpectMessage(&message);
    guitest::ExpectModal([](QWidget* background) {
        Set(background, "coefficient2Edit", "0.001");
        EXPECT_TRUE(guitest::SaveScreenshot(*background, QStringLiteral("backgroundproperties")));
        Click(background, "okButton");
    });
    guitest::ExpectModal([](QWidget* dialog) { Click(dialog, "okButton"); });
    EXPECT_EQ(powder.ShowDialog(), 1);
    // The message names the field by its label. The escapes are a Greek theta and a superscript
    // two, as this is the coefficient of the squared angle.
    EXPECT_EQ(message.text, "Please enter a number for c2 (2\u03b8\u00b2)");
    double c[6] = {};
    powder.GetBackground(c);
    // Only the first and third coefficients were edited; the 0.5 and the 1e-6 come from
    // QuartzPowder.
    EXPECT_EQ(std::vector<double>(c, c + 6), (std::vector<double>{20, 0.5, 0.001, 0, 0, 1e-6}));

    // Coefficients taken over by the background dialog go with Cancel of the powder dialog.
    guitest::ExpectModal([](QWidget* dialog) { ClickLater(dialog, "backgroundButton"); });
    guitest::ExpectModal([](QWidget* background) {
        Set(background, "coefficient1Edit", "7");
        Click(background, "okButton");
    });
    guitest::ExpectModal([](QWidget* dialog) { Click(dialog, "cancelButton"); });
    EXPECT_EQ(powder.ShowDialog(), 0);
    powder.GetBackground(c);
    // The 7 had been confirmed in the background dialog but lived only in the powder dialog's
    // copy, which Cancel throws away.
    EXPECT_EQ(c[1], 0.5);
}

TEST_F(PowderDialogTest, SetDefaultsChecksThenWritesTheShownValuesAsSettings) {
    PowderDialog dialog(QuartzPowder());
    dialog.show();
    Set(&dialog, "stepEdit", "0");
    guitest::Message message;
    guitest::ExpectMessage(&message);
    Click(&dialog, "defaultsButton");
    EXPECT_EQ(message.text, "Step size must be positive");
    // The private registry starts without this value, so a missing one proves that the failed
    // check came before any writing.
    EXPECT_EQ(Setting("TwoThetaStep"), "<missing>");

    Set(&dialog, "stepEdit", "0.05");
    Set(&dialog, "scaleEdit", "1.5");
    Click(&dialog, "defaultsButton");
    EXPECT_TRUE(dialog.isVisible());
    // The values are stored as text, the shape as its number and the flag as 1. The scale is the
    // 1.5 typed into the field, not the 2.5 of the phase.
    const std::map<std::string, std::string> expected{
        {"TwoThetaMin", "5"},  {"TwoThetaMax", "80"}, {"TwoThetaStep", "0.05"}, {"ShapeFunction", "4"},
        {"ShapeParam", "1.8"}, {"UParam", "0.01"},    {"VParam", "-0.002"},     {"WParam", "0.005"},
        {"Scale", "1.5"},      {"ZeroShift", "0.03"}, {"UseBackground", "1"},   {"BackCoeff0", "10"},
        {"BackCoeff1", "0.5"}, {"BackCoeff2", "0"},   {"BackCoeff5", "1e-06"}};
    std::map<std::string, std::string> written;
    // Just the names listed above are read back, so a setting outside the list does not affect the
    // comparison.
    for (const auto& [name, value] : expected) written[name] = Setting(name.c_str());
    EXPECT_EQ(written, expected);
    const PowderSettings settings = PowderSettings::Read();
    EXPECT_EQ(settings.twoThetaStep, 0.05);
    EXPECT_EQ(settings.shapeFunction, PEARSON7);
    EXPECT_EQ(settings.background[5], 1e-6);
    // The dialog's copy is not touched by Set Defaults.
    EXPECT_EQ(FirstPhase(dialog.powder()).GetScaleFactor(), 2.5);
}

TEST_F(PowderDialogTest, APhasesOwnDialogChecksAndWritesThePhaseOnOk) {
    CPowderPhase phase("Calcite", 3);
    phase.SetScaleFactor(2);
    PhaseDialog dialog(phase);
    EXPECT_EQ(dialog.windowTitle(), "Powder Phase");
    EXPECT_EQ(Text(&dialog, "titleEdit"), "Calcite");
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("stepEdit")), nullptr);  // pattern-wide
    dialog.show();
    EXPECT_TRUE(guitest::SaveScreenshot(dialog, QStringLiteral("powderphase")));
    // The dialog built here serves only for the checks above and the picture; it is hidden before
    // ShowDialog brings up one of its own for the queued steps.
    dialog.hide();

    guitest::Message message;
    guitest::ExpectModal([](QWidget* d) {
        Set(d, "scaleEdit", "0");
        ClickLater(d, "okButton");
    });
    guitest::ExpectMessage(&message);
    // The dialog stays open after the message and takes this step with its fields as they were
    // left.
    guitest::ExpectModal([](QWidget* d) {
        Set(d, "scaleEdit", "4");
        ChooseShape(d, LORENTZIAN);
        Click(d, "okButton");
    });
    EXPECT_EQ(phase.ShowDialog(), 1);
    EXPECT_EQ(message.text, "Scale factor must be positive");
    EXPECT_EQ(phase.GetScaleFactor(), 4);
    EXPECT_EQ(phase.GetShapeFunction(), LORENTZIAN);
    EXPECT_EQ(phase.GetId(), 3);

    guitest::ExpectModal([](QWidget* d) {
        Set(d, "scaleEdit", "9");
        Click(d, "cancelButton");
    });
    EXPECT_EQ(phase.ShowDialog(), 0);
    // The 9 is dropped and the 4 from the confirmed round remains.
    EXPECT_EQ(phase.GetScaleFactor(), 4);
}

TEST_F(PowderDialogTest, HelpOpensThePowderAndBackgroundTopics) {
    // Points the help lookup at the same directory from which the expected paths are built.
    setenv("KERBOS_HELP_DIR", KERBOS_HELP_BOOKS_DIR, 1);
    PowderDialog dialog(QuartzPowder());
    // Help opens its window without blocking, so the click can be made directly, with no queued
    // step and without showing the dialog.
    Click(&dialog, "helpButton");
    ASSERT_NE(platform::ui::HelpWindow(), nullptr);
    EXPECT_EQ(platform::ui::CurrentHelpSource().toLocalFile(),
              QStringLiteral(KERBOS_HELP_BOOKS_DIR "/kerbos/htm/powderproperties.htm"));
    kerbos::dialogs::BackgroundDialog background(std::array<double, 6>{});
    Click(&background, "helpButton");
    // The second click must move the help source on from the powder topic to the background topic.
    EXPECT_EQ(platform::ui::CurrentHelpSource().toLocalFile(),
              QStringLiteral(KERBOS_HELP_BOOKS_DIR "/kerbos/htm/backgroundproperties.htm"));
    unsetenv("KERBOS_HELP_DIR");
}

}  // namespace
