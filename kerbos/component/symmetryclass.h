// Symmetry: the component class behind ISymmetry, one space group (a CSymmetry) with change
// events. Each member converts its arguments, calls the CSymmetry operation it names and
// converts the results back (kerbos/isymmetry.h states the interface's conventions).
//
// The object owns its CSymmetry (P 1 when created). After every member that changes the group
// it raises SymmetryChanged(self) through the _ISymmetryEvents connection point. It can be
// aggregated, answers IUnknown, IDispatch (served from the ISymmetry description), ISymmetry,
// ISupportErrorInfo, IConnectionPointContainer and the library's own ISymmetryModelAccess, and
// counts in the library's module count while it lives.
//
// A Symmetry object that Crystal's get Symmetry hands out holds a copy of the crystal's space
// group: changing it does not change the crystal until it is put back with put Symmetry.
#ifndef KERBOS_COMPONENT_SYMMETRYCLASS_H
#define KERBOS_COMPONENT_SYMMETRYCLASS_H

#include "kerbos/component/classsupport.h"
#include "kerbos/component/creators.h"
#include "kerbos/component/symmetryaccess.h"
#include "kerbos/core/symmetry.h"
#include "kerbos/isymmetry.h"
#include "platform/com/com.h"

namespace kerbos::component {

class Symmetry final
    : public platform::com::ComObject<
          platform::com::Implements<ISymmetry, IDispatch>, platform::com::Implements<ErrorInfoFor<ISymmetry>>,
          platform::com::Implements<ConnectionPoints>, platform::com::Implements<ISymmetryModelAccess>> {
public:
    explicit Symmetry(IUnknown* outer);
    ~Symmetry() override;

    PLATFORM_COM_IMPLEMENT_DISPATCH(Map())

    // ISymmetry, in interface order.
    HRESULT Empty() override;
    HRESULT ShowDialog(LONG* result) override;
    HRESULT ShowInfoDialog(LONG* result) override;
    HRESULT SetSpaceGroup(BSTR symbol, LONG* ok) override;
    HRESULT SetHMSymbol(BSTR symbol, LONG* ok) override;
    HRESULT SetHMNumber(short number, LONG* ok) override;
    HRESULT SetHallSymbol(BSTR symbol, LONG* ok) override;
    HRESULT GetHMSymbol(LONG longForm, BSTR* symbol) override;
    HRESULT GetHMNumber(short* number) override;
    HRESULT GetHallSymbol(BSTR* symbol) override;
    HRESULT GetCrystalSystem(BSTR* text) override;
    HRESULT GetLaueClass(BSTR* text) override;
    HRESULT GetPointGroup(BSTR* text) override;
    HRESULT GetLatticeType(BSTR* text) override;
    HRESULT GetCentrosymmetric(LONG* flag) override;
    HRESULT GetInversionOffOrigin(LONG* flag) override;
    HRESULT GetExtraInfo(BSTR* text) override;
    HRESULT GetSettingInfo(BSTR* text) override;
    HRESULT GetNGenerators(LONG* count) override;
    HRESULT GetNCentringTranslations(LONG* count) override;
    HRESULT GetNGeneralPositions(LONG* count) override;
    HRESULT GetGeneratorString(LONG index, BSTR* text) override;
    HRESULT GetGeneratorOperator2(LONG index, SymmetryOperator* op) override;
    HRESULT GetCentringTranslationString(LONG index, BSTR* text) override;
    HRESULT GetCentringTranslationOperator2(LONG index, SymmetryTranslation* translation) override;
    HRESULT GetGeneralPositionString(LONG index, BSTR* text) override;
    HRESULT GetGeneralPositionOperator2(LONG index, SymmetryOperator* op) override;
    HRESULT GetCellMask2(SymmetryCellMask* mask) override;
    HRESULT SpecialPosition(double x, double y, double z, LONG* result) override;
    HRESULT Multiplicity(LONG h, LONG k, LONG l, LONG* multiplicity) override;
    HRESULT EquivReflections(LONG h1, LONG k1, LONG l1, LONG h2, LONG k2, LONG l2, LONG* result) override;
    HRESULT GetEquivReflections2(LONG h, LONG k, LONG l, SymmetryReflection* reflections) override;
    HRESULT ReflectionAllowed(LONG h, LONG k, LONG l, LONG* allowed) override;
    HRESULT AddGenerator(BSTR generator, LONG complete, LONG* ok) override;
    HRESULT DeleteAllGenerators() override;
    HRESULT CompleteSymmetry(LONG* ok) override;
    HRESULT IsGenerator(LONG index, LONG* flag) override;
    HRESULT GetCellMask(VARIANT* mask) override;
    HRESULT GetGeneratorOperator(LONG index, VARIANT* op) override;
    HRESULT GetCentringTranslationOperator(LONG index, VARIANT* translation) override;
    HRESULT GetGeneralPositionOperator(LONG index, VARIANT* op) override;
    HRESULT GetEquivReflections(LONG h, LONG k, LONG l, VARIANT* reflections) override;
    HRESULT SetLatticeType(LONG type, LONG complete, LONG* ok) override;
    HRESULT AddGeneratorSeitz(VARIANT seitz, LONG complete, LONG* ok) override;
    HRESULT Multiplicity2(LONG h, LONG k, LONG l, SymmetryReflection* reflections, LONG* multiplicity) override;

    // ISymmetryModelAccess.
    const CSymmetry& SymmetryModel() const override { return m_Symmetry; }
    void ReplaceSymmetryModel(const CSymmetry& symmetry) override;

private:
    static const platform::com::DispatchMap<Symmetry>& Map();

    // Runs a member that only reads: no exception leaves the library.
    template <class Body>
    HRESULT Read(Body&& body);
    // Runs a member that may change the group, and raises SymmetryChanged when it did (or when
    // the model reported success).
    template <class Body>
    HRESULT Change(Body&& body);
    void RaiseChanged();
    // Whether index names one of count items; sets an error object naming what when not.
    static HRESULT CheckIndex(LONG index, long count, const char* what);

    CSymmetry m_Symmetry;
    platform::com::ConnectionPoint& m_Events;
};

}  // namespace kerbos::component

#endif
