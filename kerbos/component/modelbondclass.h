// ModelBond: the component class behind IModelBond, one bond of a structure model: its two
// atoms, its two points, bonded flag, length, label and tolerance. kerbos/imodelbond.h states
// the interface's conventions.
//
// The object answers IUnknown, IDispatch (served from the IModelBond description), IModelBond
// and ISupportErrorInfo; it can be aggregated and counts in the library's module count. A COM
// error in BondAtoms is shown in a warning box titled "Kerbos[ModelBond::BondAtoms]", after
// which the bond is reset (not bonded, length -1, points zero, label empty).
#ifndef KERBOS_COMPONENT_MODELBONDCLASS_H
#define KERBOS_COMPONENT_MODELBONDCLASS_H

#include <string>

#include "kerbos/component/classsupport.h"
#include "kerbos/component/creators.h"
#include "kerbos/imodelbond.h"
#include "kerbos/model/structuremodel.h"
#include "platform/com/com.h"

namespace kerbos::component {

class ModelBond final : public platform::com::ComObject<platform::com::Implements<IModelBond, IDispatch>,
                                                        platform::com::Implements<ErrorInfoFor<IModelBond>>> {
public:
    explicit ModelBond(IUnknown* outer);
    ~ModelBond() override;

    PLATFORM_COM_IMPLEMENT_DISPATCH(Map())

    // IModelBond, in interface order.
    HRESULT BondAtoms(IUnknown* startAtom, IUnknown* endAtom, double tolerance, LONG* bonded) override;
    HRESULT isBonded(LONG* bonded) override;
    HRESULT Length(double* length) override;
    HRESULT Translate(VARIANT translation) override;
    HRESULT Translate2(double x, double y, double z) override;
    HRESULT get_label(BSTR* value) override;
    HRESULT put_label(BSTR value) override;
    HRESULT GetEndPoints(VARIANT* start, VARIANT* end) override;
    HRESULT get_tolerance(double* value) override;
    HRESULT put_tolerance(double value) override;
    HRESULT SetModelAtoms(IUnknown* atoms) override;
    HRESULT FillModelAtoms(IUnknown* atoms) override;
    HRESULT GetModelAtoms(IUnknown** atoms) override;
    HRESULT SetEndPoints(VARIANT start, VARIANT end) override;
    HRESULT GetEndPointRadii(double* r1, double* r2) override;

private:
    static const platform::com::DispatchMap<ModelBond>& Map();
    // The step BondAtoms, SetModelAtoms and a new tolerance end in: bonded, the length between
    // the atoms, the label "start - end".
    void MakeBond();
    void Reset();

    modelAtom m_StartAtom;
    modelAtom m_EndAtom;
    vector3D m_StartPoint;
    vector3D m_EndPoint;
    bool m_HasAtoms = false;
    LONG m_Bonded = 0;
    double m_Length = -1.0;
    std::string m_Label;
    double m_Tolerance = 1.0;
};

}  // namespace kerbos::component

#endif
