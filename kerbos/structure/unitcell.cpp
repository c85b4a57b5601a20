#include "kerbos/structure/unitcell.h"

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <unordered_map>
#include <vector>

#include "kerbos/core/cell.h"
#include "kerbos/core/symmetry.h"
#include "kerbos/structure/asymmunit.h"
#include "kerbos/structure/symtensor.h"

namespace {

constexpr double kPi = std::numbers::pi;
// Fractional distance below which two images of a site are the same atom.
constexpr double kDuplicateTolerance = 0.001;

// Into [0, 1). A tiny negative value would come out as exactly 1 after adding 1; that is 0.
double NormaliseFraction(double v) {
    double f = v - std::trunc(v);
    if (f < 0.0) {
        f += 1.0;
        if (f >= 1.0) f = 0.0;
    }
    return f;
}

// Same position up to whole lattice translations in either direction.
bool SamePositionModLattice(const std::array<double, 3>& p, const std::array<double, 3>& q) {
    // Both lie in [0, 1), so the difference is within the tolerance of -1, 0 or 1.
    for (int i = 0; i < 3; ++i) {
        const double d = std::fabs(p[i] - q[i]);
        if (d > kDuplicateTolerance && d < 1.0 - kDuplicateTolerance) return false;
    }
    return true;
}

// p - q reduced by whole lattice translations to the shortest difference (p and q in [0, 1)).
double LatticeOffset(double p, double q) {
    const double d = p - q;
    if (d > 0.5) return d - 1.0;
    if (d < -0.5) return d + 1.0;
    return d;
}

}  // namespace

void CUnitCell::Expand(const CSymmetry& symmetry, const CCell& cell, CAsymmUnit& unit) {
    m_Atoms.clear();

    struct Operation {
        double r[3][3];
        double t[3];
    };
    const int nPositions = static_cast<int>(symmetry.GetNGeneralPositions());
    const int nCentrings = static_cast<int>(symmetry.GetNCentringTranslations());
    std::vector<Operation> operations(static_cast<std::size_t>(nPositions > 0 ? nPositions : 0));
    for (int j = 0; j < nPositions; ++j) {
        Operation& op = operations[static_cast<std::size_t>(j)];
        symmetry.GetGeneralPositionOperator(j, op.t, op.r);
    }
    std::vector<std::array<double, 3>> centrings(static_cast<std::size_t>(nCentrings > 0 ? nCentrings : 0));
    for (int k = 0; k < nCentrings; ++k)
        symmetry.GetCentringTranslationOperator(k, centrings[static_cast<std::size_t>(k)].data());

    double as, bs, cs, alphas, betas, gammas;
    cell.GetRCell(as, bs, cs, alphas, betas, gammas);
    const double twoPiSquared = 2.0 * kPi * kPi;
    const double betaScale[6] = {twoPiSquared * as * as, twoPiSquared * bs * bs, twoPiSquared * cs * cs,
                                 twoPiSquared * as * bs, twoPiSquared * as * cs, twoPiSquared * bs * cs};

    // Candidates are compared only with earlier atoms of the same label: with unique labels that
    // is the site's own images, which keeps the expansion linear in the number of sites.
    // Each placed image also collects the offsets of the images merged into it, so that the atom
    // ends at their average: for a site a little off a special position the images gather round
    // it, and their average is the point the site's own symmetry fixes, whatever the order in
    // which the operations produced them. The first image still decides what is a duplicate.
    struct Placed {
        std::array<double, 3> first;
        std::array<double, 3> offsetSum;
        int count;
        std::size_t atom;
    };
    std::unordered_map<std::string, std::vector<Placed>> placedByLabel;
    const int nSites = unit.GetNSites();
    m_Atoms.reserve(static_cast<std::size_t>(nSites) * operations.size() * centrings.size());
    for (int s = 0; s < nSites; ++s) {
        CAsymmSite& site = unit.GetSite(s);
        std::vector<Placed>& placed = placedByLabel[site.m_Label];
        const std::size_t firstOfSite = placed.size();
        double beta[6];
        for (int n = 0; n < 6; ++n) beta[n] = betaScale[n] * site.m_Uaniso[n];
        const double x[3] = {site.m_X, site.m_Y, site.m_Z};
        int multiplicity = 0;
        for (const Operation& op : operations) {
            double image[3];
            for (int i = 0; i < 3; ++i) image[i] = op.r[i][0] * x[0] + op.r[i][1] * x[1] + op.r[i][2] * x[2] + op.t[i];
            bool tensorsDone = false;
            double rotatedU[6];
            double rotatedBeta[6];
            for (const std::array<double, 3>& c : centrings) {
                const std::array<double, 3> p = {NormaliseFraction(image[0] + c[0]), NormaliseFraction(image[1] + c[1]),
                                                 NormaliseFraction(image[2] + c[2])};
                Placed* same = nullptr;
                for (Placed& q : placed) {
                    if (SamePositionModLattice(p, q.first)) {
                        same = &q;
                        break;
                    }
                }
                if (same != nullptr) {
                    for (int i = 0; i < 3; ++i) same->offsetSum[i] += LatticeOffset(p[i], same->first[i]);
                    ++same->count;
                    continue;
                }
                if (!tensorsDone) {
                    kerbos::RotateTensor(op.r, site.m_Uaniso, rotatedU);
                    kerbos::RotateTensor(op.r, beta, rotatedBeta);
                    tensorsDone = true;
                }
                UnitCellAtom& atom = m_Atoms.emplace_back();
                atom.parent = s;
                atom.label = site.m_Label;
                atom.x = p[0];
                atom.y = p[1];
                atom.z = p[2];
                std::memcpy(atom.betas, rotatedBeta, sizeof atom.betas);
                std::memcpy(atom.u, rotatedU, sizeof atom.u);
                placed.push_back({p, {0.0, 0.0, 0.0}, 1, m_Atoms.size() - 1});
                ++multiplicity;
            }
        }
        for (std::size_t n = firstOfSite; n < placed.size(); ++n) {
            const Placed& q = placed[n];
            if (q.count == 1) continue;  // nothing merged: the image stays exactly as generated
            UnitCellAtom& atom = m_Atoms[q.atom];
            double* coords[3] = {&atom.x, &atom.y, &atom.z};
            for (int i = 0; i < 3; ++i) *coords[i] = NormaliseFraction(q.first[i] + q.offsetSum[i] / q.count);
        }
        site.m_Multiplicity = multiplicity;
    }
}

int CUnitCell::IsAtomIndexValid(int i) const { return i >= 0 && i < GetNAtoms() ? 1 : 0; }

int CUnitCell::GetCoords(int i, double& x, double& y, double& z) const {
    if (!IsAtomIndexValid(i)) return 0;
    const UnitCellAtom& atom = m_Atoms[static_cast<std::size_t>(i)];
    x = atom.x;
    y = atom.y;
    z = atom.z;
    return 1;
}

std::string CUnitCell::GetLabel(int i) const {
    if (!IsAtomIndexValid(i)) return std::string();
    return m_Atoms[static_cast<std::size_t>(i)].label;
}

int CUnitCell::GetParent(int i) const {
    if (!IsAtomIndexValid(i)) return -1;
    return m_Atoms[static_cast<std::size_t>(i)].parent;
}

int CUnitCell::GetBetas(int i, double betas[6]) const {
    if (!IsAtomIndexValid(i)) {
        for (int n = 0; n < 6; ++n) betas[n] = 0.0;
        return 0;
    }
    std::memcpy(betas, m_Atoms[static_cast<std::size_t>(i)].betas, 6 * sizeof(double));
    return 1;
}

int CUnitCell::GetUAniso(int i, double u[6]) const {
    if (!IsAtomIndexValid(i)) {
        for (int n = 0; n < 6; ++n) u[n] = 0.0;
        return 0;
    }
    std::memcpy(u, m_Atoms[static_cast<std::size_t>(i)].u, 6 * sizeof(double));
    return 1;
}
