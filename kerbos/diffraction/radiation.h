// The radiation of a diffraction experiment: X-rays from a characteristic target (anode)
// element, or X-rays or neutrons of a free wavelength, with or without the Ka2 companion of
// Ka1; angle conversions for the target's lines and the removal of Ka2 from a pattern.
//
// Conventions:
//  - Wavelengths and d-spacings in Angstrom. Angles in radians; every operation named
//    ...Degrees takes and gives degrees instead (its d-spacing argument stays in Angstrom).
//  - theTargetInfo holds Z = 1..100 (H..Fm) at indices 0..99. A wavelength of 0 there means the
//    line is not tabulated.
//  - An angle that cannot be reached (sin theta > 1) is the largest double, DBL_MAX, in radians
//    and in degrees alike; callers treat it as lying outside every pattern.
//  - The SetTarget forms return 1 when a table record was selected and 0 otherwise; on 0
//    nothing changes. The other setters cannot fail.
//  - Text is UTF-8; the W twins take or give UTF-16.
//  - The default radiation persists in the library's settings, section "Radiation"
//    (kerbos/diffraction/profile.h); a missing value falls back to its default.
#ifndef KERBOS_DIFFRACTION_RADIATION_H
#define KERBOS_DIFFRACTION_RADIATION_H

#include <string>

#include "kerbos/kerbos_export.h"

class CArchive;

namespace kerbos::tables {
constexpr int nTargets = 100;
}

// One target element and its characteristic K lines.
struct TargetInfo {
    int Z;
    const char* symbol;  // as in the element table
    double Ka2;          // K-L2, Angstrom
    double Ka1;          // K-L3
    double Kb1;          // K-M3
    double Kb2;          // K-N2,3 (K-M4,5 for Ni..Zn), 0 when not tabulated
};

extern KERBOS_API const TargetInfo theTargetInfo[kerbos::tables::nTargets];

class KERBOS_API CRadiation {
public:
    // Tungsten L-alpha1, a line of tube contamination (Angstrom).
    static constexpr double TungstenLambda = 1.47635;
    // Ka2 intensity ratio I(Ka2)/I(Ka1) that the settings and a new object start from.
    static constexpr double DefaultKa2Ratio = 0.5;
    // Archive signature and the one version this class writes and reads.
    static constexpr int ArchiveSignature = 18142014;
    static constexpr int ArchiveVersion = 0;

    // The default radiation of the settings (ReadRegistry).
    CRadiation();
    // Copy construction and assignment take the other's target (by name, so that its Ka1
    // becomes the wavelength; the free wavelength when it has no valid target), then its X-ray
    // flag, then its Ka2 flag. The intensity ratio is not copied: a new copy has 0.5 and an
    // assigned-to object keeps its own.
    CRadiation(const CRadiation& other);
    CRadiation& operator=(const CRadiation& other);
    virtual ~CRadiation();

    // Stores: signature, version, valid-target flag, then the target symbol as a counted
    // string or the wavelength as a real, then the X-ray and Ka2 flags. Loads the same and
    // applies SetTarget or SetLambda, then SetXRay, then SetKa2 (so the stored flags come back
    // whatever the object held before; an unknown symbol keeps the target). A wrong signature is
    // Error::BadIndex, a version other than 0 Error::BadSchema; on any error nothing changes.
    // 1 on success, 0 when the archive is in error afterwards.
    virtual int Serialize(CArchive& ar);

    // The "Radiation Properties" dialog (kerbos/diffraction/diffractionhooks.h), on a copy that is
    // assigned back on OK; 0 when no dialog can be shown.
    long ShowDialog();

    // Re-reads the settings.
    void SetDefaultTarget();

    // The record whose symbol equals name ignoring case: it becomes the target, lambda its
    // Ka1, the wavelength ratio its Ka2/Ka1 (1 when its Ka1 is not tabulated).
    int SetTarget(const char* name);
    int SetTargetW(const char16_t* name);
    // The same for the record of atomic number Z among the first GetNTargets() records.
    int SetTarget(int Z);
    // The first record whose tabulated Ka1 lies within 0.001 Angstrom of lambda, as above but
    // keeping lambda as the wavelength.
    int SetTarget(double lambda);
    // A free wavelength: no valid target, no Ka2.
    void SetLambda(double lambda);
    // flag != 0: X-rays; 0: neutrons, which also clears the Ka2 flag.
    void SetXRay(int flag);
    // Ka2 becomes present only when flag != 0, the radiation is X-ray and the target valid.
    void SetKa2(int flag);
    void SetKa2Ratio(double ratio);
    double GetKa2Ratio() const;

    double GetLambda() const;
    // The target's line wavelengths; 0 without a valid target.
    double GetKa1() const;
    double GetKa2() const;
    double GetKb1() const;
    double GetKb2() const;
    // The target's symbol, or "Undefined".
    std::string GetTarget() const;
    std::u16string GetTargetW() const;
    int GetNTargets() const;
    int IsValidTarget() const;
    int IsXRay() const;
    int IsNeutron() const;
    int IsKa2() const;

    // 2 asin(lambda / 2d) for the wavelength, or DBL_MAX when |lambda / 2d| > 1.
    double TwoTheta(double d) const;
    double TwoThetaDegrees(double d) const;
    // The same with the target's Ka2, Kb1 or Kb2 wavelength (lambda without a valid target).
    // A line that is not tabulated has wavelength 0 and gives the angle 0.
    double TwoThetaKa2(double d) const;
    double TwoThetaKa2Degrees(double d) const;
    double TwoThetaKb1(double d) const;
    double TwoThetaKb1Degrees(double d) const;
    double TwoThetaKb2(double d) const;
    double TwoThetaKb2Degrees(double d) const;
    // The same with TungstenLambda.
    double TwoThetaTungsten(double d) const;
    double TwoThetaTungstenDegrees(double d) const;
    // lambda / (2 sin theta).
    double DSpacing(double twoTheta) const;
    double DSpacingDegrees(double twoTheta) const;
    // The Ka2 angle of a Ka1 reflection at twoTheta1: 2 asin(sin theta1 * Ka2/Ka1), or DBL_MAX
    // when that sine exceeds 1.
    double Ka2Position(double twoTheta1) const;
    double Ka2PositionDegrees(double twoTheta1) const;

    // Removes the Ka2 contribution, in place, from a pattern of n points at strictly ascending
    // angles x (degrees) with intensities y and standard uncertainties sigma (Rachinger
    // correction with propagation of the variances, plus a relative variance of 0.005 for the
    // uncertainty of the intensity ratio). Does nothing without a valid target, without Ka2,
    // for n < 1 or for a null array.
    void StripKa2(const double* x, double* y, double* sigma, int n) const;

    // Settings section "Radiation": ValidTarget (number), TargetName (text), Wavelength (text
    // "%g"), XRay (number), Ka2 (number). ReadRegistry resets both ratios, selects
    // TargetName or Wavelength, then applies SetXRay(XRay) and SetKa2(Ka2). A value that is
    // missing or of the other kind, a TargetName that names no target and a Wavelength that
    // does not start with a number take the default (1, "Cu", "1.54056", 1, 1). Returns 1 when
    // the settings could be read, 0 when the store is unreadable and Cu X-rays with Ka2 were
    // set.
    int ReadRegistry();
    // 1 when every value was written (the wavelength in the C locale's "%g" form).
    int WriteRegistry() const;
    // Registration entries under the user key Software\Farrowdale\Radiation: one subkey per
    // value, named like it, whose default value holds it (ValidTarget 1, TargetName "Cu",
    // XRay 1, Ka2 1). 1 when the Radiation key could be created.
    static int CreateRegistry();
    // Deletes those subkeys (TargetName and Wavelength only when present) and then, when all
    // deletions succeeded, the Radiation key, giving 1. Each failed deletion is shown under
    // the caption "Error" with the system's error text; the Radiation key is then kept (0).
    static int DeleteRegistry();

private:
    void SelectRecord(const TargetInfo& record);

    int m_XRay = 1;
    int m_Ka2 = 1;
    double m_Lambda;
    int m_ValidTarget = 1;
    const TargetInfo* m_Target;
    int m_NTargets = kerbos::tables::nTargets;
    double m_Ka2Ratio = DefaultKa2Ratio;
    double m_Ka2WavelengthRatio;
};

#endif
