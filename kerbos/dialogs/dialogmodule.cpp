// Makes the library's dialogs and message boxes known to its Qt-free parts while the library is
// loaded. Everything checks at the moment of use whether a widget application runs: without one
// no dialog is shown and nothing blocks (the chooser and the radiation and powder dialogs report
// "not shown", messages go to platform::Notify, a CIF with several crystals is refused as
// before). When the library is unloaded the previous hooks are put back, so nothing points into
// unmapped code.
#include <dlfcn.h>

#include <QApplication>
#include <QCursor>
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

#include "kerbos/core/librarymessage.h"
#include "kerbos/core/symmetry.h"
#include "kerbos/dialogs/bondingdialog.h"
#include "kerbos/dialogs/cifblockdialog.h"
#include "kerbos/dialogs/drawingdialog.h"
#include "kerbos/dialogs/powderdialog.h"
#include "kerbos/dialogs/radiationdialog.h"
#include "kerbos/dialogs/symmetrychooserdialog.h"
#include "kerbos/dialogs/symmetryinfodialog.h"
#include "kerbos/dialogs/vrmlsavedialog.h"
#include "kerbos/diffraction/diffractionhooks.h"
#include "kerbos/model/modelhooks.h"
#include "kerbos/structure/cifreader.h"
#include "kerbos/structure/crystalhooks.h"
#include "platform/ui/messagebox.h"

namespace kerbos::dialogs {

namespace {

// Dialogs open over the host's active window (none when the host has no window up).
QWidget* DialogParent() { return QApplication::activeWindow(); }

// Qt and the libraries beneath it are not made to be unloaded (libgomp, pulled in below QtCore,
// leaves its start-up allocations behind when it goes). A host without Qt that unloads this
// library keeps them loaded; the library itself can still go.
void KeepQtLoaded() {
    Dl_info info{};
    if (dladdr(static_cast<const void*>(&QWidget::staticMetaObject), &info) == 0 || info.dli_fname == nullptr) return;
    // RTLD_NOLOAD: only a reference to the copy already mapped; RTLD_NODELETE pins it. The
    // handle is deliberately never closed.
    dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

class DialogRegistrar {
public:
    DialogRegistrar() {
        KeepQtLoaded();
        m_PreviousSymmetry = SetSymmetryDialogHooks(
            SymmetryDialogHooks{[](CSymmetry& working, CCrystal* crystal) {
                                    if (!platform::ui::HaveGuiApplication()) return kDialogNotShown;
                                    return RunSymmetryChooser(working, crystal, DialogParent());
                                },
                                [](CSymmetry& working) {
                                    if (!platform::ui::HaveGuiApplication()) return kDialogNotShown;
                                    return RunSymmetryInfoDialog(working, DialogParent());
                                }});
        // The editors of the diffraction objects; without a widget application nothing is shown.
        m_PreviousDiffraction = SetDiffractionHooks(DiffractionHooks{[](CRadiation& radiation) -> long {
                                                                         if (!platform::ui::HaveGuiApplication())
                                                                             return 0;
                                                                         return RunRadiationDialog(radiation,
                                                                                                   DialogParent());
                                                                     },
                                                                     [](CPowder& powder) -> long {
                                                                         if (!platform::ui::HaveGuiApplication())
                                                                             return 0;
                                                                         return RunPowderDialog(powder, DialogParent());
                                                                     },
                                                                     [](CPowderPhase& phase) -> long {
                                                                         if (!platform::ui::HaveGuiApplication())
                                                                             return 0;
                                                                         return RunPhaseDialog(phase, DialogParent());
                                                                     }});
        // The structure model's editors and the VRML file chooser; without a widget application
        // nothing is shown (an empty path: nothing chosen).
        m_PreviousModel = SetModelHooks(
            ModelHooks{[](const CStructureModel& model, const std::function<void(double)>& setTolerance) -> long {
                           if (!platform::ui::HaveGuiApplication()) return 0;
                           return RunBondingDialog(model, setTolerance, DialogParent());
                       },
                       [](const CModelView& view, const std::function<void(const CModelView&)>& apply) -> long {
                           if (!platform::ui::HaveGuiApplication()) return 0;
                           return RunDrawingDialog(view, apply, DialogParent());
                       },
                       []() -> std::string {
                           if (!platform::ui::HaveGuiApplication()) return std::string();
                           return ChooseVrmlSavePath(DialogParent()).toStdString();
                       }});
        // Without a widget application the chooser defers to whoever chose before.
        m_PreviousBlockChooser = cif::SetCifBlockChooser([this](const std::vector<std::string>& names) {
            if (platform::ui::HaveGuiApplication()) return ChooseCifBlock(names, DialogParent());
            return m_PreviousBlockChooser ? m_PreviousBlockChooser(names) : cif::kCifBlockChooserUnavailable;
        });
        // The library's warnings have no owner window.
        m_PreviousMessage = SetLibraryMessageHandler(
            [](const std::string& caption, const std::string& text, platform::NotifyIcon icon) {
                if (!platform::ui::HaveGuiApplication()) return false;
                platform::ui::ShowMessage(nullptr, QString::fromStdString(caption), QString::fromStdString(text), icon);
                return true;
            });
        // The hourglass while a crystal brings itself up to date (a large cell takes a moment).
        CrystalHooks hooks = GetCrystalHooks();
        m_PreviousBusy = hooks.busyCursor;
        hooks.busyCursor = [this](bool busy) { BusyCursor(busy); };
        SetCrystalHooks(std::move(hooks));
    }

    ~DialogRegistrar() {
        CrystalHooks hooks = GetCrystalHooks();
        hooks.busyCursor = std::move(m_PreviousBusy);
        SetCrystalHooks(std::move(hooks));
        SetLibraryMessageHandler(std::move(m_PreviousMessage));
        cif::SetCifBlockChooser(std::move(m_PreviousBlockChooser));
        SetModelHooks(std::move(m_PreviousModel));
        SetDiffractionHooks(std::move(m_PreviousDiffraction));
        SetSymmetryDialogHooks(std::move(m_PreviousSymmetry));
    }

    DialogRegistrar(const DialogRegistrar&) = delete;
    DialogRegistrar& operator=(const DialogRegistrar&) = delete;

private:
    // Each busy(true) is paired with the busy(false) of the same maintenance run; only the
    // cursors this hook set are taken away again.
    void BusyCursor(bool busy) {
        if (busy) {
            if (platform::ui::HaveGuiApplication()) {
                QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
                ++m_CursorsSet;
            } else if (m_PreviousBusy) {
                m_PreviousBusy(true);
            }
        } else if (m_CursorsSet > 0) {
            --m_CursorsSet;
            if (platform::ui::HaveGuiApplication()) QApplication::restoreOverrideCursor();
        } else if (m_PreviousBusy) {
            m_PreviousBusy(false);
        }
    }

    SymmetryDialogHooks m_PreviousSymmetry;
    DiffractionHooks m_PreviousDiffraction;
    ModelHooks m_PreviousModel;
    std::function<void(bool)> m_PreviousBusy;
    int m_CursorsSet = 0;
    cif::CifBlockChooser m_PreviousBlockChooser;
    LibraryMessageHandler m_PreviousMessage;
};

const DialogRegistrar registrar;

}  // namespace

}  // namespace kerbos::dialogs
