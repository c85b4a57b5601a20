#include "girovan/mpi/distributedgo.h"

#include "girovan/description/notice.h"
#include "girovan/mpi/mpienv.h"
#include "girovan/mpi/scalapack.h"
#include "girovan/optics/blasthreads.h"
#include "girovan/optics/cpucount.h"
#include "girovan/optics/routines.h"

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace girovan::mpi {

namespace {

// A negative info names a wrong argument: a fault of this file, not of the matrix.
void CheckArguments(const char* routine, int info) {
    if (info < 0) throw std::logic_error(std::string(routine) + ": argument " + std::to_string(-info) + " is wrong");
}

// The process grid closest to square, rows <= columns.
std::pair<int, int> GridShape(int size) {
    int rows = static_cast<int>(std::sqrt(static_cast<double>(size)));
    while (rows > 1 && size % rows != 0) --rows;
    return {rows, size / rows};
}

// A BLACS grid over MPI_COMM_WORLD for the duration of one run.
class ProcessGrid {
public:
    ProcessGrid() {
        const auto [rows, cols] = GridShape(Size());
        Cblacs_get(-1, 0, &m_context);
        Cblacs_gridinit(&m_context, "Row", rows, cols);
        Cblacs_gridinfo(m_context, &m_rows, &m_cols, &m_row, &m_col);
    }
    ~ProcessGrid() { Cblacs_gridexit(m_context); }
    ProcessGrid(const ProcessGrid&) = delete;
    ProcessGrid& operator=(const ProcessGrid&) = delete;

    int Context() const { return m_context; }
    int Rows() const { return m_rows; }
    int Cols() const { return m_cols; }
    int Row() const { return m_row; }
    int Col() const { return m_col; }

private:
    int m_context = 0;
    int m_rows = 1, m_cols = 1, m_row = 0, m_col = 0;
};

// One dimension of the block-cyclic layout: which of `procs` holds global index g (0-based), and
// the global index of local index l of process p.
struct CyclicAxis {
    int Procs = 1;
    int Mine = 0;
    int Block = kBlockSize;

    int Owner(int g) const { return (g / Block) % Procs; }
    int Local(int g) const { return (g / (Block * Procs)) * Block + g % Block; }
    int Global(int l) const { return ((l / Block) * Procs + Mine) * Block + l % Block; }
    int Count(int n) const {
        const int zero = 0;
        return numroc_(&n, &Block, &Mine, &zero, &Procs);
    }
};

// A matrix of order n in the grid's layout: this rank's part, column-major.
template <typename T>
class DistributedMatrix {
public:
    DistributedMatrix(const ProcessGrid& grid, int rows, int cols)
        : m_rowAxis{grid.Rows(), grid.Row(), kBlockSize}, m_colAxis{grid.Cols(), grid.Col(), kBlockSize} {
        m_localRows = m_rowAxis.Count(rows);
        m_localCols = m_colAxis.Count(cols);
        const int ld = std::max(1, m_localRows);
        const int zero = 0;
        const int context = grid.Context();
        int info = 0;
        descinit_(m_desc, &rows, &cols, &kBlockSize, &kBlockSize, &zero, &zero, &context, &ld, &info);
        CheckArguments("descinit", info);
        m_data.assign(static_cast<std::size_t>(ld) * static_cast<std::size_t>(std::max(0, m_localCols)), T{});
    }

    const int* Desc() const { return m_desc; }
    T* Data() { return m_data.data(); }
    const CyclicAxis& RowAxis() const { return m_rowAxis; }
    const CyclicAxis& ColAxis() const { return m_colAxis; }
    int LocalRows() const { return m_localRows; }
    int LocalCols() const { return m_localCols; }
    T& At(int localRow, int localCol) {
        return m_data[static_cast<std::size_t>(localCol) * static_cast<std::size_t>(std::max(1, m_localRows)) +
                      static_cast<std::size_t>(localRow)];
    }
    // The element at global (r, c), 0-based, when this rank holds it.
    T* Find(int r, int c) {
        if (m_rowAxis.Owner(r) != m_rowAxis.Mine || m_colAxis.Owner(c) != m_colAxis.Mine) return nullptr;
        return &At(m_rowAxis.Local(r), m_colAxis.Local(c));
    }

private:
    CyclicAxis m_rowAxis, m_colAxis;
    int m_localRows = 0, m_localCols = 0;
    int m_desc[9] = {};
    std::vector<T> m_data;
};

// The first rank (by number) that has a message, and its message; every rank calls it. Empty
// when none has.
std::string AgreedFailure(const std::string& mine) {
    const int size = Size();
    int first = mine.empty() ? size : Rank();
    MPI_Allreduce(MPI_IN_PLACE, &first, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    if (first == size) return {};
    int length = static_cast<int>(mine.size());
    MPI_Bcast(&length, 1, MPI_INT, first, MPI_COMM_WORLD);
    std::string text = Rank() == first ? mine : std::string(static_cast<std::size_t>(length), ' ');
    MPI_Bcast(text.data(), length, MPI_CHAR, first, MPI_COMM_WORLD);
    return text;
}

unsigned ThreadsPerRank(unsigned threads) {
    if (threads > 0) return threads;
    int local = 1;
    MPI_Comm node;
    MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &node);
    MPI_Comm_size(node, &local);
    MPI_Comm_free(&node);
    return std::max(1u, UsableCpuCount() / static_cast<unsigned>(std::max(1, local)));
}

// What the assembly makes of pair (i, j)'s elements: AReal = -TReal / V plus the inverse tensor
// on the self block, TImag scaled by -1 / V and cleared below 1e-9 (AssembleDipoleMatrix's
// expressions).
struct Assembly {
    const DipolePreparation& Prep;
    double Real(int i, int j, int a, int b, double tReal) const {
        double value = -tReal / Prep.CellVolume;
        if (i == j) value += Prep.AlphaInverse[static_cast<std::size_t>(i - 1)][a][b];
        return value;
    }
    double Imag(double tImag) const {
        const double value = -tImag / Prep.CellVolume;
        return std::fabs(value) < 1e-9 ? 0.0 : value;
    }
};

// The pairs (i >= j, 1-based) whose elements this rank's part of the matrix takes: with `upper`
// those of the blocks (j, i) of the upper triangle, otherwise of every block.
std::vector<std::pair<int, int>> PairsOf(const CyclicAxis& rows, const CyclicAxis& cols, int atoms, bool upper) {
    std::vector<int> rowAtoms, colAtoms;
    for (int i = 0; i < atoms; ++i) {
        if (rows.Owner(3 * i) == rows.Mine) rowAtoms.push_back(i + 1);
        if (cols.Owner(3 * i) == cols.Mine) colAtoms.push_back(i + 1);
    }
    std::vector<std::pair<int, int>> pairs;
    for (int r : rowAtoms)
        for (int c : colAtoms) {
            if (upper && r > c) continue;
            // A block and its mirror both in this rank's part take one pair.
            if (!upper && r < c && rows.Owner(3 * (c - 1)) == rows.Mine && cols.Owner(3 * (r - 1)) == cols.Mine)
                continue;
            pairs.emplace_back(std::max(r, c), std::min(r, c));
        }
    return pairs;
}

// The progress and the stop of one run over the ranks. Every check is collective: each rank
// makes it at the same point of the run, and one reduction gives every rank the pairs done on
// all of them (the progress of the sums: the ranks' shares combined, not rank 0's alone), whether
// a rank failed, and whether a rank was asked to stop. Only rank 0's meter reports, and no meter
// reads a flag itself: a rank that stopped alone would leave the others waiting in a collective
// call.
class RunWatch {
public:
    explicit RunWatch(const DistributedControl& control) : m_meter(control.Meter), m_cancel(control.Cancel) {}

    // A pair loop starts with `pairs` on this rank: the pairs of every rank are the whole of
    // the stage's progress (a pair whose element and its mirror lie with two ranks is computed
    // by both). Collective.
    void Expect(double pairs) {
        MPI_Allreduce(MPI_IN_PLACE, &pairs, 1, MPI_DOUBLE, MPI_SUM, MPI_COMM_WORLD);
        m_pairs = pairs;
        m_done = 0.0;
    }

    // `pairs` done on this rank since the last check, and whether it failed. True when some rank
    // failed; throws CalculationCancelled on every rank when some rank was asked to stop.
    bool Check(double pairs, bool failed) {
        double votes[3] = {pairs, failed ? 1.0 : 0.0, Asked() ? 1.0 : 0.0};
        MPI_Allreduce(MPI_IN_PLACE, votes, 3, MPI_DOUBLE, MPI_SUM, MPI_COMM_WORLD);
        if (votes[2] > 0.0) throw CalculationCancelled();
        m_done += votes[0];
        if (m_meter != nullptr && m_stage == CalcStage::Sums && m_pairs > 0.0)
            m_meter->Advance(std::min(1.0, m_done / m_pairs));
        return votes[1] > 0.0;
    }

    // A stage starts, after a check.
    void Begin(CalcStage stage) {
        Check(0.0, false);
        m_stage = stage;
        if (m_meter != nullptr) m_meter->Begin(stage);
    }

    // The share of the current stage done (the solve's steps), after a check.
    void Advance(double share) {
        Check(0.0, false);
        if (m_meter != nullptr) m_meter->Advance(share);
    }

private:
    bool Asked() const { return m_cancel != nullptr && m_cancel->load(std::memory_order_relaxed); }

    ProgressMeter* m_meter;
    const std::atomic<bool>* m_cancel;
    double m_pairs = 0.0;  // of every rank's pair loop
    double m_done = 0.0;
    CalcStage m_stage = CalcStage::Sums;
};

// The slices of each rank's pairs, the same number on every rank: a check after each, about a
// hundredth of the sums apart, and never fewer than 1024 pairs a slice on a rank.
int SliceCount(long long atoms) {
    const long long perRank = atoms * (atoms + 1) / 2 / Size();
    return static_cast<int>(std::clamp(perRank / 1024, 1LL, 100LL));
}

// The pair loop over this rank's `pairs` in slices, with a check after each slice; every rank
// stops after the slice in which one of them failed. Returns this rank's failure (empty when it
// had none) and adds the seconds of its own slices to `seconds`, the waits left out.
template <typename Sink>
std::string FillChecked(const DipoleInput& in, const DipolePreparation& prep,
                        const std::vector<std::pair<int, int>>& pairs, unsigned threads, const Sink& sink,
                        RunWatch& watch, double& seconds) {
    const int slices = SliceCount(static_cast<long long>(in.Atoms.size()));
    watch.Expect(static_cast<double>(pairs.size()));
    std::string failure;
    std::vector<std::pair<int, int>> slice;
    for (int k = 0; k < slices; ++k) {
        const std::size_t first = pairs.size() * static_cast<std::size_t>(k) / static_cast<std::size_t>(slices);
        const std::size_t last = pairs.size() * static_cast<std::size_t>(k + 1) / static_cast<std::size_t>(slices);
        if (failure.empty()) {
            const double start = MPI_Wtime();
            try {
                slice.assign(pairs.begin() + static_cast<std::ptrdiff_t>(first),
                             pairs.begin() + static_cast<std::ptrdiff_t>(last));
                DipolePairBlocks(in, prep, slice, threads, sink);
            } catch (const std::exception& e) {
                failure = e.what();
            }
            seconds += MPI_Wtime() - start;
        }
        if (watch.Check(static_cast<double>(last - first), !failure.empty())) break;
    }
    return failure;
}

// Fails every rank with the first failing rank's message, when one failed.
void ThrowAgreed(const std::string& failure) {
    if (const std::string agreed = AgreedFailure(failure); !agreed.empty()) {
        if (agreed == ConvergenceMessage()) throw ConvergenceError(agreed);
        throw DipoleError(agreed);
    }
}

// Fills the upper triangle of the Hermitian matrix as LoadHermitian reads it: element (r, c),
// r <= c, is AReal[c][r] - i TImag[c][r], the diagonal real. Returns the first diagonal element
// (1-based) with an imaginary part in this rank's pairs, 0 when none. Throws what the sums throw,
// on every rank.
int FillHermitian(const DipoleInput& in, const DipolePreparation& prep, DistributedMatrix<Complex>& a, unsigned threads,
                  RunWatch& watch, double& seconds) {
    const int atoms = static_cast<int>(in.Atoms.size());
    const Assembly assemble{prep};
    int imaginaryAt = 0;
    const auto sink = [&](int i, int j, const DipolePairBlock& block) {
        // Lower element (3(i-1)+p, 3(j-1)+q) of the pair is upper (c, r) mirrored.
        for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 3; ++q) {
                const int lowerRow = 3 * (i - 1) + p;  // 0-based
                const int lowerCol = 3 * (j - 1) + q;
                if (lowerCol > lowerRow) continue;
                const double re = assemble.Real(i, j, p, q, block.Real[p][q]);
                const double im = assemble.Imag(block.Imag[p][q]);
                if (lowerCol == lowerRow && im != 0.0 && (imaginaryAt == 0 || lowerRow + 1 < imaginaryAt))
                    imaginaryAt = lowerRow + 1;
                if (Complex* e = a.Find(lowerCol, lowerRow))
                    *e = lowerCol == lowerRow ? Complex(re, 0.0) : Complex(re, -im);
            }
    };
    ThrowAgreed(FillChecked(in, prep, PairsOf(a.RowAxis(), a.ColAxis(), atoms, true), threads, sink, watch, seconds));
    return imaginaryAt;
}

// Fills the whole real matrix AReal.
void FillReal(const DipoleInput& in, const DipolePreparation& prep, DistributedMatrix<double>& a, unsigned threads,
              RunWatch& watch, double& seconds) {
    const int atoms = static_cast<int>(in.Atoms.size());
    const Assembly assemble{prep};
    const auto sink = [&](int i, int j, const DipolePairBlock& block) {
        for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 3; ++q) {
                const int r = 3 * (i - 1) + p;
                const int c = 3 * (j - 1) + q;
                // TReal is exactly symmetric: the mirror takes the same value.
                if (double* e = a.Find(r, c)) *e = assemble.Real(i, j, p, q, block.Real[p][q]);
                if (i != j)
                    if (double* e = a.Find(c, r)) *e = assemble.Real(j, i, q, p, block.Real[p][q]);
            }
    };
    ThrowAgreed(FillChecked(in, prep, PairsOf(a.RowAxis(), a.ColAxis(), atoms, false), threads, sink, watch, seconds));
}

// The 3N x 3 stacked identities in the layout of `like`'s grid.
template <typename T>
DistributedMatrix<T> StackedIdentities(const ProcessGrid& grid, int order) {
    DistributedMatrix<T> b(grid, order, 3);
    for (int l = 0; l < b.LocalRows(); ++l)
        for (int k = 0; k < b.LocalCols(); ++k) {
            const int t = b.RowAxis().Global(l);
            if (t % 3 == b.ColAxis().Global(k)) b.At(l, k) = T(1.0);
        }
    return b;
}

// The whole solution on every rank, column-major order x 3.
template <typename T>
std::vector<T> Gathered(DistributedMatrix<T>& x, int order) {
    std::vector<T> whole(static_cast<std::size_t>(order) * 3, T{});
    for (int l = 0; l < x.LocalRows(); ++l)
        for (int k = 0; k < x.LocalCols(); ++k)
            whole[static_cast<std::size_t>(x.ColAxis().Global(k)) * static_cast<std::size_t>(order) +
                  static_cast<std::size_t>(x.RowAxis().Global(l))] = x.At(l, k);
    // Each element has one owner and zeros elsewhere: the sum is exact.
    const int count = static_cast<int>(whole.size() * sizeof(T) / sizeof(double));
    MPI_Allreduce(MPI_IN_PLACE, whole.data(), count, MPI_DOUBLE, MPI_SUM, MPI_COMM_WORLD);
    return whole;
}

// The columns of a step of the factorisation: about a fiftieth of the order, whole blocks of the
// layout (so that every diagonal block starts on a block), at least four blocks.
int StepWidth(int n) { return std::max(4 * kBlockSize, (n / 50 + kBlockSize - 1) / kBlockSize * kBlockSize); }

// A = U^H U of the leading minor of order n in steps, with a check after each: per step the
// diagonal block by pzpotrf, the block row beside it times U11^-H (pztrsm), the trailing matrix
// less U12^H U12 (pzherk), which is what pzpotrf does itself block by block. Returns the order of
// the first leading minor that is not positive definite (the factorisation stops there), 0 for
// none.
int FactorInSteps(DistributedMatrix<Complex>& a, int n, RunWatch& watch) {
    const int width = StepWidth(n);
    const Complex unit(1.0, 0.0);
    const double less = -1.0, keep = 1.0;
    for (int k = 0; k < n; k += width) {
        const int b = std::min(width, n - k);
        const int from = k + 1;  // 1-based
        int info = 0;
        pzpotrf_("U", &b, a.Data(), &from, &from, a.Desc(), &info, 1);
        CheckArguments("pzpotrf", info);
        if (info > 0) return k + info;
        const int rest = n - k - b;
        if (rest > 0) {
            const int beside = from + b;
            pztrsm_("L", "U", "C", "N", &b, &rest, &unit, a.Data(), &from, &from, a.Desc(), a.Data(), &from, &beside,
                    a.Desc());
            pzherk_("U", "C", &rest, &b, &less, a.Data(), &from, &beside, a.Desc(), &keep, a.Data(), &beside, &beside,
                    a.Desc());
        }
        const double left = static_cast<double>(rest) / n;
        watch.Advance(1.0 - left * left * left);
    }
    return 0;
}

// Factorises the leading minor of order n (1-based info; 0 success); then checks the diagonal
// of the factor as dipolesolve.cpp does, for implementations that let a NaN through.
int FactorLeading(DistributedMatrix<Complex>& a, int n, RunWatch& watch) {
    if (n <= 0) return 0;
    if (const int info = FactorInSteps(a, n, watch); info > 0) return info;
    int bad = n + 1;
    for (int p = 0; p < n; ++p)
        if (const Complex* e = a.Find(p, p); e != nullptr && !(e->real() > 0.0)) {
            bad = p + 1;
            break;
        }
    MPI_Allreduce(MPI_IN_PLACE, &bad, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    return bad > n ? 0 : bad;
}

// The pivot at which the factorisation stopped, as FailedPivot of dipolesolve.cpp computes it:
// y = a(f, f) - |U^-H a(1:f-1, f)|^2 over the matrix assembled again, the minor of order f - 1
// factorised; should that minor fail itself, `failed` moves down to its pivot.
double FailedPivot(const DipoleInput& in, const DipolePreparation& prep, const ProcessGrid& grid, int order,
                   unsigned threads, RunWatch& watch, int& failed) {
    for (;;) {
        DistributedMatrix<Complex> a(grid, order, order);
        double seconds = 0.0;
        FillHermitian(in, prep, a, threads, watch, seconds);
        const int lead = failed - 1;
        const int info = FactorLeading(a, lead, watch);
        if (info > 0) {
            failed = info;
            continue;
        }
        const int one = 1;
        if (lead > 0) {
            int solved = 0;
            pztrtrs_("U", "C", "N", &lead, &one, a.Data(), &one, &one, a.Desc(), a.Data(), &one, &failed, a.Desc(),
                     &solved, 1, 1, 1);
            CheckArguments("pztrtrs", solved);
        }
        double parts[2] = {0.0, 0.0};  // the sum of squares, a(f, f)
        const int column = failed - 1;
        for (int r = 0; r < lead; ++r)
            if (const Complex* e = a.Find(r, column)) parts[0] += std::norm(*e);
        if (const Complex* e = a.Find(column, column)) parts[1] = e->real();
        MPI_Allreduce(MPI_IN_PLACE, parts, 2, MPI_DOUBLE, MPI_SUM, MPI_COMM_WORLD);
        // Summed before it is subtracted, as invx does.
        return parts[1] - parts[0];
    }
}

double Now() { return MPI_Wtime(); }

DipoleBlockSums SolveHermitian(const DipoleInput& in, const DipolePreparation& prep, const ProcessGrid& grid,
                               unsigned threads, RunWatch& watch, DistributedTimes& times) {
    const int atoms = static_cast<int>(in.Atoms.size());
    const int order = 3 * atoms;
    DistributedMatrix<Complex> a(grid, order, order);
    watch.Begin(CalcStage::Sums);
    int imaginaryAt = FillHermitian(in, prep, a, threads, watch, times.Sums);
    const double start = Now();
    watch.Begin(CalcStage::Inversion);
    if (imaginaryAt == 0) imaginaryAt = order + 1;
    MPI_Allreduce(MPI_IN_PLACE, &imaginaryAt, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    if (imaginaryAt > order) imaginaryAt = 0;
    const int factored = imaginaryAt > 0 ? imaginaryAt - 1 : order;

    int failed = FactorLeading(a, factored, watch);
    if (failed > 0) {
        a = DistributedMatrix<Complex>(grid, 0, 0);  // its memory is needed again at once
        const double y = FailedPivot(in, prep, grid, order, threads, watch, failed);
        Notice("**********Y IS ******* " + FormatGeneral(y));
        throw InversionError(2);
    }
    if (imaginaryAt > 0) throw InversionError(1);

    DistributedMatrix<Complex> b = StackedIdentities<Complex>(grid, order);
    const int one = 1;
    const int three = 3;
    int info = 0;
    pzpotrs_("U", &order, &three, a.Data(), &one, &one, a.Desc(), b.Data(), &one, &one, b.Desc(), &info, 1);
    CheckArguments("pzpotrs", info);
    const std::vector<Complex> x = Gathered(b, order);
    times.Solve = Now() - start;

    DipoleBlockSums sums;
    sums.AtomAlphaEff.assign(static_cast<std::size_t>(atoms), Matrix3{});
    for (int i = 0; i < atoms; ++i)
        for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 3; ++q) {
                const Complex v = x[static_cast<std::size_t>(q) * static_cast<std::size_t>(order) +
                                    static_cast<std::size_t>(3 * i + p)];
                sums.AtomAlphaEff[static_cast<std::size_t>(i)][p][q] = v.real();
                sums.GyrationSum[p][q] += v.imag();
            }
    return sums;
}

// A = P L U of the real matrix of order n in steps of one block of columns, with a check after
// each, as pdgetrf goes itself: per step the block column from the diagonal down by pdgetrf
// (partial pivoting over the whole remaining column), its interchanges applied to the columns
// either side (pdlaswp), the block row beside it times L11^-1 (pdtrsm), the trailing matrix less
// L21 U12 (pdgemm). One block at a time because the interchanges of a block are at hand on every
// process row only until the next block's are found. The pivots are pdgetrf's, by global row.
// Returns 0, or the (global) index of the first exactly zero pivot, at which it stops.
int LuInSteps(DistributedMatrix<double>& a, int n, int* pivots, RunWatch& watch) {
    const double unit = 1.0, less = -1.0;
    const int one = 1;
    for (int k = 0; k < n; k += kBlockSize) {
        const int b = std::min(kBlockSize, n - k);
        const int from = k + 1;  // 1-based
        const int last = k + b;
        const int rows = n - k;
        int info = 0;
        pdgetrf_(&rows, &b, a.Data(), &from, &from, a.Desc(), pivots, &info);
        CheckArguments("pdgetrf", info);
        if (info > 0) return k + info;
        if (k > 0) pdlaswp_("F", "R", &k, a.Data(), &one, &one, a.Desc(), &from, &last, pivots, 1, 1);
        const int rest = n - last;
        if (rest > 0) {
            const int beside = last + 1;
            pdlaswp_("F", "R", &rest, a.Data(), &one, &beside, a.Desc(), &from, &last, pivots, 1, 1);
            pdtrsm_("L", "L", "N", "U", &b, &rest, &unit, a.Data(), &from, &from, a.Desc(), a.Data(), &from, &beside,
                    a.Desc());
            pdgemm_("N", "N", &rest, &rest, &b, &less, a.Data(), &beside, &from, a.Desc(), a.Data(), &from, &beside,
                    a.Desc(), &unit, a.Data(), &beside, &beside, a.Desc());
        }
        const double left = static_cast<double>(rest) / n;
        watch.Advance(1.0 - left * left * left);
    }
    return 0;
}

// The real matrix by whole rows, each atom's three rows on one rank (atom k on rank k mod P),
// for the Gauss-Jordan inversion below: row t (1-based) is Row(t)[1 .. order].
class RowMatrix {
public:
    explicit RowMatrix(int atoms)
        : m_order(3 * atoms), m_rows{Size(), Rank(), 3}, m_cols{1, 0, 3}, m_local(m_rows.Count(m_order)) {
        m_data.assign(static_cast<std::size_t>(m_local) * static_cast<std::size_t>(m_order + 1), 0.0);
    }

    const CyclicAxis& Rows() const { return m_rows; }
    const CyclicAxis& Cols() const { return m_cols; }
    int LocalRows() const { return m_local; }
    bool Mine(int t) const { return m_rows.Owner(t - 1) == m_rows.Mine; }
    double* Row(int t) { return LocalRow(m_rows.Local(t - 1)); }
    double* LocalRow(int l) {
        return m_data.data() + static_cast<std::size_t>(l) * static_cast<std::size_t>(m_order + 1);
    }
    // The global row (1-based) of local row l.
    int Global(int l) const { return m_rows.Global(l) + 1; }

private:
    int m_order;
    CyclicAxis m_rows, m_cols;
    int m_local;
    std::vector<double> m_data;
};

// InvertReal (routines.h) over the ranks by whole rows: each step does to every element what
// InvertReal does, in the same order. The owner of the pivot row picks the pivot and scales the
// row, which every rank then receives to update its own rows. So the verdict is InvertReal's,
// "singular matrix (zero pivot in row <i>)" with its row i, thrown on every rank, and for a
// matrix it finds regular the block sums of its inverse as BlockSumsOfInverse adds them.
DipoleBlockSums GaussJordanByRows(RowMatrix& a, int atoms, RunWatch& watch) {
    const int n = 3 * atoms;
    std::vector<int> perm(static_cast<std::size_t>(n) + 1);
    for (int t = 0; t <= n; ++t) perm[static_cast<std::size_t>(t)] = t;
    std::vector<double> pivotRow(static_cast<std::size_t>(n) + 1);
    double* r = pivotRow.data();
    const int stride = std::max(1, n / 50);
    for (int i = 1; i <= n; ++i) {
        if (i % stride == 0) watch.Advance(static_cast<double>(i - 1) / n);
        const int owner = a.Rows().Owner(i - 1);
        double head[2] = {0.0, 0.0};  // the pivot's column and value
        if (owner == Rank()) {
            double* ai = a.Row(i);
            int c = i;
            double v = ai[i];
            for (int j = i + 1; j <= n; ++j)
                if (std::fabs(ai[j]) - std::fabs(v) > 0.0) {
                    c = j;
                    v = ai[j];
                }
            if (v != 0.0)
                for (int j = 1; j <= n; ++j) {
                    if (j == i) {
                        const double sc = ai[c];
                        ai[c] = ai[i];
                        ai[i] = -sc / v;
                    }
                    ai[j] /= v;
                    r[j] = ai[j];
                }
            head[0] = c;
            head[1] = v;
        }
        MPI_Bcast(head, 2, MPI_DOUBLE, owner, MPI_COMM_WORLD);
        const int c = static_cast<int>(head[0]);
        const double v = head[1];
        if (v == 0.0) throw NumericError("singular matrix (zero pivot in row " + std::to_string(i) + ")");
        MPI_Bcast(r + 1, n, MPI_DOUBLE, owner, MPI_COMM_WORLD);
        for (int l = 0; l < a.LocalRows(); ++l) {
            if (a.Global(l) == i) {
                a.LocalRow(l)[i] = 1.0 / v;
                continue;
            }
            double* ao = a.LocalRow(l);
            const double so = ao[c];
            ao[c] = ao[i];
            ao[i] = -so / v;
            for (int j = 1; j < i; ++j) ao[j] -= r[j] * so;
            for (int j = i + 1; j <= n; ++j) ao[j] -= r[j] * so;
        }
        std::swap(perm[static_cast<std::size_t>(i)], perm[static_cast<std::size_t>(c)]);
    }
    // InvertReal's closing row swaps, followed by where each row ends up instead of moving it.
    std::vector<int> holder(static_cast<std::size_t>(n) + 1);  // the row now at each place
    for (int t = 0; t <= n; ++t) holder[static_cast<std::size_t>(t)] = t;
    for (int i = 1; i <= n; ++i) {
        if (perm[static_cast<std::size_t>(i)] == i) continue;
        int j = i + 1;
        while (j <= n && perm[static_cast<std::size_t>(j)] != i) ++j;
        if (j > n) continue;
        std::swap(perm[static_cast<std::size_t>(i)], perm[static_cast<std::size_t>(j)]);
        std::swap(holder[static_cast<std::size_t>(i)], holder[static_cast<std::size_t>(j)]);
    }
    // BlockSumsOfInverse over the rows this rank holds; each sum has one owner.
    std::vector<double> eff(static_cast<std::size_t>(9 * atoms), 0.0);
    for (int t = 1; t <= n; ++t) {
        const int row = holder[static_cast<std::size_t>(t)];
        if (!a.Mine(row)) continue;
        const double* x = a.Row(row);
        const int i = (t - 1) / 3, p = (t - 1) % 3;
        for (int j = 0; j < atoms; ++j)
            for (int q = 0; q < 3; ++q) eff[static_cast<std::size_t>(9 * i + 3 * p + q)] += x[3 * j + q + 1];
    }
    MPI_Allreduce(MPI_IN_PLACE, eff.data(), static_cast<int>(eff.size()), MPI_DOUBLE, MPI_SUM, MPI_COMM_WORLD);
    DipoleBlockSums sums;
    sums.AtomAlphaEff.assign(static_cast<std::size_t>(atoms), Matrix3{});
    for (int i = 0; i < atoms; ++i)
        for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 3; ++q)
                sums.AtomAlphaEff[static_cast<std::size_t>(i)][p][q] = eff[static_cast<std::size_t>(9 * i + 3 * p + q)];
    return sums;
}

// Where the single process goes when LU meets an exactly zero pivot: the Gauss-Jordan inversion,
// of the matrix assembled again by whole rows.
DipoleBlockSums InvertRealByRows(const DipoleInput& in, const DipolePreparation& prep, unsigned threads,
                                 RunWatch& watch) {
    const int atoms = static_cast<int>(in.Atoms.size());
    RowMatrix a(atoms);
    const Assembly assemble{prep};
    const auto sink = [&](int i, int j, const DipolePairBlock& block) {
        for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 3; ++q) {
                const int r = 3 * (i - 1) + p + 1;
                const int c = 3 * (j - 1) + q + 1;
                if (a.Mine(r)) a.Row(r)[c] = assemble.Real(i, j, p, q, block.Real[p][q]);
                if (i != j && a.Mine(c)) a.Row(c)[r] = assemble.Real(j, i, q, p, block.Real[p][q]);
            }
    };
    double seconds = 0.0;
    ThrowAgreed(FillChecked(in, prep, PairsOf(a.Rows(), a.Cols(), atoms, false), threads, sink, watch, seconds));
    return GaussJordanByRows(a, atoms, watch);
}

DipoleBlockSums SolveReal(const DipoleInput& in, const DipolePreparation& prep, const ProcessGrid& grid,
                          unsigned threads, RunWatch& watch, DistributedTimes& times) {
    const int atoms = static_cast<int>(in.Atoms.size());
    const int order = 3 * atoms;
    DistributedMatrix<double> a(grid, order, order);
    watch.Begin(CalcStage::Sums);
    FillReal(in, prep, a, threads, watch, times.Sums);
    const double start = Now();
    watch.Begin(CalcStage::Inversion);
    const int one = 1;
    std::vector<int> pivots(static_cast<std::size_t>(a.LocalRows() + kBlockSize));
    int info = LuInSteps(a, order, pivots.data(), watch);
    if (info > 0) {
        // An exactly zero pivot: the single process's own verdict, as it reaches it.
        a = DistributedMatrix<double>(grid, 0, 0);  // its memory is needed again at once
        DipoleBlockSums sums = InvertRealByRows(in, prep, threads, watch);
        times.Solve = Now() - start;
        return sums;
    }
    DistributedMatrix<double> b = StackedIdentities<double>(grid, order);
    const int three = 3;
    pdgetrs_("N", &order, &three, a.Data(), &one, &one, a.Desc(), pivots.data(), b.Data(), &one, &one, b.Desc(), &info,
             1);
    CheckArguments("pdgetrs", info);
    const std::vector<double> x = Gathered(b, order);
    times.Solve = Now() - start;

    DipoleBlockSums sums;
    sums.AtomAlphaEff.assign(static_cast<std::size_t>(atoms), Matrix3{});
    for (int i = 0; i < atoms; ++i)
        for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 3; ++q)
                sums.AtomAlphaEff[static_cast<std::size_t>(i)][p][q] =
                    x[static_cast<std::size_t>(q) * static_cast<std::size_t>(order) +
                      static_cast<std::size_t>(3 * i + p)];
    return sums;
}

// The memory limit of one rank, the same on every rank: `limit`, or the least memory available
// on any machine of the job divided among its ranks there.
std::uint64_t RankLimit(std::uint64_t limit) {
    if (limit > 0) return limit;
    MPI_Comm node;
    MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &node);
    int local = 1;
    MPI_Comm_size(node, &local);
    MPI_Comm_free(&node);
    const std::optional<std::uint64_t> available = AvailableMemory();
    unsigned long long share = available ? *available / static_cast<std::uint64_t>(std::max(1, local)) : 0;
    // Unknown on one machine: no limit there.
    if (!available) share = ~0ULL;
    MPI_Allreduce(MPI_IN_PLACE, &share, 1, MPI_UNSIGNED_LONG_LONG, MPI_MIN, MPI_COMM_WORLD);
    return share;
}

}  // namespace

OpticalTensors DistributedTensors(const DipoleInput& in, const DipolePreparation& prep, const OpticsSettings& settings,
                                  unsigned threads, DistributedTimes* times, const DistributedControl& control) {
    if (!Running()) throw std::logic_error("DistributedTensors needs MPI started (girovan::mpi::JobEnvironment)");
    threads = ThreadsPerRank(threads);
    const ProcessGrid grid;
    // The solve's BLAS runs on the threads this rank's share of the CPUs allows.
    const ScopedBlasThreads blas(static_cast<int>(threads));
    RunWatch watch(control);
    DistributedTimes spent;
    DipoleBlockSums sums = in.Atoms.empty()       ? DipoleBlockSums{}
                           : settings.OptRotation ? SolveHermitian(in, prep, grid, threads, watch, spent)
                                                  : SolveReal(in, prep, grid, threads, watch, spent);
    if (times != nullptr) *times = spent;
    watch.Begin(CalcStage::Tensors);
    return OpticalTensorsFromBlockSums(in, prep, std::move(sums), settings);
}

std::vector<Matrix3> InvertedBlockSumsByRows(int atoms, const std::function<void(int, double*)>& row) {
    RowMatrix a(std::max(0, atoms));
    for (int l = 0; l < a.LocalRows(); ++l) row(a.Global(l), a.LocalRow(l));
    RunWatch watch({});
    return GaussJordanByRows(a, std::max(0, atoms), watch).AtomAlphaEff;
}

RunCost DistributedRunCost(const ProgramState& state, unsigned threads) {
    RunCost cost = EstimateGoCost(state, ThreadsPerRank(threads));
    cost.Ranks = Size();
    const long long atoms = cost.Atoms;
    cost.MemoryBytes = DistributedRankBytes(atoms, state.OptRotation, cost.Ranks, state.CalcBonds, 0);
    // The pairs and the factorisation are shared out; the tensors are every rank's.
    cost.SumsSeconds /= cost.Ranks;
    cost.InversionSeconds /= cost.Ranks;
    return cost;
}

GoResult RunGoDistributed(ProgramState& state, const NumberLocale& locale, const RunControl& control) {
    const RunCost cost = DistributedRunCost(state, control.Threads);
    // What the meter may do: report, on rank 0. The stop is the ranks' common decision.
    RunControl shown;
    if (Rank() == 0) {
        shown.OnEstimate = control.OnEstimate;
        shown.OnProgress = control.OnProgress;
    }
    if (shown.OnEstimate) shown.OnEstimate(cost);
    ProgressMeter meter(shown);
    meter.SetCost(cost);
    // A cancelled run gives the state back as it found it, as RunGo does.
    std::optional<ProgramState> before;
    if (control.Cancel != nullptr) before = state;
    const DistributedControl watched{&meter, control.Cancel};
    try {
        GoResult result = RunGoWithEngine(
            state, locale,
            [&](const DipoleInput& in, const DipolePreparation& prep, const OpticsSettings& settings) {
                return DistributedTensors(in, prep, settings, control.Threads, nullptr, watched);
            },
            Rank() == 0);
        meter.Finish();
        return result;
    } catch (const CalculationCancelled&) {
        if (before) state = std::move(*before);
        throw;
    }
}

std::uint64_t DistributedRankBytes(long long atoms, bool optRotation, int ranks, bool bondReport, int rank) {
    const auto n = static_cast<std::uint64_t>(std::max(0LL, atoms));
    const std::uint64_t order = 3 * n;
    const auto [rows, cols] = GridShape(std::max(1, ranks));
    const std::uint64_t element = optRotation ? 16 : 8;
    const std::uint64_t localRows = order / static_cast<std::uint64_t>(rows) + kBlockSize;
    const std::uint64_t localCols = order / static_cast<std::uint64_t>(cols) + kBlockSize;
    const std::uint64_t bondTable = rank == 0 ? 8 * (n + 1) * (n + 1) : 0;
    const std::uint64_t bondLines = rank == 0 && bondReport && n > 0 ? 112 * n * (n - 1) : 0;
    return element * localRows * localCols + bondTable + 1024 * n + 2 * 16 * 3 * order + kShellTableBytes + bondLines;
}

bool ShouldDistribute(const ProgramState& state, std::uint64_t limit, bool asked, unsigned threads) {
    if (!Running() || Size() < 2) return false;
    if (asked) return true;
    const RunCost cost = EstimateGoCost(state, threads);
    return cost.MemoryBytes > RankLimit(limit);
}

void CheckDistributedRunFits(const ProgramState& state, std::uint64_t limit) {
    const int ranks = Size();
    const long long atoms = std::max(0, state.Cryst.NUnitCell);
    // Rank 0 needs most; every rank works out the same verdict.
    const std::uint64_t first = DistributedRankBytes(atoms, state.OptRotation, ranks, state.CalcBonds, 0);
    const std::uint64_t others = DistributedRankBytes(atoms, state.OptRotation, ranks, state.CalcBonds, 1);
    const std::uint64_t have = RankLimit(limit);
    if (first <= have) return;
    const std::string than = limit > 0 ? "the limit of " + FormatBytes(have) + "."
                                       : "the " + FormatBytes(have) + " available.";
    const std::string held = "The unit cell holds " + std::to_string(atoms) + " atoms: ";
    if (!state.CalcBonds || ranks == 1 || others > have)
        throw ResourceError(held + "each of the " + std::to_string(ranks) + " ranks needs " + FormatBytes(first) +
                            " of memory, more than " + than);
    throw ResourceError(held + "rank 0 needs " + FormatBytes(first) +
                        " of memory with the bond distances of the report (each of the other " +
                        std::to_string(ranks - 1) + " ranks " + FormatBytes(others) + "), more than " + than);
}

}  // namespace girovan::mpi
