// Reflections: the component class behind IReflections, a thin wrapper around one CReflections
// (kerbos/ireflections.h states the interface's conventions).
//
// The object owns its CReflections and listens to it (IReflectionsListener), raising the list's
// events through its _IReflectionsEvents connection point. At construction it creates its own
// Radiation object and follows that object's RadiationChanged events: the list takes the new
// radiation and reacts (CReflections::OnRadiationChanged). ConnectToCrystal reaches the
// crystal's model through ICrystalModelAccess, holds a reference on the crystal object while
// connected and follows its CrystalChanged events when it raises any.
//
// It can be aggregated, answers IUnknown, IDispatch (served from the IReflections
// description), IReflections, ISupportErrorInfo (S_OK for IReflections) and
// IConnectionPointContainer, and counts in the library's module count while it lives.
#ifndef KERBOS_COMPONENT_REFLECTIONSCLASS_H
#define KERBOS_COMPONENT_REFLECTIONSCLASS_H

#include <cstdint>
#include <string>

#include "kerbos/component/classsupport.h"
#include "kerbos/component/creators.h"
#include "kerbos/component/crystalaccess.h"
#include "kerbos/component/eventsink.h"
#include "kerbos/component/radiationaccess.h"
#include "kerbos/diffraction/reflections.h"
#include "kerbos/ireflections.h"
#include "platform/com/com.h"

namespace kerbos::component {

class Reflections final : public platform::com::ComObject<platform::com::Implements<IReflections, IDispatch>,
                                                          platform::com::Implements<ErrorInfoFor<IReflections>>,
                                                          platform::com::Implements<ConnectionPoints>>,
                          public IReflectionsListener {
public:
    explicit Reflections(IUnknown* outer);
    ~Reflections() override;

    PLATFORM_COM_IMPLEMENT_DISPATCH(Map())

    // IReflections, in interface order.
    HRESULT ConnectToCrystal(IUnknown* crystal) override;
    HRESULT DisconnectFromCrystal() override;
    HRESULT get_ExcludeAbsent(LONG* value) override;
    HRESULT put_ExcludeAbsent(LONG value) override;
    HRESULT get_ExcludeEquiv(LONG* value) override;
    HRESULT put_ExcludeEquiv(LONG value) override;
    HRESULT get_Exclude000(LONG* value) override;
    HRESULT put_Exclude000(LONG value) override;
    HRESULT GetTwoThetaLimits(double* ttMin, double* ttMax, LONG bDegrees) override;
    HRESULT SetTwoThetaLimits(double ttMin, double ttMax, LONG bDegrees) override;
    HRESULT get_LimitType(std::int16_t* value) override;
    HRESULT put_LimitType(std::int16_t value) override;
    HRESULT GetDLimits(double* dMin, double* dMax) override;
    HRESULT SetDLimits(double dMin, double dMax) override;
    HRESULT GetHKLLimits(std::int32_t* hMin, std::int32_t* hMax, std::int32_t* kMin, std::int32_t* kMax,
                         std::int32_t* lMin, std::int32_t* lMax) override;
    HRESULT SetHKLLimits(std::int32_t hMin, std::int32_t hMax, std::int32_t kMin, std::int32_t kMax, std::int32_t lMin,
                         std::int32_t lMax) override;
    HRESULT GetReflection(LONG index, std::int32_t* h, std::int32_t* k, std::int32_t* l, double* fr, double* fi,
                          double* fm, double* dSpacing, double* twoTheta, std::int32_t* multiplicity,
                          LONG* allowed) override;
    HRESULT ShowDialog(std::int32_t* result) override;
    HRESULT GetCount(ULONG* count) override;
    HRESULT get_SuspendEvents(LONG* value) override;
    HRESULT put_SuspendEvents(LONG value) override;
    HRESULT ForceUpdate() override;
    HRESULT RecalculateReflections() override;
    HRESULT get_Anomalous(LONG* value) override;
    HRESULT put_Anomalous(LONG value) override;
    HRESULT get_Radiation(IUnknown** radiation) override;

    // IReflectionsListener: the list's events, raised through the connection point.
    void LimitTypeChanged(std::int16_t newType) override;
    void ReflectionsChanged(std::uint32_t mask) override;

    // The list (for the library's own classes and tests).
    const CReflections& Model() const { return m_Reflections; }

private:
    static const platform::com::DispatchMap<Reflections>& Map();
    // The answer of a model setter: S_OK, or its refusal with the model's reason.
    HRESULT Accepted(int accepted, const std::string& fallback);
    // Every member runs its body through Run: no exception leaves the library, and a crystal
    // object that defers its model's maintenance (VexaCrystal while atoms are added) completes
    // it first, so that a rebuild never reads a stale unit cell.
    template <class Body>
    HRESULT Run(Body&& body);
    // The list takes its Radiation object's current radiation.
    void TakeRadiation();
    void Disconnect();

    CReflections m_Reflections;
    platform::com::ConnectionPoint& m_Events;
    platform::com::ComPtr<IUnknown> m_RadiationObject;
    IRadiationModelAccess* m_RadiationAccess = nullptr;  // of m_RadiationObject, not referenced again
    EventConnection m_RadiationEvents;
    platform::com::ComPtr<IUnknown> m_CrystalObject;  // held while connected
    platform::com::ComPtr<ICrystalModelAccess> m_CrystalAccess;
    EventConnection m_CrystalEvents;
};

}  // namespace kerbos::component

#endif
