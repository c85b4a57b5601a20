#include "kerbos/diffraction/powder.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "kerbos/core/textconv.h"
#include "kerbos/diffraction/diffractionhooks.h"
#include "kerbos/diffraction/radiation.h"
#include "kerbos/diffraction/reflections.h"
#include "kerbos/structure/profile.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFourLn2 = 2.772588722239781;  // 4 ln 2
// Areas: the Gaussian exp(-4 ln2 x^2) spans H sqrt(pi / (4 ln2)) of 2-theta, the Lorentzian
// 1/(1 + 4x^2) H pi/2; these are their reciprocals in units of 1/H.
constexpr double kGaussNorm = 0.939437278;
constexpr double kLorentzNorm = 0.636619772;
constexpr double kMinWidthSquared = 1e-10;  // degrees^2 of 2-theta
// A peak whose contribution per unit intensity falls below this is left out at a point.
constexpr double kNegligible = 0.001;
// Relative allowance before the floor of the point count, so that a quotient that division
// rounds just below an integer keeps its point ((40 - 0.2) / 0.01 = 3979.9999999999995).
constexpr double kCountEpsilon = 1e-9;
constexpr double kLorentzFloor = 1e-8;
// exp of an argument below this is exactly 0 in doubles; the profile skips computing it.
constexpr double kExpUnderflow = -745.2;
constexpr double kKa2Intensity = 0.5;  // of the Ka1 line, whatever the stored ratio

constexpr const char* kSection = "Powder";

double Radians(double degrees) { return degrees * kPi / 180.0; }
double Degrees(double radians) { return radians * 180.0 / kPi; }

// 2^(1/m) - 1 without the cancellation of large m.
double PearsonTerm(double m) { return std::expm1(std::log(2.0) / m); }

// The clamps of the shape parameter, shared by the phases and the powder's defaults.
double ClampShapeParam(int shape, double param) {
    if (!(param >= 0.0)) param = 0.0;  // negative, and NaN
    if (shape == PVOIGT && param > 1.0) param = 1.0;
    if (shape == PEARSON7 && param < 1.0) param = 1.0;
    return param;
}

int ClampShape(int shape) { return std::clamp(shape, static_cast<int>(STICK), static_cast<int>(PEARSON7)); }

// The reason a range and step are refused, empty when they are accepted.
std::string RangeError(double min, double max, double step) {
    if (std::isnan(step) || step <= 0.0) return "Step size must be positive";
    if (!std::isfinite(step)) return "Step size must be finite";
    if (!std::isfinite(min) || !std::isfinite(max)) return "Two theta range must be finite";
    if (kerbos::powder::PointCount(min, max, step) < 0)
        return "Range and step size give more than " + std::to_string(kerbos::powder::MaxPoints) + " points";
    return {};
}

// printf's "%g", independent of the C locale.
std::string FormatG(double value) {
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    return std::string(buf, result.ptr);
}

// The leading finite decimal number of text, or fallback.
double ReadDecimal(const std::string& text, double fallback) {
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (p < end && *p == '+') ++p;
    double value = 0.0;
    const auto result = std::from_chars(p, end, value);
    return result.ec == std::errc() && std::isfinite(value) ? value : fallback;
}

// A setting written as text; a number value of the same name is taken too.
double ReadSetting(const char* name, double fallback) {
    constexpr const char* kMissing = "\x01";
    const std::string text = kerbos::profile::GetString(kSection, name, kMissing);
    if (text == kMissing) {
        constexpr int kNoNumber = -2147483647 - 1;
        const int number = kerbos::profile::GetInt(kSection, name, kNoNumber);
        return number == kNoNumber ? fallback : number;
    }
    return ReadDecimal(text, fallback);
}

int ReadIntSetting(const char* name, int fallback) {
    const double value = ReadSetting(name, fallback);
    if (value != std::floor(value) || value < -2147483647.0 || value > 2147483647.0) return fallback;
    return static_cast<int>(value);
}

// One peak of a pass, with what does not change from point to point.
struct PassPeak {
    double position;   // with the zero error, degrees
    double width;      // H, degrees
    double intensity;  // times scale (and the Ka2 factor)
    double norm;       // ShapeNorm, or for the pseudo-Voigt N_L / H
    double gaussNorm;  // pseudo-Voigt only: N_G / H
};

// exp(-4 ln2 x^2). The far Lorentzian wings of a pseudo-Voigt reach where it is exactly 0, and
// there it is not computed.
double Gauss(double x2) {
    const double exponent = -kFourLn2 * x2;
    return exponent < kExpUnderflow ? 0.0 : std::exp(exponent);
}

// The shape of one phase, evaluated per unit intensity.
class ShapeEvaluator {
public:
    ShapeEvaluator(int shape, double param, int normalised)
        : m_shape(shape),
          m_param(param),
          m_normalised(normalised),
          m_pearsonK(shape == PEARSON7 ? 4.0 * PearsonTerm(param) : 0.0) {}

    PassPeak Make(double position, double zero, double intensity, double U, double V, double W) const {
        // The width belongs to the peak as stored, before the zero error shifts it.
        const double H = kerbos::powder::CagliotiWidth(position, U, V, W);
        PassPeak peak{position + zero, H, intensity, 1.0, 1.0};
        if (m_shape == PVOIGT) {
            peak.norm = m_normalised ? kLorentzNorm / H : 1.0;
            peak.gaussNorm = m_normalised ? kGaussNorm / H : 1.0;
        } else {
            peak.norm = kerbos::powder::ShapeNorm(m_shape, m_param, H, m_normalised);
        }
        return peak;
    }

    double Value(const PassPeak& peak, double x) const {
        const double x2 = x * x;
        switch (m_shape) {
            case GAUSSIAN: return peak.norm * Gauss(x2);
            case LORENTZIAN: return peak.norm / (1.0 + 4.0 * x2);
            case PVOIGT: return m_param * peak.norm / (1.0 + 4.0 * x2) + (1.0 - m_param) * peak.gaussNorm * Gauss(x2);
            case PEARSON7: return peak.norm * std::pow(1.0 + m_pearsonK * x2, -m_param);
            default: return 0.0;
        }
    }

private:
    int m_shape;
    double m_param;
    int m_normalised;
    double m_pearsonK;
};

// Adds one pass of peaks (ascending positions) to the sampled intensities. The start index
// moves past every peak that lies below the current point with a negligible value there; the
// shapes fall off monotonically, so such a peak stays negligible at every later point. Each
// point then scans only the peaks near it, and the work grows with points plus peaks.
void AddPass(const std::vector<PassPeak>& peaks, const ShapeEvaluator& shape, double min, double step,
             std::vector<dataset_point>& profile) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < profile.size(); ++i) {
        const double sample = min + static_cast<double>(i) * step;
        double sum = 0.0;
        for (std::size_t j = start; j < peaks.size(); ++j) {
            const double x = (peaks[j].position - sample) / peaks[j].width;
            const double value = shape.Value(peaks[j], x);
            if (x > 0.0 && value < kNegligible) break;
            sum += value * peaks[j].intensity;
        }
        profile[i].y += sum;
        while (start < peaks.size()) {
            const double x = (peaks[start].position - sample) / peaks[start].width;
            if (!(x < 0.0 && shape.Value(peaks[start], x) < kNegligible)) break;
            ++start;
        }
    }
}

// Linear interpolation of an ascending profile at x; 0 outside its sampled span.
class Interpolator {
public:
    explicit Interpolator(const std::vector<dataset_point>& profile) : m_profile(profile) {}

    // x must not decrease from call to call.
    double At(double x) {
        const std::size_t n = m_profile.size();
        if (n == 0 || x < m_profile.front().x || x > m_profile.back().x) return 0.0;
        while (m_index + 1 < n && m_profile[m_index + 1].x <= x) ++m_index;
        if (m_index + 1 >= n) return m_profile.back().y;
        const dataset_point& a = m_profile[m_index];
        const dataset_point& b = m_profile[m_index + 1];
        const double f = (x - a.x) / (b.x - a.x);
        return a.y + f * (b.y - a.y);
    }

private:
    const std::vector<dataset_point>& m_profile;
    std::size_t m_index = 0;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
namespace kerbos::powder {

double CagliotiWidth(double twoTheta, double U, double V, double W) {
    const double t = std::tan(0.5 * Radians(twoTheta));
    return std::sqrt(std::fmax(U * t * t + V * t + W, kMinWidthSquared));
}

double ShapeValue(int shape, double param, double x) {
    switch (shape) {
        case GAUSSIAN: return std::exp(-kFourLn2 * x * x);
        case LORENTZIAN: return 1.0 / (1.0 + 4.0 * x * x);
        case PVOIGT: return param / (1.0 + 4.0 * x * x) + (1.0 - param) * std::exp(-kFourLn2 * x * x);
        case PEARSON7: return std::pow(1.0 + 4.0 * PearsonTerm(param) * x * x, -param);
        default: return 0.0;
    }
}

double ShapeNorm(int shape, double param, double H, int normalised) {
    if (!normalised) return 1.0;
    switch (shape) {
        case GAUSSIAN: return kGaussNorm / H;
        case LORENTZIAN: return kLorentzNorm / H;
        case PVOIGT: return (1.0 - param) * kGaussNorm / H + param * kLorentzNorm / H;
        case PEARSON7: {
            // Below m = 1/2 the shape has no finite area. Gamma(m)/Gamma(m - 1/2) grows like sqrt(m),
            // but each Gamma overflows from m = 172: take the ratio from log-gamma differences.
            if (!(param > 0.5)) return 1.0;
            const double gammaRatio = std::exp(std::lgamma(param) - std::lgamma(param - 0.5));
            return 2.0 * gammaRatio * std::sqrt(PearsonTerm(param)) / (H * std::sqrt(kPi));
        }
        default: return 1.0;
    }
}

double PeakValue(int shape, double param, double x, double H, int normalised) {
    if (shape == PVOIGT) {
        const double lorentz = normalised ? kLorentzNorm / H : 1.0;
        const double gauss = normalised ? kGaussNorm / H : 1.0;
        return param * lorentz / (1.0 + 4.0 * x * x) + (1.0 - param) * gauss * std::exp(-kFourLn2 * x * x);
    }
    return ShapeNorm(shape, param, H, normalised) * ShapeValue(shape, param, x);
}

double Ka2Position(double twoTheta1, double wavelengthRatio) {
    if (!(wavelengthRatio > 0.0) || !std::isfinite(wavelengthRatio)) return DBL_MAX;
    const double s = std::sin(0.5 * Radians(twoTheta1)) * wavelengthRatio;
    if (!(std::fabs(s) <= 1.0)) return DBL_MAX;
    return Degrees(2.0 * std::asin(s));
}

long long PointCount(double min, double max, double step) {
    if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(min) || !std::isfinite(max)) return -1;
    const double quotient = (max - min) / step;
    if (!(quotient > 0.0)) return 0;
    const double n = std::floor(quotient * (1.0 + kCountEpsilon));
    if (n > static_cast<double>(MaxPoints)) return -1;
    return static_cast<long long>(n);
}

std::vector<dataset_point> PeaksFromReflections(const std::vector<Reflection>& reflections, double wavelength, int xray,
                                                double cellVolume) {
    std::vector<dataset_point> peaks;
    if (!(cellVolume > 0.0) || !std::isfinite(cellVolume) || !(wavelength > 0.0) || !std::isfinite(wavelength))
        return peaks;
    const double factor = wavelength * wavelength * wavelength / (cellVolume * cellVolume);
    for (const Reflection& r : reflections) {
        if (!r.allowed || r.twoTheta == DBL_MAX || !std::isfinite(r.twoTheta)) continue;
        const double theta = 0.5 * r.twoTheta;
        const double lorentz = 1.0 / std::fmax(std::sin(theta) * std::sin(r.twoTheta), kLorentzFloor);
        const double cos2 = std::cos(r.twoTheta);
        const double polarisation = xray ? 0.5 * (1.0 + cos2 * cos2) : 1.0;
        peaks.push_back({Degrees(r.twoTheta), lorentz * polarisation * factor * r.multiplicity * r.F2});
    }
    std::stable_sort(peaks.begin(), peaks.end(),
                     [](const dataset_point& a, const dataset_point& b) { return a.x < b.x; });
    return peaks;
}

}  // namespace kerbos::powder

// ---------------------------------------------------------------------------------------------
CPowderPhase::CPowderPhase(const char* title, int id) : m_title(title ? title : ""), m_id(id) { Init(); }

CPowderPhase::CPowderPhase(const char16_t* title, int id) : m_title(Utf16ToUtf8(title)), m_id(id) { Init(); }

CPowderPhase::CPowderPhase(const CPowderPhase& other, int newId) : CPowderPhase(other) { m_id = newId; }

// Title and id stay: they name the phase rather than describe its pattern.
void CPowderPhase::Init() {
    m_peaks.clear();
    m_profile.clear();
    m_scale = 1.0;
    m_min = 0.0;
    m_max = 90.0;
    m_step = 0.02;
    m_nPoints = static_cast<int>(kerbos::powder::PointCount(m_min, m_max, m_step));
    m_U = 0.0;
    m_V = 0.0;
    m_W = 0.008;
    m_shape = PVOIGT;
    m_param = 0.5;
    m_zero = 0.0;
    m_normalised = 1;
    m_ka2 = 1;
    SetKa2Properties(1.54056, 1.54439, 0.497);
    m_lastError.clear();
}

void CPowderPhase::Synchronise(const CPowderPhase& other) {
    m_min = other.m_min;
    m_max = other.m_max;
    m_step = other.m_step;
    m_nPoints = other.m_nPoints;
    m_U = other.m_U;
    m_V = other.m_V;
    m_W = other.m_W;
    m_shape = other.m_shape;
    m_param = other.m_param;
    m_scale = other.m_scale;
    m_ka2 = other.m_ka2;
    m_lambda1 = other.m_lambda1;
    m_lambda2 = other.m_lambda2;
    m_ka2Ratio = other.m_ka2Ratio;
    m_wavelengthRatio = other.m_wavelengthRatio;
    m_normalised = other.m_normalised;
    m_zero = other.m_zero;
}

void CPowderPhase::SetPeakList(const std::vector<dataset_point>& peaks) { m_peaks = peaks; }

void CPowderPhase::GetProfile(std::vector<dataset_point>& out) {
    m_profile.clear();
    if (m_shape == STICK) {
        for (const dataset_point& peak : m_peaks) {
            if (!(peak.x >= m_min && peak.x <= m_max)) continue;
            m_profile.push_back({peak.x + m_zero, peak.y * m_scale});
            if (!m_ka2) continue;
            const double ka2 = kerbos::powder::Ka2Position(peak.x, m_wavelengthRatio);
            if (ka2 != DBL_MAX) m_profile.push_back({ka2 + m_zero, peak.y * m_scale * kKa2Intensity});
        }
        m_nPoints = static_cast<int>(m_profile.size());
        out = m_profile;
        return;
    }

    const long long n = kerbos::powder::PointCount(m_min, m_max, m_step);
    m_nPoints = static_cast<int>(std::max(n, 0LL));
    m_profile.resize(static_cast<std::size_t>(m_nPoints));
    for (std::size_t i = 0; i < m_profile.size(); ++i) m_profile[i].x = m_min + static_cast<double>(i) * m_step;

    const ShapeEvaluator shape(m_shape, m_param, m_normalised);
    const auto byPosition = [](const PassPeak& a, const PassPeak& b) { return a.position < b.position; };
    std::vector<PassPeak> ka1;
    std::vector<PassPeak> ka2;
    ka1.reserve(m_peaks.size());
    for (const dataset_point& peak : m_peaks) {
        if (!std::isfinite(peak.x) || peak.x == DBL_MAX) continue;
        // Without a finite position and width the scan could neither place nor end the peak.
        const auto add = [&](std::vector<PassPeak>& pass, const PassPeak& p) {
            if (std::isfinite(p.position) && std::isfinite(p.width)) pass.push_back(p);
        };
        add(ka1, shape.Make(peak.x, m_zero, peak.y * m_scale, m_U, m_V, m_W));
        // A Ka2 line beyond the reach of the wavelength (sin theta2 > 1) does not exist.
        if (!m_ka2) continue;
        const double position = kerbos::powder::Ka2Position(peak.x, m_wavelengthRatio);
        if (position != DBL_MAX)
            add(ka2, shape.Make(position, m_zero, peak.y * m_scale * kKa2Intensity, m_U, m_V, m_W));
    }
    // The scan relies on ascending positions; a list out of order is put in order here rather
    // than rendered with peaks missing.
    if (!std::is_sorted(ka1.begin(), ka1.end(), byPosition)) std::stable_sort(ka1.begin(), ka1.end(), byPosition);
    if (!std::is_sorted(ka2.begin(), ka2.end(), byPosition)) std::stable_sort(ka2.begin(), ka2.end(), byPosition);

    AddPass(ka1, shape, m_min, m_step, m_profile);
    if (m_ka2) AddPass(ka2, shape, m_min, m_step, m_profile);
    out = m_profile;
}

int CPowderPhase::SetRangeAndStep(double min, double max, double step) {
    m_lastError = RangeError(min, max, step);
    if (!m_lastError.empty()) return 0;
    m_min = min;
    m_max = max;
    m_step = step;
    m_nPoints = static_cast<int>(kerbos::powder::PointCount(min, max, step));
    return 1;
}

void CPowderPhase::GetRangeAndStep(double& min, double& max, double& step) const {
    min = m_min;
    max = m_max;
    step = m_step;
}

int CPowderPhase::SetScaleFactor(double scale) {
    if (!std::isfinite(scale)) {
        m_lastError = "Scale factor must be finite";
        return 0;
    }
    m_lastError.clear();
    m_scale = scale;
    return 1;
}

void CPowderPhase::SetUVW(double U, double V, double W) {
    m_U = U;
    m_V = V;
    m_W = W;
}

void CPowderPhase::GetUVW(double& U, double& V, double& W) const {
    U = m_U;
    V = m_V;
    W = m_W;
}

void CPowderPhase::SetZeroError(double zero) { m_zero = zero; }

void CPowderPhase::SetKa2(int flag) { m_ka2 = flag ? 1 : 0; }

void CPowderPhase::SetNormalised(int flag) { m_normalised = flag ? 1 : 0; }

void CPowderPhase::SetKa2Properties(double lambda1, double lambda2, double ratio) {
    m_lambda1 = lambda1;
    m_lambda2 = lambda2;
    m_ka2Ratio = ratio;
    m_wavelengthRatio = lambda2 / lambda1;
}

void CPowderPhase::GetKa2Properties(double& lambda1, double& lambda2, double& ratio) const {
    lambda1 = m_lambda1;
    lambda2 = m_lambda2;
    ratio = m_ka2Ratio;
}

void CPowderPhase::SetShapeFunction(int shape) {
    m_shape = ClampShape(shape);
    m_param = ClampShapeParam(m_shape, m_param);
}

void CPowderPhase::SetShapeParam(double param) { m_param = ClampShapeParam(m_shape, param); }

void CPowderPhase::SetTitle(const char* title) { m_title = title ? title : ""; }

void CPowderPhase::SetTitleW(const char16_t* title) { m_title = Utf16ToUtf8(title); }

std::u16string CPowderPhase::GetTitleW() const { return Utf8ToUtf16(m_title); }

long CPowderPhase::ShowDialog() {
    const auto& dialog = kerbos::GetDiffractionHooks().phaseDialog;
    return dialog ? dialog(*this) : 0;
}

// ---------------------------------------------------------------------------------------------
CPowder::CPowder() = default;

CPowder::~CPowder() = default;

// The new phase takes the pattern-wide settings from the powder, so that Ka2 properties and the
// normalised flag set on the powder reach phases added later, and the phase-wide ones from the
// last phase (the powder's own when there is none).
int CPowder::AddPhase(const char* title, const std::vector<dataset_point>& peaks, int id) {
    CPowderPhase phase(title, id);
    phase.SetRangeAndStep(m_min, m_max, m_step);
    phase.SetKa2(m_ka2);
    phase.SetKa2Properties(m_lambda1, m_lambda2, m_ka2Ratio);
    phase.SetNormalised(m_normalised);
    phase.SetZeroError(m_zero);
    if (!m_phases.empty()) {
        const CPowderPhase& last = m_phases.back();
        double U = 0, V = 0, W = 0;
        last.GetUVW(U, V, W);
        phase.SetScaleFactor(last.GetScaleFactor());
        phase.SetShapeFunction(last.GetShapeFunction());
        phase.SetShapeParam(last.GetShapeParam());
        phase.SetUVW(U, V, W);
    } else {
        phase.SetScaleFactor(m_scale);
        phase.SetShapeFunction(m_shape);
        phase.SetShapeParam(m_param);
        phase.SetUVW(m_U, m_V, m_W);
    }
    phase.SetPeakList(peaks);
    m_phases.push_back(std::move(phase));
    return GetNPhases() - 1;
}

int CPowder::AddPhaseW(const char16_t* title, const std::vector<dataset_point>& peaks, int id) {
    return AddPhase(Utf16ToUtf8(title).c_str(), peaks, id);
}

int CPowder::DeletePhase(int index) {
    if (!IsValidPhaseIndex(index)) return 0;
    m_phases.erase(m_phases.begin() + index);
    return 1;
}

int CPowder::DeletePhase(const char* title, int id) {
    CPowderPhase* phase = GetPhase(title, id);
    if (!phase) return 0;
    m_phases.erase(m_phases.begin() + (phase - m_phases.data()));
    return 1;
}

void CPowder::DeleteAllPhases() { m_phases.clear(); }

CPowderPhase* CPowder::GetPhase(int index) {
    return IsValidPhaseIndex(index) ? &m_phases[static_cast<std::size_t>(index)] : nullptr;
}

CPowderPhase* CPowder::GetPhase(const char* title, int id) {
    if (!title) return nullptr;
    for (CPowderPhase& phase : m_phases)
        if (phase.GetId() == id && phase.GetTitle() == title) return &phase;
    return nullptr;
}

CPowderPhase* CPowder::GetPhaseFromId(int id) {
    const int index = PhaseIndexFromId(id);
    return index < 0 ? nullptr : &m_phases[static_cast<std::size_t>(index)];
}

int CPowder::IsValidPhaseIndex(int index) const { return index >= 0 && index < GetNPhases() ? 1 : 0; }

int CPowder::IsValidPhaseLabel(const char* title, int id) const {
    if (!title) return 0;
    for (const CPowderPhase& phase : m_phases)
        if (phase.GetId() == id && phase.GetTitle() == title) return 1;
    return 0;
}

int CPowder::PhaseIndexFromId(int id) const {
    for (std::size_t i = 0; i < m_phases.size(); ++i)
        if (m_phases[i].GetId() == id) return static_cast<int>(i);
    return -1;
}

// Phases whose sampling is not the pattern's (their range or step was set on the phase itself)
// are resampled onto the pattern's points by linear interpolation; outside the span a phase
// samples it contributes nothing. Phases in stick mode are left out.
void CPowder::GetMultiPhaseProfile(std::vector<dataset_point>& out) {
    out.clear();
    if (m_phases.size() == 1) {
        GetSinglePhaseProfile(0, out);
        return;
    }
    const long long n = std::max(kerbos::powder::PointCount(m_min, m_max, m_step), 0LL);
    bool any = false;
    std::vector<dataset_point> profile;
    for (CPowderPhase& phase : m_phases) {
        if (phase.GetShapeFunction() == STICK) continue;
        if (!any) {
            out.resize(static_cast<std::size_t>(n));
            for (std::size_t i = 0; i < out.size(); ++i) out[i] = {m_min + static_cast<double>(i) * m_step, 0.0};
            any = true;
        }
        phase.GetProfile(profile);
        double min = 0, max = 0, step = 0;
        phase.GetRangeAndStep(min, max, step);
        if (min == m_min && step == m_step && profile.size() == out.size()) {
            for (std::size_t i = 0; i < out.size(); ++i) out[i].y += profile[i].y;
        } else {
            Interpolator interpolate(profile);
            for (dataset_point& point : out) point.y += interpolate.At(point.x);
        }
    }
    if (m_useBackground)
        for (dataset_point& point : out) point.y += Background(point.x);
}

void CPowder::GetSinglePhaseProfile(int index, std::vector<dataset_point>& out) {
    out.clear();
    CPowderPhase* phase = GetPhase(index);
    if (!phase) return;
    phase->GetProfile(out);
    if (m_useBackground)
        for (dataset_point& point : out) point.y += Background(point.x);
}

void CPowder::GetSinglePhaseProfile(const char* title, int id, std::vector<dataset_point>& out) {
    out.clear();
    CPowderPhase* phase = GetPhase(title, id);
    if (!phase) return;
    GetSinglePhaseProfile(static_cast<int>(phase - m_phases.data()), out);
}

int CPowder::SetRangeAndStep(double min, double max, double step) {
    m_lastError = RangeError(min, max, step);
    if (!m_lastError.empty()) return 0;
    m_min = min;
    m_max = max;
    m_step = step;
    for (CPowderPhase& phase : m_phases) phase.SetRangeAndStep(min, max, step);
    return 1;
}

void CPowder::GetRangeAndStep(double& min, double& max, double& step) const {
    min = m_min;
    max = m_max;
    step = m_step;
}

void CPowder::SetKa2(int flag) {
    m_ka2 = flag ? 1 : 0;
    for (CPowderPhase& phase : m_phases) phase.SetKa2(m_ka2);
}

void CPowder::SetKa2Properties(double lambda1, double lambda2, double ratio) {
    m_lambda1 = lambda1;
    m_lambda2 = lambda2;
    m_ka2Ratio = ratio;
}

void CPowder::GetKa2Properties(double& lambda1, double& lambda2, double& ratio) const {
    lambda1 = m_lambda1;
    lambda2 = m_lambda2;
    ratio = m_ka2Ratio;
}

// Unlike SetKa2Properties this reaches the existing phases: their doublet must follow the
// radiation's target, and neutrons have none.
int CPowder::UpdateRadiation(const CRadiation& radiation) {
    const int ka2 = radiation.IsXRay() && radiation.IsKa2() ? 1 : 0;
    const double lambda1 = radiation.GetLambda();
    const double lambda2 = radiation.GetKa2();
    const double ratio = radiation.GetKa2Ratio();
    const bool xray = radiation.IsXRay() != 0;

    const auto differs = [&](int flag, double l1, double l2, double r) {
        return l1 != lambda1 || flag != ka2 || (xray && (l2 != lambda2 || r != ratio));
    };
    bool changed = differs(m_ka2, m_lambda1, m_lambda2, m_ka2Ratio);
    for (const CPowderPhase& phase : m_phases) {
        double l1 = 0, l2 = 0, r = 0;
        phase.GetKa2Properties(l1, l2, r);
        changed = changed || differs(phase.GetKa2(), l1, l2, r);
    }
    if (!changed) return 0;

    m_ka2 = ka2;
    SetKa2Properties(lambda1, lambda2, ratio);
    for (CPowderPhase& phase : m_phases) {
        phase.SetKa2(ka2);
        phase.SetKa2Properties(lambda1, lambda2, ratio);
    }
    return 1;
}

void CPowder::SetNormalised(int flag) { m_normalised = flag ? 1 : 0; }

void CPowder::SetZeroError(double zero) {
    m_zero = zero;
    for (CPowderPhase& phase : m_phases) phase.SetZeroError(zero);
}

void CPowder::SetUseBackground(int flag) { m_useBackground = flag ? 1 : 0; }

void CPowder::SetBackground(double c0, double c1, double c2, double c3, double c4, double c5) {
    const double coefficients[6] = {c0, c1, c2, c3, c4, c5};
    SetBackground(coefficients);
}

void CPowder::SetBackground(const double coefficients[6]) {
    if (!coefficients) return;
    std::copy(coefficients, coefficients + 6, m_background);
}

void CPowder::GetBackground(double coefficients[6]) const {
    if (!coefficients) return;
    std::copy(m_background, m_background + 6, coefficients);
}

double CPowder::Background(double twoTheta) const {
    double sum = 0.0;
    for (int i = 5; i >= 0; --i) sum = sum * twoTheta + m_background[i];
    return sum;
}

void CPowder::SetTitle(const char* title) { m_title = title ? title : ""; }

int CPowder::SetScaleFactor(double scale) {
    if (!std::isfinite(scale)) {
        m_lastError = "Scale factor must be finite";
        return 0;
    }
    m_lastError.clear();
    m_scale = scale;
    for (CPowderPhase& phase : m_phases) phase.SetScaleFactor(scale);
    return 1;
}

void CPowder::SetUVW(double U, double V, double W) {
    m_U = U;
    m_V = V;
    m_W = W;
    for (CPowderPhase& phase : m_phases) phase.SetUVW(U, V, W);
}

void CPowder::GetUVW(double& U, double& V, double& W) const {
    U = m_U;
    V = m_V;
    W = m_W;
}

void CPowder::SetShapeFunction(int shape) {
    m_shape = ClampShape(shape);
    m_param = ClampShapeParam(m_shape, m_param);
    for (CPowderPhase& phase : m_phases) phase.SetShapeFunction(shape);
}

void CPowder::SetShapeParam(double param) {
    m_param = ClampShapeParam(m_shape, param);
    for (CPowderPhase& phase : m_phases) phase.SetShapeParam(param);
}

long CPowder::ShowDialog() {
    const auto& dialog = kerbos::GetDiffractionHooks().powderDialog;
    return dialog ? dialog(*this) : 0;
}

// ---------------------------------------------------------------------------------------------
PowderSettings PowderSettings::Read() {
    PowderSettings s;
    s.twoThetaMin = ReadSetting("TwoThetaMin", s.twoThetaMin);
    s.twoThetaMax = ReadSetting("TwoThetaMax", s.twoThetaMax);
    s.twoThetaStep = ReadSetting("TwoThetaStep", s.twoThetaStep);
    s.shapeFunction = ReadIntSetting("ShapeFunction", s.shapeFunction);
    s.shapeParam = ReadSetting("ShapeParam", s.shapeParam);
    s.U = ReadSetting("UParam", s.U);
    s.V = ReadSetting("VParam", s.V);
    s.W = ReadSetting("WParam", s.W);
    s.scale = ReadSetting("Scale", s.scale);
    s.zeroShift = ReadSetting("ZeroShift", s.zeroShift);
    s.useBackground = ReadIntSetting("UseBackground", s.useBackground);
    for (int i = 0; i < 6; ++i) {
        const std::string name = "BackCoeff" + std::to_string(i);
        s.background[i] = ReadDecimal(kerbos::profile::GetString(kSection, name.c_str(), "0.0"), 0.0);
    }
    return s;
}

int PowderSettings::Write() const {
    const auto write = [](const char* name, double value) {
        return kerbos::profile::WriteString(kSection, name, FormatG(value));
    };
    int ok = write("TwoThetaMin", twoThetaMin);
    ok &= write("TwoThetaMax", twoThetaMax);
    ok &= write("TwoThetaStep", twoThetaStep);
    ok &= write("ShapeFunction", shapeFunction);
    ok &= write("ShapeParam", shapeParam);
    ok &= write("UParam", U);
    ok &= write("VParam", V);
    ok &= write("WParam", W);
    ok &= write("Scale", scale);
    ok &= write("ZeroShift", zeroShift);
    ok &= write("UseBackground", useBackground);
    for (int i = 0; i < 6; ++i) ok &= write(("BackCoeff" + std::to_string(i)).c_str(), background[i]);
    return ok;
}
