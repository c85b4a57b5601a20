// Radiation: the component class behind IRadiation, a thin wrapper around one CRadiation
// (kerbos/iradiation.h states the interface's conventions).
//
// The object owns its CRadiation, constructed with the saved default radiation, and raises
// RadiationChanged through its _IRadiationEvents connection point after every accepted change.
// It can be aggregated, answers IUnknown, IDispatch (served from the IRadiation description),
// IRadiation, ISupportErrorInfo (S_OK for IRadiation), IConnectionPointContainer and the
// library-private IRadiationModelAccess, and counts in the library's module count while it
// lives.
#ifndef KERBOS_COMPONENT_RADIATIONCLASS_H
#define KERBOS_COMPONENT_RADIATIONCLASS_H

#include "kerbos/component/classsupport.h"
#include "kerbos/component/creators.h"
#include "kerbos/component/radiationaccess.h"
#include "kerbos/diffraction/radiation.h"
#include "kerbos/iradiation.h"
#include "platform/com/com.h"

namespace kerbos::component {

class Radiation final
    : public platform::com::ComObject<
          platform::com::Implements<IRadiation, IDispatch>, platform::com::Implements<ErrorInfoFor<IRadiation>>,
          platform::com::Implements<ConnectionPoints>, platform::com::Implements<IRadiationModelAccess>> {
public:
    explicit Radiation(IUnknown* outer);
    ~Radiation() override;

    PLATFORM_COM_IMPLEMENT_DISPATCH(Map())

    // IRadiation, in interface order.
    HRESULT get_Wavelength(double* value) override;
    HRESULT put_Wavelength(double value) override;
    HRESULT get_Target(BSTR* value) override;
    HRESULT put_Target(BSTR value) override;
    HRESULT SetTargetZ(LONG z) override;
    HRESULT SetTargetWavelength(double wavelength) override;
    HRESULT get_XRay(LONG* value) override;
    HRESULT put_XRay(LONG value) override;
    HRESULT get_Ka2Exists(LONG* value) override;
    HRESULT put_Ka2Exists(LONG value) override;
    HRESULT get_Ka2Ratio(double* value) override;
    HRESULT put_Ka2Ratio(double value) override;
    HRESULT SetDefaultTarget() override;
    HRESULT IsTargetValid(LONG* valid) override;
    HRESULT GetKa1(double* wavelength) override;
    HRESULT GetKa2(double* wavelength) override;
    HRESULT GetKb1(double* wavelength) override;
    HRESULT GetKb2(double* wavelength) override;
    HRESULT ShowDialog(LONG* result) override;
    HRESULT GetTwoTheta(double dSpacing, LONG bDegrees, double* twoTheta) override;
    HRESULT GetDSpacing(double twoTheta, LONG bDegrees, double* dSpacing) override;
    HRESULT GetKa2Position(double ka1, LONG bDegrees, double* ka2) override;
    HRESULT GetTwoThetaKb1(double dSpacing, LONG bDegrees, double* twoTheta) override;
    HRESULT GetTwoThetaKb2(double dSpacing, LONG bDegrees, double* twoTheta) override;
    HRESULT GetTwoThetaTungsten(double dSpacing, LONG bDegrees, double* twoTheta) override;

    // IRadiationModelAccess.
    CRadiation* RadiationModel() override { return &m_Radiation; }
    void RadiationModelChanged() override { RaiseChanged(); }

private:
    static const platform::com::DispatchMap<Radiation>& Map();
    void RaiseChanged();
    // The answer of a SetTarget form: S_OK and the event, or the refusal described.
    HRESULT Selected(int accepted, const std::string& refusal);

    CRadiation m_Radiation;
    platform::com::ConnectionPoint& m_Events;
};

}  // namespace kerbos::component

#endif
