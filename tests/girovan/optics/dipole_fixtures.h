// Small dipole problems shared by the optics tests.
#ifndef GIROVAN_TESTS_OPTICS_DIPOLE_FIXTURES_H
#define GIROVAN_TESTS_OPTICS_DIPOLE_FIXTURES_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "girovan/optics/dipolesums.h"

namespace girovan::fixtures {

inline Matrix3 Diagonal(double a, double b, double c) { return Matrix3{{{a, 0.0, 0.0}, {0.0, b, 0.0}, {0.0, 0.0, c}}}; }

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

// Quartz (P3_1 21, a = 4.913, c = 5.405 Angstrom; Si x = 0.4697, O 0.4135 0.2669 0.1191), the
// nine atoms of the cell with round isotropic polarisabilities (Si 0.3, O 1.3 A^3); `sign` = -1
// inverts every coordinate, which gives the other enantiomorph in the same cell.
inline DipoleInput Quartz(double sign = 1.0) {
    DipoleInput in = Cell(4.913, 4.913, 5.405, 90.0, 90.0, 120.0);
    const auto orbit = [&](const char* label, double x, double y, double z, double alpha) {
        const Vector3 images[6] = {{x, y, z},  {-y, x - y, z + 1.0 / 3}, {y - x, -x, z + 2.0 / 3},
                                   {y, x, -z}, {x - y, -y, 2.0 / 3 - z}, {-x, y - x, 1.0 / 3 - z}};
        const std::size_t first = in.Atoms.size();
        for (Vector3 p : images) {
            for (double& f : p) f -= std::floor(f);
            bool seen = false;
            for (std::size_t k = first; k < in.Atoms.size(); ++k) {
                double gap = 0.0;
                for (int a = 0; a < 3; ++a) {
                    const double g = std::fabs(in.Atoms[k].Pos[a] - p[a]);
                    gap = std::max(gap, std::min(g, 1.0 - g));
                }
                seen = seen || gap < 1e-6;
            }
            if (!seen) in.Atoms.push_back({label, p, Diagonal(alpha, alpha, alpha)});
        }
    };
    orbit("Si", 0.4697, 0.0, 1.0 / 3, 0.3);
    orbit("O", 0.4135, 0.2669, 0.1191, 1.3);
    for (DipoleAtom& atom : in.Atoms)
        for (double& f : atom.Pos) f *= sign;
    return in;
}

// The quartz cell above repeated `repeat` times along each edge (9 repeat^3 atoms), mean index
// 1.54, RS the cube root of the supercell's volume: the growing problems of the benchmarks.
inline DipoleInput QuartzSupercell(int repeat) {
    const DipoleInput cell = Quartz();
    DipoleInput in = cell;
    in.Atoms.clear();
    in.CellA = cell.CellA * repeat;
    in.CellB = cell.CellB * repeat;
    in.CellC = cell.CellC * repeat;
    in.MeanIndex = 1.54;
    in.EwaldRS = std::cbrt(DipoleCellVolume(in));
    for (int i = 0; i < repeat; ++i)
        for (int j = 0; j < repeat; ++j)
            for (int k = 0; k < repeat; ++k)
                for (const DipoleAtom& atom : cell.Atoms) {
                    DipoleAtom copy = atom;
                    copy.Pos = {(atom.Pos[0] + i) / repeat, (atom.Pos[1] + j) / repeat, (atom.Pos[2] + k) / repeat};
                    in.Atoms.push_back(copy);
                }
    return in;
}

}  // namespace girovan::fixtures

#endif
