/*
 * Exposes the powder pattern model held in m_powder to COM hosts, early bound through IPowder and
 * late bound through the table in Map. Members vet their result pointers first, then work inside
 * kErrors.Guard, where they check arguments, call the model and, if the pattern changed, end in
 * ProfileChanged. That method fires the event, or notes that one is owed while events are
 * suspended. A connected radiation object feeds the same path: its event runs OnRadiationEvent,
 * and TakeRadiation copies its state into the model. The interface descriptions near the top and
 * the rows in Map must agree in ids, kinds and parameter positions.
 */
#include "kerbos/component/powderclass.h"
#include "kerbos/component/describe.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "kerbos/diffraction/radiation.h"

namespace kerbos::component {
namespace {

// Identity handed to the error helpers. ReadPeaks has external linkage and uses it too, so its
// refusals carry the IPowder identity whoever calls it.
constexpr ErrorOrigin kErrors{IPowder::kIid, "IPowder", "Kerbos.Powder"};

// Turns a host string into UTF-8 for the model. Callers often take c_str() of the returned
// temporary, and that pointer is valid only until the end of the full expression, so it must not
// be kept in a variable.
std::string Narrow(BSTR text) { return com::Utf8FromBstr(text); }

MethodInfo Method(DISPID id, const char* name, std::vector<ParamInfo> params) {
    return {id, name, InvokeKind::Method, std::move(params)};
}
// A property read has one parameter, the returned value, at position 0; that is why the getter
// rows in Map write to Out(0).
MethodInfo Get(DISPID id, const char* name, VARTYPE type) {
    return {id, name, InvokeKind::PropertyGet, {Ret("value", type)}};
}
// A property write shares its id with the matching read, so a member is identified by id and kind
// together, not by id alone.
MethodInfo Put(DISPID id, const char* name, VARTYPE type) {
    return {id, name, InvokeKind::PropertyPut, {In("value", type)}};
}

// Builds the late-bound picture of IPowder. The ids and the order of the parameters are a contract
// with hosts and with Map: its handlers fetch arguments by position, so inserting or moving a
// parameter here means renumbering the matching handler. AddPhase, for instance, has its label at
// 0, its id at 1 and the two peak arrays at 2 and 3.
InterfaceInfo DescribePowder() {
    const std::vector<ParamInfo> profileOut = {Out("TwoTheta", VT_VARIANT), Out("intensity", VT_VARIANT)};
    // Appends the two profile outputs to a member's own inputs. With one input at position 0,
    // TwoTheta lands at 1 and intensity at 2, which is where rows 20 to 22 of Map look for them.
    // The list is taken by value so that the argument itself can be extended and returned.
    auto withProfile = [&](std::vector<ParamInfo> first) {
        first.insert(first.end(), profileOut.begin(), profileOut.end());
        return first;
    };
    InterfaceInfo info{IID_IPowder, "IPowder", true, "IDispatch", {}};
    info.methods = {
        Get(1, "KAlpha2", VT_I4),
        Put(1, "KAlpha2", VT_I4),
        Get(2, "Normalised", VT_I4),
        Put(2, "Normalised", VT_I4),
        Get(3, "AddBackground", VT_I4),
        Put(3, "AddBackground", VT_I4),
        Get(4, "ZeroError", VT_R8),
        Put(4, "ZeroError", VT_R8),
        Method(5, "SetBackgroundParams", {In("params", VT_VARIANT)}),
        Method(6, "SetBackgroundParams2",
               {In("b0", VT_R8), In("b1", VT_R8), In("b2", VT_R8), In("b3", VT_R8), In("b4", VT_R8), In("b5", VT_R8)}),
        Method(7, "GetBackgroundParams", {Ret("params", VT_VARIANT)}),
        Method(8, "GetBackgroundParams2",
               {Out("b0", VT_R8), Out("b1", VT_R8), Out("b2", VT_R8), Out("b3", VT_R8), Out("b4", VT_R8),
                Out("b5", VT_R8)}),
        Method(9, "SetRange", {In("ttMin", VT_R8), In("ttMax", VT_R8), In("ttStep", VT_R8)}),
        Method(10, "GetRange", {Out("ttMin", VT_R8), Out("ttMax", VT_R8), Out("ttStep", VT_R8)}),
        Method(11, "SetScaleFactor", {In("scaleFactor", VT_R8)}),
        Method(12, "SetUVW", {In("u", VT_R8), In("v", VT_R8), In("w", VT_R8)}),
        Method(13, "SetShapeFunction", {In("shapeFnIdentifier", VT_I4)}),
        Method(14, "SetShapeParameter", {In("param", VT_R8)}),
        Method(15, "GetKa2Properties", {Out("lambda1", VT_R8), Out("lambda2", VT_R8), Out("ratio", VT_R8)}),
        Method(16, "SetKa2Properties", {In("lambda1", VT_R8), In("lambda2", VT_R8), In("ratio", VT_R8)}),
        Method(17, "AddPhase",
               {In("szLabel", VT_BSTR), In("Id", VT_I4), In("peakTwoTheta", VT_VARIANT),
                In("peakIntensity", VT_VARIANT)}),
        Method(18, "GetNPhases", {Ret("count", VT_I4)}),
        Method(19, "GetProfile", profileOut),
        Method(20, "GetSinglePhaseProfile", withProfile({In("index", VT_I4)})),
        Method(21, "GetSinglePhaseProfileFromLabel", withProfile({In("szLabel", VT_BSTR)})),
        Method(22, "GetSinglePhaseProfileFromId", withProfile({In("Id", VT_I4)})),
        Method(23, "ConnectToRadiation", {In("pRadiation", VT_UNKNOWN)}),
        Method(24, "DisconnectFromRadiation", {}),
        Get(25, "SuspendEvents", VT_I4),
        Put(25, "SuspendEvents", VT_I4),
        Method(26, "Empty", {}),
        Method(27, "RemovePhase", {In("index", VT_I4)}),
        Method(28, "RemovePhaseByLabel", {In("szLabel", VT_BSTR), In("Id", VT_I4)}),
        Method(29, "IsPhaseIndexValid", {In("index", VT_I4), Ret("valid", VT_I4)}),
        Method(30, "IsPhaseLabelValid", {In("szLabel", VT_BSTR), In("Id", VT_I4), Ret("valid", VT_I4)}),
        Method(31, "ForceUpdate", {}),
        Method(32, "SetPhasePeaks", {In("index", VT_I4), In("TwoTheta", VT_VARIANT), In("intensity", VT_VARIANT)}),
        Method(33, "SetPhasePeaksByLabel",
               {In("szLabel", VT_BSTR), In("Id", VT_I4), In("TwoTheta", VT_VARIANT), In("intensity", VT_VARIANT)}),
        Method(34, "AddEmptyPhase", {In("szLabel", VT_BSTR), In("Id", VT_I4)}),
        Method(35, "UpdateRadiation", {In("pRadiation", VT_UNKNOWN)}),
        Method(36, "ShowDialog", {Ret("result", VT_I4)}),
        Method(37, "GetUVW", {Out("u", VT_R8), Out("v", VT_R8), Out("w", VT_R8)}),
        Method(38, "GetScaleFactor", {Ret("scaleFactor", VT_R8)}),
        Method(39, "GetShapeParameter", {Ret("param", VT_R8)}),
        Method(40, "GetShapeFunction", {Ret("shapeFnIdentifier", VT_I4)}),
    };
    return info;
}

// Describes the outgoing interface with its single event. The one parameter is the sender,
// matching the controlling unknown that ProfileChanged passes to FireChange.
InterfaceInfo DescribePowderEvents() {
    InterfaceInfo info{IID_IPowderEvents, "_IPowderEvents", false, "IDispatch", {}};
    info.methods = {Method(DISPID_PROFILE_CHANGED, "ProfileChanged", {In("pPowder", VT_UNKNOWN)})};
    return info;
}

// The radiation model behind an object given as IUnknown, or null.
com::ComPtr<IRadiationModelAccess> RadiationAccess(IUnknown* radiation) {
    com::ComPtr<IRadiationModelAccess> access;
    // The tests run left to right and stop at the first hit, so a null pointer is never queried
    // and an empty access is never dereferenced. Because an object without a model is turned away
    // here as well, callers dereference RadiationModel() after testing only the returned pointer.
    if (!radiation || FAILED(radiation->QueryInterface(IRadiationModelAccess::kIid, access.PutVoid())) || !access ||
        !access->RadiationModel())
        return nullptr;
    return access;
}

// Used by ConnectToRadiation and UpdateRadiation, which give it for a null pointer as well as for
// a foreign object.
constexpr const char kNotRadiation[] = "The object given is not a Radiation object of this library";

}  // namespace

// Pairs two parallel arrays into a list of peaks sorted by position. The output is assigned only
// after the last check, so a refusal leaves the caller's list as it was. It catches no exceptions
// itself; the members below call it inside Guard.
HRESULT ReadPeaks(const VARIANT& twoTheta, const VARIANT& intensity, std::vector<dataset_point>& peaks) {
    std::vector<double> x, y;
    if (FAILED(com::ReadDoubleArray(twoTheta, x)))
        return kErrors.Refuse("The peak positions are not an array of numbers");
    if (FAILED(com::ReadDoubleArray(intensity, y)))
        return kErrors.Refuse("The peak intensities are not an array of numbers");
    // Positions and intensities belong together by index, so the counts must match: three
    // positions with two intensities are refused, and the message ends in "(3 and 2)".
    if (x.size() != y.size())
        return kErrors.Refuse("The peak positions and intensities differ in number (" + std::to_string(x.size()) +
                              " and " + std::to_string(y.size()) + ")");
    std::vector<dataset_point> result(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        // This check has to come before the sort: a NaN position would break the strict weak
        // ordering that std::stable_sort requires of its comparison. The number in the message
        // counts from 0 and refers to the host's own order, since nothing has been moved yet.
        if (!std::isfinite(x[i]) || !std::isfinite(y[i]))
            return kErrors.Refuse("Peak " + std::to_string(i) +
                                  " has a position or intensity that is not a finite number");
        result[i] = {x[i], y[i]};
    }
    // Profiles walk the peaks in ascending 2-theta; hosts need not sort them.
    std::stable_sort(result.begin(), result.end(),
                     [](const dataset_point& a, const dataset_point& b) { return a.x < b.x; });
    // The sort is stable, so peaks at the same position keep the host's order: positions 30, 20,
    // 30 with intensities 5, 1, 2 become (20, 1), (30, 5), (30, 2).
    peaks = std::move(result);
    return S_OK;
}

// Built on the first call and kept for the life of the library, so references into it stay valid.
// IPowder must remain the first entry, because Map takes front() as the description its handlers
// belong to.
const std::vector<InterfaceInfo>& PowderInterfaces() {
    static const std::vector<InterfaceInfo> interfaces{DescribePowder(), DescribePowderEvents()};
    return interfaces;
}

// A non-null outer makes the new object part of an aggregate, with outer as its controlling
// unknown.
HRESULT CreatePowder(IUnknown* outer, REFIID iid, void** object) {
    return com::CreateObject<Powder>(outer, iid, object);
}

// The event source is registered here, before a member can run, because ProfileChanged
// dereferences m_profilePoint without a test. The pointer refers to the object AddEvents returned
// and relies on it staying in place.
Powder::Powder(IUnknown* outer) : ComObject(outer, &Module()) { m_profilePoint = &AddEvents(IID_IPowderEvents); }

// The handler given to m_radiation captures a raw this, so that connection is cut first, while the
// members it would reach still exist.
Powder::~Powder() {
    m_radiation.Disconnect();
    UnadviseAll();
}

// Common last step of the members that change the pattern. While m_suspended is nonzero it only
// sets a flag, so any number of changes merge into one: suspend, call three setters, resume, and
// listeners hear a single event.
void Powder::ProfileChanged() {
    if (m_suspended != 0) {
        m_pending = true;
        return;
    }
    // Cleared before firing, not after: a listener may suspend events and change the pattern from
    // within its handler, and the flag set by that change must survive the return from FireChange.
    m_pending = false;
    // The sender is the controlling unknown, so under aggregation listeners receive the identity
    // of the outer object and not that of the inner one.
    FireChange(*m_profilePoint, DISPID_PROFILE_CHANGED, GetControllingUnknown());
}

// Shared by the radiation event, ConnectToRadiation and UpdateRadiation. Listeners are told only
// when the model reports that the radiation made a difference.
void Powder::TakeRadiation(const CRadiation& radiation) {
    if (m_powder.UpdateRadiation(radiation)) ProfileChanged();
}

// Acts on event id 1 alone and takes nothing from the event but that id; the current state is read
// afresh from the connected object. The model pointer is tested again each time, since the check
// made on connecting covers only that moment.
void Powder::OnRadiationEvent(DISPID id) {
    if (id != 1 || !m_radiationModel) return;
    if (CRadiation* model = m_radiationModel->RadiationModel()) TakeRadiation(*model);
}

// Splits a profile into two arrays and gives them to the host, which then owns them. Both arrays
// are built before either result is written, so running out of memory cannot leave the host with
// one half of a pair.
HRESULT Powder::PutProfile(const std::vector<dataset_point>& profile, VARIANT* twoTheta, VARIANT* intensity) {
    std::vector<double> x(profile.size()), y(profile.size());
    for (std::size_t i = 0; i < profile.size(); ++i) x[i] = profile[i].x, y[i] = profile[i].y;
    com::Variant xs{std::span<const double>(x)}, ys{std::span<const double>(y)};
    // An array that could not be built shows up as a variant still of type VT_EMPTY, not as an
    // exception.
    if (xs.vt == VT_EMPTY || ys.vt == VT_EMPTY) return com::ReportError("Out of memory", E_OUTOFMEMORY);
    *twoTheta = xs.Detach();
    *intensity = ys.Detach();
    return S_OK;
}

// --- Pattern-wide settings -------------------------------------------------------------------

HRESULT Powder::get_KAlpha2(LONG* flag) {
    // The result pointer is vetted before the model is asked, because the lambda below writes
    // through it without a test. The other getters follow the same order.
    if (const HRESULT hr = kErrors.Results("KAlpha2", flag); FAILED(hr)) return hr;
    // The comma operator stores the value first and then yields S_OK as the result of the lambda;
    // the other one-line getters use the same form.
    return kErrors.Guard([&] { return *flag = m_powder.GetKa2(), S_OK; });
}

HRESULT Powder::put_KAlpha2(LONG flag) {
    return kErrors.Guard([&] {
        // Reduces whatever nonzero value the host sends to 1. A COM True arrives as -1 and reaches
        // the model as 1. The two flag setters that follow do likewise, and all three announce a
        // change even when the flag already had that value.
        m_powder.SetKa2(flag != 0 ? 1 : 0);
        ProfileChanged();
        return S_OK;
    });
}

HRESULT Powder::get_Normalised(LONG* flag) {
    if (const HRESULT hr = kErrors.Results("Normalised", flag); FAILED(hr)) return hr;
    return kErrors.Guard([&] { return *flag = m_powder.GetNormalised(), S_OK; });
}

HRESULT Powder::put_Normalised(LONG flag) {
    return kErrors.Guard([&] {
        m_powder.SetNormalised(flag != 0 ? 1 : 0);
        ProfileChanged();
        return S_OK;
    });
}

HRESULT Powder::get_AddBackground(LONG* flag) {
    if (const HRESULT hr = kErrors.Results("AddBackground", flag); FAILED(hr)) return hr;
    return kErrors.Guard([&] { return *flag = m_powder.GetUseBackground(), S_OK; });
}

HRESULT Powder::put_AddBackground(LONG flag) {
    return kErrors.Guard([&] {
        m_powder.SetUseBackground(flag != 0 ? 1 : 0);
        ProfileChanged();
        return S_OK;
    });
}

HRESULT Powder::get_ZeroError(double* zero) {
    if (const HRESULT hr = kErrors.Results("ZeroError", zero); FAILED(hr)) return hr;
    return kErrors.Guard([&] { return *zero = m_powder.GetZeroError(), S_OK; });
}

HRESULT Powder::put_ZeroError(double zero) {
    return kErrors.Guard([&] {
        // Turns away NaN and both infinities. A refusal returns before the model is touched, so
        // the old value stays and no event is raised.
        if (!std::isfinite(zero)) return kErrors.Refuse("The zero error must be a finite number");
        m_powder.SetZeroError(zero);
        ProfileChanged();
        return S_OK;
    });
}

HRESULT Powder::SetBackgroundParams(VARIANT params) {
    return kErrors.Guard([&] {
        std::vector<double> values;
        if (FAILED(com::ReadDoubleArray(params, values)))
            return kErrors.Refuse("The background coefficients are not an array of numbers");
        // SetBackground receives a bare pointer with no length, so the count must be settled here;
        // with five values the model would have no way to tell that the sixth is not there.
        if (values.size() != 6)
            return kErrors.Refuse("The background takes six coefficients, not " + std::to_string(values.size()));
        m_powder.SetBackground(values.data());
        ProfileChanged();
        return S_OK;
    });
}

// The same six coefficients as separate numbers. The signature fixes their count, so the length
// check of SetBackgroundParams has no counterpart here.
HRESULT Powder::SetBackgroundParams2(double b0, double b1, double b2, double b3, double b4, double b5) {
    return kErrors.Guard([&] {
        m_powder.SetBackground(b0, b1, b2, b3, b4, b5);
        ProfileChanged();
        return S_OK;
    });
}

HRESULT Powder::GetBackgroundParams(VARIANT* params) {
    if (const HRESULT hr = kErrors.Results("GetBackgroundParams", params); FAILED(hr)) return hr;
    return kErrors.Guard([&]() -> HRESULT {
        double c[6];
        m_powder.GetBackground(c);
        com::Variant values{std::span<const double>(c, 6)};
        // The host's variant is written only once the array exists. Detach then passes ownership
        // on, so the local variant does not free the array on leaving the scope.
        if (values.vt == VT_EMPTY) return com::ReportError("Out of memory", E_OUTOFMEMORY);
        *params = values.Detach();
        return S_OK;
    });
}

HRESULT Powder::GetBackgroundParams2(double* b0, double* b1, double* b2, double* b3, double* b4, double* b5) {
    // All six pointers are vetted in one call before the first value is stored, so a bad pointer
    // cannot lead to a partly filled answer.
    if (const HRESULT hr = kErrors.Results("GetBackgroundParams2", b0, b1, b2, b3, b4, b5); FAILED(hr)) return hr;
    return kErrors.Guard([&] {
        double c[6];
        m_powder.GetBackground(c);
        *b0 = c[0], *b1 = c[1], *b2 = c[2], *b3 = c[3], *b4 = c[4], *b5 = c[5];
        return S_OK;
    });
}

HRESULT Powder::SetRange(double ttMin, double ttMax, double ttStep) {
    return kErrors.Guard([&] {
        // The limits on the range are the model's to judge. Its LastError is read straight after
        // the failed call, before another call could replace the text.
        if (!m_powder.SetRangeAndStep(ttMin, ttMax, ttStep)) return kErrors.Refuse(m_powder.LastError());
        ProfileChanged();
        return S_OK;
    });
}

HRESULT Powder::GetRange(double* ttMin, double* ttMax, double* ttStep) {
    if (const HRESULT hr = kErrors.Results("GetRange", ttMin, ttMax, ttStep); FAILED(hr)) return hr;
    return kErrors.Guard([&] {
        // The model fills references bound directly to the host's variables, which is valid only
        // because Results has already passed the three pointers.
        m_powder.GetRangeAndStep(*ttMin, *ttMax, *ttStep);
        return S_OK;
    });
}

HRESULT Powder::GetKa2Properties(double* lambda1, double* lambda2, double* ratio) {
    if (const HRESULT hr = kErrors.Results("GetKa2Properties", lambda1, lambda2, ratio); FAILED(hr)) return hr;
    return kErrors.Guard([&] {
        m_powder.GetKa2Properties(*lambda1, *lambda2, *ratio);
        return S_OK;
    });
}

HRESULT Powder::SetKa2Properties(double lambda1, double lambda2, double ratio) {
    return kErrors.Guard([&] {
        // Written as !(x > 0.0) and not x <= 0.0 because comparisons with NaN are false: the
        // negated form refuses NaN, the other would let it by. The finite test is then needed for
        // positive infinity.
        if (!(lambda1 > 0.0) || !(lambda2 > 0.0) || !std::isfinite(lambda1) || !std::isfinite(lambda2))
            return kErrors.Refuse("The Ka1 and Ka2 wavelengths must be positive numbers");
        // Zero is allowed: a ratio of 0 passes, while -0.1, NaN and infinity are refused.
        if (!std::isfinite(ratio) || ratio < 0.0) return kErrors.Refuse("The Ka2 ratio must not be negative");
        m_powder.SetKa2Properties(lambda1, lambda2, ratio);
        ProfileChanged();
        return S_OK;
    });
}

// --- Phase-wide settings ----------------------------------------------------------------------

HRESULT Powder::SetScaleFactor(double scale) {
    return kErrors.Guard([&] {
        // As with SetRange, the model decides what is acceptable and supplies the text of the
        // refusal.
        if (!m_powder.SetScaleFactor(scale)) return kErrors.Refuse(m_powder.LastError());
        ProfileChanged();
        return S_OK;
    });
}

HRESULT Powder::SetUVW(double u, double v, double w) {
    return kErrors.Guard([&] {
        // The three values are tested together before any is stored, so a bad W cannot leave a new
        // U and V beside the old W.
        if (!std::isfinite(u) || !std::isfinite(v) || !std::isfinite(w))
            return kErrors.Refuse("U, V and W must be finite numbers");
        m_powder.SetUVW(u, v, w);
        ProfileChanged();
        return S_OK;
    });
}

HRESULT Powder::SetShapeFunction(LONG shape) {
    return kErrors.Guard([&] {
        // The identifier goes to the model as given; GetShapeFunction reports the one the model
        // holds afterwards.
        m_powder.SetShapeFunction(shape);
        ProfileChanged();
        return S_OK;
    });
}

HRESULT Powder::SetShapeParameter(double param) {
    return kErrors.Guard([&] {
        if (!std::isfinite(param)) return kErrors.Refuse("The shape parameter must be a finite number");
        m_powder.SetShapeParam(param);
        ProfileChanged();
        return S_OK;
    });
}

HRESULT Powder::GetUVW(double* u, double* v, double* w) {
    if (const HRESULT hr = kErrors.Results("GetUVW", u, v, w); FAILED(hr)) return hr;
    return kErrors.Guard([&] {
        m_powder.GetUVW(*u, *v, *w);
        return S_OK;
    });
}

HRESULT Powder::GetScaleFactor(double* scale) {
    if (const HRESULT hr = kErrors.Results("GetScaleFactor", scale); FAILED(hr)) return hr;
    return kErrors.Guard([&] { return *scale = m_powder.GetScaleFactor(), S_OK; });
}

HRESULT Powder::GetShapeParameter(double* param) {
    if (const HRESULT hr = kErrors.Results("GetShapeParameter", param); FAILED(hr)) return hr;
    return kErrors.Guard([&] { return *param = m_powder.GetShapeParam(), S_OK; });
}

HRESULT Powder::GetShapeFunction(LONG* shape) {
    if (const HRESULT hr = kErrors.Results("GetShapeFunction", shape); FAILED(hr)) return hr;
    return kErrors.Guard([&] { return *shape = m_powder.GetShapeFunction(), S_OK; });
}

// --- Phases -----------------------------------------------------------------------------------

HRESULT Powder::AddPhase(BSTR label, LONG id, VARIANT peakTwoTheta, VARIANT peakIntensity) {
    return kErrors.Guard([&] {
        std::vector<dataset_point> peaks;
        // The arrays are read before the phase is created, so bad input adds no phase and raises
        // no event.
        if (const HRESULT hr = ReadPeaks(peakTwoTheta, peakIntensity, peaks); FAILED(hr)) return hr;
        // The model takes the id last, whereas the COM member has it second.
        m_powder.AddPhase(Narrow(label).c_str(), peaks, id);
        ProfileChanged();
        return S_OK;
    });
}

// Creates a phase with no peaks. A host can supply them later through SetPhasePeaks, or through
// SetPhasePeaksByLabel with the same label and id.
HRESULT Powder::AddEmptyPhase(BSTR label, LONG id) {
    return kErrors.Guard([&] {
        m_powder.AddPhase(Narrow(label).c_str(), {}, id);
        ProfileChanged();
        return S_OK;
    });
}

HRESULT Powder::GetNPhases(LONG* count) {
    if (const HRESULT hr = kErrors.Results("GetNPhases", count); FAILED(hr)) return hr;
    return kErrors.Guard([&] { return *count = m_powder.GetNPhases(), S_OK; });
}

HRESULT Powder::Empty() {
    return kErrors.Guard([&] {
        // The change is announced even if there was no phase to delete.
        m_powder.DeleteAllPhases();
        ProfileChanged();
        return S_OK;
    });
}

// An index that matches nothing is not an error: the call returns S_OK and raises no event. A host
// that needs to know can ask IsPhaseIndexValid beforehand.
HRESULT Powder::RemovePhase(LONG index) {
    return kErrors.Guard([&] {
        if (m_powder.DeletePhase(static_cast<int>(index))) ProfileChanged();
        return S_OK;
    });
}

HRESULT Powder::RemovePhaseByLabel(BSTR label, LONG id) {
    return kErrors.Guard([&] {
        // Label and id go to the model together, and an event follows only if a phase was deleted.
        if (m_powder.DeletePhase(Narrow(label).c_str(), id)) ProfileChanged();
        return S_OK;
    });
}

HRESULT Powder::IsPhaseIndexValid(LONG index, LONG* valid) {
    if (const HRESULT hr = kErrors.Results("IsPhaseIndexValid", valid); FAILED(hr)) return hr;
    // The answer is exactly 1 or 0, so a host must not compare it with VARIANT_TRUE, which is -1.
    return kErrors.Guard([&] { return *valid = m_powder.IsValidPhaseIndex(index) ? 1 : 0, S_OK; });
}

HRESULT Powder::IsPhaseLabelValid(BSTR label, LONG id, LONG* valid) {
    if (const HRESULT hr = kErrors.Results("IsPhaseLabelValid", valid); FAILED(hr)) return hr;
    return kErrors.Guard([&] { return *valid = m_powder.IsValidPhaseLabel(Narrow(label).c_str(), id) ? 1 : 0, S_OK; });
}

HRESULT Powder::SetPhasePeaks(LONG index, VARIANT twoTheta, VARIANT intensity) {
    return kErrors.Guard([&] {
        std::vector<dataset_point> peaks;
        // The arrays are judged before the phase is looked up. Bad arrays are therefore refused
        // even for an index that does not exist, while good arrays for such an index give S_OK,
        // change nothing and raise no event.
        if (const HRESULT hr = ReadPeaks(twoTheta, intensity, peaks); FAILED(hr)) return hr;
        if (CPowderPhase* phase = m_powder.GetPhase(static_cast<int>(index))) {
            phase->SetPeakList(peaks);
            ProfileChanged();
        }
        return S_OK;
    });
}

HRESULT Powder::SetPhasePeaksByLabel(BSTR label, LONG id, VARIANT twoTheta, VARIANT intensity) {
    return kErrors.Guard([&] {
        std::vector<dataset_point> peaks;
        if (const HRESULT hr = ReadPeaks(twoTheta, intensity, peaks); FAILED(hr)) return hr;
        // Differs from SetPhasePeaks only in finding the phase by label and id; a missing phase is
        // passed over in the same way.
        if (CPowderPhase* phase = m_powder.GetPhase(Narrow(label).c_str(), id)) {
            phase->SetPeakList(peaks);
            ProfileChanged();
        }
        return S_OK;
    });
}

HRESULT Powder::GetProfile(VARIANT* twoTheta, VARIANT* intensity) {
    if (const HRESULT hr = kErrors.Results("GetProfile", twoTheta, intensity); FAILED(hr)) return hr;
    return kErrors.Guard([&] {
        // The model computes into this local list and the host's variants are written only by
        // PutProfile, so a failure along the way leaves no partial profile behind.
        std::vector<dataset_point> profile;
        m_powder.GetMultiPhaseProfile(profile);
        return PutProfile(profile, twoTheta, intensity);
    });
}

HRESULT Powder::GetSinglePhaseProfile(LONG index, VARIANT* twoTheta, VARIANT* intensity) {
    if (const HRESULT hr = kErrors.Results("GetSinglePhaseProfile", twoTheta, intensity); FAILED(hr)) return hr;
    return kErrors.Guard([&] {
        std::vector<dataset_point> profile;
        m_powder.GetSinglePhaseProfile(static_cast<int>(index), profile);
        return PutProfile(profile, twoTheta, intensity);
    });
}

// The member takes no id: the first phase with that label, whatever its id.
HRESULT Powder::GetSinglePhaseProfileFromLabel(BSTR label, VARIANT* twoTheta, VARIANT* intensity) {
    if (const HRESULT hr = kErrors.Results("GetSinglePhaseProfileFromLabel", twoTheta, intensity); FAILED(hr))
        return hr;
    return kErrors.Guard([&] {
        // Converted once, ahead of the loop, so that each title is compared with the same UTF-8
        // text.
        const std::string title = Narrow(label);
        std::vector<dataset_point> profile;
        for (int i = 0; i < m_powder.GetNPhases(); ++i)
            if (m_powder.GetPhase(i)->GetTitle() == title) {
                // With the titles A, B, B, asking for B yields the phase at index 1 and the break
                // keeps index 2 from replacing it. If no title matches, the profile stays empty
                // and is passed on as such, without an error.
                m_powder.GetSinglePhaseProfile(i, profile);
                break;
            }
        return PutProfile(profile, twoTheta, intensity);
    });
}

HRESULT Powder::GetSinglePhaseProfileFromId(LONG id, VARIANT* twoTheta, VARIANT* intensity) {
    if (const HRESULT hr = kErrors.Results("GetSinglePhaseProfileFromId", twoTheta, intensity); FAILED(hr)) return hr;
    return kErrors.Guard([&] {
        std::vector<dataset_point> profile;
        // A negative index means that no phase has this id; as with an unknown label, the profile
        // then stays empty.
        const int index = m_powder.PhaseIndexFromId(id);
        if (index >= 0) m_powder.GetSinglePhaseProfile(index, profile);
        return PutProfile(profile, twoTheta, intensity);
    });
}

// --- Radiation, events, dialog ----------------------------------------------------------------

HRESULT Powder::ConnectToRadiation(IUnknown* radiation) {
    return kErrors.Guard([&] {
        // The new object is examined before the old connection is dropped, so an unsuitable object
        // is refused while the present connection goes on working.
        com::ComPtr<IRadiationModelAccess> access = RadiationAccess(radiation);
        if (!access) return kErrors.Refuse(kNotRadiation);
        m_radiation.Disconnect();
        // Stored before Connect so that OnRadiationEvent, which ignores events while there is no
        // model, is ready from the first event on.
        m_radiationModel = access;
        if (const HRESULT hr = m_radiation.Connect(radiation, IID_IRadiationEvents,
                                                   [this](DISPID id, const EventArguments&) { OnRadiationEvent(id); });
            FAILED(hr)) {
            // Without events the object must not count as connected, so the reference is released.
            // The earlier connection has already been cut by then, which leaves the pattern with
            // none.
            m_radiationModel.Reset();
            return kErrors.Refuse("The radiation object raises no RadiationChanged events", hr);
        }
        // Events report only later changes, so the present state of the radiation is taken over
        // once here.
        TakeRadiation(*access->RadiationModel());
        return S_OK;
    });
}

// The pattern keeps the radiation values it last took over, which is why no event is raised.
// Events are cut before the model reference is released.
HRESULT Powder::DisconnectFromRadiation() {
    return kErrors.Guard([&] {
        m_radiation.Disconnect();
        m_radiationModel.Reset();
        return S_OK;
    });
}

// Takes over the state of the given object once. No connection is made, and an existing one,
// perhaps to a different object, stays in place.
HRESULT Powder::UpdateRadiation(IUnknown* radiation) {
    return kErrors.Guard([&] {
        com::ComPtr<IRadiationModelAccess> access = RadiationAccess(radiation);
        if (!access) return kErrors.Refuse(kNotRadiation);
        TakeRadiation(*access->RadiationModel());
        return S_OK;
    });
}

HRESULT Powder::get_SuspendEvents(LONG* suspended) {
    if (const HRESULT hr = kErrors.Results("SuspendEvents", suspended); FAILED(hr)) return hr;
    return kErrors.Guard([&] { return *suspended = m_suspended, S_OK; });
}

HRESULT Powder::put_SuspendEvents(LONG suspended) {
    return kErrors.Guard([&] {
        // A plain value, not a counter: after two calls with 1, a single call with 0 resumes
        // events. It is stored as given, so -1 reads back as -1.
        m_suspended = suspended;
        // What changed while the events were held back is announced once.
        if (m_suspended == 0 && m_pending) ProfileChanged();
        return S_OK;
    });
}

// Raises the event without any change to the pattern. While events are suspended it only marks one
// as pending, like any other change.
HRESULT Powder::ForceUpdate() {
    return kErrors.Guard([&] {
        ProfileChanged();
        return S_OK;
    });
}

HRESULT Powder::ShowDialog(LONG* result) {
    if (const HRESULT hr = kErrors.Results("ShowDialog", result); FAILED(hr)) return hr;
    return kErrors.Guard([&] {
        const long shown = m_powder.ShowDialog();
        *result = static_cast<LONG>(shown);
        // The dialog's result goes to the host in either case; only a nonzero one is treated as a
        // change to the pattern.
        if (shown != 0) ProfileChanged();
        return S_OK;
    });
}

// Routes late-bound calls to the members above. Handlers capture nothing and receive the object as
// an argument, so one table, built on the first call, serves all instances. Positions follow
// DescribePowder and count result parameters too: IsPhaseLabelValid reads 0 and 1 and writes its
// answer to 2. A new member needs a row here as well as a description there.
const DispatchMap<Powder>& Powder::Map() {
    using Self = Powder;
    using A = DispatchArgs;
    constexpr InvokeKind M = InvokeKind::Method, G = InvokeKind::PropertyGet, P = InvokeKind::PropertyPut;
    static const DispatchMap<Powder> map(
        PowderInterfaces().front(),
        {
            {1, G, [](Self& s, A& a) { return s.get_KAlpha2(a.I4Out(0)); }},
            {1, P, [](Self& s, A& a) { return s.put_KAlpha2(a.I4(0)); }},
            {2, G, [](Self& s, A& a) { return s.get_Normalised(a.I4Out(0)); }},
            {2, P, [](Self& s, A& a) { return s.put_Normalised(a.I4(0)); }},
            {3, G, [](Self& s, A& a) { return s.get_AddBackground(a.I4Out(0)); }},
            {3, P, [](Self& s, A& a) { return s.put_AddBackground(a.I4(0)); }},
            {4, G, [](Self& s, A& a) { return s.get_ZeroError(a.R8Out(0)); }},
            {4, P, [](Self& s, A& a) { return s.put_ZeroError(a.R8(0)); }},
            {5, M, [](Self& s, A& a) { return s.SetBackgroundParams(a.Variant(0)); }},
            {6, M,
             [](Self& s, A& a) {
                 // C++ does not fix the order in which these arguments are evaluated, so each is
                 // fetched by its position and must not depend on another having been read first.
                 return s.SetBackgroundParams2(a.R8(0), a.R8(1), a.R8(2), a.R8(3), a.R8(4), a.R8(5));
             }},
            {7, M, [](Self& s, A& a) { return s.GetBackgroundParams(a.VariantOut(0)); }},
            {8, M,
             [](Self& s, A& a) {
                 return s.GetBackgroundParams2(a.R8Out(0), a.R8Out(1), a.R8Out(2), a.R8Out(3), a.R8Out(4), a.R8Out(5));
             }},
            {9, M, [](Self& s, A& a) { return s.SetRange(a.R8(0), a.R8(1), a.R8(2)); }},
            {10, M, [](Self& s, A& a) { return s.GetRange(a.R8Out(0), a.R8Out(1), a.R8Out(2)); }},
            {11, M, [](Self& s, A& a) { return s.SetScaleFactor(a.R8(0)); }},
            {12, M, [](Self& s, A& a) { return s.SetUVW(a.R8(0), a.R8(1), a.R8(2)); }},
            {13, M, [](Self& s, A& a) { return s.SetShapeFunction(a.I4(0)); }},
            {14, M, [](Self& s, A& a) { return s.SetShapeParameter(a.R8(0)); }},
            {15, M, [](Self& s, A& a) { return s.GetKa2Properties(a.R8Out(0), a.R8Out(1), a.R8Out(2)); }},
            {16, M, [](Self& s, A& a) { return s.SetKa2Properties(a.R8(0), a.R8(1), a.R8(2)); }},
            {17, M, [](Self& s, A& a) { return s.AddPhase(a.Bstr(0), a.I4(1), a.Variant(2), a.Variant(3)); }},
            {18, M, [](Self& s, A& a) { return s.GetNPhases(a.I4Out(0)); }},
            {19, M, [](Self& s, A& a) { return s.GetProfile(a.VariantOut(0), a.VariantOut(1)); }},
            {20, M, [](Self& s, A& a) { return s.GetSinglePhaseProfile(a.I4(0), a.VariantOut(1), a.VariantOut(2)); }},
            {21, M,
             [](Self& s, A& a) {
                 // The label occupies position 0, so the outputs begin at 1, unlike GetProfile,
                 // where they begin at 0.
                 return s.GetSinglePhaseProfileFromLabel(a.Bstr(0), a.VariantOut(1), a.VariantOut(2));
             }},
            {22, M,
             [](Self& s, A& a) { return s.GetSinglePhaseProfileFromId(a.I4(0), a.VariantOut(1), a.VariantOut(2)); }},
            {23, M, [](Self& s, A& a) { return s.ConnectToRadiation(a.Unknown(0)); }},
            {24, M, [](Self& s, A&) { return s.DisconnectFromRadiation(); }},
            {25, G, [](Self& s, A& a) { return s.get_SuspendEvents(a.I4Out(0)); }},
            {25, P, [](Self& s, A& a) { return s.put_SuspendEvents(a.I4(0)); }},
            {26, M, [](Self& s, A&) { return s.Empty(); }},
            {27, M, [](Self& s, A& a) { return s.RemovePhase(a.I4(0)); }},
            {28, M, [](Self& s, A& a) { return s.RemovePhaseByLabel(a.Bstr(0), a.I4(1)); }},
            {29, M, [](Self& s, A& a) { return s.IsPhaseIndexValid(a.I4(0), a.I4Out(1)); }},
            {30, M, [](Self& s, A& a) { return s.IsPhaseLabelValid(a.Bstr(0), a.I4(1), a.I4Out(2)); }},
            {31, M, [](Self& s, A&) { return s.ForceUpdate(); }},
            {32, M, [](Self& s, A& a) { return s.SetPhasePeaks(a.I4(0), a.Variant(1), a.Variant(2)); }},
            {33, M,
             [](Self& s, A& a) { return s.SetPhasePeaksByLabel(a.Bstr(0), a.I4(1), a.Variant(2), a.Variant(3)); }},
            {34, M, [](Self& s, A& a) { return s.AddEmptyPhase(a.Bstr(0), a.I4(1)); }},
            {35, M, [](Self& s, A& a) { return s.UpdateRadiation(a.Unknown(0)); }},
            {36, M, [](Self& s, A& a) { return s.ShowDialog(a.I4Out(0)); }},
            {37, M, [](Self& s, A& a) { return s.GetUVW(a.R8Out(0), a.R8Out(1), a.R8Out(2)); }},
            {38, M, [](Self& s, A& a) { return s.GetScaleFactor(a.R8Out(0)); }},
            {39, M, [](Self& s, A& a) { return s.GetShapeParameter(a.R8Out(0)); }},
            {40, M, [](Self& s, A& a) { return s.GetShapeFunction(a.I4Out(0)); }},
        });
    return map;
}

}  // namespace kerbos::component
