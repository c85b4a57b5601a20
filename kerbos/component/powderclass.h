// Powder: the component class behind IPowder, a thin wrapper around one CPowder (a pattern of
// one or more phases, kerbos/diffraction/powder.h). Each method converts its arguments, calls
// the model and converts the results back (kerbos/ipowder.h states the interface's rules).
//
// The object owns its CPowder. It answers IUnknown, IDispatch (served from the IPowder
// description), IPowder, IConnectionPointContainer (one point, _IPowderEvents) and
// ISupportErrorInfo; it can be aggregated and counts in the library's module count while it
// lives. Connected to a Radiation object it holds it and follows its RadiationChanged events
// until DisconnectFromRadiation or its end.
#ifndef KERBOS_COMPONENT_POWDERCLASS_H
#define KERBOS_COMPONENT_POWDERCLASS_H

#include <vector>

#include "kerbos/component/classsupport.h"
#include "kerbos/component/creators.h"
#include "kerbos/component/eventsink.h"
#include "kerbos/component/radiationaccess.h"
#include "kerbos/diffraction/powder.h"
#include "kerbos/ipowder.h"
#include "platform/com/com.h"

class CRadiation;

namespace kerbos::component {

class Powder final : public platform::com::ComObject<platform::com::Implements<IPowder, IDispatch>,
                                                     platform::com::Implements<ConnectionPoints>,
                                                     platform::com::Implements<ErrorInfoFor<IPowder>>> {
public:
    explicit Powder(IUnknown* outer);
    ~Powder() override;

    PLATFORM_COM_IMPLEMENT_DISPATCH(Map())

    // IPowder, in interface order.
    HRESULT get_KAlpha2(LONG* flag) override;
    HRESULT put_KAlpha2(LONG flag) override;
    HRESULT get_Normalised(LONG* flag) override;
    HRESULT put_Normalised(LONG flag) override;
    HRESULT get_AddBackground(LONG* flag) override;
    HRESULT put_AddBackground(LONG flag) override;
    HRESULT get_ZeroError(double* zero) override;
    HRESULT put_ZeroError(double zero) override;
    HRESULT SetBackgroundParams(VARIANT params) override;
    HRESULT SetBackgroundParams2(double b0, double b1, double b2, double b3, double b4, double b5) override;
    HRESULT GetBackgroundParams(VARIANT* params) override;
    HRESULT GetBackgroundParams2(double* b0, double* b1, double* b2, double* b3, double* b4, double* b5) override;
    HRESULT SetRange(double ttMin, double ttMax, double ttStep) override;
    HRESULT GetRange(double* ttMin, double* ttMax, double* ttStep) override;
    HRESULT SetScaleFactor(double scale) override;
    HRESULT SetUVW(double u, double v, double w) override;
    HRESULT SetShapeFunction(LONG shape) override;
    HRESULT SetShapeParameter(double param) override;
    HRESULT GetKa2Properties(double* lambda1, double* lambda2, double* ratio) override;
    HRESULT SetKa2Properties(double lambda1, double lambda2, double ratio) override;
    HRESULT AddPhase(BSTR label, LONG id, VARIANT peakTwoTheta, VARIANT peakIntensity) override;
    HRESULT GetNPhases(LONG* count) override;
    HRESULT GetProfile(VARIANT* twoTheta, VARIANT* intensity) override;
    HRESULT GetSinglePhaseProfile(LONG index, VARIANT* twoTheta, VARIANT* intensity) override;
    HRESULT GetSinglePhaseProfileFromLabel(BSTR label, VARIANT* twoTheta, VARIANT* intensity) override;
    HRESULT GetSinglePhaseProfileFromId(LONG id, VARIANT* twoTheta, VARIANT* intensity) override;
    HRESULT ConnectToRadiation(IUnknown* radiation) override;
    HRESULT DisconnectFromRadiation() override;
    HRESULT get_SuspendEvents(LONG* suspended) override;
    HRESULT put_SuspendEvents(LONG suspended) override;
    HRESULT Empty() override;
    HRESULT RemovePhase(LONG index) override;
    HRESULT RemovePhaseByLabel(BSTR label, LONG id) override;
    HRESULT IsPhaseIndexValid(LONG index, LONG* valid) override;
    HRESULT IsPhaseLabelValid(BSTR label, LONG id, LONG* valid) override;
    HRESULT ForceUpdate() override;
    HRESULT SetPhasePeaks(LONG index, VARIANT twoTheta, VARIANT intensity) override;
    HRESULT SetPhasePeaksByLabel(BSTR label, LONG id, VARIANT twoTheta, VARIANT intensity) override;
    HRESULT AddEmptyPhase(BSTR label, LONG id) override;
    HRESULT UpdateRadiation(IUnknown* radiation) override;
    HRESULT ShowDialog(LONG* result) override;
    HRESULT GetUVW(double* u, double* v, double* w) override;
    HRESULT GetScaleFactor(double* scale) override;
    HRESULT GetShapeParameter(double* param) override;
    HRESULT GetShapeFunction(LONG* shape) override;

    // For the library's classes that own a Powder (CrystalPowder): the model, and the event
    // after a change made to it directly (raised now, or held back while suspended).
    CPowder& Model() { return m_powder; }
    void ProfileChanged();
    // Takes the radiation's Ka2 properties into the pattern and every phase; the event when
    // anything changed.
    void TakeRadiation(const CRadiation& radiation);
    // Whether a sink is advised for the events of a connected radiation (diagnostics, tests).
    bool FollowsRadiation() const { return m_radiation.IsConnected(); }

private:
    static const platform::com::DispatchMap<Powder>& Map();
    // A profile as two new arrays, positions and intensities, into checked result pointers.
    HRESULT PutProfile(const std::vector<dataset_point>& profile, VARIANT* twoTheta, VARIANT* intensity);
    void OnRadiationEvent(DISPID id);

    CPowder m_powder;
    platform::com::ConnectionPoint* m_profilePoint = nullptr;
    // The connected radiation object, held, and its events.
    platform::com::ComPtr<IRadiationModelAccess> m_radiationModel;
    EventConnection m_radiation;
    LONG m_suspended = 0;
    bool m_pending = false;
};

// Peak lists from two variant arrays of equal length: positions (finite) and intensities,
// ordered by ascending position. E_INVALIDARG with an error object naming the fault.
HRESULT ReadPeaks(const VARIANT& twoTheta, const VARIANT& intensity, std::vector<dataset_point>& peaks);

}  // namespace kerbos::component

#endif
