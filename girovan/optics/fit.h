// Fitting the polarisabilities to measured refractive indices: one isotropic polarisability per
// element (or per asymmetric-unit label) is adjusted until the principal refractive indices Go
// computes match the measured ones. The lattice sums do not depend on the polarisabilities, so
// they are computed once and every trial repeats only the assembly and the solve.
//
// Conventions:
//  - The fit works in u = ln(alpha), so that every trial value is positive. A trial at which
//    the dipole matrix is not positive definite (the complex factorisation fails, or without
//    optical rotation a singular matrix or a dielectric tensor with a non-positive principal
//    value) is given residuals of kRejectedResidual: the solver sees a step that made things
//    far worse and rejects it, which keeps the fit below the value where the matrix breaks down.
//  - Three measured indices are compared with the computed ones in ascending order (Go's NX,
//    NY, NZ are ascending). Two (no, ne) need a uniaxial crystal: the two computed indices that
//    are equal by symmetry are compared with no, the third with ne. A crystal whose computed
//    indices are all distinct at the first start is refused (FitError): two numbers do not fix
//    its three indices.
//  - Starts: those the request gives, then every group at 0.3, 1 and 3 cubic Angstrom, then
//    (with more than one group) each group at 3 with the others at 0.3 and each at 0.3 with the
//    others at 3. A start at which the matrix breaks down is halved (at most 10 times) until it
//    holds. The order and so the result is the same on every run.
//  - A start converges to a solution when every residual is within Tolerance. Solutions whose
//    values differ by more than 0.1 % in some group are distinct minima; the fit is unique when
//    there is one of them and the Jacobian there has full rank (as many independent measured
//    indices as groups, or more).
//  - Uncertainties: the covariance (J^T J)^-1 of the linearised problem at the best solution,
//    scaled by s^2, s the larger of the index uncertainty IndexSigma and the root-mean-square
//    residual per degree of freedom (when there are more independent indices than groups). An
//    exactly determined fit leaves no residual to estimate s from, so it is the measurement's
//    own uncertainty that is propagated. Without full rank the uncertainties are infinite.
#ifndef GIROVAN_OPTICS_FIT_H
#define GIROVAN_OPTICS_FIT_H

#include "girovan/description/state.h"
#include "girovan/optics/go.h"
#include "girovan/optics/runcontrol.h"
#include "kerbos/ivexacrystal.h"

#include <array>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace girovan {

// A fit that cannot be made: a bad request, a crystal the measured indices cannot describe, or
// no positive polarisabilities that reproduce them. what() says which, in the user's terms.
// Nothing of the state has changed when it is thrown.
class FitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The residual of every index at a trial where the dipole matrix breaks down.
inline constexpr double kRejectedResidual = 10.0;

enum class FitGrouping { Element, Label };

// The measured principal indices: three (any order), or the uniaxial no and ne.
struct MeasuredIndices {
    bool Uniaxial = false;
    std::array<double, 3> Principal{};  // without Uniaxial
    double Ordinary = 0.0;              // with Uniaxial
    double Extraordinary = 0.0;
};

struct FitRequest {
    MeasuredIndices Measured;
    FitGrouping Grouping = FitGrouping::Element;
    // Start values of named groups (element or label as Grouping says); the groups not named
    // start at 1 cubic Angstrom. Tried before the built-in starts.
    std::vector<std::pair<std::string, double>> Start;
    double Tolerance = 1e-6;   // largest residual of a solution
    double IndexSigma = 1e-5;  // uncertainty of the measured indices
};

struct FitGroup {
    std::string Name;            // the element or the label
    std::vector<int> AsymAtoms;  // 1-based asymmetric-unit atoms of the group
    double Alpha = 0.0;          // fitted, cubic Angstrom
    double Uncertainty = 0.0;    // one standard deviation; infinite without full rank
};

// One distinct solution found from the starts.
struct FitMinimum {
    std::vector<double> Alphas;  // in the order of FitResult::Groups
    double MaxResidual = 0.0;
    int Starts = 0;  // how many starts ended there
};

struct FitResult {
    std::vector<FitGroup> Groups;
    std::vector<double> Measured;   // as compared: ascending, or no, no, ne
    std::vector<double> Computed;   // the computed index compared with each
    std::vector<double> Residuals;  // Computed - Measured
    double Sigma = 0.0;             // the s of the uncertainties
    int Rank = 0;                   // of the Jacobian at the fit
    bool Unique = false;
    std::vector<FitMinimum> Minima;  // the best first
    int StartsTried = 0;
    int StartsConverged = 0;  // starts that ended at a solution
    GoResult Go;              // Go at the fit: indices and rotatory power as reported
};

// Fits the isotropic polarisabilities of the groups of the asymmetric unit of a state that
// holds a pulled unit cell. On success the group's atoms hold the fitted values as isotropic
// tensors, the state is pushed to the component and pulled again, and Go has run on it
// (result.Go). Throws FitError (state unchanged) when the request is bad, when two indices are
// given for a crystal with three distinct ones, or when no start reaches a solution;
// CalculationCancelled (state unchanged) through control.Cancel, whose progress covers the
// starts; the errors of Go for a structure that cannot be calculated at all.
FitResult RunFit(ProgramState& state, IVexaCrystal& crystal, const FitRequest& request, const RunControl& control = {});

// The element of an atom label: its leading capital and the small letters after it ("Si1" and
// "Si4+" are Si, "O2-" is O); the label itself when it starts otherwise.
std::string ElementOfLabel(const std::string& label);

}  // namespace girovan

#endif
