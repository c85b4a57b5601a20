// Crystal: the component class behind ICrystal, one crystal structure model with change events.
// Each member converts its arguments, calls the CCrystal operation it names and converts the
// results back (kerbos/icrystal.h states the interface's conventions).
//
// The object owns its CCrystal, constructed empty with it and destroyed with it, and is the
// model's owner (ICrystalOwner): the change words of the maintenance runs during one call are
// collected and, once the call's work is done, raised as one CrystalChanged(self, mask) through
// the _ICrystalEvents connection point (held back while SuspendEvents is non-zero). It can be
// aggregated, answers IUnknown, IDispatch (served from the ICrystal description), ICrystal,
// ISupportErrorInfo, IConnectionPointContainer, the marker ICrystalObject and the library's own
// ICrystalModelAccess, and counts in the library's module count while it lives.
#ifndef KERBOS_COMPONENT_CRYSTALCLASS_H
#define KERBOS_COMPONENT_CRYSTALCLASS_H

#include <cstdint>
#include <string>

#include "kerbos/component/classsupport.h"
#include "kerbos/component/creators.h"
#include "kerbos/component/crystalaccess.h"
#include "kerbos/icrystal.h"
#include "kerbos/structure/crystal.h"
#include "platform/com/com.h"

namespace kerbos::component {

class Crystal final
    : public platform::com::ComObject<
          platform::com::Implements<ICrystal, IDispatch>, platform::com::Implements<ErrorInfoFor<ICrystal>>,
          platform::com::Implements<ConnectionPoints>, platform::com::Implements<ICrystalObject>,
          platform::com::Implements<ICrystalModelAccess>>,
      public ICrystalOwner {
public:
    explicit Crystal(IUnknown* outer);
    ~Crystal() override;

    PLATFORM_COM_IMPLEMENT_DISPATCH(Map())

    // ICrystal, in interface order.
    HRESULT get_Cell(IUnknown** cell) override;
    HRESULT put_Cell(IUnknown* cell) override;
    HRESULT get_Symmetry(IUnknown** symmetry) override;
    HRESULT put_Symmetry(IUnknown* symmetry) override;
    HRESULT SetCell(double a, double b, double c, double alpha, double beta, double gamma, LONG bDegrees,
                    LONG* ok) override;
    HRESULT SetCell2(VARIANT cell, LONG bDegrees, LONG* ok) override;
    HRESULT GetCell(double* a, double* b, double* c, double* alpha, double* beta, double* gamma,
                    LONG bDegrees) override;
    HRESULT GetCell2(LONG bDegrees, VARIANT* cell) override;
    HRESULT OrthogonalToFractional(VARIANT orthogonal, VARIANT* fractional) override;
    HRESULT FractionalToOrthogonal(VARIANT fractional, VARIANT* orthogonal) override;
    HRESULT SetSpaceGroup(BSTR symbol, LONG* ok) override;
    HRESULT SetHMNumber(short number, LONG* ok) override;
    HRESULT GetHMSymbol(LONG bLongForm, BSTR* symbol) override;
    HRESULT GetHMNumber(short* number) override;
    HRESULT GetHallSymbol(BSTR* symbol) override;
    HRESULT get_Title(BSTR* title) override;
    HRESULT put_Title(BSTR title) override;
    HRESULT get_Formula(BSTR* formula) override;
    HRESULT put_Formula(BSTR formula) override;
    HRESULT get_Comments(BSTR* comments) override;
    HRESULT put_Comments(BSTR comments) override;
    HRESULT get_z(LONG* z) override;
    HRESULT put_z(LONG z) override;
    HRESULT DoCrystalInfoDialog(LONG* result) override;
    HRESULT DoCellDialog(LONG* result) override;
    HRESULT DoSymmetryDialog(LONG* result) override;
    HRESULT DoAsymmetricUnitDialog(LONG* result) override;
    HRESULT DoAtomEditDialog(BSTR label, LONG* result) override;
    HRESULT Import(BSTR path, LONG* ok) override;
    HRESULT Export(BSTR path, LONG* ok) override;
    HRESULT StructureFactor(LONG h, LONG k, LONG l, LONG bXRay, double wavelength, double* fr, double* fi) override;
    HRESULT GetNAsymmUnit(LONG* count) override;
    HRESULT GetNUnitCell(LONG* count) override;
    HRESULT GetAtomLabel(LONG index, BSTR* label) override;
    HRESULT GetCoords(BSTR label, double* x, double* y, double* z) override;
    HRESULT GetOccupancy(BSTR label, double* occupancy) override;
    HRESULT GetUiso(BSTR label, double* uiso) override;
    HRESULT GetAtomType(BSTR label, BSTR* type) override;
    HRESULT Empty() override;
    HRESULT SetAtomType(BSTR label, BSTR type) override;
    HRESULT SetUiso(BSTR label, double uiso) override;
    HRESULT SetOccupancy(BSTR label, double occupancy) override;
    HRESULT SetAtomLabel(BSTR label, BSTR* newLabel) override;
    HRESULT SetCoords(BSTR label, double x, double y, double z) override;
    HRESULT SetUaniso(BSTR label, VARIANT uaniso) override;
    HRESULT GetUaniso(BSTR label, VARIANT* uaniso) override;
    HRESULT GetUtype(BSTR label, LONG* type) override;
    HRESULT SetUtype(BSTR label, LONG type) override;
    HRESULT get_SuspendEvents(LONG* suspend) override;
    HRESULT put_SuspendEvents(LONG suspend) override;
    HRESULT AddGeneratorSeitz(VARIANT seitz, LONG* ok) override;
    HRESULT AddAtom(BSTR label, BSTR type, double x, double y, double z, LONG* ok) override;
    HRESULT GetUnitCellAtomFractionalCoords(LONG index, VARIANT* coords) override;
    HRESULT GetUnitCellAtomOrthogonalCoords(LONG index, VARIANT* coords) override;
    HRESULT GetUnitCellAtomLabel(LONG index, BSTR* label) override;
    HRESULT GetAtomDisplayProperties(BSTR label, LONG* displayColour, double* bondRadius, LONG* bondType,
                                     double* displayRadius) override;
    HRESULT SetLatticeType(LONG type, LONG* ok) override;
    HRESULT GetUnitCellAtomBetas(LONG index, VARIANT* betas) override;
    HRESULT GetUnitCellAtomUAniso(LONG index, VARIANT* uaniso) override;
    HRESULT GetUnitCellTDPEllipsoid(LONG index, VARIANT* magnitudes, VARIANT* vectors) override;
    HRESULT GetModelAtoms(IUnknown** atoms) override;
    HRESULT get_szRegistryKey(BSTR* key) override;
    HRESULT put_szRegistryKey(BSTR key) override;
    HRESULT DeleteAtom(BSTR label) override;
    HRESULT get_szHelpFilePath(BSTR* path) override;
    HRESULT put_szHelpFilePath(BSTR path) override;
    HRESULT GetUaniso2(BSTR label, double* u11, double* u22, double* u33, double* u12, double* u13,
                       double* u23) override;
    HRESULT SetUaniso2(BSTR label, double u11, double u22, double u33, double u12, double u13, double u23) override;
    HRESULT SetAtomDisplayProperties(BSTR label, LONG displayColour, double bondRadius, LONG bondType,
                                     double displayRadius) override;
    HRESULT SetAtomDiffractionProperties(BSTR label, SAFEARRAY* xray, double neutronReal, double neutronImag) override;
    HRESULT GetAtomDiffractionProperties(BSTR label, SAFEARRAY** xray, double* neutronReal,
                                         double* neutronImag) override;
    HRESULT GetVersion(BSTR* version) override;

    // ICrystalModelAccess.
    CCrystal* CrystalModel() override { return &m_Crystal; }

    // ICrystalOwner: collects the change word for the event raised at the end of the call.
    void OnCrystalChanged(std::uint32_t changeWord) override;

private:
    static const platform::com::DispatchMap<Crystal>& Map();

    // Every member runs its body in Call: no exception leaves the library, and the changes the
    // body made are raised as one event after it (unless events are suspended).
    template <class Body>
    HRESULT Call(Body&& body);
    // Runs a body that changes several things of one site with one maintenance at its end.
    template <class Body>
    void Batch(Body&& body);
    // Runs the maintenance that the operations which only mark (coordinates, labels, types) leave
    // for later, so that the unit cell and the events never lag behind.
    void MaintainMarked();
    void RaiseHeldChanges();
    // The site labelled label, or null after setting an error object naming the label.
    const CAsymmSite* SiteOrError(BSTR label, HRESULT& hr) const;
    // Whether index names a unit-cell atom; sets an error object when not.
    HRESULT CheckUnitCellIndex(LONG index) const;

    CCrystal m_Crystal;
    platform::com::ConnectionPoint& m_Events;
    LONG m_SuspendEvents = 0;
    std::uint32_t m_HeldMask = 0;
    std::string m_RegistryKey;
    std::string m_HelpFilePath;
};

}  // namespace kerbos::component

#endif
