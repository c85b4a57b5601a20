/*
 * Turns the limits, flags and radiation held here, plus the connected crystal's cell and symmetry,
 * into a sorted reflection list. The limit setters try their values on a local index box first and
 * store them only when it is accepted; ComputeIndexBox then sets the working box and Rebuild walks
 * it, filters, fills each record and sorts. Exclusion and dispersion flags go straight to Rebuild,
 * while crystal and wavelength changes start at the box. These paths end in Raise, which either
 * calls the listener or collects mask bits during suspension. The crystal pointer must be set
 * before BoxOfLimits works on an angle or d limit, and before Factor runs.
 */
#include "kerbos/diffraction/reflections.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <string>
#include <unordered_set>

#include "kerbos/core/atominfo.h"
#include "kerbos/core/librarymessage.h"
#include "kerbos/core/symmetry.h"
#include "kerbos/structure/crystal.h"

namespace {

constexpr double kPi = std::numbers::pi;
// ForceUpdate sends this mask, so a new change bit has to be added here as well to be part of a
// forced update.
constexpr std::uint32_t kAllMaskBits = ReflectionsRebuilt | ReflectionsRadiationChanged;

// The buffer cuts longer text at 63 characters. The callers pass only %g and %.6g, whose results
// are far shorter.
std::string Format(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// One index triple as a hashable number; the equivalents of a triple inside the box stay far
// inside the 21 bits each component gets.
long long TripleKey(int h, int k, int l) {
    // The offset makes negative indices non-negative before packing: -3 becomes 1048573. Without
    // it the sign bits of one component would spill over the fields of the others. Its long long
    // type also widens the sums before the shift by 42.
    constexpr long long offset = 1 << 20;
    return ((h + offset) << 42) | ((k + offset) << 21) | (l + offset);
}

// Strict lexicographic order by h, then k, then l. Equal triples give false, so ClassKey keeps the
// value it has on a tie.
bool Greater(int h1, int k1, int l1, int h2, int k2, int l2) {
    if (h1 != h2) return h1 > h2;
    if (k1 != k2) return k1 > k2;
    return l1 > l2;
}

// The class key of (h k l): the largest of its equivalents and their Friedel mates. Without
// equivalents (the symmetry object could not give them) the triple is its own class.
long long ClassKey(int h, int k, int l, const SymmetryReflection& eq, int multiplicity) {
    if (multiplicity <= 0) return TripleKey(h, k, l);
    int bh = h, bk = k, bl = l;
    // Starting from the triple itself and trying both signs gives members of a class the same key
    // when their equivalents lists agree. For (-1 0 0) with only itself in the list, the negated
    // mate (1 0 0) wins, which is also the key of (1 0 0).
    for (int i = 0; i < eq.nReflections; ++i) {
        for (int sign : {1, -1}) {
            const int eh = sign * eq.H[i], ek = sign * eq.K[i], el = sign * eq.L[i];
            if (Greater(eh, ek, el, bh, bk, bl)) {
                bh = eh;
                bk = ek;
                bl = el;
            }
        }
    }
    return TripleKey(bh, bk, bl);
}

// NaN sorts last, so that the comparison stays a strict weak ordering whatever the values.
double SortValue(double v) { return std::isnan(v) ? -std::numeric_limits<double>::infinity() : v; }

}  // namespace

// Both initializers read m_radiation, which works because the class declares m_radiation ahead of
// m_xray and m_wavelength. Moving it below them would read an object not yet constructed.
CReflections::CReflections() : m_xray(m_radiation.IsXRay()), m_wavelength(m_radiation.GetLambda()) {}

CReflections::~CReflections() = default;

// ---------------------------------------------------------------------------------------------
// Connections

void CReflections::ConnectToCrystal(const CCrystal* crystal) {
    // The pointer is stored first because ComputeIndexBox reads the cell through it. Passing null
    // only drops the connection: box and list keep their contents and no event is raised.
    m_crystal = crystal;
    if (m_crystal != nullptr) ComputeIndexBox();
}

// The list stays readable after this. Later rebuild requests return early until a crystal is
// connected again.
void CReflections::DisconnectFromCrystal() { m_crystal = nullptr; }

void CReflections::OnCrystalChanged(std::uint32_t /*mask*/) {
    // Every change recomputes the box before the rebuild: the symmetry can change the cell
    // through its constraints, and after a box that could not be made an atom change must not
    // build from the last good one. The box depends on nothing else, so this costs nothing.
    ComputeIndexBox();
}

void CReflections::OnRadiationChanged() {
    // m_wavelength and m_xray are the values the current list was built with. If neither differs,
    // the list still holds and only the radiation event goes out.
    if (m_radiation.GetLambda() != m_wavelength || m_radiation.IsXRay() != m_xray) {
        // The copies must be updated before ComputeIndexBox, since Factor takes its wavelength and
        // radiation kind from them and not from m_radiation.
        m_wavelength = m_radiation.GetLambda();
        m_xray = m_radiation.IsXRay();
        m_dispersionWarned = false;
        ComputeIndexBox(ReflectionsRadiationChanged);
    } else {
        Raise(ReflectionsRadiationChanged);
    }
}

// ---------------------------------------------------------------------------------------------
// Flags

void CReflections::SetExcludeAbsent(int flag) {
    m_lastError.clear();
    // Any nonzero flag counts as 1, so passing 5 when the flag is already 1 is no change and
    // causes no rebuild.
    const int value = flag != 0 ? 1 : 0;
    if (value == m_excludeAbsent) return;
    m_excludeAbsent = value;
    Rebuild();
}

void CReflections::SetExcludeEquiv(int flag) {
    m_lastError.clear();
    const int value = flag != 0 ? 1 : 0;
    if (value == m_excludeEquiv) return;
    m_excludeEquiv = value;
    Rebuild();
}

void CReflections::SetExclude000(int flag) {
    m_lastError.clear();
    const int value = flag != 0 ? 1 : 0;
    if (value == m_exclude000) return;
    m_exclude000 = value;
    Rebuild();
}

void CReflections::SetAnomalous(int flag) {
    m_lastError.clear();
    const int value = flag != 0 ? 1 : 0;
    if (value == m_anomalous) return;
    m_anomalous = value;
    // Switching the flag allows the dispersion message to appear once more.
    m_dispersionWarned = false;
    Rebuild();
}

// ---------------------------------------------------------------------------------------------
// Limits

void CReflections::GetTwoThetaLimits(double& min, double& max, int degrees) const {
    const double scale = degrees ? 180.0 / kPi : 1.0;
    min = m_twoThetaMin * scale;
    max = m_twoThetaMax * scale;
}

// Angles are kept in radians whatever unit the caller uses. The order of min and max is not
// checked: with min above max no reflection passes the filter and the list is empty.
int CReflections::SetTwoThetaLimits(double min, double max, int degrees) {
    m_lastError.clear();
    if (!std::isfinite(min) || !std::isfinite(max)) {
        m_lastError = "The 2-theta limits must be finite numbers.";
        return 0;
    }
    if (degrees) {
        min *= kPi / 180.0;
        max *= kPi / 180.0;
    }
    // Equal values under another limit type still switch the type and rebuild under it.
    if (m_limitType == TwoThetaLimit && min == m_twoThetaMin && max == m_twoThetaMax) return 1;
    int box[6];
    // This trial run writes only the local box, so a refusal leaves the stored limits and the list
    // untouched. Without a crystal there is no cell to test against, and the check takes place
    // when one is connected.
    if (m_crystal != nullptr && !BoxOfLimits(TwoThetaLimit, max, m_dmin, m_limits, box)) return 0;
    m_limitType = TwoThetaLimit;
    m_twoThetaMin = min;
    m_twoThetaMax = max;
    ComputeIndexBox();
    return 1;
}

void CReflections::GetDLimits(double& dmin, double& dmax) const {
    dmin = m_dmin;
    dmax = m_dmax;
}

int CReflections::SetDLimits(double dmin, double dmax) {
    m_lastError.clear();
    if (!std::isfinite(dmin) || !std::isfinite(dmax)) {
        m_lastError = "The d-spacing limits must be finite numbers.";
        return 0;
    }
    // Zero must be refused too: BoxOfLimits divides only by a positive dmin and would otherwise
    // fall back to an extent of 1 that bounds nothing.
    if (!(dmin > 0.0)) {
        m_lastError = "The minimum d-spacing must be positive (it is " + Format("%g", dmin) + " Angstrom).";
        return 0;
    }
    if (m_limitType == DLimit && dmin == m_dmin && dmax == m_dmax) return 1;
    int box[6];
    if (m_crystal != nullptr && !BoxOfLimits(DLimit, m_twoThetaMax, dmin, m_limits, box)) return 0;
    m_limitType = DLimit;
    m_dmin = dmin;
    m_dmax = dmax;
    ComputeIndexBox();
    return 1;
}

void CReflections::GetHKLLimits(int& hmin, int& hmax, int& kmin, int& kmax, int& lmin, int& lmax) const {
    hmin = m_limits[0];
    hmax = m_limits[1];
    kmin = m_limits[2];
    kmax = m_limits[3];
    lmin = m_limits[4];
    lmax = m_limits[5];
}

int CReflections::SetHKLLimits(int hmin, int hmax, int kmin, int kmax, int lmin, int lmax) {
    m_lastError.clear();
    const int limits[6] = {hmin, hmax, kmin, kmax, lmin, lmax};
    int box[6];
    // Index limits need no cell, so they are checked even when no crystal is connected.
    if (!BoxOfLimits(HklLimit, m_twoThetaMax, m_dmin, limits, box)) return 0;
    if (m_limitType == HklLimit && std::equal(limits, limits + 6, m_limits)) return 1;
    m_limitType = HklLimit;
    std::copy(limits, limits + 6, m_limits);
    ComputeIndexBox();
    return 1;
}

int CReflections::SetLimitType(int type) {
    m_lastError.clear();
    if (type < TwoThetaLimit || type > HklLimit) {
        m_lastError = "The limit type must be 0 (2-theta), 1 (d-spacing) or 2 (indices); " + std::to_string(type) +
                      " is none of them.";
        return 0;
    }
    if (type == m_limitType) return 1;
    m_limitType = static_cast<std::int16_t>(type);
    // The listener is called directly and not through Raise, so suspending events does not hold
    // this notice back.
    if (m_listener != nullptr) m_listener->LimitTypeChanged(m_limitType);
    return 1;
}

void CReflections::GetIndexBox(int& hmin, int& hmax, int& kmin, int& kmax, int& lmin, int& lmax) const {
    hmin = m_box[0];
    hmax = m_box[1];
    kmin = m_box[2];
    kmax = m_box[3];
    lmin = m_box[4];
    lmax = m_box[5];
}

// Changes no member except m_lastError. On false the output box may be partly filled, which is why
// callers hand in a local array. Types other than HklLimit require a connected crystal.
bool CReflections::BoxOfLimits(int type, double twoThetaMax, double dmin, const int limits[6], int box[6]) {
    if (type == HklLimit) {
        // The count needs 64 bits: three axes from -1000 to 1000 give 2001 cubed, about 8.0e9,
        // which is beyond a 32-bit int.
        long long triples = 1;
        for (int axis = 0; axis < 3; ++axis) {
            const int lo = limits[2 * axis], hi = limits[2 * axis + 1];
            if (std::abs(lo) > MaxIndex || std::abs(hi) > MaxIndex) {
                m_lastError = std::string("The ") + "hkl"[axis] + " limits " + std::to_string(lo) + " to " +
                              std::to_string(hi) + " exceed the largest index allowed, " + std::to_string(MaxIndex) +
                              ".";
                return false;
            }
            // A reversed range such as 3 to 1 counts as 0, matching the loops in Rebuild, which
            // then never run. Without the clamp two reversed axes would multiply to a positive
            // count.
            triples *= std::max(0, hi - lo + 1);
        }
        // Limits of -183 to 183 on each axis give 49430863 triples and pass; -184 to 184 give
        // 50243409 and are refused.
        if (triples > MaxBoxTriples) {
            m_lastError = "The index limits span " + std::to_string(triples) + " index triples, more than the " +
                          std::to_string(MaxBoxTriples) + " allowed.";
            return false;
        }
        std::copy(limits, limits + 6, box);
        return true;
    }

    std::string limitName;
    if (type == TwoThetaLimit) {
        // Beyond 180 degrees the d-spacing grows again; the box of 180 degrees holds every
        // reflection the wavelength reaches.
        dmin = m_radiation.DSpacing(std::min(twoThetaMax, kPi));
        limitName = "the 2-theta maximum of " + Format("%g", twoThetaMax * 180.0 / kPi) +
                    " degrees (d = " + Format("%g", dmin) + " Angstrom)";
    } else {
        limitName = "the minimum d-spacing of " + Format("%g", dmin) + " Angstrom";
    }
    double lengths[6];
    m_crystal->GetCell(lengths, 0);
    long long triples = 1;
    for (int axis = 0; axis < 3; ++axis) {
        int extent = 1;
        // With a = 10 and dmin = 0.8 the quotient is 12.5, so the bound is 13 and h runs from -13
        // to 13, 27 values. When dmin is not positive the division is skipped and the extent stays
        // 1.
        if (dmin > 0.0) {
            // |h| = |a . d*| <= a |d*| = a / d for any cell, however oblique.
            const double bound = std::floor(lengths[axis] / dmin) + 1.0;
            // Written as a negation so that NaN is refused as well as infinity and large values;
            // converting any of those to int below would be undefined.
            if (!(bound <= MaxIndex)) {
                m_lastError = "The index box of " + limitName + " would reach |" + "hkl"[axis] +
                              "| = " + Format("%.6g", bound) + ", more than the largest index allowed, " +
                              std::to_string(MaxIndex) + ".";
                return false;
            }
            extent = static_cast<int>(bound);
        }
        box[2 * axis] = -extent;
        box[2 * axis + 1] = extent;
        triples *= 2LL * extent + 1;
    }
    if (triples > MaxBoxTriples) {
        m_lastError = "The index box of " + limitName + " holds " + std::to_string(triples) +
                      " index triples, more than the " + std::to_string(MaxBoxTriples) + " allowed.";
        return false;
    }
    return true;
}

void CReflections::ComputeIndexBox(std::uint32_t extraMask) {
    m_lastError.clear();
    if (m_limitType == HklLimit) {
        // No bounds check is needed here: m_limits holds either the initial zeros or values
        // SetHKLLimits has already accepted.
        std::copy(m_limits, m_limits + 6, m_box);
    } else if (m_crystal != nullptr) {
        // Filled locally so that m_box is replaced only by a complete, accepted box.
        int box[6];
        if (!BoxOfLimits(m_limitType, m_twoThetaMax, m_dmin, m_limits, box)) {
            // A new cell or wavelength made the stored limits too wide: no list rather than an
            // unbounded one; LastError() tells why.
            m_list.clear();
            Raise(ReflectionsRebuilt | extraMask);
            return;
        }
        std::copy(box, box + 6, m_box);
    }
    Rebuild(extraMask);
}

// ---------------------------------------------------------------------------------------------
// The list

const Reflection* CReflections::GetReflection(std::size_t index) const {
    // The pointer refers into the vector and is valid only until the next rebuild.
    return index < m_list.size() ? &m_list[index] : nullptr;
}

std::complex<double> CReflections::Factor(int h, int k, int l) {
    // The plain structure factor serves both lists without the anomalous option and lists that are
    // not for X-rays.
    if (!m_anomalous || !m_xray) return m_crystal->StructureFactor(h, k, l, m_xray, m_wavelength);
    int covered = 1;
    const std::complex<double> F = m_crystal->StructureFactor(h, k, l, m_xray, m_wavelength, 1, &covered);
    // Factor runs for every listed reflection, so this flag keeps one gap in the table from
    // producing a message per reflection.
    if (!covered && !m_dispersionWarned) {
        m_dispersionWarned = true;
        double lo, hi;
        CAtomInfo::GetAnomalousDispersionRange(lo, hi);
        kerbos::LibraryMessage("Anomalous Dispersion",
                               "The dispersion table covers X-ray wavelengths from " + Format("%g", lo) + " to " +
                                   Format("%g", hi) + " Angstrom, not " + Format("%g", m_wavelength) +
                                   " Angstrom for every atom; those atoms are taken without f' and f''.");
    }
    return F;
}

// Requires m_box to be current. Each triple passes the angle or d limit, the absence test and the
// class test in turn, and only the survivors get a structure factor.
void CReflections::Rebuild(std::uint32_t extraMask) {
    if (m_crystal == nullptr) return;
    m_list.clear();
    const CSymmetry& symmetry = m_crystal->GetSymmetry();

    // Generation order decides which member of a class stands for it; the class keys seen so far.
    std::unordered_set<long long> classes;
    for (int h = m_box[1]; h >= m_box[0]; --h) {
        for (int k = m_box[3]; k >= m_box[2]; --k) {
            for (int l = m_box[5]; l >= m_box[4]; --l) {
                const bool origin = h == 0 && k == 0 && l == 0;
                if (origin && m_exclude000) continue;
                Reflection r;
                r.h = h;
                r.k = k;
                r.l = l;
                if (origin) {
                    // The largest double puts 0 0 0 at the head of the descending d order. It also
                    // means that under d limits the origin passes only if dmax is DBL_MAX itself.
                    r.d = DBL_MAX;
                    r.twoTheta = 0.0;
                } else {
                    r.d = m_crystal->DSpacing(h, k, l);
                    // The value -1 fails any d limit, as dmin is always positive, and sorts behind
                    // real spacings.
                    if (!std::isfinite(r.d)) r.d = -1.0;
                    r.twoTheta = m_radiation.TwoTheta(r.d);
                }
                // The negated range test also drops an angle that is NaN, which a plain pair of
                // "outside" comparisons would let through.
                if (m_limitType == TwoThetaLimit && !(r.twoTheta >= m_twoThetaMin && r.twoTheta <= m_twoThetaMax))
                    continue;
                if (m_limitType == DLimit && !(r.d >= m_dmin && r.d <= m_dmax)) continue;
                r.allowed = symmetry.IsReflectionAllowed(h, k, l);
                if (m_excludeAbsent && !r.allowed) continue;
                if (m_excludeEquiv) {
                    SymmetryReflection eq{};
                    r.multiplicity = symmetry.Multiplicity(h, k, l, &eq);
                    // The key is registered only after the limit and absence tests, so a member
                    // they drop cannot claim the class and hide one that passes. The key itself
                    // may lie outside the box: with h limited to -2..0, (-1 0 0) is kept under the
                    // key of (1 0 0).
                    if (!classes.insert(ClassKey(h, k, l, eq, r.multiplicity)).second) continue;
                } else {
                    r.multiplicity = symmetry.Multiplicity(h, k, l);
                }
                const std::complex<double> F = Factor(h, k, l);
                r.Fr = F.real();
                r.Fi = F.imag();
                r.F2 = r.Fr * r.Fr + r.Fi * r.Fi;
                // A merged entry stands for its whole class, Friedel mates included. With f''
                // the two halves of the class, {g h} and {-g h}, differ in |F|^2, so the entry
                // carries their mean: multiplicity x |F|^2 is then the class's total intensity.
                // Fr and Fi stay the representative's own.
                if (m_excludeEquiv && m_anomalous && m_xray && !origin) {
                    // std::norm is the squared magnitude, so it averages directly with F2: 100 and
                    // 90 give 95. F2 then no longer equals Fr^2 + Fi^2 of the same record.
                    const std::complex<double> mate = Factor(-h, -k, -l);
                    r.F2 = 0.5 * (r.F2 + std::norm(mate));
                }
                m_list.push_back(r);
            }
        }
    }

    // Records with d = 2.0 and F2 of 5 and 9 come out with 9 first. Spacings that differ only in
    // the last bits count as different, so F2 does not order them.
    std::stable_sort(m_list.begin(), m_list.end(), [](const Reflection& a, const Reflection& b) {
        const double da = SortValue(a.d), db = SortValue(b.d);
        if (da != db) return da > db;
        return SortValue(a.F2) > SortValue(b.F2);
    });
    // Raised last so that a listener reading the list inside its callback sees it complete and
    // sorted.
    Raise(ReflectionsRebuilt | extraMask);
}

// ---------------------------------------------------------------------------------------------
// Events

void CReflections::SetSuspendEvents(int flag) { m_suspended = flag != 0 ? 1 : 0; }

// Sends the event without rebuilding anything. While events are suspended the bits are only
// collected.
void CReflections::ForceUpdate() { Raise(kAllMaskBits); }

// Goes through the box and not just the list, so it also picks up a changed cell and renews
// LastError().
void CReflections::RecalculateReflections() { ComputeIndexBox(); }

// Suspended calls with masks 1 and 2 leave 3 pending. Ending the suspension sends nothing by
// itself; the next call, say with mask 1, delivers 3.
void CReflections::Raise(std::uint32_t mask) {
    if (m_suspended) {
        m_pendingMask |= mask;
        return;
    }
    mask |= m_pendingMask;
    // Cleared before the listener is called, so an event raised from inside the callback does not
    // deliver the same bits again. With no listener set, the pending bits are dropped here.
    m_pendingMask = 0;
    if (m_listener != nullptr) m_listener->ReflectionsChanged(mask);
}
