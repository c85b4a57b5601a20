// The scene of a model view as a binary glTF 2.0 file (.glb): the replicated atoms as spheres
// of their display radius in their display colours (or, asked for, as their displacement
// ellipsoids), the bonds as cylinders in the view's bond colour, the cell edges as thin grey
// cylinders when the view draws the cell. Every part is a node of its own under one root node
// named after the view's title: atoms named by their labels, bonds by their titles
// ("Si1 - O2 [1.61]"), edges E1..E12.
//
// Conventions: metres in glTF are Angstrom here (1 unit = 1 Angstrom), the orthogonal axes of
// kerbos/core/cell.h; colours become linear base colours (the 0..255 values / 255).
#ifndef KERBOS_MODEL_GLTFEXPORT_H
#define KERBOS_MODEL_GLTFEXPORT_H

#include <string>

#include "kerbos/kerbos_export.h"

class CModelView;

namespace kerbos::model {

// Radius (Angstrom) of the cylinders of bonds and of cell edges.
inline constexpr double kGltfBondRadius = 0.1;
inline constexpr double kGltfEdgeRadius = 0.03;

// The bytes of the .glb file.
KERBOS_API std::string BuildGlb(const CModelView& view, bool ellipsoids);
// Writes them through a temporary file renamed into place; false with a message naming the
// path and the cause when nothing was written.
KERBOS_API bool ExportGlb(const CModelView& view, const std::string& path, bool ellipsoids, std::string& error);

}  // namespace kerbos::model

#endif
