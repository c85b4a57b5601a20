#include "girovan/description/projectcommands.h"

#include "girovan/description/notice.h"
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
    const std::vector<DroppedAtom> dropped = PushToCrystal(crystal, state);
    // Told before anything of the project is shown, so that nobody saves it unaware.
    if (!dropped.empty()) Notice(DroppedAtomsNotice(dropped));
    PullFromCrystal(crystal, state);
}

void SaveProject(const ProgramState& state, const std::string& path) { WriteProject(state, path); }

}  // namespace girovan
