/*
 * Holds one radiation as a current table record plus a wavelength, converts between d-spacings and
 * diffraction angles, and strips the Ka2 line out of a measured pattern. State changes pass
 * through a few setters: SelectRecord installs a tabulated target, SetLambda a free wavelength,
 * and SetXRay and SetKa2 then settle the flags. Copying, archive loading and settings loading
 * replay these setters in that order, because SetKa2 consults both the X-ray flag and target
 * validity. The angle methods share BraggAngle and its DBL_MAX marker, and StripKa2 builds on
 * Ka2PositionDegrees and HuntInterval.
 */
#include "kerbos/diffraction/radiation.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "kerbos/core/cell.h"
#include "kerbos/core/librarymessage.h"
#include "kerbos/core/textconv.h"
#include "kerbos/diffraction/archive.h"
#include "kerbos/diffraction/profile.h"
#include "platform/registry/registry.h"

#include "kerbos/diffraction/generated/targets.inc"

namespace {

namespace reg = platform::registry;

// The table starts at Z = 1 in index 0, so an element sits at Z - 1: 29 - 1 = 28.
constexpr int kCopperIndex = 28;           // Z = 29
// Lookup by wavelength takes the first record inside this distance, not the nearest one, so
// widening it can change which element is selected.
constexpr double kMatchTolerance = 0.001;  // Angstrom, SetTarget(lambda)
constexpr double kRatioVariance = 0.005;   // relative variance for the uncertainty of R

constexpr const char* kSection = "Radiation";
constexpr const char* kDefaultTarget = "Cu";
constexpr const char* kDefaultWavelength = "1.54056";
// The registration entries (CreateRegistry, DeleteRegistry), in the user hive.
constexpr const char* kRegistrationKey = "Software\\Farrowdale\\Radiation";

const TargetInfo& Copper() { return theTargetInfo[kCopperIndex]; }

// Folds ASCII letters only. The loop stops at the end of the shorter string, so the final
// comparison is what rejects prefixes: "C" against "Cu" ends with '\0' against 'u' and gives
// false.
bool EqualsIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char ca = *a, cb = *b;
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
        if (ca != cb) return false;
    }
    return *a == *b;
}

// 2 asin(lambda / 2d), or DBL_MAX when the sine lies outside [-1, 1].
double BraggAngle(double lambda, double d) {
    // With lambda = 1.54056 the smallest reachable d is 0.77028. A d of 0.7 gives s = 1.1004 and
    // so the marker, where asin would yield NaN.
    const double s = lambda / (2.0 * d);
    if (std::fabs(s) > 1.0) return DBL_MAX;
    return 2.0 * std::asin(s);
}

// Degrees, keeping the unreachable-angle marker as it is.
double AngleInDegrees(double radians) { return radians == DBL_MAX ? DBL_MAX : RadianToDegree(radians); }

// d with x[d] <= v < x[d + 1] in ascending x[0..n-1], hunting upwards from start by doubling
// steps and then bisecting; start when v < x[start], n - 1 when v >= x[n - 1].
std::ptrdiff_t HuntInterval(const double* x, std::ptrdiff_t n, double v, std::ptrdiff_t start) {
    // Written as a negated <= so that a NaN v also returns start instead of entering the search.
    if (!(x[start] <= v)) return start;
    std::ptrdiff_t lo = start;
    std::ptrdiff_t step = 1;
    std::ptrdiff_t hi = start + 1;
    // Keeps x[lo] <= v while the stride doubles. For x = 10, 11, ..., 19, start 0 and v = 15.5, hi
    // goes 1, 3, 7 and stops at x[7] = 17 with lo = 3; bisection then tries 5 and 6 and returns 5.
    // Nearby targets therefore cost few comparisons, which suits StripKa2's short offsets.
    while (hi < n && x[hi] <= v) {
        lo = hi;
        step *= 2;
        // Compares the remaining length before adding, so hi never passes n; n itself acts as an
        // end sentinel that is not read.
        hi = (n - lo > step) ? lo + step : n;
    }
    while (hi - lo > 1) {  // x[lo] <= v, and hi == n or x[hi] > v
        const std::ptrdiff_t mid = lo + (hi - lo) / 2;
        if (x[mid] <= v)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// The leading decimal number of text, or fallback when there is none.
double ReadDecimal(const std::string& text, double fallback) {
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand.
    if (p < end && *p == '+') ++p;
    double value = 0.0;
    const auto result = std::from_chars(p, end, value);
    // Trailing text is ignored, so "1.54 A" reads as 1.54. A number outside the range of double
    // also takes the fallback.
    return result.ec == std::errc() ? value : fallback;
}

// printf's "%g", independent of the C locale.
std::string FormatG(double value) {
    // Six significant digits need far less than 64 characters, so the conversion result is not
    // checked. Further digits are dropped: 1.5405678 becomes "1.54057".
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    return std::string(buf, result.ptr);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
CRadiation::CRadiation()
    : m_Lambda(Copper().Ka1), m_Target(&Copper()), m_Ka2WavelengthRatio(Copper().Ka2 / Copper().Ka1) {
    // The initialisers have already pointed m_Target at copper. That matters when the settings
    // hold a free wavelength, because SetLambda leaves the pointer as it is.
    ReadRegistry();
}

// Assignment runs the ordinary setters on an existing object, so the members without default
// initialisers get copper values first.
CRadiation::CRadiation(const CRadiation& other)
    : m_Lambda(Copper().Ka1), m_Target(&Copper()), m_Ka2WavelengthRatio(Copper().Ka2 / Copper().Ka1) {
    *this = other;
}

CRadiation& CRadiation::operator=(const CRadiation& other) {
    // More than a shortcut: reselecting the own target by symbol would replace a wavelength kept
    // by SetTarget(double) with the tabulated Ka1.
    if (this == &other) return *this;
    if (other.m_ValidTarget)
        SetTarget(other.m_Target->symbol);
    else
        SetLambda(other.m_Lambda);
    SetXRay(other.m_XRay);
    SetKa2(other.m_Ka2);
    return *this;
}

CRadiation::~CRadiation() = default;

// ---------------------------------------------------------------------------------------------
void CRadiation::SelectRecord(const TargetInfo& record) {
    // Keeps a pointer into the static table, so nothing is owned or freed. The Ka2 flag is left
    // alone: after SetLambda has cleared it, selecting a target does not bring it back, and the
    // caller has to call SetKa2 again.
    m_Target = &record;
    m_Lambda = record.Ka1;
    // A ratio of 1 for an untabulated Ka1 avoids dividing by zero and makes Ka2Position return the
    // Ka1 angle itself.
    m_Ka2WavelengthRatio = record.Ka1 > 0.0 ? record.Ka2 / record.Ka1 : 1.0;
    m_ValidTarget = 1;
}

void CRadiation::SetDefaultTarget() { ReadRegistry(); }

int CRadiation::SetTarget(const char* name) {
    if (!name) return 0;
    for (const TargetInfo& record : theTargetInfo) {
        if (EqualsIgnoringCase(record.symbol, name)) {
            SelectRecord(record);
            return 1;
        }
    }
    return 0;
}

int CRadiation::SetTargetW(const char16_t* name) {
    if (!name) return 0;
    return SetTarget(Utf16ToUtf8(name).c_str());
}

int CRadiation::SetTarget(int Z) {
    // The clamp keeps the scan inside the table whatever m_NTargets holds; the lookup by symbol
    // walks the whole table instead.
    const int n = std::clamp(m_NTargets, 0, kerbos::tables::nTargets);
    for (int i = 0; i < n; ++i) {
        if (theTargetInfo[i].Z == Z) {
            SelectRecord(theTargetInfo[i]);
            return 1;
        }
    }
    return 0;
}

int CRadiation::SetTarget(double lambda) {
    const int n = std::clamp(m_NTargets, 0, kerbos::tables::nTargets);
    for (int i = 0; i < n; ++i) {
        const TargetInfo& record = theTargetInfo[i];
        // An untabulated Ka1 (0) is no wavelength to match.
        if (record.Ka1 > 0.0 && std::fabs(record.Ka1 - lambda) < kMatchTolerance) {
            SelectRecord(record);
            // Must follow SelectRecord, which sets m_Lambda to the tabulated Ka1. The Ka2/Ka1
            // ratio stays that of the record.
            m_Lambda = lambda;
            return 1;
        }
    }
    return 0;
}

// The old record stays in m_Target, so code reading it has to test m_ValidTarget first, as the
// line getters do.
void CRadiation::SetLambda(double lambda) {
    m_Lambda = lambda;
    m_ValidTarget = 0;
    m_Ka2 = 0;
}

void CRadiation::SetXRay(int flag) {
    m_XRay = flag ? 1 : 0;
    // One-way: switching back to X-rays later does not restore the Ka2 flag.
    if (!m_XRay) m_Ka2 = 0;
}

// A request that cannot be met clears the flag rather than leaving it unchanged, so call this
// after the target and X-ray flag are settled.
void CRadiation::SetKa2(int flag) { m_Ka2 = (flag && m_XRay && m_ValidTarget) ? 1 : 0; }

void CRadiation::SetKa2Ratio(double ratio) { m_Ka2Ratio = ratio; }

double CRadiation::GetKa2Ratio() const { return m_Ka2Ratio; }

// ---------------------------------------------------------------------------------------------
double CRadiation::GetLambda() const { return m_Lambda; }
double CRadiation::GetKa1() const { return m_ValidTarget ? m_Target->Ka1 : 0.0; }
double CRadiation::GetKa2() const { return m_ValidTarget ? m_Target->Ka2 : 0.0; }
double CRadiation::GetKb1() const { return m_ValidTarget ? m_Target->Kb1 : 0.0; }
double CRadiation::GetKb2() const { return m_ValidTarget ? m_Target->Kb2 : 0.0; }

std::string CRadiation::GetTarget() const { return m_ValidTarget ? m_Target->symbol : "Undefined"; }
std::u16string CRadiation::GetTargetW() const { return Utf8ToUtf16(GetTarget()); }

int CRadiation::GetNTargets() const { return m_NTargets; }
int CRadiation::IsValidTarget() const { return m_ValidTarget; }
int CRadiation::IsXRay() const { return m_XRay; }
int CRadiation::IsNeutron() const { return m_XRay ? 0 : 1; }
int CRadiation::IsKa2() const { return m_Ka2; }

// ---------------------------------------------------------------------------------------------
double CRadiation::TwoTheta(double d) const { return BraggAngle(m_Lambda, d); }
double CRadiation::TwoThetaDegrees(double d) const { return AngleInDegrees(TwoTheta(d)); }

// Uses the tabulated line, not m_Lambda times the ratio, so a wavelength kept by SetTarget(double)
// shifts TwoTheta but not this angle.
double CRadiation::TwoThetaKa2(double d) const { return BraggAngle(m_ValidTarget ? m_Target->Ka2 : m_Lambda, d); }
double CRadiation::TwoThetaKa2Degrees(double d) const { return AngleInDegrees(TwoThetaKa2(d)); }

double CRadiation::TwoThetaKb1(double d) const { return BraggAngle(m_ValidTarget ? m_Target->Kb1 : m_Lambda, d); }
double CRadiation::TwoThetaKb1Degrees(double d) const { return AngleInDegrees(TwoThetaKb1(d)); }

double CRadiation::TwoThetaKb2(double d) const { return BraggAngle(m_ValidTarget ? m_Target->Kb2 : m_Lambda, d); }
double CRadiation::TwoThetaKb2Degrees(double d) const { return AngleInDegrees(TwoThetaKb2(d)); }

double CRadiation::TwoThetaTungsten(double d) const { return BraggAngle(TungstenLambda, d); }
double CRadiation::TwoThetaTungstenDegrees(double d) const { return AngleInDegrees(TwoThetaTungsten(d)); }

// Inverts TwoTheta for reachable angles. The DBL_MAX marker is not recognised here, so callers
// filter it out beforehand.
double CRadiation::DSpacing(double twoTheta) const { return m_Lambda / (2.0 * std::sin(0.5 * twoTheta)); }
double CRadiation::DSpacingDegrees(double twoTheta) const { return DSpacing(DegreeToRadian(twoTheta)); }

double CRadiation::Ka2Position(double twoTheta1) const {
    // With a ratio of 1.002486, a Ka1 peak at 60 degrees has its companion near 60.16. At 175
    // degrees the sine becomes about 1.0015 and the marker is returned.
    const double s = std::sin(0.5 * twoTheta1) * m_Ka2WavelengthRatio;
    if (std::fabs(s) > 1.0) return DBL_MAX;
    return 2.0 * std::asin(s);
}
double CRadiation::Ka2PositionDegrees(double twoTheta1) const {
    return AngleInDegrees(Ka2Position(DegreeToRadian(twoTheta1)));
}

// Rachinger correction. Going up the pattern, each point's (already corrected) intensity is
// taken as pure Ka1; its Ka2 companion, R times as strong at Ka2Position, is subtracted from the
// two points that bracket that angle, shared linearly, and the variances are propagated. When
// the companion falls inside the point's own interval, the point itself holds both lines and is
// first divided between them.
void CRadiation::StripKa2(const double* x, double* y, double* sigma, int n) const {
    if (!m_ValidTarget || !m_Ka2 || n <= 0 || !x || !y || !sigma) return;
    const double R = m_Ka2Ratio;
    // Aliases the caller's array, which holds variances until the last loop takes the roots; an
    // early return in between would hand back squared values.
    double* v = sigma;  // variances, in place
    for (int i = 0; i < n; ++i) v[i] = sigma[i] * sigma[i];

    for (int c = 0; c < n; ++c) {
        const double x2 = Ka2PositionDegrees(x[c]);
        // Companion angles rise with x, so once one lies beyond the pattern the later ones do too.
        // The DBL_MAX marker ends the loop here as well. The remaining points keep the
        // subtractions already made from them.
        if (x2 > x[n - 1]) break;
        if (c > n - 2) break;  // no interval above the last point
        // A companion exactly on the last point makes the search return n - 1; clamping to n - 2
        // keeps d + 1 valid and gives f = 1, so the whole share goes to that last point.
        const int d = static_cast<int>(std::clamp<std::ptrdiff_t>(HuntInterval(x, n, x2, c), c, n - 2));
        const double dx = x[d + 1] - x[d];
        // f is the upper point's share and g the lower's. Two equal angles would divide by zero,
        // so the lower point then takes everything.
        const double f = dx > 0.0 ? (x2 - x[d]) / dx : 0.0;
        const double g = 1.0 - f;
        double h;
        // The companion lies in a later interval. With y[c] = 100, R = 0.5 and f = 0.25, its 50
        // units are taken as 37.5 from y[d] and 12.5 from y[d + 1].
        if (c < d) {
            const double a = R * y[c];
            y[d] -= g * a;
            y[d + 1] -= f * a;
            // Variance of the subtracted line: the point's own error scaled by R, plus the
            // uncertainty of R. For y = 100, v = 100 and R = 0.5 it is 25 + 50 = 75.
            h = R * R * v[c] + kRatioVariance * y[c] * y[c];
            v[d] += g * g * h;
        } else {
            // Here y[c] = Ka1 * (1 + g R), so multiplying by k recovers Ka1. With R = 0.5, f = 0.4
            // and y[c] = 130, k = 1/1.3 gives 100, and the next point loses 0.4 * 0.5 * 100 = 20.
            // The subtraction and h below need the divided values, so the order matters.
            const double k = 1.0 / (g * R + 1.0);
            y[c] = k * y[c];
            v[c] = k * k * v[c];
            y[c + 1] -= f * R * y[c];
            h = R * R * v[c] + kRatioVariance * y[c] * y[c];
        }
        // Shared by both branches. The lower point's variance is already dealt with: increased by
        // g * g * h in the first, scaled by k * k in the second.
        v[d + 1] += f * f * h;
    }

    // Covers all n points, including those past the break, because all were squared at the start.
    for (int i = 0; i < n; ++i) sigma[i] = std::sqrt(v[i]);
}

// ---------------------------------------------------------------------------------------------
int CRadiation::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteInt32(ArchiveSignature);
        ar.WriteInt32(ArchiveVersion);
        // This flag tells the loader whether a string or a real follows, so both branches must
        // stay in step with the reading side. With a target only the symbol is stored, and loading
        // returns its tabulated Ka1 as the wavelength.
        ar.WriteInt32(m_ValidTarget);
        if (m_ValidTarget)
            ar.WriteString(m_Target->symbol);
        else
            ar.WriteReal(m_Lambda);
        ar.WriteInt32(m_XRay);
        ar.WriteInt32(m_Ka2);
        return ar.IsOk();
    }

    const std::int32_t signature = ar.ReadInt32();
    // The IsOk test keeps an earlier read error from being overwritten by this one.
    if (ar.IsOk() && signature != ArchiveSignature) ar.SetError(CArchive::Error::BadIndex);
    const std::int32_t version = ar.ReadInt32();
    if (ar.IsOk() && version != ArchiveVersion) ar.SetError(CArchive::Error::BadSchema);
    const std::int32_t validTarget = ar.ReadInt32();
    std::string symbol;
    double lambda = 0.0;
    if (validTarget)
        symbol = ar.ReadString();
    else
        lambda = ar.ReadReal();
    const std::int32_t xray = ar.ReadInt32();
    const std::int32_t ka2 = ar.ReadInt32();
    // Everything has gone into locals so far, so one check here is enough to leave the object
    // untouched after a failed load.
    if (!ar.IsOk()) return 0;

    // An unknown symbol leaves the target as it was, as SetTarget does.
    if (validTarget)
        SetTarget(symbol.c_str());
    else
        SetLambda(lambda);
    // The X-ray flag first: Ka2 can only be set for X-rays, so the other order would drop a
    // stored Ka2 whenever the object held neutrons before.
    SetXRay(xray);
    SetKa2(ka2);
    return 1;
}

// ---------------------------------------------------------------------------------------------
int CRadiation::ReadRegistry() {
    m_Ka2Ratio = DefaultKa2Ratio;
    // Selecting a target below replaces this; a free wavelength keeps 1, which means no Ka2 shift.
    m_Ka2WavelengthRatio = 1.0;
    if (!kerbos::profile::IsAvailable()) {
        SetTarget(kDefaultTarget);
        SetXRay(1);
        SetKa2(1);
        return 0;
    }
    if (kerbos::profile::GetInt(kSection, "ValidTarget", 1)) {
        const std::string name = kerbos::profile::GetString(kSection, "TargetName", kDefaultTarget);
        // A failed lookup changes nothing, so without the second call the object would keep
        // whatever target it had before.
        if (!SetTarget(name.c_str())) SetTarget(kDefaultTarget);
    } else {
        const std::string text = kerbos::profile::GetString(kSection, "Wavelength", kDefaultWavelength);
        SetLambda(ReadDecimal(text, ReadDecimal(kDefaultWavelength, 0.0)));
    }
    const int xray = kerbos::profile::GetInt(kSection, "XRay", 1);
    const int ka2 = kerbos::profile::GetInt(kSection, "Ka2", 1);
    // The X-ray flag first: Ka2 can only be set for X-rays, so the other order would drop a
    // stored Ka2 whenever the object held neutrons before.
    SetXRay(xray);
    SetKa2(ka2);
    return 1;
}

int CRadiation::WriteRegistry() const {
    // Using &= rather than && means each value is still written after an earlier failure. Only the
    // name or the wavelength is stored; the other may keep an older entry, which ReadRegistry
    // ignores because it goes by ValidTarget. The intensity ratio is not saved.
    int ok = kerbos::profile::WriteInt(kSection, "ValidTarget", m_ValidTarget);
    if (m_ValidTarget)
        ok &= kerbos::profile::WriteString(kSection, "TargetName", m_Target->symbol);
    else
        ok &= kerbos::profile::WriteString(kSection, "Wavelength", FormatG(m_Lambda));
    ok &= kerbos::profile::WriteInt(kSection, "XRay", m_XRay);
    ok &= kerbos::profile::WriteInt(kSection, "Ka2", m_Ka2);
    return ok;
}

// No Wavelength entry is made, since the defaults name a valid target; DeleteRegistry therefore
// treats that entry as optional.
int CRadiation::CreateRegistry() {
    reg::Key radiation;
    if (reg::Key(reg::Root::CurrentUser).Create(kRegistrationKey, radiation) != reg::kSuccess) return 0;
    reg::Key sub;
    if (radiation.Create("ValidTarget", sub) == reg::kSuccess) sub.SetNumber("", 1);
    if (radiation.Create("TargetName", sub) == reg::kSuccess) sub.SetText("", kDefaultTarget);
    if (radiation.Create("XRay", sub) == reg::kSuccess) sub.SetNumber("", 1);
    if (radiation.Create("Ka2", sub) == reg::kSuccess) sub.SetNumber("", 1);
    return 1;
}

int CRadiation::DeleteRegistry() {
    reg::Key radiation;
    if (reg::Key(reg::Root::CurrentUser).Open(kRegistrationKey, radiation) != reg::kSuccess) return 0;
    bool allDeleted = true;
    // Reports each failure at once and returns false, so the calls below carry on with the
    // remaining entries and the user may see several messages.
    auto remove = [&](const char* name) {
        const reg::Status status = radiation.DeleteKey(name);
        if (status == reg::kSuccess) return true;
        ::kerbos::LibraryMessage("Error", reg::StatusText(status), platform::NotifyIcon::Error);
        return false;
    };
    allDeleted &= remove("ValidTarget");
    // Checked first so that an absent optional entry neither raises an error message nor blocks
    // deletion of the parent key.
    if (radiation.Exists("TargetName")) allDeleted &= remove("TargetName");
    if (radiation.Exists("Wavelength")) allDeleted &= remove("Wavelength");
    allDeleted &= remove("XRay");
    allDeleted &= remove("Ka2");
    if (!allDeleted) return 0;
    return remove("") ? 1 : 0;
}
