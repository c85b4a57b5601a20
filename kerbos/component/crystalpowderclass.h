// CrystalPowder: the component class behind ICrystalPowder, the powder pattern of a crystal.
// It joins a crystal object to a reflection list (CReflections with absences, equivalents and
// 0 0 0 left out) and to a Powder object whose phase 0 holds the crystal's peaks; the list and
// the powder share the list's radiation.
//
// When the list changes (the crystal changed, or its range) the powder's events are held back,
// phase 0 is made to carry this object's title with id -1 (the powder is emptied first when it
// does not), a rebuilt list gives phase 0 its peaks (kerbos::powder::PeaksFromReflections), a
// radiation change reaches the powder and its phases, and the powder's events resume, so that
// its sinks see one ProfileChanged. A new object takes the settings of section "Powder" and
// the radiation's Ka2 properties (a neutron radiation has none) from the start.
//
// The object answers IUnknown, IDispatch (served from the ICrystalPowder description),
// ICrystalPowder, IConnectionPointContainer (one point, _ICrystalPowderEvents) and
// ISupportErrorInfo; it can be aggregated and counts in the library's module count. A connected
// crystal object is held, and its _ICrystalEvents followed, until DisconnectFromCrystal or the
// object's end.
#ifndef KERBOS_COMPONENT_CRYSTALPOWDERCLASS_H
#define KERBOS_COMPONENT_CRYSTALPOWDERCLASS_H

#include <cstdint>
#include <string>

#include "kerbos/component/classsupport.h"
#include "kerbos/component/creators.h"
#include "kerbos/component/crystalaccess.h"
#include "kerbos/component/eventsink.h"
#include "kerbos/component/powderclass.h"
#include "kerbos/diffraction/reflections.h"
#include "kerbos/icrystalpowder.h"
#include "platform/com/com.h"

namespace kerbos::component {

class CrystalPowder final : public platform::com::ComObject<platform::com::Implements<ICrystalPowder, IDispatch>,
                                                            platform::com::Implements<ConnectionPoints>,
                                                            platform::com::Implements<ErrorInfoFor<ICrystalPowder>>>,
                            private IReflectionsListener {
public:
    explicit CrystalPowder(IUnknown* outer);
    ~CrystalPowder() override;

    PLATFORM_COM_IMPLEMENT_DISPATCH(Map())

    // ICrystalPowder, in interface order.
    HRESULT ConnectToCrystal(IUnknown* crystal) override;
    HRESULT DisconnectFromCrystal() override;
    HRESULT ShowDialog(LONG* result) override;
    HRESULT get_Title(BSTR* title) override;
    HRESULT put_Title(BSTR title) override;
    HRESULT SetRange(double ttMin, double ttMax, double ttStep) override;
    HRESULT get_Powder(IUnknown** powder) override;
    HRESULT get_Anomalous(LONG* value) override;
    HRESULT put_Anomalous(LONG value) override;

    // The parts, for the library and its tests.
    const CReflections& Reflections() const { return m_reflections; }
    CReflections& Reflections() { return m_reflections; }
    Powder& PowderObject() { return *m_powder; }

private:
    static const platform::com::DispatchMap<CrystalPowder>& Map();

    // IReflectionsListener.
    void LimitTypeChanged(std::int16_t newType) override;
    void ReflectionsChanged(std::uint32_t mask) override;

    // Brings the powder up to date with the list (mask: ReflectionsRebuilt,
    // ReflectionsRadiationChanged).
    void UpdatePowder(std::uint32_t mask);
    void OnCrystalEvent(DISPID id, const EventArguments& arguments);
    // SetRange without the interface's error reporting; empty when accepted, else the reason.
    std::string ApplyRange(double ttMin, double ttMax, double ttStep);
    void ApplySettings();
    // Lets the crystal object complete the work it defers (VexaCrystal expands the unit cell
    // only when its model is asked for), so that a rebuild reads the model as it is.
    void SettleCrystal();
    void TitleChanged();

    CReflections m_reflections;
    platform::com::ComPtr<IPowder> m_powderInterface;
    Powder* m_powder = nullptr;  // m_powderInterface's object
    platform::com::ConnectionPoint* m_titlePoint = nullptr;
    // The connected crystal object, held, and its events. A crystal object without events
    // (VexaCrystal) is read as it is whenever the list is rebuilt.
    platform::com::ComPtr<ICrystalModelAccess> m_crystalAccess;
    EventConnection m_crystal;
    std::string m_title = "Untitled";
    bool m_connecting = false;
};

}  // namespace kerbos::component

#endif
