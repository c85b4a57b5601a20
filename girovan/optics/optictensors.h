// The second half of the Go calculation: the block sums of the inverse of the 3N x 3N dipole
// matrix, the total and per-atom effective polarisabilities, the high-frequency dielectric tensor
// with its principal values and axes, the principal refractive indices, the birefringences, the
// gyration sum and the optical rotatory power along the direction of propagation.
//
// Every tensor comes from block sums of the inverse: ComputeOpticalTensors obtains them by a
// factorisation and a solve for three right-hand sides (dipolesolve.h); InvertDipoleMatrix with
// BlockSumsOfInverse (or OpticalTensorsFromInverse) is the full in-place inversion by the
// numerical routines, which gives the same results up to rounding and is kept as the reference.
//
// Conventions:
//  - Matrix3 is 0-based: component a (1..3) of the text is index a - 1; the per-atom vectors are
//    indexed by atom 0 .. N-1. The working matrices are the 1-based ones of dipolesums.h.
//  - After InvertDipoleMatrix AReal holds the real part of the inverse and TImag the imaginary
//    part.
//  - Units: polarisabilities in cubic Angstrom, the cell volume in cubic Angstrom, the rotatory
//    power in degrees per millimetre.
//  - The constants are the fixed decimal values given beside them in the source; they are part
//    of the numerical results.
//  - Failures: InversionError when the complex matrix is not positive definite or has a diagonal
//    element that is not real (invx's ifail 2 and 1, with its notice); NumericError from
//    InvertReal when the real matrix is singular; the errors of dipolesums.h from the
//    preparation.
#ifndef GIROVAN_OPTICS_OPTICTENSORS_H
#define GIROVAN_OPTICS_OPTICTENSORS_H

#include "girovan/optics/dipolesums.h"
#include "girovan/optics/routines.h"

#include <array>
#include <string>
#include <vector>

namespace girovan {

// The complex dipole matrix cannot be inverted: invx's ifail, which the factorisation of
// dipolesolve.h reports in the same way. what() is the program's notice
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

    Matrix3 AlphaTotal{};               // sum of every block of the real inverse
    std::vector<Matrix3> AtomAlphaEff;  // block-row sums: the effective tensor of each atom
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

    Matrix3 GyrationSum{};       // sum of every block of the imaginary inverse; 0 without OptRotation
    double Rho = 0.0;            // rotatory power before the final factor 0.1
    double RotatoryPower = 0.0;  // Rho * 0.1, degrees per millimetre, as reported
};

// What the tensors are formed from: sums of 3x3 blocks of the inverse of the dipole matrix.
struct DipoleBlockSums {
    // Per atom i: the sum of the real parts of the blocks (i, j) over every atom j (block row i),
    // the atom's effective polarisability.
    std::vector<Matrix3> AtomAlphaEff;
    // The imaginary part summed over every block; left 0 without optical rotation.
    Matrix3 GyrationSum{};
};

// Inverts the dipole matrix of `matrices` (order 3N for `atoms` atoms) in place: with
// `optRotation` the complex Hermitian matrix AReal + i TImag by invx, otherwise AReal alone by
// InvertReal (TImag is then left as it is). Throws InversionError, NumericError, RangeError.
// With a meter the inversion is reported as its stage and may be cancelled between rows.
void InvertDipoleMatrix(DipoleMatrices& matrices, int atoms, bool optRotation, ProgressMeter* meter = nullptr);

// The block sums of the inverse that InvertDipoleMatrix left in `matrices`: the real part in
// AReal, with `optRotation` the imaginary part in TImag.
DipoleBlockSums BlockSumsOfInverse(const DipoleMatrices& matrices, int atoms, bool optRotation);

// The tensors of the report from the block sums (AtomAlphaEff for every atom of `input`).
// `input` supplies the atom count, the wavelength and the mean index, `prep` the volume, the
// direction and RecipMatrix.
OpticalTensors OpticalTensorsFromBlockSums(const DipoleInput& input, const DipolePreparation& prep,
                                           DipoleBlockSums sums, const OpticsSettings& settings);

// The tensors of the report from an inverted dipole matrix: BlockSumsOfInverse followed by
// OpticalTensorsFromBlockSums.
OpticalTensors OpticalTensorsFromInverse(const DipoleInput& input, const DipoleMatrices& matrices,
                                         const OpticsSettings& settings);

// The tensors from the dipole matrix of `matrices` by SolveDipoleBlockSums (dipolesolve.h) and
// OpticalTensorsFromBlockSums. AReal and TImag stay as assembled; TReal is used as workspace.
// Throws what InvertDipoleMatrix throws, with the same messages. With a meter the solve and the
// tensors are reported as their stages, and the solve may be cancelled between its steps.
// `threads` share the copy of the matrix into the factor's layout (0: every CPU).
OpticalTensors ComputeOpticalTensors(const DipoleInput& input, DipoleMatrices& matrices, const OpticsSettings& settings,
                                     ProgressMeter* meter = nullptr, unsigned threads = 0);

// The same from the matrix of `source` with `workspace` for the factor (dipolesolve.h), for the
// preparation `prep` of `input`: the same tensors to the last bit.
OpticalTensors ComputeOpticalTensors(const DipoleInput& input, const DipolePreparation& prep,
                                     const DipoleMatrixSource& source, adigits& workspace,
                                     const OpticsSettings& settings, ProgressMeter* meter = nullptr,
                                     unsigned threads = 0);

// The whole calculation from the unit-cell atoms: ComputeDipoleMatrix (which renormalises the
// tensors of `input` in place when asked) and ComputeOpticalTensors.
OpticalTensors RunOpticalCalculation(DipoleInput& input, const OpticsSettings& settings, unsigned threads = 0);

}  // namespace girovan

#endif
