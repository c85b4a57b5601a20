#include "kerbos/component/dialogloader.h"

#include <dlfcn.h>

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "kerbos/core/editdialoghooks.h"
#include "kerbos/core/librarymessage.h"
#include "kerbos/core/symmetry.h"
#include "kerbos/diffraction/diffractionhooks.h"
#include "kerbos/model/modelhooks.h"
#include "kerbos/structure/cifreader.h"
#include "kerbos/structure/crystalhooks.h"
#include "kerbos/structure/fileformatregistry.h"

namespace kerbos::component {

namespace {

constexpr char kModuleFile[] = "libkerbos_dialogs.so";
// The widget toolkit the module is built on; a process that has it mapped is a desktop host.
constexpr char kWidgetToolkit[] = "libQt6Widgets.so.6";

struct LoaderState {
    std::mutex mutex;
    void* module = nullptr;
    // A desktop host whose module failed to load is not asked again for every message.
    bool passiveLoadFailed = false;
};

LoaderState& State() {
    static LoaderState state;
    return state;
}

bool WidgetToolkitInProcess() {
    void* handle = dlopen(kWidgetToolkit, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

// Loads the module if it is not loaded. On failure `error` says why. The module installs its
// hooks while it is being loaded, replacing the stand-ins below.
bool LoadModule(std::string& error) {
    LoaderState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.module != nullptr) return true;
    const std::string path = DialogsModulePath();
    if (path.empty()) {
        error = "the folder of the kerbos library is unknown";
        return false;
    }
    state.module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (state.module == nullptr) {
        const char* text = dlerror();
        error = text != nullptr ? text : path;
        return false;
    }
    return true;
}

// For a dialog the caller asked for: the module, loaded now if need be, or a message that says
// why there is no dialog.
bool DialogsForRequest() {
    if (DialogsLoaded()) return true;
    if (!WidgetToolkitInProcess()) {
        LibraryMessage("Kerbos", "The dialog cannot be shown: no desktop application is running.");
        return false;
    }
    std::string error;
    if (LoadModule(error)) return true;
    LibraryMessage("Kerbos", "The library's dialogs cannot be loaded: " + error);
    return false;
}

// For what a desktop host expects to look like part of the library (message boxes, the block
// chooser, the hourglass): the module when the host runs the widget toolkit, else nothing.
bool DialogsForDesktopHost() {
    if (DialogsLoaded()) return true;
    LoaderState& state = State();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.passiveLoadFailed) return false;
    }
    if (!WidgetToolkitInProcess()) return false;
    std::string error;
    if (LoadModule(error)) return true;
    std::lock_guard<std::mutex> lock(state.mutex);
    state.passiveLoadFailed = true;
    return false;
}

// The stand-ins. Each loads the module and hands the call to the hook the module installed. A
// stand-in that is called while the module is loaded is the module's fallback for a process
// without a widget application: it does what the library does without dialogs.
SymmetryDialogHooks StandInSymmetryHooks() {
    return SymmetryDialogHooks{[](CSymmetry& working, CCrystal* crystal) -> long {
                                   if (DialogsLoaded() || !DialogsForRequest()) return kDialogNotShown;
                                   const SymmetryDialogHooks hooks = GetSymmetryDialogHooks();
                                   return hooks.chooser ? hooks.chooser(working, crystal) : kDialogNotShown;
                               },
                               [](CSymmetry& working) -> long {
                                   if (DialogsLoaded() || !DialogsForRequest()) return kDialogNotShown;
                                   const SymmetryDialogHooks hooks = GetSymmetryDialogHooks();
                                   return hooks.info ? hooks.info(working) : kDialogNotShown;
                               }};
}

// The editors of the diffraction objects, as the symmetry dialogs: loaded on request, "not shown"
// (0) with the message that says why.
DiffractionHooks StandInDiffractionHooks() {
    return DiffractionHooks{[](CRadiation& radiation) -> long {
                                if (DialogsLoaded() || !DialogsForRequest()) return 0;
                                const DiffractionHooks hooks = GetDiffractionHooks();
                                return hooks.radiationDialog ? hooks.radiationDialog(radiation) : 0;
                            },
                            [](CPowder& powder) -> long {
                                if (DialogsLoaded() || !DialogsForRequest()) return 0;
                                const DiffractionHooks hooks = GetDiffractionHooks();
                                return hooks.powderDialog ? hooks.powderDialog(powder) : 0;
                            },
                            [](CPowderPhase& phase) -> long {
                                if (DialogsLoaded() || !DialogsForRequest()) return 0;
                                const DiffractionHooks hooks = GetDiffractionHooks();
                                return hooks.phaseDialog ? hooks.phaseDialog(phase) : 0;
                            }};
}

// The structure model's editors and the VRML file chooser, as the symmetry dialogs: loaded on
// request; "not shown" (0) or no path, with the message that says why.
ModelHooks StandInModelHooks() {
    return ModelHooks{[](const CStructureModel& model, const std::function<void(double)>& setTolerance) -> long {
                          if (DialogsLoaded() || !DialogsForRequest()) return 0;
                          const ModelHooks hooks = GetModelHooks();
                          return hooks.bondingDialog ? hooks.bondingDialog(model, setTolerance) : 0;
                      },
                      [](const CModelView& view, const std::function<void(const CModelView&)>& apply) -> long {
                          if (DialogsLoaded() || !DialogsForRequest()) return 0;
                          const ModelHooks hooks = GetModelHooks();
                          return hooks.drawingDialog ? hooks.drawingDialog(view, apply) : 0;
                      },
                      []() -> std::string {
                          if (DialogsLoaded() || !DialogsForRequest()) return std::string();
                          const ModelHooks hooks = GetModelHooks();
                          return hooks.vrmlSavePath ? hooks.vrmlSavePath() : std::string();
                      }};
}

EditDialogHooks StandInEditHooks() {
    return EditDialogHooks{[](CCell& working, CCrystal* crystal) -> long {
                               if (DialogsLoaded() || !DialogsForRequest()) return kDialogNotShown;
                               const EditDialogHooks hooks = GetEditDialogHooks();
                               return hooks.cell ? hooks.cell(working, crystal) : kDialogNotShown;
                           },
                           [](CAtomInfo& working) -> long {
                               if (DialogsLoaded() || !DialogsForRequest()) return kDialogNotShown;
                               const EditDialogHooks hooks = GetEditDialogHooks();
                               return hooks.atomType ? hooks.atomType(working) : kDialogNotShown;
                           }};
}

// The crystal's own editors (the asymmetric unit, one site, the information dialog).
void InstallStandInCrystalEditors(CrystalHooks& hooks) {
    hooks.asymmetricUnitDialog = [](CCrystal& crystal, CAsymmUnit& unit) -> long {
        if (DialogsLoaded() || !DialogsForRequest()) return kDialogNotShown;
        const auto hook = GetCrystalHooks().asymmetricUnitDialog;
        return hook ? hook(crystal, unit) : kDialogNotShown;
    };
    hooks.atomEditDialog = [](CCrystal& crystal, CAsymmSite& site) -> long {
        if (DialogsLoaded() || !DialogsForRequest()) return kDialogNotShown;
        const auto hook = GetCrystalHooks().atomEditDialog;
        return hook ? hook(crystal, site) : kDialogNotShown;
    };
    hooks.crystalInfoDialog = [](CCrystal& crystal) -> long {
        if (DialogsLoaded() || !DialogsForRequest()) return kDialogNotShown;
        const auto hook = GetCrystalHooks().crystalInfoDialog;
        return hook ? hook(crystal) : kDialogNotShown;
    };
}

// Import or Export with an empty path: the module's open or save dialog; no path otherwise.
FileDialogHook StandInFileDialog() {
    return [](const std::string& title, const std::string& filter, const std::string& folder,
              FileDialogKind kind) -> std::string {
        if (DialogsLoaded() || !DialogsForRequest()) return std::string();
        FileDialogHook hook = SetFileDialogHook(nullptr);
        SetFileDialogHook(hook);
        return hook ? hook(title, filter, folder, kind) : std::string();
    };
}

cif::CifBlockChooser StandInBlockChooser() {
    return [](const std::vector<std::string>& names) -> int {
        if (DialogsLoaded() || !DialogsForDesktopHost()) return cif::kCifBlockChooserUnavailable;
        // The module installed its chooser while loading; ask it through the reader's hook.
        cif::CifBlockChooser chooser = cif::SetCifBlockChooser(nullptr);
        cif::SetCifBlockChooser(chooser);
        return chooser ? chooser(names) : cif::kCifBlockChooserUnavailable;
    };
}

LibraryMessageHandler StandInMessageHandler() {
    return [](const std::string& caption, const std::string& text, platform::NotifyIcon icon) {
        if (DialogsLoaded() || !DialogsForDesktopHost()) return false;
        LibraryMessageHandler handler = SetLibraryMessageHandler(nullptr);
        SetLibraryMessageHandler(handler);
        return handler ? handler(caption, text, icon) : false;
    };
}

std::function<void(bool)> StandInBusyCursor() {
    return [](bool busy) {
        if (DialogsLoaded() || !DialogsForDesktopHost()) return;
        const std::function<void(bool)> hook = GetCrystalHooks().busyCursor;
        if (hook) hook(busy);
    };
}

// Installs the stand-ins while the library is loaded and puts back what was there when it goes:
// a second copy of the library loaded into a host that links one installs into the hooks of the
// first (its calls bind to the first copy's exported functions), and must not leave code there
// that is unmapped with it.
class StandIns {
public:
    StandIns()
        : m_symmetry(SetSymmetryDialogHooks(StandInSymmetryHooks())),
          m_diffraction(SetDiffractionHooks(StandInDiffractionHooks())),
          m_model(SetModelHooks(StandInModelHooks())),
          m_edit(SetEditDialogHooks(StandInEditHooks())),
          m_fileDialog(SetFileDialogHook(StandInFileDialog())),
          m_blockChooser(cif::SetCifBlockChooser(StandInBlockChooser())),
          m_message(SetLibraryMessageHandler(StandInMessageHandler())) {
        CrystalHooks hooks = GetCrystalHooks();
        m_busy = std::exchange(hooks.busyCursor, StandInBusyCursor());
        m_editors = hooks;
        InstallStandInCrystalEditors(hooks);
        SetCrystalHooks(std::move(hooks));
    }
    ~StandIns() {
        CrystalHooks hooks = GetCrystalHooks();
        hooks.busyCursor = std::move(m_busy);
        hooks.asymmetricUnitDialog = std::move(m_editors.asymmetricUnitDialog);
        hooks.atomEditDialog = std::move(m_editors.atomEditDialog);
        hooks.crystalInfoDialog = std::move(m_editors.crystalInfoDialog);
        SetCrystalHooks(std::move(hooks));
        SetFileDialogHook(std::move(m_fileDialog));
        SetEditDialogHooks(std::move(m_edit));
        SetLibraryMessageHandler(std::move(m_message));
        cif::SetCifBlockChooser(std::move(m_blockChooser));
        SetModelHooks(std::move(m_model));
        SetDiffractionHooks(std::move(m_diffraction));
        SetSymmetryDialogHooks(std::move(m_symmetry));
    }
    StandIns(const StandIns&) = delete;
    StandIns& operator=(const StandIns&) = delete;

private:
    SymmetryDialogHooks m_symmetry;
    DiffractionHooks m_diffraction;
    ModelHooks m_model;
    EditDialogHooks m_edit;
    FileDialogHook m_fileDialog;
    // The editors that were there before (only their three members are put back).
    CrystalHooks m_editors;
    cif::CifBlockChooser m_blockChooser;
    LibraryMessageHandler m_message;
    std::function<void(bool)> m_busy;
};

const StandIns standIns;

}  // namespace

std::string DialogsModulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&DialogsModulePath), &info) == 0 || info.dli_fname == nullptr)
        return std::string();
    const std::string library = info.dli_fname;
    const std::size_t slash = library.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : library.substr(0, slash);
    return folder + "/" + kModuleFile;
}

bool DialogsLoaded() {
    LoaderState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.module != nullptr;
}

void UnloadDialogs() {
    LoaderState& state = State();
    void* module = nullptr;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        module = std::exchange(state.module, nullptr);
        state.passiveLoadFailed = false;
    }
    // The module's destructors put the stand-ins back into the hooks.
    if (module != nullptr) dlclose(module);
}

}  // namespace kerbos::component
