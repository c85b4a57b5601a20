// The second half of the Go calculation: inversion of the 3N x 3N dipole matrix, the total and
// per-atom effective polarisabilities, the high-frequency dielectric tensor with its principal
// values and axes, the principal refractive indices, the birefringences, the gyration sum and
// the optical rotatory power along the direction of propagation.
//
// Conventions:
//  - Matrix3 is 0-based: component a (1..3) of the text is index a - 1; the per-atom vectors are
//    indexed by atom 0 .. N-1. The working matrices are the 1-based ones of dipolesums.h.
//  - After the inversion AReal holds the real part of the inverse and TImag, in the real part of
//    its elements as before, the imaginary part.
//  - Units: polarisabilities in cubic Angstrom, the cell volume in cubic Angstrom, the rotatory
//    power in degrees per millimetre.
//  - The constants are the fixed decimal values given beside them in the source; they are part
//    of the numerical results.
//  - Failures: InversionError when invx reports a non-zero ifail; NumericError from InvertReal
//    when the real matrix is singular; the errors of dipolesums.h from the preparation.
#ifndef GIROVAN_OPTICS_OPTICTENSORS_H
#define GIROVAN_OPTICS_OPTICTENSORS_H

#include "girovan/optics/dipolesums.h"
#include "girovan/optics/routines.h"

#include <array>
#include <string>
#include <vector>

namespace girovan {

// invx could not invert the complex dipole matrix. what() is the program's notice
// "Error in invx ifail = <n> MATRIX NOT INVERTED ..."; Ifail is 1 or 2.
class InversionError : public DipoleError {
public:
    explicit InversionError(int ifail);
    int Ifail;
};

// The settings of the program state that this half of the calculation reads.
struct OpticsSettings {
    bool OptRotation = true;     // complex inversion and rotatory power
    bool EllipsoidsOut = false;  // per-atom tensors referred to the crystal axes
};

// Everything the Results report prints, in the names of the program state.
struct OpticalTensors {
    int NUnitCell = 0;        // atoms of the unit cell
    double CellVolume = 0.0;  // cubic Angstrom, from the preparation

    Matrix3 AlphaTotal{};                // sum of every block of the real inverse
    std::vector<Matrix3> AtomAlphaEff;   // block-row sums: the effective tensor of each atom
    // Only when EllipsoidsOut is set (empty otherwise): the symmetric part of AtomAlphaEff,
    // W S W^T with W = RecipMatrix, and its symmetric part, the tensor on the crystal axes.
    std::vector<Matrix3> AtomAlphaSym;
    std::vector<Matrix3> AtomAlphaWork;
    std::vector<Matrix3> AtomAlphaCryst;

    Matrix3 Epsilon{};                       // high-frequency dielectric tensor
    std::array<double, 3> Eigenvalues{};     // ascending
    Matrix3 Eigenvectors{};                  // row k: unit eigenvector of Eigenvalues[k]
    double NX = 0.0, NY = 0.0, NZ = 0.0;     // square roots of the eigenvalues
    double NXY = 0.0, NYZ = 0.0, NXZ = 0.0;  // from the diagonal of Epsilon

    Matrix3 GyrationSum{};  // sum of every block of the imaginary inverse; 0 without OptRotation
    double Rho = 0.0;            // rotatory power before the final factor 0.1
    double RotatoryPower = 0.0;  // Rho * 0.1, degrees per millimetre, as reported
};

// Inverts the dipole matrix of `matrices` (order 3N for `atoms` atoms) in place: with
// `optRotation` the complex Hermitian matrix AReal + i TImag by invx, otherwise AReal alone by
// InvertReal (TImag is then left as it is). Throws InversionError, NumericError, RangeError.
// With a meter the inversion is reported as its stage and may be cancelled between rows.
void InvertDipoleMatrix(DipoleMatrices& matrices, int atoms, bool optRotation,
                        ProgressMeter* meter = nullptr);

// The tensors of the report from an inverted dipole matrix. `input` supplies the atom count,
// the wavelength and the mean index, `matrices.Prep` the volume, the direction and RecipMatrix.
OpticalTensors OpticalTensorsFromInverse(const DipoleInput& input, const DipoleMatrices& matrices,
                                         const OpticsSettings& settings);

// InvertDipoleMatrix followed by OpticalTensorsFromInverse, each reported to the meter when
// one is given.
OpticalTensors ComputeOpticalTensors(const DipoleInput& input, DipoleMatrices& matrices,
                                     const OpticsSettings& settings,
                                     ProgressMeter* meter = nullptr);

// The whole calculation from the unit-cell atoms: ComputeDipoleMatrix (which renormalises the
// tensors of `input` in place when asked) and ComputeOpticalTensors.
OpticalTensors RunOpticalCalculation(DipoleInput& input, const OpticsSettings& settings,
                                     unsigned threads = 0);

}  // namespace girovan

#endif
