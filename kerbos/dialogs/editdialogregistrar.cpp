// Installs the library's editing dialogs while the dialogs module is loaded: the cell property
// sheet and the atom-type picker (kerbos/core/editdialoghooks.h), the asymmetric-unit, site and
// crystal information dialogs (kerbos/structure/crystalhooks.h) and the open and save dialogs of
// Import and Export with an empty path. Without a widget application each reports "not shown"
// (no path for a file dialog) and nothing blocks. Unloading puts the previous hooks back.
#include <QApplication>

#include <string>
#include <utility>

#include "kerbos/core/editdialoghooks.h"
#include "kerbos/core/symmetry.h"
#include "kerbos/dialogs/asymmsitesheet.h"
#include "kerbos/dialogs/asymmunitdialog.h"
#include "kerbos/dialogs/cellparamsheet.h"
#include "kerbos/dialogs/crystalfiledialog.h"
#include "kerbos/dialogs/crystalinfodialog.h"
#include "kerbos/dialogs/periodictabledialog.h"
#include "kerbos/structure/crystal.h"
#include "kerbos/structure/crystalhooks.h"
#include "kerbos/structure/fileformatregistry.h"
#include "platform/ui/messagebox.h"

namespace kerbos::dialogs {

namespace {

// May be null when no window of the application is active; the dialogs then run without a parent.
QWidget* DialogParent() { return QApplication::activeWindow(); }

// Ties the hooks to an object's lifetime: the constructor puts the new ones in and keeps what was
// there, the destructor puts the kept ones back. Copying is disabled because a second object would
// restore the same hooks twice.
class EditDialogRegistrar {
public:
    EditDialogRegistrar() {
        // Each hook asks for a GUI application when it is called, not when it is installed: this
        // constructor runs during static initialisation, when an application object need not exist
        // yet.
        m_PreviousEdit = SetEditDialogHooks(EditDialogHooks{[](CCell& working, CCrystal* crystal) -> long {
                                                                if (!platform::ui::HaveGuiApplication())
                                                                    return kDialogNotShown;
                                                                return RunCellParamSheet(working, crystal,
                                                                                         DialogParent());
                                                            },
                                                            [](CAtomInfo& working) -> long {
                                                                if (!platform::ui::HaveGuiApplication())
                                                                    return kDialogNotShown;
                                                                return RunPeriodicTable(working, DialogParent());
                                                            }});
        // The crystal hooks are read as a whole, changed in three places and written back, so any
        // other member keeps its value. std::exchange puts the new function in and returns the old
        // one for the destructor.
        CrystalHooks hooks = GetCrystalHooks();
        m_PreviousUnit = std::exchange(hooks.asymmetricUnitDialog, [](CCrystal& crystal, CAsymmUnit& unit) -> long {
            if (!platform::ui::HaveGuiApplication()) return kDialogNotShown;
            return RunAsymmUnitDialog(unit, &crystal, DialogParent());
        });
        // The crystal passed in is ignored; the sheet gets the site's own owner instead.
        m_PreviousSite = std::exchange(hooks.atomEditDialog, [](CCrystal&, CAsymmSite& site) -> long {
            if (!platform::ui::HaveGuiApplication()) return kDialogNotShown;
            return RunAsymmSiteSheet(site, site.GetOwner(), DialogParent());
        });
        m_PreviousInfo = std::exchange(hooks.crystalInfoDialog, [](CCrystal& crystal) -> long {
            if (!platform::ui::HaveGuiApplication()) return kDialogNotShown;
            return RunCrystalInfoDialog(crystal, DialogParent());
        });
        SetCrystalHooks(std::move(hooks));
        m_PreviousFileDialog = SetFileDialogHook(
            [](const std::string& title, const std::string& filter, const std::string& folder, FileDialogKind kind) {
                // An empty string is this hook's way of saying that no path was chosen, in place
                // of kDialogNotShown.
                if (!platform::ui::HaveGuiApplication()) return std::string();
                return AskForCrystalFile(title, filter, folder, kind, DialogParent());
            });
    }

    // Restores in the reverse order of installation. The crystal hooks are read afresh so that
    // changes made meanwhile to other members survive; the three dialogs set here are overwritten
    // whatever they hold by now.
    ~EditDialogRegistrar() {
        SetFileDialogHook(std::move(m_PreviousFileDialog));
        CrystalHooks hooks = GetCrystalHooks();
        hooks.asymmetricUnitDialog = std::move(m_PreviousUnit);
        hooks.atomEditDialog = std::move(m_PreviousSite);
        hooks.crystalInfoDialog = std::move(m_PreviousInfo);
        SetCrystalHooks(std::move(hooks));
        SetEditDialogHooks(std::move(m_PreviousEdit));
    }

    EditDialogRegistrar(const EditDialogRegistrar&) = delete;
    EditDialogRegistrar& operator=(const EditDialogRegistrar&) = delete;

private:
    EditDialogHooks m_PreviousEdit;
    std::function<long(CCrystal&, CAsymmUnit&)> m_PreviousUnit;
    std::function<long(CCrystal&, CAsymmSite&)> m_PreviousSite;
    std::function<long(CCrystal&)> m_PreviousInfo;
    FileDialogHook m_PreviousFileDialog;
};

// Nothing refers to this object by name; its construction and destruction do all the work. Being
// const does not hinder the destructor, which may still move from the members.
const EditDialogRegistrar registrar;

}  // namespace

}  // namespace kerbos::dialogs
