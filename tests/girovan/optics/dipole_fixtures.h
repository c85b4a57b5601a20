// Small dipole problems shared by the optics tests.
#ifndef GIROVAN_TESTS_OPTICS_DIPOLE_FIXTURES_H
#define GIROVAN_TESTS_OPTICS_DIPOLE_FIXTURES_H

#include <cmath>
#include <numbers>

#include "girovan/optics/dipolesums.h"

namespace girovan::fixtures {

inline Matrix3 Diagonal(double a, double b, double c) {
    return Matrix3{{{a, 0.0, 0.0}, {0.0, b, 0.0}, {0.0, 0.0, c}}};
}

// An empty cell with the settings of a new project: direction [0 0 1], mean index 1.5,
// wavelength 5000 A, R = sqrt(pi), RS = the cube root of the cell volume.
inline DipoleInput Cell(double a, double b, double c, double alpha, double beta, double gamma) {
    DipoleInput in;
    in.CellA = a;
    in.CellB = b;
    in.CellC = c;
    in.CellAlpha = alpha;
    in.CellBeta = beta;
    in.CellGamma = gamma;
    in.DirW = 1;
    in.MeanIndex = 1.5;
    in.Lambda = 5000.0;
    in.EwaldR = std::sqrt(std::numbers::pi);
    in.EwaldRS = std::cbrt(DipoleCellVolume(in));
    return in;
}

}  // namespace girovan::fixtures

#endif
