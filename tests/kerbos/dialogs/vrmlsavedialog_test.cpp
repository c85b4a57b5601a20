// The "Save to VRML" chooser on real widgets: its title and filter, ".wrl" added to a name
// without an extension, an empty path on cancel.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>

#include "gui/app.h"
#include "gui/modal.h"
#include "kerbos/dialogs/vrmlsavedialog.h"

namespace {

using kerbos::dialogs::ChooseVrmlSavePath;
using kerbos::dialogs::WithVrmlSuffix;

// Checks after each test that the expected file dialog really appeared, and clears what is left
// for the next one.
class VrmlSaveDialogTest : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(guitest::PendingModals(), 0);
        guitest::ClearModals();
    }
    // A new folder for each test, removed with the fixture. No file of the chosen name exists in
    // it, so accepting raises no question about overwriting.
    QTemporaryDir m_Dir;
};

TEST(VrmlSuffix, OnlyANameWithoutExtensionGetsOne) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // A trailing dot counts as no extension and is not doubled. An existing extension is kept in
    // its own spelling, and an empty path stays empty, so a cancelled choice does not become
    // ".wrl".
    const Case cases[] = {
        {"/tmp/scene", "/tmp/scene.wrl"},
        {"/tmp/scene.", "/tmp/scene.wrl"},
        {"/tmp/scene.wrl", "/tmp/scene.wrl"},
        {"/tmp/scene.WRL", "/tmp/scene.WRL"},
        {"/tmp/scene.vrml", "/tmp/scene.vrml"},
        // A dot in a folder name is no extension of the file.
        {"/tmp/my.scenes/quartz", "/tmp/my.scenes/quartz.wrl"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(WithVrmlSuffix(QString::fromLatin1(c.path)), c.expected) << c.path;
}

TEST_F(VrmlSaveDialogTest, AsksWithTitleAndFilterAndAddsTheExtension) {
    ASSERT_TRUE(m_Dir.isValid());
    QString title;
    QStringList filters;
    const QString typed = m_Dir.filePath(QStringLiteral("quartz"));
    // Captures by reference, which works because ChooseVrmlSavePath returns only after the handler
    // has run.
    guitest::ExpectModal([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr) << widget->metaObject()->className();
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        dialog->selectFile(typed);
        // QFileDialog declares accept() as protected, so it is called through the public one of
        // QDialog; being virtual, it still runs the file dialog's version.
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(ChooseVrmlSavePath(nullptr), typed + QStringLiteral(".wrl"));
    EXPECT_EQ(title, "Save to VRML");
    EXPECT_EQ(filters, QStringList{QStringLiteral("VRML Format (*.WRL)")});

    // A name with its own extension is kept.
    const QString named = m_Dir.filePath(QStringLiteral("quartz.WRL"));
    guitest::ExpectModal([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        // The capital extension must come back unchanged, without a second ".wrl" behind it.
        dialog->selectFile(named);
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(ChooseVrmlSavePath(nullptr), named);
}

TEST_F(VrmlSaveDialogTest, CancelGivesAnEmptyPath) {
    guitest::ExpectModal([](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr) << widget->metaObject()->className();
        // Nothing is selected before the dialog is rejected, and the caller recognises the cancel
        // by the empty string.
        dialog->reject();
    });
    EXPECT_TRUE(ChooseVrmlSavePath(nullptr).isEmpty());
}

}  // namespace
