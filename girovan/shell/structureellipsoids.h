// The polarisability ellipsoids of the last Go, as the structure view draws them: for every
// unit-cell atom its fractional position and the principal values and axes of its effective
// polarisability (girovan/optics/ellipsoids.h), and how they are put on the atoms of the
// library's structure model, replicated images included.
//
// Conventions:
//  - Principal values in cubic Angstrom; an ellipsoid is drawn with semi-axes of `factor`
//    Angstrom per cubic Angstrom of principal value (its magnitude: a negative value gives the
//    same length as a positive one).
//  - The principal axes are unit vectors in the program's orthogonal frame of the lattice sums
//    (y along b, a in the xy plane); `edges` holds the cell's edge vectors in that frame as
//    columns. The structure model has its own orthogonal frame: the axes are carried over
//    through the fractional coordinates, the two frames differing by a rotation.
#ifndef GIROVAN_SHELL_STRUCTUREELLIPSOIDS_H
#define GIROVAN_SHELL_STRUCTUREELLIPSOIDS_H

#include "girovan/description/state.h"
#include "girovan/optics/optictensors.h"
#include "girovan/shell/structurescene.h"

#include <array>
#include <optional>
#include <vector>

namespace girovan {

struct CellEllipsoid {
    SceneVector fractional{};
    std::array<double, 3> values{};
    std::array<SceneVector, 3> axes{};  // axes[k]: the unit axis of values[k]
};

struct GoEllipsoids {
    SceneMatrix edges{};
    std::vector<CellEllipsoid> atoms;  // unit-cell atoms 1..N of the program state as 0..N-1
};

// The ellipsoids of a Go on `state` whose tensors are `tensors`; nothing when the Go did not
// produce the per-atom tensors on the crystal axes (Ellipsoids output off) or the cell spans no
// volume.
std::optional<GoEllipsoids> EllipsoidsOfGo(const ProgramState& state, const OpticalTensors& tensors);

// The drawing scale: 0.8 Angstrom for the largest principal value, rounded down to two
// significant digits so that the legend states it plainly.
double EllipsoidScaleFactor(const GoEllipsoids& ellipsoids);

// Puts its ellipsoid on every atom of `scene` whose fractional position (through the model's
// edge vectors `modelEdges`, columns a, b, c) equals a unit-cell atom's up to a lattice
// translation (within 1e-3 on each coordinate). Returns the number of atoms that got one;
// atoms without a match keep none.
int AttachEllipsoids(StructureScene& scene, const SceneMatrix& modelEdges, const GoEllipsoids& ellipsoids,
                     double factor);

}  // namespace girovan

#endif
