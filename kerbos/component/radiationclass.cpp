/*
 * Gives COM clients a radiation model by wrapping calls into one CRadiation with argument checks,
 * described refusals and a change event. A getter has its result pointer checked first and then
 * reads the model; a setter validates or lets the model judge, changes the model and raises
 * RadiationChanged last. Late-bound callers reach the same methods through the table in Map. That
 * table and the description in DescribeRadiation share dispatch identifiers and argument
 * positions, so the two have to be changed together.
 */
#include "kerbos/component/radiationclass.h"
#include "kerbos/component/describe.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace kerbos::component {
namespace {

// One origin shared by the methods below, so that their refusals carry the same interface
// identifier and names.
constexpr ErrorOrigin kErrors{IRadiation::kIid, "IRadiation", "Kerbos.Radiation"};

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// The value of a property get is its only parameter, at position 0, which is where the handlers in
// Map look for it with R8Out(0), I4Out(0) or BstrOut(0).
MethodInfo Get(DISPID id, const char* name, VARTYPE type) {
    return {id, name, InvokeKind::PropertyGet, {Ret("value", type)}};
}
// A put shares its dispatch identifier with the get of the same property; only the invoke kind
// tells the two apart.
MethodInfo Put(DISPID id, const char* name, VARTYPE type) {
    return {id, name, InvokeKind::PropertyPut, {In("value", type)}};
}
// The parameters are taken by value and moved on, so a braced list at the call becomes the stored
// vector without a second copy.
MethodInfo Method(DISPID id, const char* name, std::vector<ParamInfo> params) {
    return {id, name, InvokeKind::Method, std::move(params)};
}
// The angle conversions 15..20: a value, the degrees flag, the converted value.
MethodInfo Conversion(DISPID id, const char* name, const char* argument, const char* result) {
    // These positions are the ones handlers 15 to 20 read: the value from 0, the flag from 1, the
    // result pointer at 2.
    return Method(id, name, {In(argument, VT_R8), In("bDegrees", VT_I4), Ret(result, VT_R8)});
}

// Identifiers 1, 2, 5, 6 and 7 appear twice, once as a get and once as a put. A new member needs
// an entry here and a handler in Map with the same identifier, kind and argument order.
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

// The one argument is the radiation object itself, matching what RaiseChanged sends.
InterfaceInfo DescribeRadiationEvents() {
    return InterfaceInfo{IID_IRadiationEvents,
                         "_IRadiationEvents",
                         false,
                         "IDispatch",
                         {Method(DISPID_RADIATION_CHANGED, "RadiationChanged", {In("pRadiation", VT_UNKNOWN)})}};
}

}  // namespace

// Built on the first call and kept for the life of the library, so the returned reference stays
// valid. The order matters: Map takes the front element as the dispatch interface, so
// DescribeRadiation has to stay first.
const std::vector<InterfaceInfo>& RadiationInterfaces() {
    static const std::vector<InterfaceInfo> interfaces{DescribeRadiation(), DescribeRadiationEvents()};
    return interfaces;
}

// A non-null outer makes the new object part of an aggregate. Reflections passes null and gets a
// radiation object with an identity of its own.
HRESULT CreateRadiation(IUnknown* outer, REFIID iid, void** object) {
    return platform::com::CreateObject<Radiation>(outer, iid, object);
}

// m_Events is a reference and has to be bound here; the connection point therefore exists before a
// method can raise an event.
Radiation::Radiation(IUnknown* outer) : ComObject(outer, &Module()), m_Events(AddEvents(IID_IRadiationEvents)) {}

// Sinks still advised are dropped here, while the members of the object are still alive.
Radiation::~Radiation() { UnadviseAll(); }

// Sends the controlling unknown, not this: inside an aggregate the sinks then receive the identity
// of the outer object, the one their client knows.
void Radiation::RaiseChanged() { FireChange(m_Events, DISPID_RADIATION_CHANGED, GetControllingUnknown()); }

// The caller has already run the model's SetTarget when this is entered, so the event follows the
// change. Zero means refused: the text goes to the client and no event is raised. An accepted
// choice raises the event even if it names the target already in use.
HRESULT Radiation::Selected(int accepted, const std::string& refusal) {
    if (!accepted) return kErrors.Refuse(refusal);
    RaiseChanged();
    return S_OK;
}

// The result pointer is checked before the model is read; the other getters keep the same order.
HRESULT Radiation::get_Wavelength(double* value) {
    if (const HRESULT hr = kErrors.Results("Wavelength", value); FAILED(hr)) return hr;
    return kErrors.Guard([&] { return Give(value, m_Radiation.GetLambda()); });
}

// The comparison is written negated so that NaN, for which value > 0.0 is false, is refused as
// well; isfinite stops infinity. So 1.5406 passes, while 0, -1, NaN and infinity are refused with
// the model unchanged.
HRESULT Radiation::put_Wavelength(double value) {
    return kErrors.Guard([&]() -> HRESULT {
        // Every angle and d-spacing divides by it or takes its arcsine.
        if (!(value > 0.0) || !std::isfinite(value))
            return kErrors.Refuse("Wavelength must be a positive number of Angstrom, not " + Number(value));
        // The model changes before the event goes out, because a sink may read the object during
        // the event and has to find the new value.
        m_Radiation.SetLambda(value);
        RaiseChanged();
        return S_OK;
    });
}

// Hands out a string that the caller frees, as COM asks for a returned BSTR.
HRESULT Radiation::get_Target(BSTR* value) {
    if (const HRESULT hr = kErrors.Results("Target", value); FAILED(hr)) return hr;
    return kErrors.Guard([&]() -> HRESULT {
        *value = platform::com::BstrFromUtf8(m_Radiation.GetTarget());
        return S_OK;
    });
}

// The converted name is kept in a local because the pointer from c_str() has to outlive the
// SetTarget call, and the refusal quotes the same text.
HRESULT Radiation::put_Target(BSTR value) {
    return kErrors.Guard([&] {
        const std::string name = platform::com::Utf8FromBstr(value);
        return Selected(m_Radiation.SetTarget(name.c_str()), "Unrecognised target element \"" + name + "\"");
    });
}

// The cast picks the int overload of SetTarget, as against those taking a name or a wavelength.
// The range in the refusal comes from GetNTargets, so it follows the model's table.
HRESULT Radiation::SetTargetZ(LONG z) {
    return kErrors.Guard([&] {
        return Selected(m_Radiation.SetTarget(static_cast<int>(z)),
                        "No target element has atomic number " + std::to_string(z) + " (targets are 1 to " +
                            std::to_string(m_Radiation.GetNTargets()) + ")");
    });
}

// Chooses a target by its line, whereas put_Wavelength accepts any positive finite number. The
// tolerance of 0.001 is only quoted here; the comparison is made in CRadiation, and a change there
// needs this text changed too.
HRESULT Radiation::SetTargetWavelength(double wavelength) {
    return kErrors.Guard([&] {
        return Selected(m_Radiation.SetTarget(wavelength),
                        "No target element has a K-alpha1 line within 0.001 "
                        "Angstrom of the wavelength " +
                            Number(wavelength));
    });
}

HRESULT Radiation::get_XRay(LONG* value) {
    if (const HRESULT hr = kErrors.Results("XRay", value); FAILED(hr)) return hr;
    return kErrors.Guard([&] { return Give(value, m_Radiation.IsXRay()); });
}

// Any non-zero value counts as set, so the automation value for true, -1, is stored as 1. The
// event is raised even when the flag already had that value.
HRESULT Radiation::put_XRay(LONG value) {
    return kErrors.Guard([&] {
        m_Radiation.SetXRay(value != 0 ? 1 : 0);
        RaiseChanged();
        return S_OK;
    });
}

HRESULT Radiation::get_Ka2Exists(LONG* value) {
    if (const HRESULT hr = kErrors.Results("Ka2Exists", value); FAILED(hr)) return hr;
    return kErrors.Guard([&] { return Give(value, m_Radiation.IsKa2()); });
}

HRESULT Radiation::put_Ka2Exists(LONG value) {
    return kErrors.Guard([&] {
        m_Radiation.SetKa2(value != 0 ? 1 : 0);
        RaiseChanged();
        return S_OK;
    });
}

HRESULT Radiation::get_Ka2Ratio(double* value) {
    if (const HRESULT hr = kErrors.Results("Ka2Ratio", value); FAILED(hr)) return hr;
    return kErrors.Guard([&] { return Give(value, m_Radiation.GetKa2Ratio()); });
}

// Zero is accepted here, unlike for the wavelength, and there is no upper bound: 0 and 0.5 pass,
// while -0.1, NaN and infinity are refused.
HRESULT Radiation::put_Ka2Ratio(double value) {
    return kErrors.Guard([&]() -> HRESULT {
        if (!(value >= 0.0) || !std::isfinite(value))
            return kErrors.Refuse("Ka2Ratio must be a number of at least 0, not " + Number(value));
        m_Radiation.SetKa2Ratio(value);
        RaiseChanged();
        return S_OK;
    });
}

// Takes no input that could be refused, so the event always follows a completed call.
HRESULT Radiation::SetDefaultTarget() {
    return kErrors.Guard([&] {
        m_Radiation.SetDefaultTarget();
        RaiseChanged();
        return S_OK;
    });
}

HRESULT Radiation::IsTargetValid(LONG* valid) {
    if (const HRESULT hr = kErrors.Results("IsTargetValid", valid); FAILED(hr)) return hr;
    return kErrors.Guard([&] { return Give(valid, m_Radiation.IsValidTarget()); });
}

// The four line getters pass on the model's answer without looking at IsTargetValid; a caller that
// depends on a valid target has to ask for that itself.
HRESULT Radiation::GetKa1(double* wavelength) {
    if (const HRESULT hr = kErrors.Results("GetKa1", wavelength); FAILED(hr)) return hr;
    return kErrors.Guard([&] { return Give(wavelength, m_Radiation.GetKa1()); });
}

HRESULT Radiation::GetKa2(double* wavelength) {
    if (const HRESULT hr = kErrors.Results("GetKa2", wavelength); FAILED(hr)) return hr;
    return kErrors.Guard([&] { return Give(wavelength, m_Radiation.GetKa2()); });
}

HRESULT Radiation::GetKb1(double* wavelength) {
    if (const HRESULT hr = kErrors.Results("GetKb1", wavelength); FAILED(hr)) return hr;
    return kErrors.Guard([&] { return Give(wavelength, m_Radiation.GetKb1()); });
}

HRESULT Radiation::GetKb2(double* wavelength) {
    if (const HRESULT hr = kErrors.Results("GetKb2", wavelength); FAILED(hr)) return hr;
    return kErrors.Guard([&] { return Give(wavelength, m_Radiation.GetKb2()); });
}

// Returns S_OK whether or not the user accepted; the dialog's own result tells which. A result
// other than 1 raises no event, so clients do not recalculate for nothing.
HRESULT Radiation::ShowDialog(LONG* result) {
    if (const HRESULT hr = kErrors.Results("ShowDialog", result); FAILED(hr)) return hr;
    return kErrors.Guard([&]() -> HRESULT {
        *result = static_cast<LONG>(m_Radiation.ShowDialog());
        // OK has assigned the edited copy back.
        if (*result == 1) RaiseChanged();
        return S_OK;
    });
}

// The flag selects the unit of the returned angle. By Bragg's law a spacing equal to the
// wavelength gives 60 with the flag set and about 1.0472 without it. The spacing is not checked
// here, so one below half the wavelength, which has no such angle, is left to the model.
HRESULT Radiation::GetTwoTheta(double dSpacing, LONG bDegrees, double* twoTheta) {
    if (const HRESULT hr = kErrors.Results("GetTwoTheta", twoTheta); FAILED(hr)) return hr;
    return kErrors.Guard([&] {
        return Give(twoTheta, bDegrees ? m_Radiation.TwoThetaDegrees(dSpacing) : m_Radiation.TwoTheta(dSpacing));
    });
}

// Here the flag describes the angle passed in, not the result: 60 with the flag set and about
// 1.0472 without it mean the same angle and the same spacing.
HRESULT Radiation::GetDSpacing(double twoTheta, LONG bDegrees, double* dSpacing) {
    if (const HRESULT hr = kErrors.Results("GetDSpacing", dSpacing); FAILED(hr)) return hr;
    return kErrors.Guard([&] {
        return Give(dSpacing, bDegrees ? m_Radiation.DSpacingDegrees(twoTheta) : m_Radiation.DSpacing(twoTheta));
    });
}

// Starts from an angle, not a spacing, and the flag applies to both the position given and the
// position returned.
HRESULT Radiation::GetKa2Position(double ka1, LONG bDegrees, double* ka2) {
    if (const HRESULT hr = kErrors.Results("GetKa2Position", ka2); FAILED(hr)) return hr;
    return kErrors.Guard(
        [&] { return Give(ka2, bDegrees ? m_Radiation.Ka2PositionDegrees(ka1) : m_Radiation.Ka2Position(ka1)); });
}

// Takes a spacing, as GetTwoTheta does, and not the angle of another line as GetKa2Position does.
HRESULT Radiation::GetTwoThetaKb1(double dSpacing, LONG bDegrees, double* twoTheta) {
    if (const HRESULT hr = kErrors.Results("GetTwoThetaKb1", twoTheta); FAILED(hr)) return hr;
    return kErrors.Guard([&] {
        return Give(twoTheta, bDegrees ? m_Radiation.TwoThetaKb1Degrees(dSpacing) : m_Radiation.TwoThetaKb1(dSpacing));
    });
}

HRESULT Radiation::GetTwoThetaKb2(double dSpacing, LONG bDegrees, double* twoTheta) {
    if (const HRESULT hr = kErrors.Results("GetTwoThetaKb2", twoTheta); FAILED(hr)) return hr;
    return kErrors.Guard([&] {
        return Give(twoTheta, bDegrees ? m_Radiation.TwoThetaKb2Degrees(dSpacing) : m_Radiation.TwoThetaKb2(dSpacing));
    });
}

HRESULT Radiation::GetTwoThetaTungsten(double dSpacing, LONG bDegrees, double* twoTheta) {
    if (const HRESULT hr = kErrors.Results("GetTwoThetaTungsten", twoTheta); FAILED(hr)) return hr;
    return kErrors.Guard([&] {
        return Give(twoTheta,
                    bDegrees ? m_Radiation.TwoThetaTungstenDegrees(dSpacing) : m_Radiation.TwoThetaTungsten(dSpacing));
    });
}

// Each handler unpacks its arguments by position and calls the public method, so late-bound
// callers get the same checks, refusals and events as callers through the interface.
const DispatchMap<Radiation>& Radiation::Map() {
    using Self = Radiation;
    using A = DispatchArgs;
    constexpr InvokeKind kGet = InvokeKind::PropertyGet, kPut = InvokeKind::PropertyPut, kCall = InvokeKind::Method;
    // One table serves all Radiation objects: the handlers capture nothing and receive the object
    // as their first argument.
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
