// The chooser as the desktop program meets it: VexaCrystal created by class identifier from the
// built library through the component runtime, ChooseSpaceGroup opening the library's dialog,
// which this test drives; Help finds the book installed beside the library.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/app.h"
#include "gui/modal.h"
#include "kerbos/ids.h"
#include "kerbos/ivexacrystal.h"
#include "platform/com/com.h"
#include "platform/notify/notify.h"
#include "platform/registry_fixture.h"
#include "support/component/registration.h"

namespace {

using namespace platform::com;

template <class T>
T* Child(QWidget* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

void Find(QWidget* dialog, const char* text) {
    // Keyboard focus needs the active window; a modal that has just opened may not be yet.
    dialog->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
    auto* find = Child<QLineEdit>(dialog, "findEdit");
    find->setFocus();
    QTest::keyClicks(find, QString::fromLatin1(text));
    QTest::keyClick(find, Qt::Key_Return);
}

class ChooseSpaceGroup : public TempRegistry {
protected:
    void SetUp() override {
        TempRegistry::SetUp();
        unsetenv("KERBOS_HELP_DIR");
        ASSERT_EQ(RegisterKerbosLibrary(KERBOS_LIBRARY_PATH), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_VexaCrystal, nullptr, CLSCTX_INPROC_SERVER, IVexaCrystal::kIid,
                                   m_crystal.PutVoid()),
                  S_OK)
            << LastLoaderError();
    }
    void TearDown() override {
        m_crystal.Reset();
        EXPECT_EQ(guitest::PendingModals(), 0);
        guitest::ClearModals();
        TempRegistry::TearDown();
    }
    std::string SpaceGroup() {
        Bstr text;
        EXPECT_EQ(m_crystal->GetSpaceGroup(text.Receive()), S_OK);
        return text.Utf8();
    }
    VARIANT_BOOL Choose() {
        VARIANT_BOOL changed = 7;
        EXPECT_EQ(m_crystal->ChooseSpaceGroup(&changed), S_OK);
        return changed;
    }

    ComPtr<IVexaCrystal> m_crystal;
};

TEST_F(ChooseSpaceGroup, OkWithANewGroupChangesTheCrystalAndCancelDoesNot) {
    guitest::ExpectModal([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Symmetry");
        EXPECT_EQ(Child<QLabel>(dialog, "hallLabel")->text(), " P 1");
        Find(dialog, "14");
        EXPECT_EQ(Child<QLabel>(dialog, "hmLabel")->text(), "P 21/c");
        Child<QPushButton>(dialog, "okButton")->click();
    });
    EXPECT_EQ(Choose(), VARIANT_TRUE);
    EXPECT_EQ(SpaceGroup(), "P 21/c");

    guitest::ExpectModal([](QWidget* dialog) {
        EXPECT_EQ(Child<QLabel>(dialog, "hallLabel")->text(), "-P 2ybc");
        Find(dialog, "Fd-3m");
        Child<QPushButton>(dialog, "cancelButton")->click();
    });
    EXPECT_EQ(Choose(), VARIANT_FALSE);
    EXPECT_EQ(SpaceGroup(), "P 21/c");

    // Apply counts even when the dialog is cancelled afterwards.
    guitest::ExpectModal([](QWidget* dialog) {
        Find(dialog, "P 63/m m c");
        Child<QPushButton>(dialog, "applyButton")->click();
        Child<QPushButton>(dialog, "cancelButton")->click();
    });
    EXPECT_EQ(Choose(), VARIANT_TRUE);
    EXPECT_EQ(SpaceGroup(), "P 63/m m c");
}

TEST_F(ChooseSpaceGroup, HelpShowsTheBookBesideTheLibrary) {
    QString source;
    guitest::ExpectModal([&source](QWidget* dialog) {
        Child<QPushButton>(dialog, "helpButton")->click();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != "HelpWindow") continue;
            if (auto* browser = w->findChild<QTextBrowser*>()) source = browser->source().toLocalFile();
        }
        Child<QPushButton>(dialog, "cancelButton")->click();
    });
    EXPECT_EQ(Choose(), VARIANT_FALSE);
    const std::filesystem::path library = std::filesystem::canonical(KERBOS_LIBRARY_PATH);
    const std::filesystem::path expected = library.parent_path() / "help" / "kerbos" / "htm" / "symmetry.htm";
    EXPECT_EQ(std::filesystem::weakly_canonical(source.toStdString()), expected);
}

// The library's warnings in a desktop host are message boxes of the library's own, as if the
// dialogs were part of it: the first warning loads the dialogs module.
TEST_F(ChooseSpaceGroup, AWarningIsAMessageBoxInADesktopHost) {
    std::vector<std::string> notices;
    platform::ScopedNotifyHandler record(
        [&notices](const std::string& caption, const std::string& text, platform::NotifyIcon) {
            notices.push_back(caption + ": " + text);
        });
    QString caption, text;
    guitest::ExpectModal([&caption, &text](QWidget* box) {
        caption = box->windowTitle();
        if (auto* message = qobject_cast<QMessageBox*>(box)) text = message->text();
        box->close();
    });
    VARIANT_BOOL ok = VARIANT_TRUE;
    const std::string missing = m_dir + "/no-such-folder/out.cif";
    EXPECT_EQ(m_crystal->Export(Bstr(missing).Get(), 0, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_FALSE);
    EXPECT_EQ(caption, "Kerbos");
    EXPECT_TRUE(text.contains(QString::fromStdString(missing))) << text.toStdString();
    EXPECT_TRUE(notices.empty()) << notices.front();
}

// A library installed without its dialogs module: in a desktop host the chooser fails with
// "not changed" and says why, and the crystal keeps its group; the library itself works.
class WithoutTheDialogsModule : public TempRegistry {};

TEST_F(WithoutTheDialogsModule, TheChooserSaysWhyAndChangesNothing) {
    // The library alone, copied into a folder of its own.
    const std::filesystem::path library = std::filesystem::canonical(KERBOS_LIBRARY_PATH);
    const std::filesystem::path copy = std::filesystem::path(m_dir) / library.filename();
    std::filesystem::copy_file(library, copy);
    ASSERT_EQ(RegisterKerbosLibrary(copy.string()), S_OK);

    std::vector<std::string> notices;
    platform::ScopedNotifyHandler record(
        [&notices](const std::string& caption, const std::string& text, platform::NotifyIcon) {
            notices.push_back(caption + ": " + text);
        });
    ComPtr<IVexaCrystal> crystal;
    ASSERT_EQ(CoCreateInstance(CLSID_VexaCrystal, nullptr, CLSCTX_INPROC_SERVER, IVexaCrystal::kIid, crystal.PutVoid()),
              S_OK)
        << LastLoaderError();
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(crystal->SetSpaceGroup(Bstr("P 21/c").Get(), &ok), S_OK);
    ASSERT_EQ(ok, VARIANT_TRUE);
    VARIANT_BOOL changed = 7;
    EXPECT_EQ(crystal->ChooseSpaceGroup(&changed), S_OK);
    EXPECT_EQ(changed, VARIANT_FALSE);
    EXPECT_EQ(guitest::PendingModals(), 0);
    Bstr group;
    ASSERT_EQ(crystal->GetSpaceGroup(group.Receive()), S_OK);
    EXPECT_EQ(group.Utf8(), "P 21/c");
    ASSERT_FALSE(notices.empty());
    const std::string expected = "Kerbos: The library's dialogs cannot be loaded: ";
    EXPECT_EQ(notices.back().substr(0, expected.size()), expected);
    EXPECT_NE(notices.back().find("libkerbos_dialogs.so"), std::string::npos) << notices.back();
    crystal.Reset();
}

}  // namespace
