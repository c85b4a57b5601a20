// The VRML 2.0 (VRML97) text of a model view: header, four viewpoints, the prototypes
// CellCorner, CellEdge, Cutaway, Atom and Bond, the crystal transform with the cell, atoms and
// bonds, the axes glyph of an interactive scene, the background.
//
// Numbers are written in the C locale whatever the process's locale; texts are escaped as VRML
// strings. The crystal transform is translated by kCrystalOffset, which the viewpoints include.
#ifndef KERBOS_MODEL_VRMLSCENE_H
#define KERBOS_MODEL_VRMLSCENE_H

#include <string>

#include "kerbos/model/modeltypes.h"

class CModelView;

namespace kerbos::model {

inline const vector3D kCrystalOffset{0.0, 0.0, -2.0};

// The fixed block of prototypes.
const std::string& VrmlPrototypes();

std::string BuildVrmlScene(const CModelView& view, bool interactive);

}  // namespace kerbos::model

#endif
