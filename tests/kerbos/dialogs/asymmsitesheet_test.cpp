// The site sheet "Asymmetric Unit Site" on real widgets: the label made from a typed type, the
// refused label and species with their warnings, the displacement fields, the bond types and the
// Covalent radius, "Apply to all atoms of this type", the Diffraction page's own copy, and the
// run through CCrystal::ShowAtomEditDialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <string>

#include "gui/app.h"
#include "gui/modal.h"
#include "kerbos/core/atominfo.h"
#include "kerbos/core/symmetry.h"
#include "kerbos/dialogs/asymmsitesheet.h"
#include "kerbos/structure/asymmunit.h"
#include "kerbos/structure/crystal.h"

namespace {

using kerbos::dialogs::AsymmSiteSheet;

// findChild searches the whole widget tree by object name and type, so renaming a widget or
// changing its class breaks these tests. A missing child is reported here, but the null pointer is
// still returned, and callers that use it at once will crash after the message.
template <class T>
T* Child(QWidget* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

QString Text(QWidget* parent, const char* name) { return Child<QLineEdit>(parent, name)->text(); }

CAsymmSite Site(const char* label, const char* type, double x = 0.1) {
    CAsymmSite site;
    // Only the result 3 counts as failure here; other results are accepted.
    EXPECT_NE(site.SetType(type, 1), 3) << type;
    EXPECT_EQ(site.SetLabel(label), 1);
    site.SetCoords(x, 0.2, 0.3);
    return site;
}

// The fixture makes sure that no dialog expected by one test is left waiting for the next.
class SiteSheet : public ::testing::Test {
protected:
    void TearDown() override {
        // A modal still pending was expected but did not open, so this catches a warning or dialog
        // that failed to appear. The queue is then emptied, or the leftover would answer a dialog
        // of the next test.
        EXPECT_EQ(guitest::PendingModals(), 0);
        guitest::ClearModals();
    }
    // Simulated typing needs an active window, so the sheet is activated and waited for. ASSERT
    // leaves only this helper, so after a failure the test goes on with an inactive sheet.
    void Open(AsymmSiteSheet& sheet) {
        sheet.show();
        sheet.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    }
};

TEST_F(SiteSheet, ShowsTheSiteOnThreePages) {
    CAsymmUnit unit;
    ASSERT_GE(unit.AddSite(Site("O1", "O")), 0);
    CAsymmSite& site = unit.GetSite(0);
    site.SetOccupancy(0.5);
    // The sheet gets the site to edit and the unit it belongs to. The unit is what makes it
    // possible to refuse a label already in use; tests that do not need this pass nullptr.
    AsymmSiteSheet sheet(site, &unit);
    Open(sheet);
    EXPECT_EQ(sheet.windowTitle(), "Asymmetric Unit Site");
    auto* tabs = Child<QTabWidget>(&sheet, "pages");
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "Atom Properties");
    EXPECT_EQ(tabs->tabText(1), "Display Properties");
    EXPECT_EQ(tabs->tabText(2), "Diffraction Properties");
    EXPECT_EQ(Text(&sheet, "labelEdit"), "O1");
    EXPECT_EQ(Text(&sheet, "typeEdit"), "O");
    EXPECT_EQ(Text(&sheet, "xEdit"), "0.1");
    EXPECT_EQ(Text(&sheet, "occupancyEdit"), "0.5");
    EXPECT_EQ(Child<QLineEdit>(&sheet, "typeEdit")->maxLength(), 9);
    EXPECT_EQ(Child<QLineEdit>(&sheet, "labelEdit")->maxLength(), 9);
    // Isotropic: only uiso is open; Anisotropic: only the six Uij.
    EXPECT_TRUE(Child<QRadioButton>(&sheet, "isotropicRadio")->isChecked());
    EXPECT_TRUE(Child<QLineEdit>(&sheet, "uisoEdit")->isEnabled());
    EXPECT_FALSE(Child<QLineEdit>(&sheet, "u12Edit")->isEnabled());
    // click() goes through the same path as the user's mouse and raises clicked as well as
    // toggled, so the fields change over whichever of the two the sheet listens to.
    Child<QRadioButton>(&sheet, "anisotropicRadio")->click();
    EXPECT_FALSE(Child<QLineEdit>(&sheet, "uisoEdit")->isEnabled());
    for (const char* name : {"u11Edit", "u22Edit", "u33Edit", "u12Edit", "u13Edit", "u23Edit"})
        EXPECT_TRUE(Child<QLineEdit>(&sheet, name)->isEnabled()) << name;
    EXPECT_TRUE(Child<QPushButton>(&sheet, "applyButton")->isEnabled());
    EXPECT_TRUE(guitest::SaveScreenshot(sheet, QStringLiteral("asymmetricunitsite-atom")));
    // The result matters because a change of page can be refused, as it is when the label or
    // species is invalid.
    ASSERT_TRUE(sheet.setActivePage(1));
    EXPECT_TRUE(guitest::SaveScreenshot(sheet, QStringLiteral("asymmetricunitsite-display")));
    ASSERT_TRUE(sheet.setActivePage(2));
    EXPECT_TRUE(guitest::SaveScreenshot(sheet, QStringLiteral("asymmetricunitsite-diffraction")));
}

TEST_F(SiteSheet, TypingATypeMakesTheLabelUntilTheUserTypesOne) {
    CAsymmUnit unit;
    ASSERT_GE(unit.AddSite(Site("O1", "O")), 0);
    // This site is not in the unit, so its own label O2 takes up no name there, while O1 does.
    CAsymmSite fresh = Site("O2", "O");
    AsymmSiteSheet sheet(fresh, &unit);
    Open(sheet);
    auto* type = Child<QLineEdit>(&sheet, "typeEdit");
    auto* label = Child<QLineEdit>(&sheet, "labelEdit");
    type->selectAll();
    // The text arrives one key at a time, so the type is "F" for a moment before it is "Fe"; only
    // the label after the last key is checked. Keystrokes also raise textEdited, which setText
    // does not.
    QTest::keyClicks(type, QStringLiteral("Fe"));
    EXPECT_EQ(label->text(), "Fe1");
    // The unit changes while the sheet is open. Typing Fe again then gives Fe2, so free labels are
    // looked up in the unit at that time and not in a list made when the sheet opened.
    ASSERT_GE(unit.AddSite(Site("Fe1", "Fe")), 0);
    type->selectAll();
    QTest::keyClicks(type, QStringLiteral("Fe"));
    EXPECT_EQ(label->text(), "Fe2");  // the next free one

    label->selectAll();
    // Once the user has typed a label, a later change of type no longer replaces it: Cu below
    // leaves "Mine" alone.
    QTest::keyClicks(label, QStringLiteral("Mine"));
    type->selectAll();
    QTest::keyClicks(type, QStringLiteral("Cu"));
    EXPECT_EQ(label->text(), "Mine");
    sheet.pressOk();
    EXPECT_EQ(fresh.GetLabel(), "Mine");
    EXPECT_EQ(fresh.GetType(), "Cu");
}

TEST_F(SiteSheet, PickChoosesTheTypeFromThePeriodicTable) {
    CAsymmUnit unit;
    CAsymmSite fresh = Site("O1", "O");
    AsymmSiteSheet sheet(fresh, &unit);
    Open(sheet);
    // The handler has to be queued before the button is clicked, because the click does not return
    // until the periodic table closes. The handler runs while the table is open and closes it with
    // OK.
    guitest::ExpectModal([](QWidget* table) {
        EXPECT_EQ(table->windowTitle(), "Periodic Table");
        // The buttons are named by atomic number, and 26 is iron, hence "Fe" in the type field.
        Child<QPushButton>(table, "element26")->click();
        Child<QPushButton>(table, "okButton")->click();
    });
    Child<QPushButton>(&sheet, "pickButton")->click();
    // A type that was picked acts like a typed one: the label follows, and Fe1 is free because the
    // unit is empty.
    EXPECT_EQ(Text(&sheet, "typeEdit"), "Fe");
    EXPECT_EQ(Text(&sheet, "labelEdit"), "Fe1");
    sheet.pressOk();
    EXPECT_EQ(fresh.GetType(), "Fe");
    EXPECT_EQ(fresh.GetLabel(), "Fe1");
}

TEST_F(SiteSheet, RefusedLabelsAndSpeciesWarnAndKeepThePage) {
    struct Case {
        const char* field;
        const char* text;
        const char* message;
    };
    // An empty label and one owned by another site share a message. Fe9+ names a real element with
    // a charge that is not accepted, while Xx is no element at all; both count as an invalid
    // species.
    const Case cases[] = {
        {"labelEdit", "", "Invalid label. Please enter a new label, and\nensure that it is not already in use."},
        {"labelEdit", "Fe1", "Invalid label. Please enter a new label, and\nensure that it is not already in use."},
        {"typeEdit", "Fe9+", "You have chosen an unrecognised or invalid species. Please\nreselect and try again."},
        {"typeEdit", "Xx", "You have chosen an unrecognised or invalid species. Please\nreselect and try again."},
    };
    for (const Case& c : cases) {
        // A new unit for each case keeps the edits of one from reaching the next. The edited site
        // is number 1, so the label "Fe1" collides with site 0.
        CAsymmUnit unit;
        ASSERT_GE(unit.AddSite(Site("Fe1", "Fe")), 0);
        ASSERT_GE(unit.AddSite(Site("O1", "O")), 0);
        CAsymmSite& site = unit.GetSite(1);
        AsymmSiteSheet sheet(site, &unit);
        Open(sheet);
        Child<QLineEdit>(&sheet, c.field)->setText(QString::fromLatin1(c.text));
        guitest::Message message;
        // Expected before pressOk, because the warning blocks until it is answered.
        guitest::ExpectMessage(&message);
        sheet.pressOk();
        EXPECT_EQ(message.text, c.message) << c.field << " " << c.text;
        EXPECT_EQ(message.caption, "Kerbos");
        EXPECT_EQ(message.icon, QMessageBox::Warning);
        EXPECT_TRUE(sheet.isVisible()) << c.text;
        // The page stays in front and the site is unchanged.
        guitest::Message again;
        guitest::ExpectMessage(&again);
        // Leaving the page runs the same check as OK, so the switch is refused and the warning
        // appears a second time. That is why a second message is expected.
        EXPECT_FALSE(sheet.setActivePage(1));
        EXPECT_EQ(again.text, c.message);
        EXPECT_EQ(site.GetLabel(), "O1");
        EXPECT_EQ(site.GetType(), "O");
        // After a refused species the text is left selected, so the next key replaces it.
        if (std::string(c.field) == "typeEdit") {
            EXPECT_EQ(Child<QLineEdit>(&sheet, "typeEdit")->selectedText(), c.text);
        }
        // Closing by reject skips the check. The field still holds the refused text, and another
        // warning would find no handler waiting.
        sheet.reject();
    }
}

TEST_F(SiteSheet, CovalentChoiceSetsTheBondingAndDisplayRadius) {
    // There is no unit here, which the sheet accepts as nullptr.
    CAsymmSite site = Site("C1", "C");
    AsymmSiteSheet sheet(site, nullptr);
    Open(sheet);
    ASSERT_TRUE(sheet.setActivePage(1));
    auto* combo = Child<QComboBox>(&sheet, "bondTypeCombo");
    // Every kind the element has a radius of, Custom always, in the fixed order.
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i) entries << combo->itemText(i);
    QStringList expected;
    const CAtomInfo carbon("C");
    // The expected list is built from the element data and not written out, so the test still
    // holds if a radius is added or removed. A radius of 0 means that the element has none of that
    // kind.
    for (const auto& [text, letter] : {std::pair{"Van der Waals", 'v'}, std::pair{"Covalent", 'c'},
                                       std::pair{"Metallic", 'm'}, std::pair{"Ionic", 'i'}}) {
        if (carbon.GetBondRadius(letter) > 0.0) expected << QString::fromLatin1(text);
    }
    expected << QStringLiteral("Custom");
    EXPECT_EQ(entries, expected);
    ASSERT_TRUE(entries.contains("Covalent"));

    const double r = carbon.GetBondRadius('c');
    ASSERT_GT(r, 0.0);
    const int covalent = combo->findText(QStringLiteral("Covalent"));
    combo->setCurrentIndex(covalent);
    // Qt raises activated only when the user chooses an entry, not on setCurrentIndex, so the test
    // raises it itself. Without this line a sheet that reacts to activated would not fill in the
    // radii.
    combo->activated(covalent);
    EXPECT_EQ(Text(&sheet, "bondRadiusEdit"), QString::asprintf("%g", r));
    // Choosing a kind also sets the display radius to 0.6 of the bonding radius: a radius of 0.75
    // would show 0.45.
    EXPECT_EQ(Text(&sheet, "displayRadiusEdit"), QString::asprintf("%g", 0.6 * r));
    // A radius that comes from the element cannot be edited; only Custom opens the field.
    EXPECT_FALSE(Child<QLineEdit>(&sheet, "bondRadiusEdit")->isEnabled());
    const int custom = combo->findText(QStringLiteral("Custom"));
    combo->setCurrentIndex(custom);
    combo->activated(custom);
    EXPECT_TRUE(Child<QLineEdit>(&sheet, "bondRadiusEdit")->isEnabled());
    Child<QLineEdit>(&sheet, "bondRadiusEdit")->setText(QStringLiteral("0.9"));
    sheet.pressOk();
    EXPECT_EQ(site.GetBondType(), 'x');
    EXPECT_DOUBLE_EQ(site.GetBondRadius(), 0.9);
    // The typed 0.9 changes the bonding radius only. The display radius keeps the value set by the
    // earlier Covalent choice and does not become 0.6 * 0.9 = 0.54.
    EXPECT_DOUBLE_EQ(site.GetDisplayRadius(), 0.6 * r);
}

TEST_F(SiteSheet, ApplyToAllAtomsOfThisTypeReachesTheOtherSitesOnOk) {
    CAsymmUnit unit;
    for (const char* label : {"O1", "O2"}) ASSERT_GE(unit.AddSite(Site(label, "O")), 0);
    ASSERT_GE(unit.AddSite(Site("C1", "C")), 0);
    // Site 0 is the one being edited. Site 1 shares its type and should follow, while site 2 is
    // carbon and should not.
    AsymmSiteSheet sheet(unit.GetSite(0), &unit);
    Open(sheet);
    ASSERT_TRUE(sheet.setActivePage(1));
    Child<QLineEdit>(&sheet, "displayRadiusEdit")->setText(QStringLiteral("0.77"));
    // The display radius and the bonding have separate boxes, and each carries over only its own
    // group of values. Both are ticked here, so both reach O2.
    Child<QCheckBox>(&sheet, "displayApplyAllCheck")->setChecked(true);
    auto* combo = Child<QComboBox>(&sheet, "bondTypeCombo");
    const int customType = combo->findText(QStringLiteral("Custom"));
    combo->setCurrentIndex(customType);
    combo->activated(customType);
    Child<QLineEdit>(&sheet, "bondRadiusEdit")->setText(QStringLiteral("1.1"));
    Child<QCheckBox>(&sheet, "bondApplyAllCheck")->setChecked(true);
    auto* custom = Child<QCheckBox>(&sheet, "customColourCheck");
    EXPECT_FALSE(custom->isChecked());
    // The other sites are written on OK, together with the edited one.
    sheet.pressOk();
    EXPECT_DOUBLE_EQ(unit.GetSite(0).GetDisplayRadius(), 0.77);
    EXPECT_DOUBLE_EQ(unit.GetSite(1).GetDisplayRadius(), 0.77);
    EXPECT_NE(unit.GetSite(2).GetDisplayRadius(), 0.77);  // another type
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(unit.GetSite(i).GetBondType(), 'x') << i;
        EXPECT_DOUBLE_EQ(unit.GetSite(i).GetBondRadius(), 1.1) << i;
    }
    EXPECT_NE(unit.GetSite(2).GetBondType(), 'x');
}

TEST_F(SiteSheet, ClearingCustomColourGoesBackToTheElementsColour) {
    CAsymmSite site = Site("O1", "O");
    // Setting a colour is enough to mark it as custom, which is why the box below starts checked.
    // Green is the middle byte, so the value reads the same in red-first and blue-first order.
    site.SetDisplayColour(0x00FF00);
    AsymmSiteSheet sheet(site, nullptr);
    Open(sheet);
    ASSERT_TRUE(sheet.setActivePage(1));
    auto* custom = Child<QCheckBox>(&sheet, "customColourCheck");
    auto* swatch = Child<QWidget>(&sheet, "colourSwatch");
    EXPECT_TRUE(custom->isChecked());
    EXPECT_EQ(swatch->palette().color(QPalette::Window), QColor(0, 0xFF, 0));
    // Clearing the box changes the swatch at once, but the site itself is checked only after OK.
    custom->click();
    // The swatch colour is converted to the packed form the element data uses, so that the two can
    // be compared as numbers.
    EXPECT_EQ(kerbos::dialogs::RefFromColour(swatch->palette().color(QPalette::Window)),
              static_cast<std::uint32_t>(site.GetAtomInfo().GetDisplayColour()));
    sheet.pressOk();
    // Matching the element's colour is not enough: the custom bit has to be cleared too, or the
    // site would still count as having a colour of its own.
    EXPECT_EQ(site.GetCustomBits() & SiteCustomColour, 0);
    EXPECT_EQ(site.GetDisplayColour(), static_cast<std::uint32_t>(site.GetAtomInfo().GetDisplayColour()));
}

TEST_F(SiteSheet, DiffractionPageGivesTheSiteItsOwnCopyAndResetTakesItAway) {
    CAsymmSite site = Site("Fe1", "Fe");
    ASSERT_EQ(site.GetCustomBits() & (SiteCustomXRaySFactor | SiteCustomNeutronSFactor), 0);
    double defaults[9];
    // Taken before the site has factors of its own, so these are the element's values. Entry 0 is
    // shown as a1 and entry 8 as c.
    site.GetXRaySFactor(defaults);
    {
        // The inner block destroys the first sheet before the second one opens on the same site.
        AsymmSiteSheet sheet(site, nullptr);
        Open(sheet);
        ASSERT_TRUE(sheet.setActivePage(2));
        EXPECT_EQ(Text(&sheet, "a1Edit"), QString::asprintf("%g", defaults[0]));
        EXPECT_EQ(Text(&sheet, "cEdit"), QString::asprintf("%g", defaults[8]));
        // Nothing was typed, yet OK after showing this page stores the values as the site's own
        // and sets both custom bits.
        sheet.pressOk();
    }
    EXPECT_EQ(site.GetCustomBits() & (SiteCustomXRaySFactor | SiteCustomNeutronSFactor),
              SiteCustomXRaySFactor | SiteCustomNeutronSFactor);
    double own[9];
    site.GetXRaySFactor(own);
    // The values have passed through "%g" text, which keeps six significant digits, so they cannot
    // match exactly. The tolerance is relative, with a small absolute part for factors near zero.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(own[i], defaults[i], 1e-4 * std::abs(defaults[i]) + 1e-6) << i;

    AsymmSiteSheet sheet(site, nullptr);
    Open(sheet);
    ASSERT_TRUE(sheet.setActivePage(2));
    Child<QLineEdit>(&sheet, "a1Edit")->setText(QStringLiteral("1.5"));
    // Reset drops the typed 1.5 and also the site's own copy stored by the first sheet, going back
    // to the element's values.
    Child<QPushButton>(&sheet, "resetButton")->click();
    EXPECT_EQ(Text(&sheet, "a1Edit"), QString::asprintf("%g", defaults[0]));
    // Read from the sheet's working state, because OK has not been pressed and the site has not
    // been written yet.
    EXPECT_EQ(sheet.working().GetCustomBits() & SiteCustomXRaySFactor, 0);
}

TEST_F(SiteSheet, ShowAtomEditDialogEditsTheCrystalsSiteOnOk) {
    CCrystal crystal;
    ASSERT_EQ(crystal.AddAtomA("Fe1", "Fe", 0.1, 0.2, 0.3), 1);
    // The handler changes the field and then cancels, so the unchanged 0.1 below shows that edits
    // are dropped and not merely left unmade.
    guitest::ExpectModal([](QWidget* dialog) {
        Child<QLineEdit>(dialog, "xEdit")->setText(QStringLiteral("0.25"));
        Child<QPushButton>(dialog, "cancelButton")->click();
    });
    EXPECT_EQ(crystal.ShowAtomEditDialog("Fe1"), kerbos::kDialogCancel);
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    crystal.GetAsymmUnit().GetSite(0).GetCoords(x, y, z);
    EXPECT_DOUBLE_EQ(x, 0.1);

    guitest::ExpectModal([](QWidget* dialog) {
        Child<QLineEdit>(dialog, "xEdit")->setText(QStringLiteral("0.25"));
        Child<QLineEdit>(dialog, "labelEdit")->setText(QStringLiteral("Fe7"));
        Child<QPushButton>(dialog, "okButton")->click();
    });
    // The crystal looks the site up by its label at the time of the call, so it is still named Fe1
    // here although the dialog renames it.
    EXPECT_EQ(crystal.ShowAtomEditDialog("Fe1"), kerbos::kDialogOk);
    // The same slot 0 now answers to the new label: the site was edited in place, not added a
    // second time. ASSERT guards the reading of site 0 that follows.
    ASSERT_EQ(crystal.GetAsymmUnit().FindSite("Fe7"), 0);
    crystal.GetAsymmUnit().GetSite(0).GetCoords(x, y, z);
    EXPECT_DOUBLE_EQ(x, 0.25);
    // The label is gone after the rename. The call returns 2 for a site it cannot find and opens
    // no dialog, so no handler is queued for it.
    EXPECT_EQ(crystal.ShowAtomEditDialog("Fe1"), 2);
}

}  // namespace
