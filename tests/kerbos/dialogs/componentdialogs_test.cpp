// The diffraction dialogs as a host that links nothing of the library meets them: Radiation and
// Powder created by class identifier from the built library through the component runtime, their
// ShowDialog opening the library's dialogs, which this test drives.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <string>

#include "gui/app.h"
#include "gui/modal.h"
#include "kerbos/ids.h"
#include "kerbos/ipowder.h"
#include "kerbos/iradiation.h"
#include "platform/com/com.h"
#include "platform/registry_fixture.h"
#include "support/component/registration.h"

namespace {

using namespace platform::com;

// Looks a widget up by object name among all descendants. A miss is reported with the name, and
// null is returned to the caller.
template <class T>
T* Child(QWidget* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Registers the built library in a temporary registry, from which CoCreateInstance then resolves
// the class identifiers. The tests hold just interface pointers and reach the dialogs' widgets by
// object name.
class ComponentDialogs : public TempRegistry {
protected:
    void SetUp() override {
        // The temporary registry has to be in place first, so that the registration is written
        // there.
        TempRegistry::SetUp();
        ASSERT_EQ(RegisterKerbosLibrary(KERBOS_LIBRARY_PATH), S_OK);
    }
    void TearDown() override {
        EXPECT_EQ(guitest::PendingModals(), 0);
        guitest::ClearModals();
        // Last, as the base set the registry up first; the dialog queue is checked and emptied
        // before it goes.
        TempRegistry::TearDown();
    }
};

// Makes the same change twice, closing first with Cancel and then with OK, so that the button is
// the one difference between the two outcomes.
TEST_F(ComponentDialogs, RadiationShowDialogEditsTheObjectOnOkOnly) {
    ComPtr<IRadiation> radiation;
    ASSERT_EQ(CoCreateInstance(CLSID_Radiation, nullptr, CLSCTX_INPROC_SERVER, IRadiation::kIid, radiation.PutVoid()),
              S_OK)
        << LastLoaderError();
    guitest::ExpectModal([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Radiation Properties");
        auto* targets = Child<QComboBox>(dialog, "targetCombo");
        targets->setCurrentIndex(targets->findText(QStringLiteral("Ag")));
        // QComboBox emits activated only when a user picks an entry, not on setCurrentIndex, so
        // the test emits it to let the dialog react as it would to a real choice.
        emit targets->activated(targets->currentIndex());
        Child<QPushButton>(dialog, "cancelButton")->click();
    });
    // Neither 0 nor 1, so a call that leaves the result unwritten is noticed.
    LONG result = -1;
    EXPECT_EQ(radiation->ShowDialog(&result), S_OK);
    // The HRESULT is S_OK for Cancel as well; which button closed the dialog is told by the
    // result, 0 for Cancel and 1 for OK.
    EXPECT_EQ(result, 0);
    Bstr target;
    EXPECT_EQ(radiation->get_Target(target.Receive()), S_OK);
    // "Cu" is the target of a newly created object, so the choice of "Ag" was dropped with the
    // dialog.
    EXPECT_EQ(target.Utf8(), "Cu");

    guitest::ExpectModal([](QWidget* dialog) {
        auto* targets = Child<QComboBox>(dialog, "targetCombo");
        targets->setCurrentIndex(targets->findText(QStringLiteral("Ag")));
        emit targets->activated(targets->currentIndex());
        Child<QPushButton>(dialog, "okButton")->click();
    });
    EXPECT_EQ(radiation->ShowDialog(&result), S_OK);
    EXPECT_EQ(result, 1);
    Bstr changed;
    EXPECT_EQ(radiation->get_Target(changed.Receive()), S_OK);
    EXPECT_EQ(changed.Utf8(), "Ag");
}

// No phase is added before the dialog opens, and it still comes up as the single-phase dialog. The
// scale typed there is read back through the interface.
TEST_F(ComponentDialogs, PowderShowDialogWritesThePatternBack) {
    ComPtr<IPowder> powder;
    ASSERT_EQ(CoCreateInstance(CLSID_Powder, nullptr, CLSCTX_INPROC_SERVER, IPowder::kIid, powder.PutVoid()), S_OK)
        << LastLoaderError();
    guitest::ExpectModal([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Single-Phase Powder Pattern");
        Child<QLineEdit>(dialog, "scaleEdit")->setText(QStringLiteral("2.5"));
        Child<QPushButton>(dialog, "okButton")->click();
    });
    LONG result = -1;
    EXPECT_EQ(powder->ShowDialog(&result), S_OK);
    EXPECT_EQ(result, 1);
    double scale = 0;
    EXPECT_EQ(powder->GetScaleFactor(&scale), S_OK);
    // An exact comparison is fine here, because 2.5 has an exact binary form.
    EXPECT_EQ(scale, 2.5);
}

}  // namespace
