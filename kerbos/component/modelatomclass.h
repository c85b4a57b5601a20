// ModelAtom: the component class behind IModelAtom, one atom of a structure model (the
// modelAtom values of kerbos/model/structuremodel.h). kerbos/imodelatom.h states the
// interface's conventions.
//
// The object answers IUnknown, IDispatch (served from the IModelAtom description), IModelAtom
// and ISupportErrorInfo; it can be aggregated and counts in the library's module count.
#ifndef KERBOS_COMPONENT_MODELATOMCLASS_H
#define KERBOS_COMPONENT_MODELATOMCLASS_H

#include "kerbos/component/classsupport.h"
#include "kerbos/component/creators.h"
#include "kerbos/imodelatom.h"
#include "kerbos/model/structuremodel.h"
#include "platform/com/com.h"

namespace kerbos::component {

class ModelAtom final : public platform::com::ComObject<platform::com::Implements<IModelAtom, IDispatch>,
                                                        platform::com::Implements<ErrorInfoFor<IModelAtom>>> {
public:
    explicit ModelAtom(IUnknown* outer);
    ~ModelAtom() override;

    PLATFORM_COM_IMPLEMENT_DISPATCH(Map())

    // IModelAtom, in interface order.
    HRESULT get_label(BSTR* value) override;
    HRESULT put_label(BSTR value) override;
    HRESULT get_colour(LONG* value) override;
    HRESULT put_colour(LONG value) override;
    HRESULT get_IsHydrogen(LONG* value) override;
    HRESULT put_IsHydrogen(LONG value) override;
    HRESULT get_displayRadius(double* value) override;
    HRESULT put_displayRadius(double value) override;
    HRESULT get_BondingRadius(double* value) override;
    HRESULT put_BondingRadius(double value) override;
    HRESULT SetPosition(VARIANT position) override;
    HRESULT SetPosition2(double x, double y, double z) override;
    HRESULT GetPosition(VARIANT* position) override;
    HRESULT GetPosition2(double* x, double* y, double* z) override;
    HRESULT GetEllipsoid(VARIANT* ellipsoid) override;
    HRESULT SetEllipsoid(VARIANT ellipsoid) override;
    HRESULT IsSpherical(LONG* spherical) override;
    HRESULT Translate(VARIANT translation) override;
    HRESULT Translate2(double x, double y, double z) override;
    HRESULT Duplicate(IUnknown** newAtom) override;

    const modelAtom& Values() const { return m_Atom; }

private:
    static const platform::com::DispatchMap<ModelAtom>& Map();

    modelAtom m_Atom;
};

}  // namespace kerbos::component

#endif
