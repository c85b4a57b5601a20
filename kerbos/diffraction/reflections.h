// The Bragg reflections of a crystal: every index triple inside a box derived from a 2-theta
// range, a d-spacing range or explicit index limits, with its d-spacing, diffraction angle,
// structure factor, multiplicity and whether the space group allows it. Systematic absences,
// 0 0 0 and symmetry equivalents can be left out.
//
// Conventions:
//  - The list is rebuilt whenever the crystal, its cell or symmetry, the radiation, the limits or
//    the exclusion flags change; a rebuild needs a connected crystal (and does nothing without).
//  - Order: d descending, then |F|^2 descending, both compared exactly (a strict weak ordering;
//    ties keep generation order). Equivalents are merged by class, whatever their place in the
//    list: the key of a class is the largest of its index triples (the symmetry object's
//    equivalents and their Friedel mates), and the entry kept is the first member of its class
//    in generation order (h, k, l each from max down to min).
//  - Index box of the 2-theta and d limits: |h| <= floor(a / dmin) + 1 with the direct length a
//    (likewise k with b, l with c), which holds for every cell, oblique ones too; 2-theta limits
//    above 180 degrees take 180 degrees for the box.
//  - Anomalous dispersion (off by default): the structure factors of X-ray lists include f' and
//    f'' at the kept wavelength (CCrystal::StructureFactor with its anomalous flag). Where the
//    element data's table does not reach that wavelength a message says so once (until the
//    wavelength or the flag changes) and those atoms go without the correction. With equivalents
//    merged, an entry's |F|^2 is then the mean of its class's two Friedel halves (Fr and Fi stay
//    the representative's), so that multiplicity x |F|^2 remains the class's intensity.
//  - 2-theta in radians in the record; 0 0 0 has d = DBL_MAX and 2-theta 0; an angle the
//    wavelength cannot reach is DBL_MAX.
//  - The index box is bounded (MaxIndex per axis, MaxBoxTriples in all); limits that would
//    exceed it, non-finite limits and a d minimum that is not positive are refused with a
//    message naming the limit (LastError()), and the list is left as it was. When a change of
//    the crystal or the radiation makes the box of the stored limits too large, the list is
//    emptied, LastError() says why and the change event is raised as for a rebuild.
//  - Events go to one listener (the component object that wraps the list): change masks are
//    ORed while events are suspended and sent with the next event once they are enabled again.
#ifndef KERBOS_DIFFRACTION_REFLECTIONS_H
#define KERBOS_DIFFRACTION_REFLECTIONS_H

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "kerbos/diffraction/radiation.h"
#include "kerbos/kerbos_export.h"

class CCrystal;

// One reflection, fields in the record's order.
struct Reflection {
    std::int32_t h = 0, k = 0, l = 0;
    double Fr = 0.0, Fi = 0.0;
    double F2 = 0.0;        // Fr^2 + Fi^2
    double d = 0.0;         // Angstrom
    double twoTheta = 0.0;  // radians
    std::int32_t multiplicity = 0;
    std::int32_t allowed = 1;  // 0: systematically absent
};

enum ReflectionLimitType : std::int16_t { TwoThetaLimit = 0, DLimit = 1, HklLimit = 2 };

// Change mask of the list's event.
inline constexpr std::uint32_t ReflectionsRebuilt = 1;           // REFLECTIONS_CHANGED
inline constexpr std::uint32_t ReflectionsRadiationChanged = 2;  // REFLECTIONS_RADIATION_CHANGED

class IReflectionsListener {
public:
    virtual void LimitTypeChanged(std::int16_t newType) = 0;
    virtual void ReflectionsChanged(std::uint32_t mask) = 0;

protected:
    ~IReflectionsListener() = default;
};

class KERBOS_API CReflections {
public:
    static constexpr int MaxIndex = 1000;                     // |h|, |k|, |l|
    static constexpr long long MaxBoxTriples = 50'000'000LL;  // triples in the index box

    // Limit type HklLimit with all limits 0, no exclusions, the saved default radiation.
    CReflections();
    CReflections(const CReflections&) = delete;
    CReflections& operator=(const CReflections&) = delete;
    virtual ~CReflections();

    // The crystal is not owned and must outlive the connection. Connecting takes its cell and
    // symmetry, recomputes the index box and rebuilds.
    void ConnectToCrystal(const CCrystal* crystal);
    void DisconnectFromCrystal();
    const CCrystal* GetCrystal() const { return m_crystal; }

    // Reactions: the crystal's change bits (CrystalCellChanged, CrystalSymmetryChanged, ...),
    // and a change of the radiation returned by GetRadiation().
    void OnCrystalChanged(std::uint32_t mask);
    void OnRadiationChanged();

    CRadiation& GetRadiation() { return m_radiation; }
    const CRadiation& GetRadiation() const { return m_radiation; }

    void SetListener(IReflectionsListener* listener) { m_listener = listener; }

    int GetExcludeAbsent() const { return m_excludeAbsent; }
    void SetExcludeAbsent(int flag);
    int GetExcludeEquiv() const { return m_excludeEquiv; }
    void SetExcludeEquiv(int flag);
    int GetExclude000() const { return m_exclude000; }
    void SetExclude000(int flag);
    // Off by default: structure factors without f' and f''.
    int GetAnomalous() const { return m_anomalous; }
    void SetAnomalous(int flag);

    // Each setter returns 1 when accepted, 0 when refused (LastError() says why; nothing changed).
    void GetTwoThetaLimits(double& min, double& max, int degrees) const;
    int SetTwoThetaLimits(double min, double max, int degrees);
    void GetDLimits(double& dmin, double& dmax) const;
    int SetDLimits(double dmin, double dmax);
    void GetHKLLimits(int& hmin, int& hmax, int& kmin, int& kmax, int& lmin, int& lmax) const;
    int SetHKLLimits(int hmin, int hmax, int kmin, int kmax, int lmin, int lmax);
    std::int16_t GetLimitType() const { return m_limitType; }
    // Accepts 0, 1 and 2 only; announces a new type, does not rebuild.
    int SetLimitType(int type);
    // The index box the list is built from.
    void GetIndexBox(int& hmin, int& hmax, int& kmin, int& kmax, int& lmin, int& lmax) const;

    std::size_t GetCount() const { return m_list.size(); }
    // Index out of range: null.
    const Reflection* GetReflection(std::size_t index) const;
    const std::vector<Reflection>& GetList() const { return m_list; }

    int GetSuspendEvents() const { return m_suspended; }
    void SetSuspendEvents(int flag);
    // The change event with every mask bit set.
    void ForceUpdate();
    void RecalculateReflections();

    // The reason of the last refusal, empty when the last call was accepted.
    const std::string& LastError() const { return m_lastError; }

private:
    // The box of the given limits for the connected crystal's cell; false, with m_lastError,
    // when the limits are not usable or the box would exceed the bounds.
    bool BoxOfLimits(int type, double twoThetaMax, double dmin, const int limits[6], int box[6]);
    // Recomputes the box and rebuilds (an emptied list when the box cannot be made); extraMask
    // joins the rebuild's event.
    void ComputeIndexBox(std::uint32_t extraMask = 0);
    void Rebuild(std::uint32_t extraMask = 0);
    void Raise(std::uint32_t mask);
    std::complex<double> Factor(int h, int k, int l);

    const CCrystal* m_crystal = nullptr;
    CRadiation m_radiation;
    int m_xray = 1;
    double m_wavelength = 0.0;
    std::int16_t m_limitType = HklLimit;
    double m_twoThetaMin = 0.0, m_twoThetaMax = 0.0;
    double m_dmin = 1.0, m_dmax = 1.0;
    int m_limits[6] = {0, 0, 0, 0, 0, 0};
    int m_box[6] = {0, 0, 0, 0, 0, 0};
    int m_excludeAbsent = 0, m_excludeEquiv = 0, m_exclude000 = 0, m_anomalous = 0;
    int m_suspended = 0;
    std::uint32_t m_pendingMask = 0;
    IReflectionsListener* m_listener = nullptr;
    std::vector<Reflection> m_list;
    std::string m_lastError;
    // The dispersion table's gap has been reported for the current wavelength and flag.
    bool m_dispersionWarned = false;
};

#endif
