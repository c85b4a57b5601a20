// Simulated powder patterns: CPowderPhase renders the peaks of one phase (2-theta, intensity) as
// sticks or as a profile with a Caglioti width, one of five peak shapes, a zero error and the
// optional Ka2 doublet; CPowder holds several phases that share pattern-wide settings, sums their
// profiles and adds a polynomial background.
//
// Conventions:
//  - Angles in degrees of 2-theta throughout. Peaks must be in ascending 2-theta for profiles
//    (a profile puts a list out of order in order first).
//  - The Caglioti width of a peak is taken at its stored position, before the zero error shifts
//    it; a Ka2 line's at its own Ka2 position. A peak whose position (with the zero error) or
//    width is not finite is left out of a profile.
//  - Profiles sample n = floor((max - min)/step) points (with a small relative allowance so that
//    a quotient a rounding error below an integer keeps its point), the upper limit not sampled;
//    n is bounded by MaxPoints. Steps must be positive and finite.
//  - Ka2 lines the wavelength cannot reach are left out. The Ka2 line always has half the Ka1
//    intensity; the stored ratio is reported but does not enter the pattern.
//  - Setters that can be refused return 1 when accepted and 0 when refused (nothing changes;
//    LastError() says why).
#ifndef KERBOS_DIFFRACTION_POWDER_H
#define KERBOS_DIFFRACTION_POWDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "kerbos/kerbos_export.h"

struct Reflection;
class CRadiation;

struct dataset_point {
    double x = 0.0;  // 2-theta, degrees
    double y = 0.0;  // intensity
};

enum PowderShape : int { STICK = 0, GAUSSIAN = 1, LORENTZIAN = 2, PVOIGT = 3, PEARSON7 = 4, N_SHAPE_FUNCTIONS = 5 };

namespace kerbos::powder {

inline constexpr long long MaxPoints = 10'000'000;

// Full width at half maximum (degrees of 2-theta) at a peak position: sqrt(max(U t^2 + V t + W,
// 1e-10)) with t = tan(theta).
KERBOS_API double CagliotiWidth(double twoTheta, double U, double V, double W);
// The shape value at x = (peak + zero - sample)/H and its normalisation factor (1 when not
// normalised). Unknown shapes give 0 and 1.
// For the pseudo-Voigt, N is the height of the normalised peak at x = 0, (1 - eta) N_G + eta N_L;
// away from the centre each component carries its own factor (PeakValue), since N g with the
// mixed factor does not integrate to 1.
KERBOS_API double ShapeValue(int shape, double param, double x);
KERBOS_API double ShapeNorm(int shape, double param, double H, int normalised);
// The contribution of a peak of unit intensity at x: N g, for the pseudo-Voigt eta N_L L +
// (1 - eta) N_G G. A normalised peak integrates to 1 over 2-theta.
KERBOS_API double PeakValue(int shape, double param, double x, double H, int normalised);
// 2 asin(sin(theta1) * ratio), degrees; DBL_MAX when it cannot be reached, and when the ratio is
// not positive and finite (no Ka2 line, as for a radiation without one).
KERBOS_API double Ka2Position(double twoTheta1, double wavelengthRatio);
// Number of profile points of a range and step (0 for an empty range; -1 when the step is not
// positive and finite or the count exceeds MaxPoints).
KERBOS_API long long PointCount(double min, double max, double step);

// Peaks of a crystal's reflection list: position = 2-theta in degrees, intensity = L P
// (lambda^3 / V^2) multiplicity |F|^2 with L = 1/max(sin theta sin 2theta, 1e-8), P = (1 +
// cos^2 2theta)/2 for X-rays and 1 for neutrons. Only allowed reflections whose angle can be
// reached; ascending 2-theta.
KERBOS_API std::vector<dataset_point> PeaksFromReflections(const std::vector<Reflection>& reflections,
                                                           double wavelength, int xray, double cellVolume);

}  // namespace kerbos::powder

class KERBOS_API CPowderPhase {
public:
    CPowderPhase(const char* title, int id);
    CPowderPhase(const char16_t* title, int id);
    CPowderPhase(const CPowderPhase& other, int newId);
    CPowderPhase(const CPowderPhase&) = default;
    CPowderPhase& operator=(const CPowderPhase&) = default;

    // Restores the default settings and empties peaks and profile; title and id stay.
    void Init();
    void Synchronise(const CPowderPhase& other);

    void SetPeakList(const std::vector<dataset_point>& peaks);
    const std::vector<dataset_point>& GetPeakList() const { return m_peaks; }
    // Generates the profile (or the sticks) and returns it.
    void GetProfile(std::vector<dataset_point>& out);

    int SetRangeAndStep(double min, double max, double step);
    void GetRangeAndStep(double& min, double& max, double& step) const;
    int GetNumberOfPoints() const { return m_nPoints; }
    int SetScaleFactor(double scale);
    double GetScaleFactor() const { return m_scale; }
    void SetUVW(double U, double V, double W);
    void GetUVW(double& U, double& V, double& W) const;
    void SetZeroError(double zero);
    double GetZeroError() const { return m_zero; }
    void SetKa2(int flag);
    int GetKa2() const { return m_ka2; }
    void SetNormalised(int flag);
    int GetNormalised() const { return m_normalised; }
    // Also sets the wavelength ratio lambda2/lambda1.
    void SetKa2Properties(double lambda1, double lambda2, double ratio);
    void GetKa2Properties(double& lambda1, double& lambda2, double& ratio) const;
    double GetWavelengthRatio() const { return m_wavelengthRatio; }
    // Clamped to 0..4; then a pseudo-Voigt parameter above 1 becomes 1, a Pearson VII one below 1
    // becomes 1.
    void SetShapeFunction(int shape);
    int GetShapeFunction() const { return m_shape; }
    // Negative becomes 0; pseudo-Voigt above 1 becomes 1; Pearson VII below 1 becomes 1.
    void SetShapeParam(double param);
    double GetShapeParam() const { return m_param; }
    void SetTitle(const char* title);
    void SetTitleW(const char16_t* title);
    const std::string& GetTitle() const { return m_title; }
    std::u16string GetTitleW() const;
    int GetId() const { return m_id; }
    long ShowDialog();

    const std::string& LastError() const { return m_lastError; }

private:
    std::vector<dataset_point> m_peaks;
    std::vector<dataset_point> m_profile;
    std::string m_title;
    int m_id = 0;
    double m_scale = 1.0;
    double m_min = 0.0, m_max = 90.0, m_step = 0.02;
    int m_nPoints = 0;
    double m_U = 0.0, m_V = 0.0, m_W = 0.008;
    int m_shape = PVOIGT;
    double m_param = 0.5;
    double m_zero = 0.0;
    int m_normalised = 1;
    int m_ka2 = 1;
    double m_lambda1 = 1.54056, m_lambda2 = 1.54439, m_ka2Ratio = 0.497;
    double m_wavelengthRatio = 1.54439 / 1.54056;
    std::string m_lastError;
};

class KERBOS_API CPowder {
public:
    CPowder();
    CPowder(const CPowder&) = default;
    CPowder& operator=(const CPowder&) = default;
    virtual ~CPowder();

    // Returns the new phase's index.
    int AddPhase(const char* title, const std::vector<dataset_point>& peaks, int id);
    int AddPhaseW(const char16_t* title, const std::vector<dataset_point>& peaks, int id);
    // Invalid index / title+id: nothing changes, 0 returned (1 on success).
    int DeletePhase(int index);
    int DeletePhase(const char* title, int id);
    void DeleteAllPhases();
    int GetNPhases() const { return static_cast<int>(m_phases.size()); }
    // Null when not found.
    CPowderPhase* GetPhase(int index);
    CPowderPhase* GetPhase(const char* title, int id);
    CPowderPhase* GetPhaseFromId(int id);
    int IsValidPhaseIndex(int index) const;
    int IsValidPhaseLabel(const char* title, int id) const;
    // -1 when no phase has the id.
    int PhaseIndexFromId(int id) const;

    // Empty results for invalid phases or no phases. The multi-phase sum is sampled as the powder's
    // range and step say; a phase whose own sampling differs is resampled onto those points by
    // linear interpolation (0 outside the span it samples) before it is added. Phases in stick
    // mode are left out of it, unless there is only one phase.
    void GetMultiPhaseProfile(std::vector<dataset_point>& out);
    void GetSinglePhaseProfile(int index, std::vector<dataset_point>& out);
    void GetSinglePhaseProfile(const char* title, int id, std::vector<dataset_point>& out);

    // Pattern-wide (passed to every phase, except where noted).
    int SetRangeAndStep(double min, double max, double step);
    void GetRangeAndStep(double& min, double& max, double& step) const;
    void SetKa2(int flag);
    int GetKa2() const { return m_ka2; }
    // Stored only; phases added later receive it.
    void SetKa2Properties(double lambda1, double lambda2, double ratio);
    void GetKa2Properties(double& lambda1, double& lambda2, double& ratio) const;
    // Sets the Ka2 properties and flag of the powder and of every phase (the radiation reaches
    // existing phases too); returns 1 when anything changed.
    int UpdateRadiation(const CRadiation& radiation);
    // Stored only.
    void SetNormalised(int flag);
    int GetNormalised() const { return m_normalised; }
    void SetZeroError(double zero);
    double GetZeroError() const { return m_zero; }

    // Powder only.
    void SetUseBackground(int flag);
    int GetUseBackground() const { return m_useBackground; }
    void SetBackground(double c0, double c1, double c2, double c3, double c4, double c5);
    void SetBackground(const double coefficients[6]);
    void GetBackground(double coefficients[6]) const;
    double Background(double twoTheta) const;
    void SetTitle(const char* title);
    const std::string& GetTitle() const { return m_title; }

    // Phase-wide (passed to every phase).
    int SetScaleFactor(double scale);
    double GetScaleFactor() const { return m_scale; }
    void SetUVW(double U, double V, double W);
    void GetUVW(double& U, double& V, double& W) const;
    void SetShapeFunction(int shape);
    int GetShapeFunction() const { return m_shape; }
    void SetShapeParam(double param);
    double GetShapeParam() const { return m_param; }

    long ShowDialog();

    const std::string& LastError() const { return m_lastError; }

private:
    std::vector<CPowderPhase> m_phases;
    double m_min = 0.0, m_max = 90.0, m_step = 0.02;
    int m_ka2 = 1;
    double m_lambda1 = 1.54056, m_lambda2 = 1.54439, m_ka2Ratio = 0.497;
    int m_normalised = 1;
    double m_zero = 0.0;
    int m_useBackground = 0;
    double m_background[6] = {0, 0, 0, 0, 0, 0};
    std::string m_title = "Untitled";
    double m_scale = 1.0;
    int m_shape = PVOIGT;
    double m_param = 0.5;
    double m_U = 0.0, m_V = 0.0, m_W = 0.008;
    std::string m_lastError;
};

// The "Powder" section of the library's settings (numbers as "%g" texts).
struct PowderSettings {
    double twoThetaMin = 10, twoThetaMax = 90, twoThetaStep = 0.02;
    int shapeFunction = PVOIGT;
    double shapeParam = 0.5;
    double U = 0, V = 0, W = 0.01;
    double scale = 1;
    double zeroShift = 0;
    int useBackground = 0;
    double background[6] = {0, 0, 0, 0, 0, 0};

    // Missing or unreadable values fall back to the defaults above.
    KERBOS_API static PowderSettings Read();
    KERBOS_API int Write() const;
};

#endif
