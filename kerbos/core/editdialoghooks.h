// The editors of the core objects that live in the library's dialogs module: the cell property
// sheet and the atom-type picker. The module installs these when it is loaded; each hook edits
// the working copy it is given and returns a dialog result (kDialogOk, kDialogCancel, or
// kDialogNotShown when no dialog could be shown). The caller assigns the copy back after OK.
// An empty hook means "not shown".
#ifndef KERBOS_CORE_EDITDIALOGHOOKS_H
#define KERBOS_CORE_EDITDIALOGHOOKS_H

#include <functional>

#include "kerbos/kerbos_export.h"

class CAtomInfo;
class CCell;
class CCrystal;

namespace kerbos {

struct EditDialogHooks {
    // crystal may be null; with one, Apply in the sheet writes the cell into it.
    std::function<long(CCell& working, CCrystal* crystal)> cell;
    std::function<long(CAtomInfo& working)> atomType;
};

// Installs the hooks and returns the previous ones.
KERBOS_API EditDialogHooks SetEditDialogHooks(EditDialogHooks hooks);
KERBOS_API EditDialogHooks GetEditDialogHooks();

}  // namespace kerbos

#endif
