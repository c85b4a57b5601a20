// The editors of the diffraction objects live in the library's dialogs module. It makes them
// known by installing these hooks; the objects' ShowDialog operations call them.
//
// Conventions:
//  - Each hook edits a copy and writes it back only on OK; it returns the dialog's result (1 for
//    OK, 0 for Cancel or when nothing could be shown).
//  - An empty member means "not available": ShowDialog then returns 0 and changes nothing.
#ifndef KERBOS_DIFFRACTION_DIFFRACTIONHOOKS_H
#define KERBOS_DIFFRACTION_DIFFRACTIONHOOKS_H

#include <functional>
#include <utility>

#include "kerbos/kerbos_export.h"

class CRadiation;
class CPowder;
class CPowderPhase;

namespace kerbos {

struct DiffractionHooks {
    // "Radiation Properties".
    std::function<long(CRadiation& radiation)> radiationDialog;
    // The single- or multi-phase powder dialog, chosen by the number of phases.
    std::function<long(CPowder& powder)> powderDialog;
    // One phase's own dialog (from the multi-phase list, or CPowderPhase::ShowDialog).
    std::function<long(CPowderPhase& phase)> phaseDialog;
};

// Installs the hooks and returns the previous ones.
KERBOS_API DiffractionHooks SetDiffractionHooks(DiffractionHooks hooks);
KERBOS_API const DiffractionHooks& GetDiffractionHooks();

}  // namespace kerbos

#endif
