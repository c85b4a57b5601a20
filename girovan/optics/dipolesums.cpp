#include "girovan/optics/dipolesums.h"

#include "girovan/optics/cpucount.h"
#include "girovan/optics/parallelranges.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <thread>
#include <utility>

namespace girovan {

namespace {

// The decimal values of pi and its multiples used by the sums. They are kept as written in
// the original program, since the results (and the reference outputs) depend on them.
constexpr double kPi = 3.141592653589;
constexpr double kTwoPi = 6.283185307178;
constexpr double kFourPi = 12.566370614356;
constexpr double kPiSquared = 9.869604401084375;
constexpr double kTwoPiSquared = 19.73920880216875;
constexpr double kFourPiCubed = 124.02510672110533;
constexpr double kTwoOverSqrtPi = 2.0 * std::numbers::inv_sqrtpi;
constexpr double kDegree = std::numbers::pi / 180.0;

// Accuracy asked of the error function in the real-space sum.
constexpr double kErfEps = 1e-11;
// Shell tolerance on the integer index norm and the per-element convergence threshold.
constexpr double kShellTol = 1e-5;
constexpr double kConverged = 1e-7;

Vector3 MatVec(const Matrix3& m, const Vector3& v) {
    Vector3 r{};
    for (int a = 0; a < 3; ++a) r[a] = m[a][0] * v[0] + m[a][1] * v[1] + m[a][2] * v[2];
    return r;
}

Vector3 Column(const Matrix3& m, int k) { return {m[0][k], m[1][k], m[2][k]}; }

Vector3 Cross(const Vector3& p, const Vector3& q) {
    return {p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
}

double Dot(const Vector3& p, const Vector3& q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; }

std::string CellText(const DipoleInput& in) {
    return FormatGeneral(in.CellA) + ", " + FormatGeneral(in.CellB) + ", " + FormatGeneral(in.CellC) + ", " +
           FormatGeneral(in.CellAlpha) + ", " + FormatGeneral(in.CellBeta) + ", " + FormatGeneral(in.CellGamma);
}

[[noreturn]] void ThrowBadCell(const DipoleInput& in) {
    throw DipoleError("The cell " + CellText(in) + " has zero or negative volume");
}

std::string AtomName(const DipoleInput& in, std::size_t index) {
    std::string text = "atom " + std::to_string(index + 1);
    if (!in.Atoms[index].Label.empty()) text += " (" + in.Atoms[index].Label + ")";
    return text;
}

// True when some element of `now` differs from `before` by kConverged or more.
bool Moved(const Matrix3& now, const Matrix3& before) {
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            if (std::fabs(now[a][b] - before[a][b]) >= kConverged) return true;
    return false;
}

// Stops a sum that has run past the last shell allowed: it has not converged and would run on
// for hours (R or RS far from the cell's scale).
void CheckShellBound(double p) {
    if (p > kMaxLatticeShells + 0.5) throw ConvergenceError(ConvergenceMessage());
}

// floor(sqrt(n)) for 0 <= n < 2^52: the square root of such an integer is correctly rounded, so
// a perfect square gives its root exactly and no other value can be one.
long FloorRoot(long n) { return static_cast<long>(std::sqrt(static_cast<double>(n))); }

// Calls visit(i, j, k) for every lattice index whose norm i^2 + j^2 + k^2 lies within kShellTol
// of p, in the order of the loops i, j, k = -l .. l with l = floor(sqrt(p)); the order of the
// terms fixes the rounding of the sums. j runs only where i^2 + j^2 fits and k follows from i
// and j, so a shell costs O(l^2), not O(l^3). Returns whether there was any such index.
template <typename Visit>
bool ForEachShellPoint(double p, Visit&& visit) {
    const double target = std::nearbyint(p);
    if (std::fabs(target - p) > kShellTol) return false;
    const long norm = static_cast<long>(target);
    const long l = static_cast<long>(std::sqrt(p));
    bool any = false;
    for (long i = -l; i <= l; ++i) {
        const long restI = norm - i * i;
        if (restI < 0) continue;
        const long reach = std::min(l, FloorRoot(restI));
        for (long j = -reach; j <= reach; ++j) {
            const long rest = restI - j * j;
            const long root = FloorRoot(rest);
            if (root * root != rest || root > l) continue;
            const int k = static_cast<int>(root);
            any = true;
            visit(static_cast<int>(i), static_cast<int>(j), -k);
            if (k != 0) visit(static_cast<int>(i), static_cast<int>(j), k);
        }
    }
    return any;
}

void CheckWorkMatrix(int rows, int cols, int order, const char* name) {
    if (rows < order + 1 || cols < order + 1)
        throw RangeError(std::string(name) + " is too small for order " + std::to_string(order));
}

}  // namespace

std::string ConvergenceMessage() {
    return "The lattice sums did not converge within " + std::to_string(kMaxLatticeShells) +
           " shells: check the Ewald parameters R and RS.";
}

void CellMatrices(const DipoleInput& in, Matrix3& m, Matrix3& w) {
    const double ca = std::cos(in.CellAlpha * kDegree);
    const double sa = std::sin(in.CellAlpha * kDegree);
    const double cb = std::cos(in.CellBeta * kDegree);
    const double cg = std::cos(in.CellGamma * kDegree);
    const double sg = std::sin(in.CellGamma * kDegree);
    // Angles that close no cell leave nothing (or less) under the root; !(x > 0) also catches
    // NaN parameters.
    const double t = (cb - ca * cg) / sg;
    const double radicand = sa * sa - t * t;
    if (!(sg > 0.0) || !(radicand > 0.0) || !(in.CellA > 0.0) || !(in.CellB > 0.0) || !(in.CellC > 0.0))
        ThrowBadCell(in);
    const double root = std::sqrt(radicand);

    m = Matrix3{
        {{in.CellA * sg, 0.0, in.CellC * t}, {in.CellA * cg, in.CellB, in.CellC * ca}, {0.0, 0.0, in.CellC * root}}};

    const double d = sg * root;
    w = Matrix3{{{1.0 / sg, 0.0, -t / d}, {-cg / sg, 1.0, -(sg * ca - t * cg) / d}, {0.0, 0.0, sg / d}}};
}

Vector3 DirectionVector(const Matrix3& m, int u, int v, int w) {
    if (u == 0 && v == 0 && w == 0) throw DipoleError("The direction [0 0 0] has no orientation");
    const Vector3 s = MatVec(m, {static_cast<double>(u), static_cast<double>(v), static_cast<double>(w)});
    const double length = std::sqrt(Dot(s, s));
    return {s[0] / length, s[1] / length, s[2] / length};
}

double DipoleCellVolume(const DipoleInput& in) {
    const double alpha = in.CellAlpha * kDegree;
    const double beta = in.CellBeta * kDegree;
    const double gamma = in.CellGamma * kDegree;
    const double s = (alpha + beta + gamma) / 2.0;
    const double product = std::sin(s) * std::sin(s - alpha) * std::sin(s - beta) * std::sin(s - gamma);
    if (!(product > 0.0)) return 0.0;
    return in.CellA * in.CellB * in.CellC * 2.0 * std::sqrt(product);
}

double RenormalisePolarisabilities(DipoleInput& in) {
    const double volume = DipoleCellVolume(in);
    if (!(volume > 0.0)) ThrowBadCell(in);
    double sum = 0.0;
    for (const DipoleAtom& atom : in.Atoms) sum += (atom.Polar[0][0] + atom.Polar[1][1] + atom.Polar[2][2]) / 3.0;
    const double n2 = in.MeanIndex * in.MeanIndex;
    const double denominator = (kFourPi / (3.0 * volume)) * sum;
    if (denominator == 0.0) throw DipoleError("The mean polarisabilities of the atoms add up to zero");
    const double factor = ((n2 - 1.0) / (n2 + 2.0)) / denominator;
    for (DipoleAtom& atom : in.Atoms)
        for (auto& row : atom.Polar)
            for (double& value : row) value *= factor;
    return factor;
}

int RealSpaceSum(const Matrix3& m, double ewaldR, double ewaldRS, const Vector3& d, double x, Matrix3& s0,
                 Tensor3& s1) {
    s0 = Matrix3{};
    s1 = Tensor3{};
    const bool self = std::sqrt(Dot(d, d)) <= 1e-5;
    const double a = x * (ewaldR * ewaldR * ewaldR);
    int unchanged = 0;
    int shells = 0;
    for (double p = -0.999999 + 1.0; unchanged < 2; p += 1.0) {
        if (p <= 0.1 && self) continue;
        CheckShellBound(p);
        const Matrix3 before = s0;
        const bool any = ForEachShellPoint(p, [&](int i, int j, int k) {
            const Vector3 n = MatVec(m, {static_cast<double>(i), static_cast<double>(j), static_cast<double>(k)});
            const Vector3 r = {n[0] - d[0], n[1] - d[1], n[2] - d[2]};
            const double r2 = Dot(r, r);
            const double u = std::sqrt(r2) * ewaldR / ewaldRS;
            double mexp = -u * u;
            if (std::fabs(mexp) > 75.0) mexp = -75.0;
            double e = std::exp(mexp);
            if (std::fabs(e) < 1e-30) e = 0.0;
            const double f = ErrorFunction(u, kErfEps);
            // B(u) = A erfc(u) / u; C and D are its first and second derivatives.
            const double bb = (1.0 - f) * a / u;
            double cc = (-a * kTwoOverSqrtPi * e - bb) / u;
            double dd = (bb / u - cc + a * kTwoOverSqrtPi * (1.0 / u + 2.0 * u) * e) / u;
            if (std::fabs(cc) < 1e-25) cc = 0.0;
            if (std::fabs(dd) < 1e-25) dd = 0.0;
            const double radial = dd - cc / u;
            const double tangential = cc / u;
            for (int p1 = 0; p1 < 3; ++p1)
                for (int p2 = 0; p2 < 3; ++p2) {
                    const double t = radial * r[p1] * r[p2] / r2 + (p1 == p2 ? tangential : 0.0);
                    s0[p1][p2] -= t;
                    for (int p3 = 0; p3 < 3; ++p3) s1[p1][p2][p3] += t * kTwoPi * r[p3];
                }
        });
        if (!any) continue;
        unchanged = Moved(s0, before) ? 0 : unchanged + 1;
        shells = static_cast<int>(p);
    }
    return shells;
}

int ReciprocalSpaceSum(const Matrix3& g, const Vector3& d, double ewaldRS, double ewaldR, Matrix3& k0, Matrix3& ks,
                       Tensor3& k1) {
    k0 = Matrix3{};
    ks = Matrix3{};
    k1 = Tensor3{};
    const double rs2 = ewaldRS * ewaldRS;
    const double r2 = ewaldR * ewaldR;
    const double kk = kFourPiCubed * rs2 / r2;
    const double piRsR = kPi * ewaldRS / ewaldR;
    const double firstOrder = kTwoPiSquared * rs2 / r2;
    int unchanged = 0;
    int shells = 0;
    for (double p = 1e-6 + 1.0; unchanged < 2; p += 1.0) {
        CheckShellBound(p);
        const Matrix3 before0 = k0;
        const Matrix3 beforeS = ks;
        const bool any = ForEachShellPoint(p, [&](int h, int k, int m) {
            const Vector3 gv = MatVec(g, {static_cast<double>(h), static_cast<double>(k), static_cast<double>(m)});
            const double g2 = Dot(gv, gv);
            double x = piRsR * piRsR * g2;
            if (std::fabs(x) > 50.0) x = 50.0;
            const double y = kPiSquared * g2 * rs2 / r2;
            const double phi = Dot(d, gv);
            const double c = std::cos(kTwoPi * phi);
            const double s = std::sin(kTwoPi * phi);
            const double ex = std::exp(-x);
            const double f = -kFourPi * ex / g2;
            const double hh = ex * r2 / (kPiSquared * rs2 * g2);
            const double h1 = -hh - hh / y;
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) {
                    ks[a][b] -= f * s * gv[a] * gv[b];
                    k0[a][b] -= f * c * gv[a] * gv[b];
                    for (int e = 0; e < 3; ++e)
                        k1[a][b][e] += kk * s *
                                       (firstOrder * h1 * gv[a] * gv[b] * gv[e] +
                                        hh * ((b == e ? gv[a] : 0.0) + (a == e ? gv[b] : 0.0)));
                }
        });
        if (!any) continue;
        unchanged = (Moved(k0, before0) || Moved(ks, beforeS)) ? 0 : unchanged + 1;
        shells = static_cast<int>(p);
    }
    return shells;
}

DipolePreparation PrepareDipoleCalculation(DipoleInput& in, bool bondTable) {
    const std::size_t count = in.Atoms.size();
    if (!in.AlphaPrepared)
        for (DipoleAtom& atom : in.Atoms) {
            const double alpha = atom.Polar[0][0];
            atom.Polar = Matrix3{{{alpha, 0.0, 0.0}, {0.0, alpha, 0.0}, {0.0, 0.0, alpha}}};
        }
    for (const DipoleAtom& atom : in.Atoms)
        for (int a = 0; a < 3; ++a)
            if (std::fabs(atom.Polar[a][a]) < 1e-4) throw DipoleError("One of your atoms has zero polarisability");
    if (!(in.EwaldR > 0.0) || !(in.EwaldRS > 0.0))
        throw DipoleError("The Ewald parameters R = " + FormatGeneral(in.EwaldR) +
                          " and RS = " + FormatGeneral(in.EwaldRS) + " must be positive");
    if (!(in.EwaldR >= kMinEwaldR && in.EwaldR <= kMaxEwaldR))
        throw DipoleError("The Ewald parameter R = " + FormatGeneral(in.EwaldR) + " is outside the range " +
                          FormatGeneral(kMinEwaldR) + " to " + FormatGeneral(kMaxEwaldR) +
                          " in which the lattice sums converge (the default is sqrt(pi) = "
                          "1.77245385090552)");
    if (!(in.Lambda > 0.0)) throw DipoleError("The wavelength " + FormatGeneral(in.Lambda) + " must be positive");

    DipolePreparation prep;
    CellMatrices(in, prep.CellMatrix, prep.RecipMatrix);
    const Vector3 s = DirectionVector(prep.CellMatrix, in.DirU, in.DirV, in.DirW);
    prep.DirOrthX = s[0];
    prep.DirOrthY = s[1];
    prep.DirOrthZ = s[2];

    prep.CellVec.resize(count);
    for (std::size_t i = 0; i < count; ++i) prep.CellVec[i] = MatVec(prep.CellMatrix, in.Atoms[i].Pos);

    if (in.Renormalise) prep.RenormFactor = RenormalisePolarisabilities(in);

    const int n = static_cast<int>(count);
    if (bondTable) {
        prep.BondDist.resize(n + 1, n + 1);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                const Vector3& xi = prep.CellVec[static_cast<std::size_t>(i - 1)];
                const Vector3& xj = prep.CellVec[static_cast<std::size_t>(j - 1)];
                const Vector3 r = {xj[0] - xi[0], xj[1] - xi[1], xj[2] - xi[2]};
                prep.BondDist[i][j] = std::sqrt(Dot(r, r));
            }
    }

    static constexpr int kPairs[3][2] = {{1, 2}, {2, 0}, {0, 1}};
    for (int k = 0; k < 3; ++k) {
        const Vector3 cross = Cross(Column(prep.CellMatrix, kPairs[k][0]), Column(prep.CellMatrix, kPairs[k][1]));
        const double triple = Dot(Column(prep.CellMatrix, k), cross);
        if (k == 0) {
            if (!(triple > 0.0)) ThrowBadCell(in);
            prep.CellVolume = triple;
        }
        for (int a = 0; a < 3; ++a) prep.Recip[a][k] = cross[a] / triple;
    }

    prep.AlphaInverse.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        try {
            prep.AlphaInverse[i] = Invert3(in.Atoms[i].Polar);
        } catch (const NumericError&) {
            throw DipoleError("The polarisability tensor of " + AtomName(in, i) + " is singular");
        }
    }
    return prep;
}

namespace {

// The lattice points of one sum by shell (index norm i^2 + j^2 + k^2), in the order of
// ForEachShellPoint, each with what its terms need that does not depend on the pair. Shells are
// made as the first pair reaches them and then read by every pair on every thread: a shell below
// the published count is complete and never changes again.
template <typename Point>
class ShellTable {
public:
    using Indices = std::vector<std::array<int, 3>>;
    using Finish = std::function<void(std::vector<Point>&, const Indices&)>;

    // `make` gives the point of lattice index (i, j, k); `finish`, when given, completes each
    // shell from its points and their indices.
    template <typename Make>
    explicit ShellTable(Make make, Finish finish = {}) : m_make(std::move(make)), m_finish(std::move(finish)) {}

    // The points of shell `norm` (0 .. kMaxLatticeShells).
    const std::vector<Point>& Shell(long norm) {
        const std::size_t index = static_cast<std::size_t>(norm);
        if (index < m_built.load(std::memory_order_acquire)) return At(index);
        const std::lock_guard<std::mutex> lock(m_mutex);
        std::size_t built = m_built.load(std::memory_order_relaxed);
        for (; built <= index; ++built) {
            std::unique_ptr<Block>& block = m_blocks[built / kBlockShells];
            if (!block) block = std::make_unique<Block>();
            std::vector<Point>& shell = (*block)[built % kBlockShells];
            Indices indices;
            ForEachShellPoint(static_cast<double>(built), [&](int i, int j, int k) {
                shell.push_back(m_make(i, j, k));
                indices.push_back({i, j, k});
            });
            shell.shrink_to_fit();
            if (m_finish) m_finish(shell, indices);
        }
        m_built.store(built, std::memory_order_release);
        return At(index);
    }

private:
    // The shells sit in blocks that never move once made, so that a reader needs no lock while
    // the table grows; the sums rarely go past the first block.
    static constexpr std::size_t kBlockShells = 64;
    using Block = std::array<std::vector<Point>, kBlockShells>;

    const std::vector<Point>& At(std::size_t index) const {
        return (*m_blocks[index / kBlockShells])[index % kBlockShells];
    }

    std::function<Point(int, int, int)> m_make;
    Finish m_finish;
    std::array<std::unique_ptr<Block>, kMaxLatticeShells / kBlockShells + 1> m_blocks{};
    std::atomic<std::size_t> m_built{0};
    std::mutex m_mutex;
};

// A point of the reciprocal sum: the reciprocal vector, its factor -4 pi exp(-x) / g^2 of the
// cosine and sine parts, and the two factors of the first-order term. The first-order bracket
// itself (27 products) is formed again for each pair: kept in the table it would make the
// points five times larger and the loop no faster, their reads costing what the products save.
struct ReciprocalPoint {
    Vector3 G{};
    double F = 0.0;
    double FirstOrderH1 = 0.0;  // 2 pi^2 RS^2 / R^2 times h1
    double HH = 0.0;
    // The point -g of the same shell: its index, and whether it comes later in the shell. The
    // phase of -g is minus that of g to the last bit (the products and the sum of d . g change
    // sign exactly), so the cosine is the same and the sine changes sign: each pair of points
    // needs one sine and one cosine.
    std::uint32_t Partner = 0;
    bool Leads = false;
};

// The shell tables of one pair loop, with the constants of its sums.
class LatticeTables {
public:
    LatticeTables(const DipoleInput& in, const DipolePreparation& prep)
        : m_direct([&m = prep.CellMatrix](int i, int j, int k) {
              return MatVec(m, {static_cast<double>(i), static_cast<double>(j), static_cast<double>(k)});
          }),
          m_reciprocal([g = prep.Recip, rs = in.EwaldRS,
                        r = in.EwaldR](int h, int k, int m) { return MakeReciprocalPoint(g, rs, r, h, k, m); },
                       PairOpposites) {}

    const std::vector<Vector3>& Direct(long norm) { return m_direct.Shell(norm); }
    const std::vector<ReciprocalPoint>& Reciprocal(long norm) { return m_reciprocal.Shell(norm); }

    // Pairs every reciprocal point g with -g, which every shell of norm 1 or more holds.
    static void PairOpposites(std::vector<ReciprocalPoint>& shell, const std::vector<std::array<int, 3>>& indices) {
        for (std::size_t q = 0; q < shell.size(); ++q) {
            const std::array<int, 3> opposite = {-indices[q][0], -indices[q][1], -indices[q][2]};
            const auto at = std::find(indices.begin(), indices.end(), opposite);
            const std::size_t partner = static_cast<std::size_t>(at - indices.begin());
            shell[q].Partner = static_cast<std::uint32_t>(partner);
            shell[q].Leads = q < partner;
        }
    }

private:
    // The pair-independent part of ReciprocalSpaceSum's terms, by the same expressions.
    static ReciprocalPoint MakeReciprocalPoint(const Matrix3& g, double ewaldRS, double ewaldR, int h, int k, int m) {
        const double rs2 = ewaldRS * ewaldRS;
        const double r2 = ewaldR * ewaldR;
        const double piRsR = kPi * ewaldRS / ewaldR;
        const double firstOrder = kTwoPiSquared * rs2 / r2;
        ReciprocalPoint point;
        const Vector3& gv = point.G = MatVec(g,
                                             {static_cast<double>(h), static_cast<double>(k), static_cast<double>(m)});
        const double g2 = Dot(gv, gv);
        double x = piRsR * piRsR * g2;
        if (std::fabs(x) > 50.0) x = 50.0;
        const double y = kPiSquared * g2 * rs2 / r2;
        const double ex = std::exp(-x);
        point.F = -kFourPi * ex / g2;
        const double hh = ex * r2 / (kPiSquared * rs2 * g2);
        const double h1 = -hh - hh / y;
        point.FirstOrderH1 = firstOrder * h1;
        point.HH = hh;
        return point;
    }

    ShellTable<Vector3> m_direct;
    ShellTable<ReciprocalPoint> m_reciprocal;
};

// The shell of ForEachShellPoint's p, or -1 when p names none.
long ShellNorm(double p) {
    const double target = std::nearbyint(p);
    return std::fabs(target - p) > kShellTol ? -1 : static_cast<long>(target);
}

// RealSpaceSum over the shell tables: the same terms in the same order, so the same result to
// the last bit. The exponential of the term is also the one the error function needs wherever
// that evaluates its series.
void TabledRealSpaceSum(LatticeTables& tables, double ewaldR, double ewaldRS, const Vector3& d, double x, Matrix3& s0,
                        Tensor3& s1) {
    // The sums build up in locals, which the compiler keeps apart from the table's points.
    Matrix3 sum0{};
    Tensor3 sum1{};
    const bool self = std::sqrt(Dot(d, d)) <= 1e-5;
    const double a = x * (ewaldR * ewaldR * ewaldR);
    int unchanged = 0;
    for (double p = -0.999999 + 1.0; unchanged < 2; p += 1.0) {
        if (p <= 0.1 && self) continue;
        CheckShellBound(p);
        const long norm = ShellNorm(p);
        if (norm < 0) continue;
        const std::vector<Vector3>& shell = tables.Direct(norm);
        if (shell.empty()) continue;
        const Matrix3 before = sum0;
        for (const Vector3& n : shell) {
            const Vector3 r = {n[0] - d[0], n[1] - d[1], n[2] - d[2]};
            const double r2 = Dot(r, r);
            const double u = std::sqrt(r2) * ewaldR / ewaldRS;
            double mexp = -u * u;
            if (std::fabs(mexp) > 75.0) mexp = -75.0;
            double e = std::exp(mexp);
            if (std::fabs(e) < 1e-30) e = 0.0;
            // On the series' range u^2 < 36 the exponential is neither clamped nor cleared.
            const double f = u > 1e-5 && u < 6.0 ? ErrorFunctionSeries(u, kErfEps, e) : ErrorFunction(u, kErfEps);
            const double bb = (1.0 - f) * a / u;
            double cc = (-a * kTwoOverSqrtPi * e - bb) / u;
            double dd = (bb / u - cc + a * kTwoOverSqrtPi * (1.0 / u + 2.0 * u) * e) / u;
            if (std::fabs(cc) < 1e-25) cc = 0.0;
            if (std::fabs(dd) < 1e-25) dd = 0.0;
            const double radial = dd - cc / u;
            const double tangential = cc / u;
            for (int p1 = 0; p1 < 3; ++p1)
                for (int p2 = 0; p2 < 3; ++p2) {
                    const double t = radial * r[p1] * r[p2] / r2 + (p1 == p2 ? tangential : 0.0);
                    sum0[p1][p2] -= t;
                    for (int p3 = 0; p3 < 3; ++p3) sum1[p1][p2][p3] += t * kTwoPi * r[p3];
                }
        }
        unchanged = Moved(sum0, before) ? 0 : unchanged + 1;
    }
    s0 = sum0;
    s1 = sum1;
}

// Room for the phases of one shell, one per thread.
std::vector<std::array<double, 2>>& ThreadPhases() {
    thread_local std::vector<std::array<double, 2>> phases;
    return phases;
}

// ReciprocalSpaceSum over the shell tables, to the last bit the same; only the phase is the
// pair's own.
void TabledReciprocalSpaceSum(LatticeTables& tables, const Vector3& d, double ewaldRS, double ewaldR, Matrix3& k0,
                              Tensor3& k1) {
    Matrix3 sum0{};
    Matrix3 ks{};
    Tensor3 sum1{};
    const double kk = kFourPiCubed * (ewaldRS * ewaldRS) / (ewaldR * ewaldR);
    int unchanged = 0;
    for (double p = 1e-6 + 1.0; unchanged < 2; p += 1.0) {
        CheckShellBound(p);
        const long norm = ShellNorm(p);
        if (norm < 0) continue;
        const std::vector<ReciprocalPoint>& shell = tables.Reciprocal(norm);
        if (shell.empty()) continue;
        const Matrix3 before0 = sum0;
        const Matrix3 beforeS = ks;
        // The phases first, one sine and cosine for g and -g; then the terms in the shell's order.
        std::vector<std::array<double, 2>>& phases = ThreadPhases();
        phases.resize(shell.size());
        for (std::size_t q = 0; q < shell.size(); ++q) {
            const ReciprocalPoint& point = shell[q];
            if (!point.Leads) continue;
            const double phi = Dot(d, point.G);
            const double c = std::cos(kTwoPi * phi);
            const double s = std::sin(kTwoPi * phi);
            phases[q] = {c, s};
            phases[point.Partner] = {c, -s};
        }
        for (std::size_t q = 0; q < shell.size(); ++q) {
            const ReciprocalPoint& point = shell[q];
            const Vector3& gv = point.G;
            const double c = phases[q][0];
            const double s = phases[q][1];
            const double f = point.F;
            const double h1 = point.FirstOrderH1;
            const double hh = point.HH;
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) {
                    ks[a][b] -= f * s * gv[a] * gv[b];
                    sum0[a][b] -= f * c * gv[a] * gv[b];
                    for (int e = 0; e < 3; ++e)
                        sum1[a][b][e] += kk * s *
                                         (h1 * gv[a] * gv[b] * gv[e] +
                                          hh * ((b == e ? gv[a] : 0.0) + (a == e ? gv[b] : 0.0)));
                }
        }
        unchanged = (Moved(sum0, before0) || Moved(ks, beforeS)) ? 0 : unchanged + 1;
    }
    k0 = sum0;
    k1 = sum1;
}

// Writes pair (i, j)'s elements of TReal and TImag from its sums. Component a of atom i is row
// rowBase + a of the storage and component b of atom j column colBase + b: the whole matrix's
// index by default, or a small block of the pair's own (DipolePairBlocks). The bases are equal
// exactly when i == j.
void WritePair(const DipoleInput& in, const DipolePreparation& prep, int i, int j, const Matrix3& s0, const Tensor3& s1,
               const Matrix3& k0, const Tensor3& k1, Complex* tReal, double* tImag, int stride, int rowBase,
               int colBase) {
    const double rs3 = in.EwaldRS * in.EwaldRS * in.EwaldRS;
    Matrix3 t0;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) t0[a][b] = k0[a][b] + s0[a][b];
    if (i == j) {
        const double r3 = in.EwaldR * in.EwaldR * in.EwaldR;
        const double self = 4.0 * prep.CellVolume * r3 / (3.0 * std::sqrt(kPi) * rs3);
        for (int a = 0; a < 3; ++a) t0[a][a] = self - t0[a][a];
    }

    const Vector3 s = {prep.DirOrthX, prep.DirOrthY, prep.DirOrthZ};
    const double waveScale = in.MeanIndex / in.Lambda;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            const int t = rowBase + a;
            const int c = colBase + b;
            Complex& element = tReal[t * stride + c];
            // The self-block diagonal already holds E_self - T0 and keeps that sign; every
            // other element is -T0. The mirror makes TReal exactly symmetric.
            element = Complex(t == c ? t0[a][b] : -t0[a][b], 0.0);
            tReal[c * stride + t] = element;

            double sum = 0.0;
            for (int e = 0; e < 3; ++e) sum += (k1[a][b][e] - s1[a][b][e]) * s[e];
            double q = waveScale * sum;
            if (std::fabs(q) < 1e-12) q = 0.0;
            tImag[t * stride + c] = q;
            if (i != j || c > t) tImag[c * stride + t] = -q;
        }
}

Vector3 PairVector(const DipolePreparation& prep, int i, int j) {
    const Vector3& xi = prep.CellVec[static_cast<std::size_t>(i - 1)];
    const Vector3& xj = prep.CellVec[static_cast<std::size_t>(j - 1)];
    return {xi[0] - xj[0], xi[1] - xj[1], xi[2] - xj[2]};
}

// Pair (i, j), j <= i (1-based), over the shell tables.
void ComputeTabledPair(const DipoleInput& in, const DipolePreparation& prep, LatticeTables& tables, int i, int j,
                       Complex* tReal, double* tImag, int stride, int rowBase, int colBase) {
    const Vector3 d = PairVector(prep, i, j);
    const double rs3 = in.EwaldRS * in.EwaldRS * in.EwaldRS;
    Matrix3 s0, k0;
    Tensor3 s1, k1;
    TabledRealSpaceSum(tables, in.EwaldR, in.EwaldRS, d, prep.CellVolume / rs3, s0, s1);
    TabledReciprocalSpaceSum(tables, d, in.EwaldRS, in.EwaldR, k0, k1);
    WritePair(in, prep, i, j, s0, s1, k0, k1, tReal, tImag, stride, rowBase, colBase);
}

// Pair (i, j) as each pair was computed before the shell tables: every sum finds and weighs its
// lattice points itself.
void ComputeSeparatePair(const DipoleInput& in, const DipolePreparation& prep, int i, int j, Complex* tReal,
                         double* tImag, int stride) {
    const Vector3 d = PairVector(prep, i, j);
    const double rs3 = in.EwaldRS * in.EwaldRS * in.EwaldRS;
    Matrix3 s0, k0, ks;
    Tensor3 s1, k1;
    RealSpaceSum(prep.CellMatrix, in.EwaldR, in.EwaldRS, d, prep.CellVolume / rs3, s0, s1);
    ReciprocalSpaceSum(prep.Recip, d, in.EwaldRS, in.EwaldR, k0, ks, k1);
    WritePair(in, prep, i, j, s0, s1, k0, k1, tReal, tImag, stride, 3 * (i - 1) + 1, 3 * (j - 1) + 1);
}

// The pair p of the order i = 1..N, j = 1..i (0-based p) as (i, j).
std::pair<int, int> PairOf(std::size_t p) {
    // i is the largest with i (i - 1) / 2 <= p; the root is corrected for its rounding.
    auto i = static_cast<std::size_t>((1.0 + std::sqrt(1.0 + 8.0 * static_cast<double>(p))) / 2.0);
    while (i * (i - 1) / 2 > p) --i;
    while ((i + 1) * i / 2 <= p) ++i;
    return {static_cast<int>(i), static_cast<int>(p - i * (i - 1) / 2 + 1)};
}

// Runs compute(i, j) for every pair 1 <= j <= i <= n. The workers take the next pair from a
// shared counter, so none waits while another has a run of costly pairs; each pair writes only
// its own elements, so the result does not depend on which thread took it.
template <typename Compute>
void ForEveryPair(int n, unsigned threads, ProgressMeter* meter, Compute compute) {
    const std::size_t count = static_cast<std::size_t>(n) * static_cast<std::size_t>(n + 1) / 2;
    const double total = static_cast<double>(count);
    if (threads == 0) threads = UsableCpuCount();
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, count));

    if (threads == 1) {
        std::size_t p = 0;
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= i; ++j, ++p) {
                if (meter != nullptr) meter->Advance(static_cast<double>(p) / total);
                compute(i, j);
            }
        if (meter != nullptr) meter->Advance(1.0);
        return;
    }

    // Every worker looks at `stop` (and at the cancel flag) before each pair; the calling thread
    // waits for them, waking now and then to report progress.
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::mutex mutex;
    std::condition_variable finished;
    unsigned running = threads;
    std::vector<std::exception_ptr> errors(threads);
    auto work = [&](unsigned worker) {
        try {
            for (;;) {
                if (stop.load(std::memory_order_relaxed)) break;
                if (meter != nullptr && meter->CancelRequested()) break;
                const std::size_t p = next.fetch_add(1, std::memory_order_relaxed);
                if (p >= count) break;
                const auto [i, j] = PairOf(p);
                compute(i, j);
                done.fetch_add(1, std::memory_order_relaxed);
            }
        } catch (...) {
            errors[worker] = std::current_exception();
            stop.store(true, std::memory_order_relaxed);
        }
        {
            const std::lock_guard<std::mutex> lock(mutex);
            --running;
        }
        finished.notify_one();
    };
    {
        // jthread joins when destroyed, also when a progress report throws below.
        std::vector<std::jthread> pool;
        pool.reserve(threads);
        try {
            for (unsigned k = 0; k < threads; ++k) pool.emplace_back(work, k);
            std::unique_lock<std::mutex> lock(mutex);
            while (running > 0) {
                finished.wait_for(lock, std::chrono::milliseconds(50));
                if (running == 0 || meter == nullptr) continue;
                lock.unlock();
                meter->Advance(static_cast<double>(done.load(std::memory_order_relaxed)) / total);
                lock.lock();
            }
        } catch (...) {
            stop.store(true, std::memory_order_relaxed);
            throw;
        }
    }
    if (meter != nullptr) meter->CheckCancel();
    for (const std::exception_ptr& error : errors)
        if (error) std::rethrow_exception(error);
    if (meter != nullptr) meter->Advance(1.0);
}

// The checks both pair loops make; false when there is no pair.
bool BeginPairLoop(const DipoleInput& in, const DipolePreparation& prep, const adigits& tReal, const cdigits& tImag,
                   ProgressMeter* meter) {
    const int order = 3 * static_cast<int>(in.Atoms.size());
    CheckWorkMatrix(tReal.rows(), tReal.cols(), order, "TReal");
    CheckWorkMatrix(tImag.rows(), tImag.cols(), order, "TImag");
    if (tReal.cols() != tImag.cols()) throw RangeError("TReal and TImag differ in their number of columns");
    if (prep.CellVec.size() != in.Atoms.size()) throw RangeError("CellVec does not match the number of atoms");
    if (meter != nullptr) meter->Begin(CalcStage::Sums);
    return !in.Atoms.empty();
}

}  // namespace

void DipolePairLoop(const DipoleInput& in, const DipolePreparation& prep, adigits& tReal, cdigits& tImag,
                    unsigned threads, ProgressMeter* meter) {
    if (!BeginPairLoop(in, prep, tReal, tImag, meter)) return;
    LatticeTables tables(in, prep);
    Complex* realData = tReal.data();
    double* imagData = tImag.data();
    const int stride = tReal.cols();
    ForEveryPair(static_cast<int>(in.Atoms.size()), threads, meter, [&](int i, int j) {
        ComputeTabledPair(in, prep, tables, i, j, realData, imagData, stride, 3 * (i - 1) + 1, 3 * (j - 1) + 1);
    });
}

void DipolePairBlocks(const DipoleInput& in, const DipolePreparation& prep,
                      const std::vector<std::pair<int, int>>& pairs, unsigned threads,
                      const std::function<void(int, int, const DipolePairBlock&)>& sink) {
    if (prep.CellVec.size() != in.Atoms.size()) throw RangeError("CellVec does not match the number of atoms");
    const int n = static_cast<int>(in.Atoms.size());
    for (const auto& [i, j] : pairs)
        if (j < 1 || j > i || i > n) throw RangeError("no pair (" + std::to_string(i) + ", " + std::to_string(j) + ")");
    if (pairs.empty()) return;
    LatticeTables tables(in, prep);
    const std::size_t count = pairs.size();
    if (threads == 0) threads = UsableCpuCount();
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, count));
    // Each pair is written into a 7 x 7 block of its own: rows 1..3 for atom i, columns 1..3
    // (the self block) or 4..6 for atom j, as WritePair's bases place them.
    constexpr int kStride = 7;
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> next{0};
    std::mutex sinkMutex;
    std::vector<std::exception_ptr> errors(threads);
    auto work = [&](unsigned worker) {
        try {
            std::vector<Complex> real(kStride * kStride);
            std::vector<double> imag(kStride * kStride);
            for (;;) {
                if (stop.load(std::memory_order_relaxed)) break;
                const std::size_t p = next.fetch_add(1, std::memory_order_relaxed);
                if (p >= count) break;
                const auto [i, j] = pairs[p];
                const int colBase = i == j ? 1 : 4;
                ComputeTabledPair(in, prep, tables, i, j, real.data(), imag.data(), kStride, 1, colBase);
                DipolePairBlock block;
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b) {
                        block.Real[a][b] = real[static_cast<std::size_t>((1 + a) * kStride + colBase + b)].real();
                        block.Imag[a][b] = imag[static_cast<std::size_t>((1 + a) * kStride + colBase + b)];
                    }
                const std::lock_guard<std::mutex> lock(sinkMutex);
                sink(i, j, block);
            }
        } catch (...) {
            errors[worker] = std::current_exception();
            stop.store(true, std::memory_order_relaxed);
        }
    };
    {
        std::vector<std::jthread> pool;
        pool.reserve(threads);
        for (unsigned k = 0; k < threads; ++k) pool.emplace_back(work, k);
    }
    for (const std::exception_ptr& error : errors)
        if (error) std::rethrow_exception(error);
}

void DipolePairLoopSeparate(const DipoleInput& in, const DipolePreparation& prep, adigits& tReal, cdigits& tImag,
                            unsigned threads, ProgressMeter* meter) {
    if (!BeginPairLoop(in, prep, tReal, tImag, meter)) return;
    Complex* realData = tReal.data();
    double* imagData = tImag.data();
    const int stride = tReal.cols();
    ForEveryPair(static_cast<int>(in.Atoms.size()), threads, meter,
                 [&](int i, int j) { ComputeSeparatePair(in, prep, i, j, realData, imagData, stride); });
}

void AssembleDipoleMatrix(const DipoleInput& in, const DipolePreparation& prep, const adigits& tReal, cdigits& tImag,
                          cdigits& aReal, unsigned threads) {
    const int n = static_cast<int>(in.Atoms.size());
    const int order = 3 * n;
    CheckWorkMatrix(tReal.rows(), tReal.cols(), order, "TReal");
    CheckWorkMatrix(tImag.rows(), tImag.cols(), order, "TImag");
    CheckWorkMatrix(aReal.rows(), aReal.cols(), order, "AReal");
    if (prep.AlphaInverse.size() != in.Atoms.size())
        throw RangeError("AlphaInverse does not match the number of atoms");
    const double volume = prep.CellVolume;
    ForRowRanges(1, order, static_cast<std::size_t>(order), threads, [&](int first, int last) {
        for (int t = first; t <= last; ++t) {
            const Complex* interaction = tReal.rowData(t);
            double* imag = tImag.rowData(t);
            double* real = aReal.rowData(t);
            const int i = (t - 1) / 3;
            const int a = (t - 1) % 3;
            for (int c = 1; c <= order; ++c) {
                real[c] = -interaction[c].real() / volume;
                double value = -imag[c] / volume;
                if (std::fabs(value) < 1e-9) value = 0.0;
                imag[c] = value;
                if ((c - 1) / 3 == i) real[c] += prep.AlphaInverse[static_cast<std::size_t>(i)][a][(c - 1) % 3];
            }
        }
    });
}

DipoleMatrices ComputeDipoleMatrix(DipoleInput& in, unsigned threads, ProgressMeter* meter) {
    DipoleMatrices result;
    result.Prep = PrepareDipoleCalculation(in);
    const int extent = 3 * static_cast<int>(in.Atoms.size()) + 3;
    result.TReal.resize(extent, extent);
    result.TImag.resize(extent, extent);
    result.AReal.resize(extent, extent);
    DipolePairLoop(in, result.Prep, result.TReal, result.TImag, threads, meter);
    AssembleDipoleMatrix(in, result.Prep, result.TReal, result.TImag, result.AReal, threads);
    return result;
}

double KeptDipoleMatrix::DiagonalImag(int p) const {
    if (p < 1 || p > m_order) throw RangeError("no diagonal element " + std::to_string(p));
    return m_imag[static_cast<std::size_t>(p - 1) * m_imagStride + static_cast<std::size_t>(p - 1)];
}

// The kept values plus the inverse tensor on the self block, in the order the assembly adds them.
void KeptDipoleMatrix::LoadHermitianColumns(int first, int last, Complex* a, int lda) const {
    for (int p = first; p <= last; ++p) {
        const double* re = m_real + static_cast<std::size_t>(p - 1) * m_realStride;
        const double* im = m_imag + static_cast<std::size_t>(p - 1) * m_imagStride;
        Complex* column = a + static_cast<std::size_t>(p - 1) * static_cast<std::size_t>(lda);
        const int self = (p - 1) / 3 * 3;  // 0-based start of the atom's block
        const Matrix3& inverse = m_alphaInverse[static_cast<std::size_t>((p - 1) / 3)];
        const int comp = (p - 1) % 3;
        for (int t = 0; t < self; ++t) column[t] = Complex(re[t], -im[t]);
        for (int t = self; t < p - 1; ++t) column[t] = Complex(re[t] + inverse[comp][t - self], -im[t]);
        column[p - 1] = Complex(re[p - 1] + inverse[comp][comp], 0.0);
    }
}

void KeptDipoleMatrix::LoadRealColumns(int first, int last, double* a, int lda) const {
    for (int p = first; p <= last; ++p) {
        const double* re = m_real + static_cast<std::size_t>(p - 1) * m_realStride;
        double* column = a + static_cast<std::size_t>(p - 1) * static_cast<std::size_t>(lda);
        std::copy(re, re + m_order, column);
        const int self = (p - 1) / 3 * 3;
        const Matrix3& inverse = m_alphaInverse[static_cast<std::size_t>((p - 1) / 3)];
        const int comp = (p - 1) % 3;
        for (int b = 0; b < 3; ++b) column[self + b] = re[self + b] + inverse[comp][b];
    }
}

bool LatticeSumsCache::Holds(const DipoleInput& in, const DipolePreparation& prep) const {
    return m_valid && m_order == 3 * static_cast<int>(in.Atoms.size()) && m_ewaldR == in.EwaldR &&
           m_ewaldRS == in.EwaldRS && m_meanIndex == in.MeanIndex && m_lambda == in.Lambda &&
           m_prep.CellMatrix == prep.CellMatrix && m_prep.Recip == prep.Recip && m_prep.CellVolume == prep.CellVolume &&
           m_prep.DirOrthX == prep.DirOrthX && m_prep.DirOrthY == prep.DirOrthY && m_prep.DirOrthZ == prep.DirOrthZ &&
           m_prep.CellVec == prep.CellVec;
}

// The assembly's first steps, -TReal / V and the scaled and cleared TImag, done once for all the
// runs that take the kept sums; the inverse tensors are added per run.
void LatticeSumsCache::Keep(const DipoleInput& in, const DipolePreparation& prep, const adigits& tReal, cdigits&& tImag,
                            unsigned threads) {
    m_valid = false;
    const int order = 3 * static_cast<int>(in.Atoms.size());
    const std::size_t size = static_cast<std::size_t>(order) * static_cast<std::size_t>(order);
    if (m_realSize != size) {
        m_real.reset();
        m_realSize = 0;
        m_real = std::make_unique_for_overwrite<double[]>(size);
        m_realSize = size;
    }
    const double volume = prep.CellVolume;
    ForRowRanges(1, order, static_cast<std::size_t>(order), threads, [&](int first, int last) {
        for (int t = first; t <= last; ++t) {
            const Complex* interaction = tReal.rowData(t);
            double* imag = tImag.rowData(t);
            double* keptReal = m_real.get() + static_cast<std::size_t>(t - 1) * static_cast<std::size_t>(order);
            for (int c = 1; c <= order; ++c) {
                keptReal[c - 1] = -interaction[c].real() / volume;
                double value = -imag[c] / volume;
                if (std::fabs(value) < 1e-9) value = 0.0;
                imag[c] = value;
            }
        }
    });
    m_imag = std::move(tImag);
    m_order = order;
    m_ewaldR = in.EwaldR;
    m_ewaldRS = in.EwaldRS;
    m_meanIndex = in.MeanIndex;
    m_lambda = in.Lambda;
    m_prep.CellMatrix = prep.CellMatrix;
    m_prep.Recip = prep.Recip;
    m_prep.CellVolume = prep.CellVolume;
    m_prep.DirOrthX = prep.DirOrthX;
    m_prep.DirOrthY = prep.DirOrthY;
    m_prep.DirOrthZ = prep.DirOrthZ;
    m_prep.CellVec = prep.CellVec;
    m_valid = true;
}

KeptDipoleMatrix LatticeSumsCache::KeptMatrix(const DipolePreparation& prep) const {
    if (prep.AlphaInverse.size() * 3 != static_cast<std::size_t>(m_order))
        throw RangeError("AlphaInverse does not match the number of atoms");
    return KeptDipoleMatrix(m_real.get(), static_cast<std::size_t>(m_order), m_imag.rowData(1) + 1,
                            static_cast<std::size_t>(m_imag.cols()), m_order, prep.AlphaInverse);
}

void LatticeSumsCache::AssembleKept(const DipoleInput& in, const DipolePreparation& prep, cdigits& tImag,
                                    cdigits& aReal, unsigned threads) const {
    if (in.Atoms.size() != prep.AlphaInverse.size())
        throw RangeError("AlphaInverse does not match the number of atoms");
    const KeptDipoleMatrix kept = KeptMatrix(prep);
    ForRowRanges(1, m_order, static_cast<std::size_t>(m_order), threads, [&](int first, int last) {
        // Row t of AReal is column t of its transpose, which starts at element (t, 1).
        kept.LoadRealColumns(first, last, aReal.rowData(1) + 1, aReal.cols());
        for (int t = first; t <= last; ++t) {
            const double* keptImag = m_imag.rowData(t);
            std::copy(keptImag + 1, keptImag + m_order + 1, tImag.rowData(t) + 1);
        }
    });
}

DipoleMatrices LatticeSumsCache::TakeSpare(int extent) {
    DipoleMatrices spare;
    if (m_spare.TReal.rows() == extent && m_spare.TReal.cols() == extent) spare.TReal = std::move(m_spare.TReal);
    if (m_spare.TImag.rows() == extent && m_spare.TImag.cols() == extent) spare.TImag = std::move(m_spare.TImag);
    if (m_spare.AReal.rows() == extent && m_spare.AReal.cols() == extent) spare.AReal = std::move(m_spare.AReal);
    m_spare = DipoleMatrices{};
    return spare;
}

void LatticeSumsCache::Recycle(DipoleMatrices&& used) {
    m_spare.TReal = std::move(used.TReal);
    m_spare.TImag = std::move(used.TImag);
    m_spare.AReal = std::move(used.AReal);
}

void LatticeSumsCache::Recycle(KeptDipoleProblem&& used) {
    m_spare = DipoleMatrices{};
    m_spare.TReal = std::move(used.Workspace);
}

DipoleMatrices LatticeSumsCache::Compute(DipoleInput& in, unsigned threads, ProgressMeter* meter) {
    const int extent = 3 * static_cast<int>(in.Atoms.size()) + 3;
    DipoleMatrices result = TakeSpare(extent);
    result.Prep = PrepareDipoleCalculation(in);
    // Every element the run reads is written again below.
    result.TReal.resize(extent, extent);
    result.TImag.resize(extent, extent);
    result.AReal.resize(extent, extent);
    if (Holds(in, result.Prep)) {
        if (meter != nullptr) meter->Begin(CalcStage::Sums);
        ++m_reused;
        if (meter != nullptr) meter->Advance(1.0);
    } else {
        m_valid = false;
        DipolePairLoop(in, result.Prep, result.TReal, result.TImag, threads, meter);
        Keep(in, result.Prep, result.TReal, cdigits(result.TImag), threads);
    }
    AssembleKept(in, result.Prep, result.TImag, result.AReal, threads);
    return result;
}

KeptDipoleProblem LatticeSumsCache::Prepare(DipoleInput& in, unsigned threads, ProgressMeter* meter) {
    KeptDipoleProblem result;
    const int extent = 3 * static_cast<int>(in.Atoms.size()) + 3;
    result.Workspace = std::move(TakeSpare(extent).TReal);
    result.Prep = PrepareDipoleCalculation(in, false);
    result.Workspace.resize(extent, extent);
    if (Holds(in, result.Prep)) {
        if (meter != nullptr) meter->Begin(CalcStage::Sums);
        ++m_reused;
        if (meter != nullptr) meter->Advance(1.0);
    } else {
        // The pair loop writes into the workspace, which the kept sums then free for the solve,
        // and into the array that the cache keeps for TImag.
        m_valid = false;
        cdigits tImag("TImag", extent, extent);
        DipolePairLoop(in, result.Prep, result.Workspace, tImag, threads, meter);
        Keep(in, result.Prep, result.Workspace, std::move(tImag), threads);
    }
    result.Matrix = KeptMatrix(result.Prep);
    return result;
}

}  // namespace girovan
