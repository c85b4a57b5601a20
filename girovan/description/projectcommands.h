// The New, Open and Save commands over the program state and the crystal component, without
// the windows: the desktop's menus and the headless calculator both run these.
#ifndef GIROVAN_DESCRIPTION_PROJECTCOMMANDS_H
#define GIROVAN_DESCRIPTION_PROJECTCOMMANDS_H

#include <string>

#include "girovan/description/state.h"
#include "kerbos/ivexacrystal.h"

namespace girovan {

// New: the defaults of a new project, pushed to the component and pulled back.
void NewProject(IVexaCrystal& crystal, ProgramState& state);

// Open: reads the project file into the state, then pushes and pulls. A file that cannot be read
// throws ProjectFileError (path and line in its text); the values read before the fault stay in
// the state and the component is not rebuilt. Atoms the component refuses are left out, and one
// notice (girovan::Notice, DroppedAtomsNotice) names them all before the call returns, so before
// any host shows the project.
void OpenProject(IVexaCrystal& crystal, ProgramState& state, const std::string& path);

// Save: writes the state as it is (no push or pull first); ProjectFileError on failure.
void SaveProject(const ProgramState& state, const std::string& path);

}  // namespace girovan

#endif
