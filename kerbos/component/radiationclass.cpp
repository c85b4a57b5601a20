#include "kerbos/component/radiationclass.h"
#include "kerbos/component/describe.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace kerbos::component {
namespace {

using platform::com::DispatchArgs;
using platform::com::DispatchMap;
using platform::com::InterfaceInfo;
using platform::com::InvokeKind;
using platform::com::MethodInfo;
using platform::com::ParamInfo;

// No exception may leave the library: one that escapes the model reaches the caller as a
// failing result with an error object.
template <class Body>
HRESULT Guard(Body&& body) {
    return platform::com::CallWithoutExceptions(std::forward<Body>(body), IRadiation::kIid, "Kerbos.Radiation");
}

HRESULT Refuse(const std::string& description, HRESULT hr = E_INVALIDARG) {
    return platform::com::ReportError(description, hr, IRadiation::kIid, "Kerbos.Radiation");
}

HRESULT NullResult() { return Refuse("A result pointer of IRadiation is null", E_POINTER); }

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// A value of the model handed to the caller.
template <class T, class U>
HRESULT Give(T* out, U value) {
    if (!out) return NullResult();
    *out = static_cast<T>(value);
    return S_OK;
}

MethodInfo Get(DISPID id, const char* name, VARTYPE type) {
    return {id, name, InvokeKind::PropertyGet, {Ret("value", type)}};
}
MethodInfo Put(DISPID id, const char* name, VARTYPE type) {
    return {id, name, InvokeKind::PropertyPut, {In("value", type)}};
}
MethodInfo Method(DISPID id, const char* name, std::vector<ParamInfo> params) {
    return {id, name, InvokeKind::Method, std::move(params)};
}
// The angle conversions 15..20: a value, the degrees flag, the converted value.
MethodInfo Conversion(DISPID id, const char* name, const char* argument, const char* result) {
    return Method(id, name, {In(argument, VT_R8), In("bDegrees", VT_I4), Ret(result, VT_R8)});
}

InterfaceInfo DescribeRadiation() {
    return InterfaceInfo{IID_IRadiation,
                         "IRadiation",
                         true,
                         "IDispatch",
                         {
                             Get(1, "Wavelength", VT_R8),
                             Put(1, "Wavelength", VT_R8),
                             Get(2, "Target", VT_BSTR),
                             Put(2, "Target", VT_BSTR),
                             Method(3, "SetTargetZ", {In("z", VT_I4)}),
                             Method(4, "SetTargetWavelength", {In("Wavelength", VT_R8)}),
                             Get(5, "XRay", VT_I4),
                             Put(5, "XRay", VT_I4),
                             Get(6, "Ka2Exists", VT_I4),
                             Put(6, "Ka2Exists", VT_I4),
                             Get(7, "Ka2Ratio", VT_R8),
                             Put(7, "Ka2Ratio", VT_R8),
                             Method(8, "SetDefaultTarget", {}),
                             Method(9, "IsTargetValid", {Ret("valid", VT_I4)}),
                             Method(10, "GetKa1", {Ret("wavelength", VT_R8)}),
                             Method(11, "GetKa2", {Ret("wavelength", VT_R8)}),
                             Method(12, "GetKb1", {Ret("wavelength", VT_R8)}),
                             Method(13, "GetKb2", {Ret("wavelength", VT_R8)}),
                             Method(14, "ShowDialog", {Ret("result", VT_I4)}),
                             Conversion(15, "GetTwoTheta", "DSpacing", "twoTheta"),
                             Conversion(16, "GetDSpacing", "TwoTheta", "dSpacing"),
                             Conversion(17, "GetKa2Position", "Ka1", "ka2"),
                             Conversion(18, "GetTwoThetaKb1", "DSpacing", "twoTheta"),
                             Conversion(19, "GetTwoThetaKb2", "DSpacing", "twoTheta"),
                             Conversion(20, "GetTwoThetaTungsten", "DSpacing", "twoTheta"),
                         }};
}

InterfaceInfo DescribeRadiationEvents() {
    return InterfaceInfo{IID_IRadiationEvents,
                         "_IRadiationEvents",
                         false,
                         "IDispatch",
                         {Method(DISPID_RADIATION_CHANGED, "RadiationChanged", {In("pRadiation", VT_UNKNOWN)})}};
}

}  // namespace

const std::vector<InterfaceInfo>& RadiationInterfaces() {
    static const std::vector<InterfaceInfo> interfaces{DescribeRadiation(), DescribeRadiationEvents()};
    return interfaces;
}

HRESULT CreateRadiation(IUnknown* outer, REFIID iid, void** object) {
    return platform::com::CreateObject<Radiation>(outer, iid, object);
}

Radiation::Radiation(IUnknown* outer)
    : ComObject(outer, &Module()),
      m_ConnectionPoints(static_cast<IConnectionPointContainer*>(this)),
      m_Events(m_ConnectionPoints.Add(IID_IRadiationEvents)) {}

Radiation::~Radiation() { m_ConnectionPoints.UnadviseAll(); }

void Radiation::RaiseChanged() {
    const platform::com::Variant self(GetControllingUnknown());
    // A sink that fails is its own business; the change has happened.
    const VARIANT& argument = self;
    m_Events.Fire(DISPID_RADIATION_CHANGED, std::span<const VARIANT>(&argument, 1));
}

HRESULT Radiation::Selected(int accepted, const std::string& refusal) {
    if (!accepted) return Refuse(refusal);
    RaiseChanged();
    return S_OK;
}

HRESULT Radiation::get_Wavelength(double* value) {
    return Guard([&] { return Give(value, m_Radiation.GetLambda()); });
}

HRESULT Radiation::put_Wavelength(double value) {
    return Guard([&]() -> HRESULT {
        // Every angle and d-spacing divides by it or takes its arcsine.
        if (!(value > 0.0) || !std::isfinite(value))
            return Refuse("Wavelength must be a positive number of Angstrom, not " + Number(value));
        m_Radiation.SetLambda(value);
        RaiseChanged();
        return S_OK;
    });
}

HRESULT Radiation::get_Target(BSTR* value) {
    return Guard([&]() -> HRESULT {
        if (!value) return NullResult();
        *value = platform::com::BstrFromUtf8(m_Radiation.GetTarget());
        return S_OK;
    });
}

HRESULT Radiation::put_Target(BSTR value) {
    return Guard([&] {
        const std::string name = platform::com::Utf8FromBstr(value);
        return Selected(m_Radiation.SetTarget(name.c_str()), "Unrecognised target element \"" + name + "\"");
    });
}

HRESULT Radiation::SetTargetZ(LONG z) {
    return Guard([&] {
        return Selected(m_Radiation.SetTarget(static_cast<int>(z)),
                        "No target element has atomic number " + std::to_string(z) + " (targets are 1 to " +
                            std::to_string(m_Radiation.GetNTargets()) + ")");
    });
}

HRESULT Radiation::SetTargetWavelength(double wavelength) {
    return Guard([&] {
        return Selected(m_Radiation.SetTarget(wavelength),
                        "No target element has a K-alpha1 line within 0.001 "
                        "Angstrom of the wavelength " +
                            Number(wavelength));
    });
}

HRESULT Radiation::get_XRay(LONG* value) {
    return Guard([&] { return Give(value, m_Radiation.IsXRay()); });
}

HRESULT Radiation::put_XRay(LONG value) {
    return Guard([&] {
        m_Radiation.SetXRay(value != 0 ? 1 : 0);
        RaiseChanged();
        return S_OK;
    });
}

HRESULT Radiation::get_Ka2Exists(LONG* value) {
    return Guard([&] { return Give(value, m_Radiation.IsKa2()); });
}

HRESULT Radiation::put_Ka2Exists(LONG value) {
    return Guard([&] {
        m_Radiation.SetKa2(value != 0 ? 1 : 0);
        RaiseChanged();
        return S_OK;
    });
}

HRESULT Radiation::get_Ka2Ratio(double* value) {
    return Guard([&] { return Give(value, m_Radiation.GetKa2Ratio()); });
}

HRESULT Radiation::put_Ka2Ratio(double value) {
    return Guard([&]() -> HRESULT {
        if (!(value >= 0.0) || !std::isfinite(value))
            return Refuse("Ka2Ratio must be a number of at least 0, not " + Number(value));
        m_Radiation.SetKa2Ratio(value);
        RaiseChanged();
        return S_OK;
    });
}

HRESULT Radiation::SetDefaultTarget() {
    return Guard([&] {
        m_Radiation.SetDefaultTarget();
        RaiseChanged();
        return S_OK;
    });
}

HRESULT Radiation::IsTargetValid(LONG* valid) {
    return Guard([&] { return Give(valid, m_Radiation.IsValidTarget()); });
}

HRESULT Radiation::GetKa1(double* wavelength) {
    return Guard([&] { return Give(wavelength, m_Radiation.GetKa1()); });
}

HRESULT Radiation::GetKa2(double* wavelength) {
    return Guard([&] { return Give(wavelength, m_Radiation.GetKa2()); });
}

HRESULT Radiation::GetKb1(double* wavelength) {
    return Guard([&] { return Give(wavelength, m_Radiation.GetKb1()); });
}

HRESULT Radiation::GetKb2(double* wavelength) {
    return Guard([&] { return Give(wavelength, m_Radiation.GetKb2()); });
}

HRESULT Radiation::ShowDialog(LONG* result) {
    return Guard([&]() -> HRESULT {
        if (!result) return NullResult();
        *result = static_cast<LONG>(m_Radiation.ShowDialog());
        // OK has assigned the edited copy back.
        if (*result == 1) RaiseChanged();
        return S_OK;
    });
}

HRESULT Radiation::GetTwoTheta(double dSpacing, LONG bDegrees, double* twoTheta) {
    return Guard([&] {
        return Give(twoTheta, bDegrees ? m_Radiation.TwoThetaDegrees(dSpacing) : m_Radiation.TwoTheta(dSpacing));
    });
}

HRESULT Radiation::GetDSpacing(double twoTheta, LONG bDegrees, double* dSpacing) {
    return Guard([&] {
        return Give(dSpacing, bDegrees ? m_Radiation.DSpacingDegrees(twoTheta) : m_Radiation.DSpacing(twoTheta));
    });
}

HRESULT Radiation::GetKa2Position(double ka1, LONG bDegrees, double* ka2) {
    return Guard(
        [&] { return Give(ka2, bDegrees ? m_Radiation.Ka2PositionDegrees(ka1) : m_Radiation.Ka2Position(ka1)); });
}

HRESULT Radiation::GetTwoThetaKb1(double dSpacing, LONG bDegrees, double* twoTheta) {
    return Guard([&] {
        return Give(twoTheta, bDegrees ? m_Radiation.TwoThetaKb1Degrees(dSpacing) : m_Radiation.TwoThetaKb1(dSpacing));
    });
}

HRESULT Radiation::GetTwoThetaKb2(double dSpacing, LONG bDegrees, double* twoTheta) {
    return Guard([&] {
        return Give(twoTheta, bDegrees ? m_Radiation.TwoThetaKb2Degrees(dSpacing) : m_Radiation.TwoThetaKb2(dSpacing));
    });
}

HRESULT Radiation::GetTwoThetaTungsten(double dSpacing, LONG bDegrees, double* twoTheta) {
    return Guard([&] {
        return Give(twoTheta,
                    bDegrees ? m_Radiation.TwoThetaTungstenDegrees(dSpacing) : m_Radiation.TwoThetaTungsten(dSpacing));
    });
}

HRESULT Radiation::InterfaceSupportsErrorInfo(REFIID iid) { return iid == IRadiation::kIid ? S_OK : S_FALSE; }

HRESULT Radiation::EnumConnectionPoints(IEnumConnectionPoints** points) {
    return Guard([&] { return m_ConnectionPoints.EnumConnectionPoints(points); });
}

HRESULT Radiation::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
    return Guard([&] { return m_ConnectionPoints.FindConnectionPoint(iid, point); });
}

const DispatchMap<Radiation>& Radiation::Map() {
    using Self = Radiation;
    using A = DispatchArgs;
    constexpr InvokeKind kGet = InvokeKind::PropertyGet, kPut = InvokeKind::PropertyPut, kCall = InvokeKind::Method;
    static const DispatchMap<Radiation> map(
        RadiationInterfaces().front(),
        {
            {1, kGet, [](Self& s, A& a) { return s.get_Wavelength(a.R8Out(0)); }},
            {1, kPut, [](Self& s, A& a) { return s.put_Wavelength(a.R8(0)); }},
            {2, kGet, [](Self& s, A& a) { return s.get_Target(a.BstrOut(0)); }},
            {2, kPut, [](Self& s, A& a) { return s.put_Target(a.Bstr(0)); }},
            {3, kCall, [](Self& s, A& a) { return s.SetTargetZ(a.I4(0)); }},
            {4, kCall, [](Self& s, A& a) { return s.SetTargetWavelength(a.R8(0)); }},
            {5, kGet, [](Self& s, A& a) { return s.get_XRay(a.I4Out(0)); }},
            {5, kPut, [](Self& s, A& a) { return s.put_XRay(a.I4(0)); }},
            {6, kGet, [](Self& s, A& a) { return s.get_Ka2Exists(a.I4Out(0)); }},
            {6, kPut, [](Self& s, A& a) { return s.put_Ka2Exists(a.I4(0)); }},
            {7, kGet, [](Self& s, A& a) { return s.get_Ka2Ratio(a.R8Out(0)); }},
            {7, kPut, [](Self& s, A& a) { return s.put_Ka2Ratio(a.R8(0)); }},
            {8, kCall, [](Self& s, A&) { return s.SetDefaultTarget(); }},
            {9, kCall, [](Self& s, A& a) { return s.IsTargetValid(a.I4Out(0)); }},
            {10, kCall, [](Self& s, A& a) { return s.GetKa1(a.R8Out(0)); }},
            {11, kCall, [](Self& s, A& a) { return s.GetKa2(a.R8Out(0)); }},
            {12, kCall, [](Self& s, A& a) { return s.GetKb1(a.R8Out(0)); }},
            {13, kCall, [](Self& s, A& a) { return s.GetKb2(a.R8Out(0)); }},
            {14, kCall, [](Self& s, A& a) { return s.ShowDialog(a.I4Out(0)); }},
            {15, kCall, [](Self& s, A& a) { return s.GetTwoTheta(a.R8(0), a.I4(1), a.R8Out(2)); }},
            {16, kCall, [](Self& s, A& a) { return s.GetDSpacing(a.R8(0), a.I4(1), a.R8Out(2)); }},
            {17, kCall, [](Self& s, A& a) { return s.GetKa2Position(a.R8(0), a.I4(1), a.R8Out(2)); }},
            {18, kCall, [](Self& s, A& a) { return s.GetTwoThetaKb1(a.R8(0), a.I4(1), a.R8Out(2)); }},
            {19, kCall, [](Self& s, A& a) { return s.GetTwoThetaKb2(a.R8(0), a.I4(1), a.R8Out(2)); }},
            {20, kCall, [](Self& s, A& a) { return s.GetTwoThetaTungsten(a.R8(0), a.I4(1), a.R8Out(2)); }},
        });
    return map;
}

}  // namespace kerbos::component
