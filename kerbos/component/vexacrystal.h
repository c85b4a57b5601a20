// VexaCrystal: the component class behind IVexaCrystal, a thin facade over one crystal model.
// Each method converts its arguments, calls one or a few CCrystal / CSymmetry operations and
// converts the results back (kerbos/ivexacrystal.h states the interface's conventions).
//
// The object owns its CCrystal, constructed empty with it and destroyed with it, and is the
// model's owner (ICrystalOwner); it raises no events. It can be aggregated, answers IUnknown,
// IDispatch (served from the IVexaCrystal description, dispatch ids 1..43), IVexaCrystal and
// ISupportErrorInfo and the library's own ICrystalModelAccess, and counts in the library's module
// count while it lives.
#ifndef KERBOS_COMPONENT_VEXACRYSTAL_H
#define KERBOS_COMPONENT_VEXACRYSTAL_H

#include <cstdint>

#include "kerbos/component/classsupport.h"
#include "kerbos/component/creators.h"
#include "kerbos/component/crystalaccess.h"
#include "kerbos/ivexacrystal.h"
#include "kerbos/structure/crystal.h"
#include "platform/com/com.h"

namespace kerbos::component {

class VexaCrystal final : public platform::com::ComObject<platform::com::Implements<IVexaCrystal, IDispatch>,
                                                          platform::com::Implements<ErrorInfoFor<IVexaCrystal>>,
                                                          platform::com::Implements<ICrystalModelAccess>>,
                          public ICrystalOwner {
public:
    explicit VexaCrystal(IUnknown* outer);
    ~VexaCrystal() override;

    PLATFORM_COM_IMPLEMENT_DISPATCH(Map())

    // IVexaCrystal, in interface order.
    HRESULT GetCellParameters(double* a, double* b, double* c, double* alpha, double* beta, double* gamma) override;
    HRESULT SetCellParameters(double a, double b, double c, double alpha, double beta, double gamma) override;
    HRESULT Import(BSTR path, VARIANT_BOOL* ok) override;
    HRESULT GetNAsymmUnit(LONG* count) override;
    HRESULT GetNUnitCell(LONG* count) override;
    HRESULT SetSpaceGroup(BSTR symbol, VARIANT_BOOL* ok) override;
    HRESULT GetSpaceGroup(BSTR* symbol) override;
    HRESULT GetHMNumber(LONG* number) override;
    HRESULT GetHMSymbol(BSTR* symbol) override;
    HRESULT GetHallSymbol(BSTR* symbol) override;
    HRESULT GetPointGroup(BSTR* symbol) override;
    HRESULT GetLaueClass(BSTR* symbol) override;
    HRESULT GetLatticeType(LONG* type) override;
    HRESULT GetCrystalSystem(LONG* system) override;
    HRESULT GetSettingInfo(BSTR* info) override;
    HRESULT GetCentrosymmetric(LONG* centro) override;
    HRESULT GetDensity(double* density) override;
    HRESULT GetTitle(BSTR* title) override;
    HRESULT GetCellVolume(double* volume) override;
    HRESULT SetTitle(BSTR title) override;
    HRESULT AddAsymmUnitAtom(LONG atomicNumber, double x, double y, double z, double occupancy, LONG* index) override;
    HRESULT Export(BSTR path, LONG format, VARIANT_BOOL* ok) override;
    HRESULT ChooseSpaceGroup(VARIANT_BOOL* changed) override;
    HRESULT AddAsymmUnitAtom2(BSTR type, double x, double y, double z, double occupancy, LONG* index) override;
    HRESULT GetAsymmUnitAtom(LONG index, BSTR* label, LONG* atomicNumber, BSTR* type, double* x, double* y, double* z,
                             double* occupancy, VARIANT_BOOL* ok) override;
    HRESULT GetUnitCellAtom(LONG index, LONG* parentIndex, BSTR* parentLabel, double* x, double* y, double* z,
                            VARIANT_BOOL* ok) override;
    HRESULT DeleteAsymmUnitAtom(LONG index, VARIANT_BOOL* ok) override;
    HRESULT GetVersion(BSTR* version) override;
    HRESULT GetAsymmUnitAtomLabel(LONG index, BSTR* label) override;
    HRESULT GetAsymmUnitAtomIndex(BSTR label, LONG* index) override;
    HRESULT SetAsymmUnitAtom(LONG index, LONG atomicNumber, double x, double y, double z, double occupancy,
                             VARIANT_BOOL* ok) override;
    HRESULT SetAsymmUnitAtom2(LONG index, BSTR type, double x, double y, double z, double occupancy,
                              VARIANT_BOOL* ok) override;
    HRESULT GetAsymmUnitAtomUiso(LONG index, double* uiso, VARIANT_BOOL* ok) override;
    HRESULT SetAsymmUnitAtomUiso(LONG index, double uiso, VARIANT_BOOL* ok) override;
    HRESULT SetAsymmUnitAtomUaniso(LONG index, SAFEARRAY* uaniso, VARIANT_BOOL* ok) override;
    HRESULT GetAsymmUnitAtomUaniso(LONG index, SAFEARRAY** uaniso, VARIANT_BOOL* ok) override;
    HRESULT GetFormula(BSTR* formula) override;
    HRESULT SetFormula(BSTR formula) override;
    HRESULT GetDescription(BSTR* description) override;
    HRESULT SetDescription(BSTR description) override;
    HRESULT SetAsymmUnitAtomUType(LONG index, LONG type, VARIANT_BOOL* ok) override;
    HRESULT GetAsymmUnitAtomUType(LONG index, LONG* type, VARIANT_BOOL* ok) override;
    HRESULT Reset() override;

    // ICrystalOwner: nothing to pass on (the interface has no events).
    void OnCrystalChanged(std::uint32_t changeWord) override;

    // ICrystalModelAccess: the model, its maintenance completed (the atoms added since are
    // expanded by the next call of any method).
    CCrystal* CrystalModel() override {
        CompleteMaintenance();
        return &m_Crystal;
    }

    // The model, its maintenance completed.
    const CCrystal& Crystal() {
        CompleteMaintenance();
        return m_Crystal;
    }

private:
    static const platform::com::DispatchMap<VexaCrystal>& Map();
    // The label of the atom at index when the index is valid (see ivexacrystal.h), else empty.
    std::string ValidLabel(LONG index) const;
    // A host adds a structure's atoms one call at a time; expanding the unit cell after each
    // add would make pushing N atoms quadratic in N. The two adds therefore run their body
    // Deferred, which suppresses the model's maintenance, and every other method runs its body
    // Settled, which completes it first (as Crystal() does), so no caller can see the unit cell
    // out of date. Both run the body so that no exception leaves the library.
    template <class Body>
    HRESULT Settled(Body&& body);
    template <class Body>
    HRESULT Deferred(Body&& body);
    void DeferMaintenance();
    void CompleteMaintenance();

    CCrystal m_Crystal;
    bool m_MaintenanceDeferred = false;
};

}  // namespace kerbos::component

#endif
