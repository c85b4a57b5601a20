#include "kerbos/core/cell.h"

#include <cmath>

#include "kerbos/core/editdialoghooks.h"
#include "kerbos/core/symmetry.h"
#include "kerbos/core/textconv.h"

namespace {

// pi/180, formed once; a function-local constant so that cells built during static
// initialisation of other units already see it.
double DegreeFactor() {
    static const double k = 4.0 * std::atan2(1.0, 1.0) / 180.0;
    return k;
}

// The product P of the volume formula: V = 2abc * sqrt(P).
double VolumeProduct(double alpha, double beta, double gamma) {
    const double s = 0.5 * (alpha + beta + gamma);
    return std::sin(s) * std::sin(s - alpha) * std::sin(s - beta) * std::sin(s - gamma);
}

// u^T G v.
double MetricDot(const double g[3][3], const double u[3], const double v[3]) {
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            sum += u[i] * g[i][j] * v[j];
        }
    }
    return sum;
}

void Cross(const double u[3], const double v[3], double w[3]) {
    w[0] = u[1] * v[2] - u[2] * v[1];
    w[1] = u[2] * v[0] - u[0] * v[2];
    w[2] = u[0] * v[1] - u[1] * v[0];
}

// Inverse by cofactors; false (and inv all zero) when the determinant is exactly zero.
bool Invert3(const double m[3][3], double inv[3][3]) {
    double cof[3][3];
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3;
        const int i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3;
            const int j2 = (j + 2) % 3;
            cof[i][j] = m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1];
        }
    }
    const double det = m[0][0] * cof[0][0] + m[0][1] * cof[0][1] + m[0][2] * cof[0][2];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            inv[i][j] = det == 0.0 ? 0.0 : cof[j][i] / det;
        }
    }
    return det != 0.0;
}

void Copy3x3(const double from[3][3], double to[3][3]) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            to[i][j] = from[i][j];
        }
    }
}

}  // namespace

double DegreeToRadian(double degrees) { return degrees * DegreeFactor(); }

double RadianToDegree(double radians) { return radians / DegreeFactor(); }

// ---------------------------------------------------------------------------------------------
// CCellParams

CCellParams::CCellParams()
    : m_a(5.0),
      m_b(5.0),
      m_c(5.0),
      m_alpha(DegreeToRadian(90.0)),
      m_beta(DegreeToRadian(90.0)),
      m_gamma(DegreeToRadian(90.0)),
      m_volume(0.0),
      m_orthog{},
      m_metric{},
      m_cellMask{-1, -1, -1, -1, -1, -1} {
    Maintain();
}

CCellParams::CCellParams(const CCellParams& other)
    : m_a(other.m_a),
      m_b(other.m_b),
      m_c(other.m_c),
      m_alpha(other.m_alpha),
      m_beta(other.m_beta),
      m_gamma(other.m_gamma),
      m_volume(other.m_volume) {
    Copy3x3(other.m_orthog, m_orthog);
    Copy3x3(other.m_metric, m_metric);
    for (int i = 0; i < nCellParameters; ++i) {
        m_cellMask[i] = other.m_cellMask[i];
    }
}

CCellParams& CCellParams::operator=(const CCellParams& other) {
    for (int i = 0; i < nCellParameters; ++i) {
        m_cellMask[i] = other.m_cellMask[i];
    }
    SetCellParams(other.m_a, other.m_b, other.m_c, other.m_alpha, other.m_beta, other.m_gamma);
    return *this;
}

CCellParams::~CCellParams() = default;

int CCellParams::SetCellParams(double a, double b, double c, double alpha, double beta, double gamma) {
    double p[nCellParameters] = {a, b, c, alpha, beta, gamma};
    ApplyCellMask(p);
    if (!IsValidCell(p[0], p[1], p[2], p[3], p[4], p[5])) {
        return 0;
    }
    m_a = a;
    m_b = b;
    m_c = c;
    m_alpha = alpha;
    m_beta = beta;
    m_gamma = gamma;
    Maintain();
    return 1;
}

void CCellParams::GetCellParams(double& a, double& b, double& c, double& alpha, double& beta, double& gamma) const {
    a = m_a;
    b = m_b;
    c = m_c;
    alpha = m_alpha;
    beta = m_beta;
    gamma = m_gamma;
}

void CCellParams::SetCellMask(const int mask[nCellParameters]) {
    for (int i = 0; i < nCellParameters; ++i) {
        m_cellMask[i] = mask[i];
    }
    Maintain();
}

void CCellParams::GetCellMask(int mask[nCellParameters]) const {
    for (int i = 0; i < nCellParameters; ++i) {
        mask[i] = m_cellMask[i];
    }
}

double CCellParams::CellVolume() const {
    const double p = VolumeProduct(m_alpha, m_beta, m_gamma);
    if (p < 0.0) {
        return -1.0;
    }
    return 2.0 * m_a * m_b * m_c * std::sqrt(p);
}

void CCellParams::RecipCell(CCellParams& out) const {
    const double sa = std::sin(m_alpha);
    const double sb = std::sin(m_beta);
    const double sg = std::sin(m_gamma);
    const double ca = std::cos(m_alpha);
    const double cb = std::cos(m_beta);
    const double cg = std::cos(m_gamma);
    const double c = m_volume / (m_a * m_b * m_c);
    out.SetCellParams(sa / (c * m_a), sb / (c * m_b), sg / (c * m_c),
                      std::atan2(c / (sb * sg), (cb * cg - ca) / (sb * sg)),
                      std::atan2(c / (sa * sg), (ca * cg - cb) / (sa * sg)),
                      std::atan2(c / (sa * sb), (ca * cb - cg) / (sa * sb)));
}

double CCellParams::Modulus(const double v[3]) const { return std::sqrt(MetricDot(m_metric, v, v)); }

double CCellParams::Distance(const double p[3], const double q[3]) const {
    const double d[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
    return Modulus(d);
}

void CCellParams::FractionalToOrthogonal(const double f[3], double o[3]) const {
    const double x = f[0];
    const double y = f[1];
    const double z = f[2];
    for (int i = 0; i < 3; ++i) {
        o[i] = m_orthog[i][0] * x + m_orthog[i][1] * y + m_orthog[i][2] * z;
    }
}

int CCellParams::OrthogonalToFractional(const double o[3], double f[3]) const {
    double inv[3][3];
    const bool regular = Invert3(m_orthog, inv);
    const double x = o[0];
    const double y = o[1];
    const double z = o[2];
    for (int i = 0; i < 3; ++i) {
        f[i] = inv[i][0] * x + inv[i][1] * y + inv[i][2] * z;
    }
    return regular ? 1 : 0;
}

void CCellParams::GetOrthogMatrix(double m[3][3]) const { Copy3x3(m_orthog, m); }

void CCellParams::GetFractionalMatrix(double m[3][3]) const { Invert3(m_orthog, m); }

void CCellParams::GetMetric(double g[3][3]) const { Copy3x3(m_metric, g); }

bool CCellParams::IsValidCell(double a, double b, double c, double alpha, double beta, double gamma) const {
    // Written so that a NaN anywhere fails.
    if (!(a > 0.0 && b > 0.0 && c > 0.0)) {
        return false;
    }
    const double p = VolumeProduct(alpha, beta, gamma);
    return p >= 0.0 && 2.0 * a * b * c * std::sqrt(p) > 0.0;
}

void CCellParams::ApplyCellMask() { ApplyCellMask(m_a, m_b, m_c, m_alpha, m_beta, m_gamma); }

void CCellParams::ApplyCellMask(double p[nCellParameters]) const {
    // In index order, so a reference to an earlier parameter sees its masked value; a is free.
    for (int i = 1; i < nCellParameters; ++i) {
        const int m = m_cellMask[i];
        if (m == -1 || m > 180) {
            continue;
        }
        if (m >= 0 && m < nCellParameters) {
            p[i] = p[m];
        } else if (i >= 3) {
            p[i] = DegreeToRadian(m);
        }
    }
}

void CCellParams::ApplyCellMask(double& a, double& b, double& c, double& alpha, double& beta, double& gamma) const {
    double p[nCellParameters] = {a, b, c, alpha, beta, gamma};
    ApplyCellMask(p);
    a = p[0];
    b = p[1];
    c = p[2];
    alpha = p[3];
    beta = p[4];
    gamma = p[5];
}

void CCellParams::CalculateOrthogMatrix() {
    const double sa = std::sin(m_alpha);
    const double ca = std::cos(m_alpha);
    const double sb = std::sin(m_beta);
    const double cb = std::cos(m_beta);
    const double A = (std::cos(m_gamma) - ca * cb) / sa;
    m_orthog[0][0] = m_a * std::sqrt(sb * sb - A * A);
    m_orthog[0][1] = 0.0;
    m_orthog[0][2] = 0.0;
    m_orthog[1][0] = m_a * A;
    m_orthog[1][1] = m_b * sa;
    m_orthog[1][2] = 0.0;
    m_orthog[2][0] = m_a * cb;
    m_orthog[2][1] = m_b * ca;
    m_orthog[2][2] = m_c;
}

void CCellParams::CalculateMetric() {
    m_metric[0][0] = m_a * m_a;
    m_metric[1][1] = m_b * m_b;
    m_metric[2][2] = m_c * m_c;
    m_metric[0][1] = m_metric[1][0] = m_a * m_b * std::cos(m_gamma);
    m_metric[0][2] = m_metric[2][0] = m_a * m_c * std::cos(m_beta);
    m_metric[1][2] = m_metric[2][1] = m_b * m_c * std::cos(m_alpha);
}

void CCellParams::Maintain() {
    ApplyCellMask();
    CalculateOrthogMatrix();
    CalculateMetric();
    m_volume = CellVolume();
}

// ---------------------------------------------------------------------------------------------
// CCell

CCell::CCell() { Empty(); }

CCell::CCell(const CCell& other) : m_Cell(other.m_Cell), m_RCell(other.m_RCell) {}

CCell& CCell::operator=(const CCell& other) {
    m_RCell = other.m_RCell;
    m_Cell = other.m_Cell;
    return *this;
}

CCell::~CCell() = default;

int CCell::SetCell(double a, double b, double c, double alpha, double beta, double gamma) {
    if (!m_Cell.SetCellParams(a, b, c, alpha, beta, gamma)) {
        return 0;
    }
    m_Cell.RecipCell(m_RCell);
    return 1;
}

int CCell::SetCellDegrees(double a, double b, double c, double alpha, double beta, double gamma) {
    return SetCell(a, b, c, DegreeToRadian(alpha), DegreeToRadian(beta), DegreeToRadian(gamma));
}

int CCell::SetCell(const double p[6], int degrees) {
    if (degrees) {
        return SetCellDegrees(p[0], p[1], p[2], p[3], p[4], p[5]);
    }
    return SetCell(p[0], p[1], p[2], p[3], p[4], p[5]);
}

void CCell::SetRCell(double as, double bs, double cs, double alphas, double betas, double gammas) {
    m_RCell.SetCellParams(as, bs, cs, alphas, betas, gammas);
    m_RCell.RecipCell(m_Cell);
}

void CCell::SetRCellDegrees(double as, double bs, double cs, double alphas, double betas, double gammas) {
    SetRCell(as, bs, cs, DegreeToRadian(alphas), DegreeToRadian(betas), DegreeToRadian(gammas));
}

void CCell::SetRCell(const double p[6], int degrees) {
    if (degrees) {
        SetRCellDegrees(p[0], p[1], p[2], p[3], p[4], p[5]);
    } else {
        SetRCell(p[0], p[1], p[2], p[3], p[4], p[5]);
    }
}

void CCell::GetCell(double& a, double& b, double& c, double& alpha, double& beta, double& gamma) const {
    m_Cell.GetCellParams(a, b, c, alpha, beta, gamma);
}

void CCell::GetCellDegrees(double& a, double& b, double& c, double& alpha, double& beta, double& gamma) const {
    m_Cell.GetCellParams(a, b, c, alpha, beta, gamma);
    alpha = RadianToDegree(alpha);
    beta = RadianToDegree(beta);
    gamma = RadianToDegree(gamma);
}

void CCell::GetCell(double p[6], int degrees) const {
    if (degrees) {
        GetCellDegrees(p[0], p[1], p[2], p[3], p[4], p[5]);
    } else {
        GetCell(p[0], p[1], p[2], p[3], p[4], p[5]);
    }
}

void CCell::GetRCell(double& as, double& bs, double& cs, double& alphas, double& betas, double& gammas) const {
    m_RCell.GetCellParams(as, bs, cs, alphas, betas, gammas);
}

void CCell::GetRCellDegrees(double& as, double& bs, double& cs, double& alphas, double& betas, double& gammas) const {
    m_RCell.GetCellParams(as, bs, cs, alphas, betas, gammas);
    alphas = RadianToDegree(alphas);
    betas = RadianToDegree(betas);
    gammas = RadianToDegree(gammas);
}

void CCell::GetRCell(double p[6], int degrees) const {
    if (degrees) {
        GetRCellDegrees(p[0], p[1], p[2], p[3], p[4], p[5]);
    } else {
        GetRCell(p[0], p[1], p[2], p[3], p[4], p[5]);
    }
}

void CCell::SetCellMask(const int mask[6]) {
    m_Cell.SetCellMask(mask);
    m_Cell.RecipCell(m_RCell);
}

void CCell::GetCellMask(int mask[6]) const { m_Cell.GetCellMask(mask); }

int CCell::SetCellMaskFromSymmetry(const char* symbol) {
    if (symbol == nullptr) {
        return 0;
    }
    CSymmetry symmetry;
    if (!symmetry.SetSpaceGroup(symbol)) {
        return 0;
    }
    int mask[6];
    symmetry.GetCellMask(mask);
    SetCellMask(mask);
    return 1;
}

int CCell::SetCellMaskFromSymmetryW(const char16_t* symbol) {
    if (symbol == nullptr) {
        return 0;
    }
    return SetCellMaskFromSymmetry(Utf16ToUtf8(symbol).c_str());
}

double CCell::DSpacing(int h, int k, int l) const {
    const double hkl[3] = {static_cast<double>(h), static_cast<double>(k), static_cast<double>(l)};
    return 1.0 / m_RCell.Modulus(hkl);
}

void CCell::FractionalToOrthogonal(const double f[3], double o[3]) const { m_Cell.FractionalToOrthogonal(f, o); }

void CCell::FractionalToOrthogonal(double x, double y, double z, double& X, double& Y, double& Z) const {
    const double f[3] = {x, y, z};
    double o[3];
    m_Cell.FractionalToOrthogonal(f, o);
    X = o[0];
    Y = o[1];
    Z = o[2];
}

void CCell::OrthogonalToFractional(const double o[3], double f[3]) const { m_Cell.OrthogonalToFractional(o, f); }

void CCell::OrthogonalToFractional(double X, double Y, double Z, double& x, double& y, double& z) const {
    const double o[3] = {X, Y, Z};
    double f[3];
    m_Cell.OrthogonalToFractional(o, f);
    x = f[0];
    y = f[1];
    z = f[2];
}

void CCell::GetOrthogMatrix(double m[3][3]) const { m_Cell.GetOrthogMatrix(m); }

void CCell::GetFractionalMatrix(double m[3][3]) const { m_Cell.GetFractionalMatrix(m); }

double CCell::Modulus(const double v[3]) const { return m_Cell.Modulus(v); }

double CCell::Modulus(double x, double y, double z) const {
    const double v[3] = {x, y, z};
    return m_Cell.Modulus(v);
}

double CCell::RModulus(const double h[3]) const { return m_RCell.Modulus(h); }

double CCell::RModulus(double h, double k, double l) const {
    const double v[3] = {h, k, l};
    return m_RCell.Modulus(v);
}

double CCell::Distance(const double p[3], const double q[3]) const { return m_Cell.Distance(p, q); }

double CCell::Distance(double x1, double y1, double z1, double x2, double y2, double z2) const {
    const double p[3] = {x1, y1, z1};
    const double q[3] = {x2, y2, z2};
    return m_Cell.Distance(p, q);
}

double CCell::RDistance(const double p[3], const double q[3]) const { return m_RCell.Distance(p, q); }

double CCell::RDistance(double h1, double k1, double l1, double h2, double k2, double l2) const {
    const double p[3] = {h1, k1, l1};
    const double q[3] = {h2, k2, l2};
    return m_RCell.Distance(p, q);
}

double CCell::AngleDirections(const double u[3], const double v[3]) const {
    // |u x v| = V * |w|*, with w = u x v taken on the components.
    double w[3];
    Cross(u, v, w);
    double g[3][3];
    m_Cell.GetMetric(g);
    return std::atan2(m_Cell.CellVolume() * m_RCell.Modulus(w), MetricDot(g, u, v));
}

double CCell::AngleDirections(double u1, double u2, double u3, double v1, double v2, double v3) const {
    const double u[3] = {u1, u2, u3};
    const double v[3] = {v1, v2, v3};
    return AngleDirections(u, v);
}

double CCell::AnglePlanes(const double h1[3], const double h2[3]) const {
    double w[3];
    Cross(h1, h2, w);
    double g[3][3];
    m_RCell.GetMetric(g);
    return std::atan2(m_RCell.CellVolume() * m_Cell.Modulus(w), MetricDot(g, h1, h2));
}

double CCell::AnglePlanes(double h1, double k1, double l1, double h2, double k2, double l2) const {
    const double p[3] = {h1, k1, l1};
    const double q[3] = {h2, k2, l2};
    return AnglePlanes(p, q);
}

double CCell::CellVolume() const { return m_Cell.CellVolume(); }

double CCell::RCellVolume() const { return m_RCell.CellVolume(); }

void CCell::Empty() {
    const int freeMask[6] = {-1, -1, -1, -1, -1, -1};
    SetCellMask(freeMask);
    SetCellDegrees(5.0, 5.0, 5.0, 90.0, 90.0, 90.0);
}

int CCell::ShowDialog(CCrystal* crystal) {
    const kerbos::EditDialogHooks hooks = kerbos::GetEditDialogHooks();
    if (!hooks.cell) return static_cast<int>(kerbos::kDialogNotShown);
    CCell working(*this);
    const long result = hooks.cell(working, crystal);
    if (result == kerbos::kDialogOk) *this = working;
    return static_cast<int>(result);
}
