// The crystal information dialog and the file dialogs of Import and Export with an empty path,
// on real widgets.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <string>

#include "gui/app.h"
#include "gui/modal.h"
#include "kerbos/core/symmetry.h"
#include "kerbos/dialogs/crystalfiledialog.h"
#include "kerbos/dialogs/crystalinfodialog.h"
#include "kerbos/structure/crystal.h"
#include "kerbos/structure/fileformatregistry.h"

namespace {

// Finds a descendant by object name and type, reporting a miss by name without ending the test.
template <class T>
T* Child(QWidget* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Needs no set-up of its own; after each test it checks that no queued dialog step was left
// unused, then empties the queue for the next one.
class EditorDialogs : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(guitest::PendingModals(), 0);
        guitest::ClearModals();
    }
};

// Opens the dialog twice on one crystal. Cancel must leave the title alone, and OK must store all
// four fields.
TEST_F(EditorDialogs, CrystalInformationSetsTitleFormulaZAndCommentsOnOk) {
    CCrystal crystal;
    crystal.SetTitle("Quartz");
    crystal.SetFormula("Si O2");
    crystal.SetZ(3);
    crystal.SetComments("low");
    guitest::ExpectModal([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Crystal Information");
        EXPECT_EQ(Child<QLineEdit>(dialog, "titleEdit")->text(), "Quartz");
        EXPECT_EQ(Child<QSpinBox>(dialog, "zEdit")->value(), 3);
        // Edited before Cancel on purpose: without a changed field, the check of the kept title
        // would prove nothing.
        Child<QLineEdit>(dialog, "titleEdit")->setText(QStringLiteral("changed"));
        Child<QPushButton>(dialog, "cancelButton")->click();
    });
    EXPECT_EQ(crystal.ShowCrystalInfoDialog(), kerbos::kDialogCancel);
    EXPECT_EQ(crystal.GetTitle(), "Quartz");

    guitest::ExpectModal([](QWidget* dialog) {
        EXPECT_TRUE(guitest::SaveScreenshot(*dialog, QStringLiteral("crystalinformation")));
        Child<QLineEdit>(dialog, "titleEdit")->setText(QStringLiteral("alpha-Quartz"));
        Child<QLineEdit>(dialog, "formulaEdit")->setText(QStringLiteral("SiO2"));
        Child<QSpinBox>(dialog, "zEdit")->setValue(6);
        // The line break must come back from the crystal as a plain \n.
        Child<QPlainTextEdit>(dialog, "commentsEdit")->setPlainText(QStringLiteral("two lines\nof notes"));
        Child<QPushButton>(dialog, "okButton")->click();
    });
    // Taken just before the dialog, after the setters above, so the comparison at the end covers
    // the dialog alone: storing these four fields leaves the change word as it was.
    const std::uint32_t before = crystal.GetChangeWord();
    EXPECT_EQ(crystal.ShowCrystalInfoDialog(), kerbos::kDialogOk);
    EXPECT_EQ(crystal.GetTitle(), "alpha-Quartz");
    EXPECT_EQ(crystal.GetFormula(), "SiO2");
    EXPECT_EQ(crystal.GetZ(), 6);
    EXPECT_EQ(crystal.GetComments(), "two lines\nof notes");
    EXPECT_EQ(crystal.GetChangeWord(), before);
}

// The registry's filter string alternates descriptions and patterns, separated by bars. Each pair
// becomes one Qt name filter, with the patterns in parentheses after the description.
TEST_F(EditorDialogs, RegistryFiltersBecomeNameFiltersMatchingEitherCase) {
    // In the first pair *.* turns into *, so that names without a dot match too. In the second,
    // *.CIF is listed again as *.cif, for file systems that tell the cases apart. The parentheses
    // already in the descriptions are replaced, not repeated, and the closing bars add no empty
    // filter.
    EXPECT_EQ(kerbos::dialogs::NameFilters("All Files (*.*)|*.*|CIF File (*.CIF)|*.CIF||"),
              (QStringList{"All Files (*)", "CIF File (*.CIF *.cif)"}));
    EXPECT_EQ(kerbos::dialogs::NameFilters("All Files (*.*)|*.*||"), QStringList{"All Files (*)"});
    // Semicolons become spaces, and the spelling given comes before its other case: *.res yields
    // *.res *.RES, while *.INS yields *.INS *.ins. A description without parentheses gets them
    // added, and a single closing bar is enough.
    EXPECT_EQ(kerbos::dialogs::NameFilters("Shelx|*.res;*.INS|"), QStringList{"Shelx (*.res *.RES *.INS *.ins)"});
    EXPECT_TRUE(kerbos::dialogs::NameFilters("").isEmpty());
}

// Checks the save dialog through AskForCrystalFile directly, then the open dialog through the
// crystal's own Import.
TEST_F(EditorDialogs, AnEmptyPathOpensTheFileDialogInTheRememberedFolder) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The file need not exist, since the dialog asks for a name to save under.
    const QString chosen = folder.filePath(QStringLiteral("out.xyz"));
    guitest::ExpectModal([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Export Crystal");
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        // Both sides go through QDir, so that a difference in spelling alone does not fail the
        // check.
        EXPECT_EQ(dialog->directory().absolutePath(), QDir(folder.path()).absolutePath());
        EXPECT_EQ(dialog->nameFilters(), (QStringList{"All Files (*)", "CIF File (*.CIF *.cif)"}));
        EXPECT_TRUE(guitest::SaveScreenshot(*dialog, QStringLiteral("exportcrystal")));
        dialog->selectFile(chosen);
        // QFileDialog::accept is protected, so it is called by name through the meta-object;
        // reject, used further down, is public.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    EXPECT_EQ(kerbos::dialogs::AskForCrystalFile("Export Crystal", "All Files (*.*)|*.*|CIF File (*.CIF)|*.CIF||",
                                                 folder.path().toStdString(), kerbos::FileDialogKind::Save, nullptr),
              chosen.toStdString());

    guitest::ExpectModal([](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Import Crystal");
        // Import accepts only a file that is already there, unlike the save dialog above.
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        dialog->reject();
    });
    // Through the crystal: the format registry's own call, cancelled.
    CCrystal crystal;
    // The empty path makes Import ask for a file. Cancelling that question gives 0, and nothing is
    // imported.
    EXPECT_EQ(crystal.Import(""), 0);
}

}  // namespace
