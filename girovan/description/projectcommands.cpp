#include "girovan/description/projectcommands.h"

#include "girovan/description/projectfile.h"
#include "girovan/description/sync.h"

namespace girovan {

void NewProject(IVexaCrystal& crystal, ProgramState& state) {
    state.SetNewProjectDefaults();
    PushToCrystal(crystal, state);
    PullFromCrystal(crystal, state);
}

void OpenProject(IVexaCrystal& crystal, ProgramState& state, const std::string& path) {
    state.Cryst.CurAsymAtom = 1;
    ReadProject(state, path);
    PushToCrystal(crystal, state);
    PullFromCrystal(crystal, state);
}

void SaveProject(const ProgramState& state, const std::string& path) { WriteProject(state, path); }

}  // namespace girovan
