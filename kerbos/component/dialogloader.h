// The library's dialogs live in a module of their own, libkerbos_dialogs.so beside this library,
// so that the library loads no GUI toolkit. While the library is loaded its dialog, message,
// block-chooser and busy-cursor hooks hold stand-ins that load the module when it is first
// needed; loading it replaces them with the real dialogs.
//
// When the module is loaded:
//  - a dialog is asked for (the space-group chooser, the symmetry information dialog, the
//    radiation and powder dialogs) and the process runs a Qt widget toolkit; otherwise the dialog call returns
//    kDialogNotShown and the library says why ("... no desktop application is running");
//  - a message, a CIF block choice or a maintenance run happens in a process that already runs
//    the Qt widget toolkit (a desktop host), so the host sees message boxes and the hourglass as
//    if the dialogs were part of the library. A headless host never loads it.
// A module that cannot be loaded makes a dialog call return kDialogNotShown with a message
// naming the cause; messages then go to platform::Notify and a CIF with several crystals is
// refused, as without dialogs.
#ifndef KERBOS_COMPONENT_DIALOGLOADER_H
#define KERBOS_COMPONENT_DIALOGLOADER_H

#include <string>

namespace kerbos::component {

// The module's expected path: libkerbos_dialogs.so in the folder of this library.
std::string DialogsModulePath();

// True once the module has been loaded (and not unloaded since).
bool DialogsLoaded();

// Unloads the module, if loaded, when the library itself may go (DllCanUnloadNow): its hooks
// give back the stand-ins, so nothing points into unmapped code.
void UnloadDialogs();

}  // namespace kerbos::component

#endif
