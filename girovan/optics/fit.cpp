/*
 * Finds the isotropic polarisabilities of groups of atoms for which the computed refractive
 * indices match the measured ones. RunFit groups the atoms by label or element, builds a fixed
 * list of starts and runs a GSL least-squares fit from each, with the logarithms of the
 * polarisabilities as parameters. GSL reaches the optical calculation through ResidualCallback and
 * one Evaluator, which keeps the lattice sums between trials. Starts that end within the tolerance
 * are merged into distinct minima. The best one gives the values, their uncertainties and the
 * tensors written to the program state, on which a full run follows.
 */
#include "girovan/optics/fit.h"

#include "girovan/description/sync.h"
#include "girovan/optics/dipolesums.h"
#include "girovan/optics/optictensors.h"
#include "platform/notify/notify.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit_nlinear.h>
#include <gsl/gsl_vector.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>

namespace girovan {

// Takes the leading capital and the lower-case letters after it: "Na1" gives "Na" and "CA1" gives
// "C". A label that is empty or does not begin with a capital comes back unchanged and so forms a
// group under its own name.
std::string ElementOfLabel(const std::string& label) {
    if (label.empty() || !std::isupper(static_cast<unsigned char>(label[0]))) return label;
    std::size_t end = 1;
    while (end < label.size() && std::islower(static_cast<unsigned char>(label[end]))) ++end;
    return label.substr(0, end);
}

namespace {

constexpr int kMaxIterations = 200;
// Ten halvings divide a start by 1024, so a start of 3.0 is tried down to about 0.003.
constexpr int kMaxHalvings = 10;
// Measured against the larger of the two values: 2.000 and 2.001 count as the same, 2.000 and
// 2.003 do not.
constexpr double kDistinct = 1e-3;
constexpr double kSmallestAlpha =
    1e-12;  // cubic Angstrom; a trial below it is rejected  // relative difference of two distinct minima

std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string ValuesText(const std::vector<FitGroup>& groups, const std::vector<double>& alphas) {
    std::string text;
    for (std::size_t g = 0; g < groups.size(); ++g)
        text += (g ? ", " : "") + groups[g].Name + " = " + FormatGeneral(alphas[g], 6);
    return text;
}

std::string NamesText(const std::vector<FitGroup>& groups) {
    std::string text;
    for (const FitGroup& g : groups) text += (text.empty() ? "" : ", ") + g.Name;
    return text;
}

// The groups of the asymmetric unit and the group of every unit-cell atom.
struct Grouping {
    // In order of first appearance in the asymmetric unit; the start and result vectors of the fit
    // use the same order.
    std::vector<FitGroup> Groups;
    std::vector<std::size_t> OfCellAtom;  // 0-based, by unit-cell atom
};

// `parents`: the 1-based asymmetric-unit atom of every unit-cell atom, as the component has it.
Grouping GroupAtoms(const TCryst& c, FitGrouping by, const std::vector<int>& parents) {
    Grouping result;
    std::map<std::string, std::size_t> index;  // group name -> group
    std::vector<std::size_t> ofAsym(static_cast<std::size_t>(c.NAsym) + 1, 0);
    for (int n = 1; n <= c.NAsym; ++n) {
        const std::string label = Trim(c.AsymLabels[n].str());
        const std::string name = by == FitGrouping::Element ? ElementOfLabel(label) : label;
        // The next free group number is offered for the name and is used if the name is new. By
        // element, the labels Na1, Cl1 and Na2 give the groups 0, 1 and 0.
        auto [at, added] = index.emplace(name, result.Groups.size());
        if (added) result.Groups.push_back({name, {}, 0.0, 0.0});
        result.Groups[at->second].AsymAtoms.push_back(n);
        ofAsym[static_cast<std::size_t>(n)] = at->second;
    }
    if (static_cast<int>(parents.size()) != c.NUnitCell)
        throw FitError("The unit cell of the structure does not match the crystal component's; nothing to fit.");
    for (int k = 1; k <= c.NUnitCell; ++k) {
        const int parent = parents[static_cast<std::size_t>(k - 1)];
        if (parent < 1 || parent > c.NAsym)
            throw FitError("The unit-cell atom \"" + Trim(c.CellLabels[k].str()) +
                           "\" belongs to no atom of the asymmetric unit.");
        result.OfCellAtom.push_back(ofAsym[static_cast<std::size_t>(parent)]);
    }
    return result;
}

// The parent of every unit-cell atom, from the component holding the state.
std::vector<int> ParentsOf(IVexaCrystal& crystal, const ProgramState& state) {
    // The calls work on a copy because the caller's state is const. The push comes first, as the
    // parents are read from what the component then holds.
    ProgramState probe = state;
    PushToCrystal(crystal, probe);
    std::vector<int> parents;
    FetchUnitCellAtoms(crystal, probe, [&parents](int, int parent) { parents.push_back(parent); });
    return parents;
}

// The optical calculation at trial polarisabilities, with the lattice sums computed once.
class Evaluator {
public:
    // Grouping, indices and meter are held by reference and must outlive the evaluator.
    Evaluator(const ProgramState& state, const Grouping& grouping, const MeasuredIndices& measured,
              const ProgressMeter& meter, unsigned threads)
        : m_base(DipoleInputOf(state)),
          m_grouping(grouping),
          m_measured(measured),
          m_meter(meter),
          m_threads(threads),
          m_settings{state.OptRotation, false} {}

    std::size_t Parameters() const { return m_grouping.Groups.size(); }
    // Residuals, padded with zeros to at least the parameter count (the solver needs as many).
    std::size_t Residuals() const { return std::max(Compared(), Parameters()); }
    // Three in the uniaxial case too: the ordinary index is compared with both members of the
    // closer pair and so counts twice in the cost.
    std::size_t Compared() const { return 3; }

    // The computed indices compared with Measured(), or nothing where the matrix breaks down.
    std::optional<std::array<double, 3>> Computed(const std::vector<double>& alphas) {
        // Stands outside the try block, so an exception from it reaches the caller instead of
        // counting as a failed trial.
        m_meter.CheckCancel();
        // A step far out in ln(alpha) gives nothing the matrix can hold.
        for (double a : alphas)
            if (!(a >= kSmallestAlpha) || !std::isfinite(a)) return std::nullopt;
        // A fresh copy for the trial: each atom's tensor becomes its group's value times the unit
        // matrix, and the rest of the input stays as the constructor built it.
        DipoleInput in = m_base;
        for (std::size_t i = 0; i < in.Atoms.size(); ++i) {
            const double alpha = alphas[m_grouping.OfCellAtom[i]];
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) in.Atoms[i].Polar[a][b] = a == b ? alpha : 0.0;
        }
        OpticalTensors t;
        // A trial beyond the breakdown is a rejected step, not news for the user: the
        // factorisation's notice of the failing pivot is held back.
        const platform::ScopedNotifyHandler quiet([](const std::string&, const std::string&, platform::NotifyIcon) {});
        try {
            KeptDipoleProblem problem = m_sums.Prepare(in, m_threads);
            t = ComputeOpticalTensors(in, problem.Prep, problem.Matrix, problem.Workspace, m_settings, nullptr,
                                      m_threads);
            // The problem goes back to the cache after a successful calculation; when one of the
            // calls above throws, it is destroyed with this scope instead.
            m_sums.Recycle(std::move(problem));
        } catch (const DipoleError&) {  // a failed factorisation above all
            return std::nullopt;
        } catch (const NumericError&) {
            return std::nullopt;
        }
        const std::array<double, 3> n{t.NX, t.NY, t.NZ};
        for (int k = 0; k < 3; ++k)
            if (!(t.Eigenvalues[static_cast<std::size_t>(k)] > 0.0) || !std::isfinite(n[static_cast<std::size_t>(k)]))
                return std::nullopt;
        if (!m_measured.Uniaxial) return n;
        // The pair equal by symmetry is the closer one; the third index is the extraordinary.
        if (n[1] - n[0] <= n[2] - n[1]) return n;
        // Reached when the last two are closer. Indices 1.49, 1.65 and 1.66 have gaps of 0.16 and
        // 0.01 and return as 1.65, 1.66, 1.49, the order Measured() uses. Both gaps count on
        // ascending indices.
        return std::array<double, 3>{n[1], n[2], n[0]};
    }

    std::array<double, 3> Measured() const {
        if (m_measured.Uniaxial) return {m_measured.Ordinary, m_measured.Ordinary, m_measured.Extraordinary};
        std::array<double, 3> m = m_measured.Principal;
        std::sort(m.begin(), m.end());
        return m;
    }

    // f = computed - measured in u = ln(alpha); kRejectedResidual where the matrix breaks down.
    void Residuals(const gsl_vector* u, gsl_vector* f) {
        std::vector<double> alphas(Parameters());
        // The exponential keeps the value from going negative whatever step the solver takes; one
        // that underflows or falls below kSmallestAlpha is refused by Computed().
        for (std::size_t g = 0; g < alphas.size(); ++g) alphas[g] = std::exp(gsl_vector_get(u, g));
        // Clears the padding rows: with five groups f has five rows, of which the last two stay 0.
        gsl_vector_set_zero(f);
        const std::optional<std::array<double, 3>> n = Computed(alphas);
        const std::array<double, 3> m = Measured();
        for (std::size_t k = 0; k < Compared(); ++k) gsl_vector_set(f, k, n ? (*n)[k] - m[k] : kRejectedResidual);
    }

private:
    DipoleInput m_base;
    const Grouping& m_grouping;
    const MeasuredIndices& m_measured;
    const ProgressMeter& m_meter;
    unsigned m_threads;
    OpticsSettings m_settings;
    LatticeSumsCache m_sums;
};

// GSL calls back through C: an exception (a cancel above all) is kept and thrown again after
// the driver has returned.
struct CallbackData {
    Evaluator* Eval = nullptr;
    // Null until an evaluation throws; FitFrom looks at it after the solver has returned.
    std::exception_ptr Failure;
};

int ResidualCallback(const gsl_vector* u, void* data, gsl_vector* f) {
    auto* d = static_cast<CallbackData*>(data);
    try {
        d->Eval->Residuals(u, f);
        return GSL_SUCCESS;
    } catch (...) {
        // An exception must not unwind through the C frames of GSL. The error code tells the
        // solver to stop, and FitFrom throws the kept exception.
        d->Failure = std::current_exception();
        return GSL_EBADFUNC;
    }
}

// Owns the solver workspace and frees it when the scope ends, by an exception too. Copying is
// barred, since two owners would free the same memory twice; the two holders below follow the same
// rule.
struct Workspace {
    explicit Workspace(gsl_multifit_nlinear_workspace* w) : W(w) {}
    ~Workspace() { gsl_multifit_nlinear_free(W); }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    gsl_multifit_nlinear_workspace* W;
};

struct VectorHolder {
    explicit VectorHolder(std::size_t n) : V(gsl_vector_alloc(n)) {}
    ~VectorHolder() { gsl_vector_free(V); }
    VectorHolder(const VectorHolder&) = delete;
    VectorHolder& operator=(const VectorHolder&) = delete;
    gsl_vector* V;
};

struct MatrixHolder {
    MatrixHolder(std::size_t r, std::size_t c) : M(gsl_matrix_alloc(r, c)) {}
    ~MatrixHolder() { gsl_matrix_free(M); }
    MatrixHolder(const MatrixHolder&) = delete;
    MatrixHolder& operator=(const MatrixHolder&) = delete;
    gsl_matrix* M;
};

struct StartOutcome {
    // Empty when the matrix broke down at the start and at its halvings; RunFit skips such an
    // outcome.
    std::vector<double> Alphas;
    double MaxResidual = std::numeric_limits<double>::infinity();
    double Cost = std::numeric_limits<double>::infinity();
    std::vector<double> Jacobian;  // Residuals x Parameters, row by row, in u
};

// The deterministic starts (fit.h).
std::vector<std::vector<double>> StartsOf(const FitRequest& request, const std::vector<FitGroup>& groups) {
    const std::size_t p = groups.size();
    std::vector<std::vector<double>> starts;
    if (!request.Start.empty()) {
        // Groups the request does not name begin at 1.0: with Na = 0.2 given for the groups Na and
        // Cl, the start is (0.2, 1.0).
        std::vector<double> given(p, 1.0);
        for (const auto& start : request.Start) {
            const std::string& name = start.first;
            const double value = start.second;
            const std::string wanted = Trim(name);
            const auto at = std::find_if(groups.begin(), groups.end(),
                                         [&wanted](const FitGroup& g) { return g.Name == wanted; });
            if (at == groups.end())
                throw FitError("The start value for \"" + name + "\" names no group of the fit; the groups are " +
                               NamesText(groups) + ".");
            if (!(value > 0.0) || !std::isfinite(value))
                throw FitError("The start value " + FormatGeneral(value) + " for \"" + name +
                               "\" is not a positive polarisability.");
            given[static_cast<std::size_t>(at - groups.begin())] = value;
        }
        starts.push_back(given);
    }
    // Three uniform starts, then with several groups one group at 3.0 and the rest at 0.3, and the
    // reverse. Three groups give 3 + 3 + 3 = 9 starts, one group gives 3.
    for (double level : {0.3, 1.0, 3.0}) starts.emplace_back(p, level);
    if (p > 1)
        for (const auto& [high, low] : {std::pair{3.0, 0.3}, std::pair{0.3, 3.0}})
            for (std::size_t g = 0; g < p; ++g) {
                std::vector<double> s(p, low);
                s[g] = high;
                starts.push_back(s);
            }
    // With two groups both rounds of mixed starts yield (3, 0.3) and (0.3, 3), so 7 starts become
    // 5. The first copy stays, which keeps a start given by the request in front.
    std::vector<std::vector<double>> unique;
    for (const auto& s : starts)
        if (std::find(unique.begin(), unique.end(), s) == unique.end()) unique.push_back(s);
    return unique;
}

StartOutcome FitFrom(Evaluator& eval, std::vector<double> start) {
    const std::size_t p = eval.Parameters();
    const std::size_t n = eval.Residuals();
    StartOutcome outcome;
    // A start beyond the breakdown of the matrix is brought below it.
    int halvings = 0;
    // Halving the values together keeps their ratios. After ten failed halvings the outcome is
    // returned with Alphas empty.
    while (!eval.Computed(start)) {
        if (++halvings > kMaxHalvings) return outcome;
        for (double& a : start) a *= 0.5;
    }

    // The solver keeps pointers to fdf and, through it, to data, so both are declared before the
    // workspace and outlive it.
    CallbackData data{&eval, nullptr};
    gsl_multifit_nlinear_fdf fdf{};
    fdf.f = ResidualCallback;
    fdf.df = nullptr;  // forward differences
    fdf.fvv = nullptr;
    fdf.n = n;
    fdf.p = p;
    fdf.params = &data;
    gsl_multifit_nlinear_parameters params = gsl_multifit_nlinear_default_parameters();
    Workspace w(gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &params, n, p));
    if (w.W == nullptr) throw std::bad_alloc();
    VectorHolder u(p);
    for (std::size_t g = 0; g < p; ++g) gsl_vector_set(u.V, g, std::log(start[g]));
    int status = gsl_multifit_nlinear_init(u.V, &fdf, w.W);
    int info = 0;
    if (status == GSL_SUCCESS)
        status = gsl_multifit_nlinear_driver(kMaxIterations, 1e-12, 1e-14, 1e-14, nullptr, nullptr, &info, w.W);
    // Comes before the results are read, since after a cancelled evaluation the solver's position
    // is not a fitted one.
    if (data.Failure) std::rethrow_exception(data.Failure);
    // A driver that ran out of iterations or could not improve still leaves its best point.
    (void)status;

    // These three belong to the workspace and are freed with it, so their numbers are copied into
    // the outcome.
    const gsl_vector* x = gsl_multifit_nlinear_position(w.W);
    const gsl_vector* f = gsl_multifit_nlinear_residual(w.W);
    const gsl_matrix* J = gsl_multifit_nlinear_jac(w.W);
    outcome.Alphas.resize(p);
    for (std::size_t g = 0; g < p; ++g) outcome.Alphas[g] = std::exp(gsl_vector_get(x, g));
    outcome.MaxResidual = 0.0;
    outcome.Cost = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double r = gsl_vector_get(f, k);
        outcome.MaxResidual = std::max(outcome.MaxResidual, std::fabs(r));
        outcome.Cost += r * r;
    }
    outcome.Jacobian.resize(n * p);
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t g = 0; g < p; ++g) outcome.Jacobian[k * p + g] = gsl_matrix_get(J, k, g);
    return outcome;
}

bool SameMinimum(const std::vector<double>& a, const std::vector<double>& b) {
    for (std::size_t g = 0; g < a.size(); ++g)
        if (std::fabs(a[g] - b[g]) > kDistinct * std::max(std::fabs(a[g]), std::fabs(b[g]))) return false;
    return true;
}

// Rank and covariance (in alpha) of the Jacobian `ju` (in u = ln alpha) at `alphas`.
void Uncertainties(const StartOutcome& best, std::size_t n, std::size_t p, int independent, double sigma,
                   FitResult& result) {
    MatrixHolder j(n, p);
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t g = 0; g < p; ++g) gsl_matrix_set(j.M, k, g, best.Jacobian[k * p + g]);
    // The rank from the singular values of J.
    MatrixHolder v(p, p);
    VectorHolder s(p), work(p);
    MatrixHolder a(n, p);
    // The decomposition overwrites its matrix, so it works on a copy; j is still needed for the
    // covariance. It also needs at least as many rows as columns, which the padding provides.
    gsl_matrix_memcpy(a.M, j.M);
    gsl_linalg_SV_decomp(a.M, v.M, s.V, work.V);
    const double largest = gsl_vector_get(s.V, 0);
    int rank = 0;
    for (std::size_t g = 0; g < p; ++g)
        if (gsl_vector_get(s.V, g) > 1e-8 * largest && largest > 0.0) ++rank;
    result.Rank = rank;

    // Two independent indices and one group leave one degree of freedom; a cost of 4e-6 then gives
    // 0.002, which replaces a requested sigma of 0.001. With no freedom left the scatter counts as
    // 0 and the requested sigma is used.
    const int dof = independent - static_cast<int>(p);
    const double residualSigma = dof > 0 ? std::sqrt(best.Cost / dof) : 0.0;
    result.Sigma = std::max(sigma, residualSigma);
    // A lower rank means that some combination of the values can change without moving the indices
    // to first order, so no group gets a finite uncertainty. Five groups end here, as three
    // compared indices give a rank of at most 3.
    if (rank < static_cast<int>(p)) {
        for (FitGroup& g : result.Groups) g.Uncertainty = std::numeric_limits<double>::infinity();
        return;
    }
    MatrixHolder covar(p, p);
    gsl_multifit_nlinear_covar(j.M, 0.0, covar.M);
    // The covariance is in u = ln(alpha), and d alpha = alpha du brings in the factor alpha. With
    // alpha 2, sigma 0.001 and a diagonal element of 4, the uncertainty is 2 * 0.001 * 2 = 0.004.
    for (std::size_t g = 0; g < p; ++g)
        result.Groups[g].Uncertainty = best.Alphas[g] * result.Sigma *
                                       std::sqrt(std::max(0.0, gsl_matrix_get(covar.M, g, g)));
}

std::string MeasuredText(const MeasuredIndices& m) {
    if (m.Uniaxial) return "no = " + FormatGeneral(m.Ordinary) + ", ne = " + FormatGeneral(m.Extraordinary);
    return "NX = " + FormatGeneral(m.Principal[0]) + ", NY = " + FormatGeneral(m.Principal[1]) +
           ", NZ = " + FormatGeneral(m.Principal[2]);
}

void CheckMeasured(const MeasuredIndices& m) {
    const std::vector<double> values = m.Uniaxial ? std::vector<double>{m.Ordinary, m.Extraordinary}
                                                  : std::vector<double>{m.Principal[0], m.Principal[1], m.Principal[2]};
    for (double v : values)
        if (!std::isfinite(v) || !(v > 0.0))
            throw FitError("The measured index " + FormatGeneral(v) + " is not a positive number.");
}

}  // namespace

FitResult RunFit(ProgramState& state, IVexaCrystal& crystal, const FitRequest& request, const RunControl& control) {
    gsl_set_error_handler_off();  // GSL's default handler aborts the program
    CheckMeasured(request.Measured);
    if (state.Cryst.NUnitCell <= 0) throw FitError("The structure has no atoms to fit.");
    const Grouping grouping = GroupAtoms(state.Cryst, request.Grouping, ParentsOf(crystal, state));
    const std::vector<std::vector<double>> starts = StartsOf(request, grouping.Groups);

    const RunCost cost = EstimateGoCost(state, control.Threads, static_cast<long long>(starts.size()), true);
    CheckRunFits(cost, control.MemoryLimit);
    if (control.OnEstimate) control.OnEstimate(cost);
    ProgressMeter meter(control);
    meter.SetCost(cost);

    Evaluator eval(state, grouping, request.Measured, meter, control.Threads);
    const std::size_t p = eval.Parameters();

    FitResult result;
    result.Groups = grouping.Groups;
    bool checkedShape = false;
    std::vector<StartOutcome> solutions;
    std::optional<StartOutcome> closest;
    for (std::size_t s = 0; s < starts.size(); ++s) {
        // Start s covers the progress from s / N to (s + 1) / N: the third of five runs from 0.4
        // to 0.6.
        meter.SetSpan(static_cast<double>(s) / static_cast<double>(starts.size()), 1.0 / starts.size());
        meter.Begin(CalcStage::Inversion);
        // Two measured indices suffice for a uniaxial crystal alone. The test needs a point where
        // the matrix holds, so it is repeated with the next start until one is found.
        if (!checkedShape && request.Measured.Uniaxial) {
            std::vector<double> probe = starts[s];
            std::optional<std::array<double, 3>> n;
            for (int h = 0; h <= kMaxHalvings && !(n = eval.Computed(probe)); ++h)
                for (double& a : probe) a *= 0.5;
            if (n) {
                checkedShape = true;
                // Computed() puts the closer pair first: a gap there is a third distinct index.
                const double pairGap = std::fabs((*n)[1] - (*n)[0]);
                if (pairGap > 1e-9 * (*n)[0])
                    throw FitError("The crystal has three distinct principal indices (" + FormatGeneral((*n)[0], 6) +
                                   ", " + FormatGeneral((*n)[1], 6) + ", " + FormatGeneral((*n)[2], 6) +
                                   " at the start): no and ne do not fix them; give all three as NX, NY and NZ.");
            }
        }
        ++result.StartsTried;
        StartOutcome outcome = FitFrom(eval, starts[s]);
        meter.Advance(1.0);
        if (outcome.Alphas.empty()) continue;
        // A copy, because the outcome may be moved into the solutions just below. It supplies the
        // error message when no start converges.
        if (!closest || outcome.Cost < closest->Cost) closest = outcome;
        if (outcome.MaxResidual <= request.Tolerance) {
            ++result.StartsConverged;
            solutions.push_back(std::move(outcome));
        }
    }
    if (solutions.empty()) {
        if (!closest)
            throw FitError(
                "No positive polarisabilities reproduce the measured indices: the dipole matrix breaks "
                "down at every start.");
        throw FitError("No positive polarisabilities reproduce the measured indices: the closest fit (" +
                       ValuesText(grouping.Groups, closest->Alphas) + ") leaves a residual of " +
                       FormatGeneral(closest->MaxResidual, 3) + " in the indices.");
    }

    // The lowest cost comes first, so each minimum is represented by its best start and front() is
    // the best overall.
    std::sort(solutions.begin(), solutions.end(),
              [](const StartOutcome& a, const StartOutcome& b) { return a.Cost < b.Cost; });
    // For one group, solutions of 2.000, 2.001 and 2.500 in this order give two minima, reached by
    // two starts and one start.
    for (const StartOutcome& o : solutions) {
        auto at = std::find_if(result.Minima.begin(), result.Minima.end(),
                               [&o](const FitMinimum& m) { return SameMinimum(m.Alphas, o.Alphas); });
        if (at == result.Minima.end())
            result.Minima.push_back({o.Alphas, o.MaxResidual, 1});
        else
            ++at->Starts;
    }
    const StartOutcome& best = solutions.front();
    for (std::size_t g = 0; g < p; ++g) result.Groups[g].Alpha = best.Alphas[g];
    // The ordinary index fills two of the three rows but is one measurement.
    const int independent = request.Measured.Uniaxial ? 2 : 3;
    Uncertainties(best, eval.Residuals(), p, independent, request.IndexSigma, result);
    // A single minimum is not enough: with a rank below the group count, other values near it
    // would fit as well to first order.
    result.Unique = result.Minima.size() == 1 && result.Rank == static_cast<int>(p);

    const std::array<double, 3> measured = eval.Measured();
    const std::optional<std::array<double, 3>> computed = eval.Computed(best.Alphas);
    result.Measured.assign(measured.begin(), measured.end());
    result.Computed.assign(computed->begin(), computed->end());
    for (std::size_t k = 0; k < 3; ++k) result.Residuals.push_back(result.Computed[k] - result.Measured[k]);

    // The fitted values become the atoms' tensors, and Go runs at the fit.
    ProgramState before = state;
    // The caller's tensors are replaced from here on. If a step below throws, a cancel included,
    // the saved copy is put back and pushed to the component as well.
    try {
        TCryst& c = state.Cryst;
        for (const FitGroup& g : result.Groups)
            for (int atom : g.AsymAtoms)
                for (int i = 1; i <= 3; ++i)
                    for (int j = 1; j <= 3; ++j) c.AsymPolar[i][j][atom] = i == j ? g.Alpha : 0.0;
        PushToCrystal(crystal, state);
        PullFromCrystal(crystal, state);
        state.LastFit = {MeasuredText(request.Measured), {}};
        for (const FitGroup& g : result.Groups)
            for (int atom : g.AsymAtoms) state.LastFit.Atoms.emplace_back(atom, g.Alpha);
        // The starts have used up the whole progress span, so the closing run gets a width of 0.
        meter.SetSpan(1.0, 0.0);
        result.Go = RunGoMetered(state, {}, meter, control.Threads);
        meter.Finish();
    } catch (...) {
        state = std::move(before);
        PushToCrystal(crystal, state);
        throw;
    }
    return result;
}

}  // namespace girovan
