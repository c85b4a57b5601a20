// Every Help button of the editing dialogs opens its own topic of the library's help book, and
// the topic is in the book.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPushButton>

#include <cstdlib>
#include <functional>
#include <memory>

#include "gui/app.h"
#include "kerbos/core/atominfo.h"
#include "kerbos/core/cell.h"
#include "kerbos/dialogs/asymmsitesheet.h"
#include "kerbos/dialogs/asymmunitdialog.h"
#include "kerbos/dialogs/cellparamsheet.h"
#include "kerbos/dialogs/crystalinfodialog.h"
#include "kerbos/dialogs/periodictabledialog.h"
#include "kerbos/structure/asymmunit.h"
#include "kerbos/structure/crystal.h"
#include "platform/ui/help.h"

namespace {

using namespace kerbos::dialogs;

// Runs a table of cases through one loop, each pairing a topic file with a factory that builds its
// dialog. The loop checks that the topic exists on disk, opens the dialog, brings the wanted page
// to the front, clicks the button named helpButton and compares the help window's source with the
// expected path. A fresh dialog is built for each case, and sheets recur in the table because
// their pages lead to topics of their own or share one.
struct Case {
    const char* topic;
    std::function<std::unique_ptr<QDialog>()> open;
    int page;  // for a property sheet: the page in front; -1 otherwise
};

TEST(EditDialogHelp, EachHelpButtonOpensItsTopic) {
    setenv("KERBOS_HELP_DIR", KERBOS_HELP_BOOKS_DIR, 1);
    CCrystal crystal;
    CAsymmSite site;
    ASSERT_EQ(site.SetLabel("O1"), 1);
    CAsymmUnit unit;
    // Three objects are captured by reference, so crystal, site and unit must be declared before
    // the table and outlive the loop; the factories run only inside it.
    const Case cases[] = {
        {"cellparameters.htm", [] { return std::make_unique<CellParamSheet>(CCell(), nullptr); }, 0},
        {"cellparameters.htm", [] { return std::make_unique<CellParamSheet>(CCell(), nullptr); }, 1},
        {"asymmetricunit.htm", [] { return std::make_unique<AsymmUnitDialog>(CAsymmUnit(), nullptr); }, -1},
        {"atomproperties.htm", [&] { return std::make_unique<AsymmSiteSheet>(site, &unit); }, 0},
        {"displayproperties.htm", [&] { return std::make_unique<AsymmSiteSheet>(site, &unit); }, 1},
        {"diffractionproperties.htm", [&] { return std::make_unique<AsymmSiteSheet>(site, &unit); }, 2},
        {"periodictable.htm", [] { return std::make_unique<PeriodicTableDialog>(CAtomInfo()); }, -1},
        {"crystalinformation.htm", [&] { return std::make_unique<CrystalInfoDialog>(crystal); }, -1},
    };
    for (const Case& c : cases) {
        const QString expected = QStringLiteral(KERBOS_HELP_BOOKS_DIR "/kerbos/htm/") + QString::fromLatin1(c.topic);
        EXPECT_TRUE(QFileInfo::exists(expected)) << c.topic;
        std::unique_ptr<QDialog> dialog = c.open();
        dialog->show();
        if (c.page >= 0) {
            // The downcast is valid only because the rows with a page number build property
            // sheets. A plain dialog must carry -1, or this cast would be undefined behaviour.
            ASSERT_TRUE(static_cast<PropertySheet*>(dialog.get())->setActivePage(c.page));
        }
        auto* help = dialog->findChild<QPushButton*>(QStringLiteral("helpButton"));
        ASSERT_NE(help, nullptr) << c.topic;
        help->click();
        ASSERT_NE(platform::ui::HelpWindow(), nullptr);
        EXPECT_EQ(platform::ui::CurrentHelpSource().toLocalFile(), expected) << c.page;
    }
    unsetenv("KERBOS_HELP_DIR");
}

}  // namespace
