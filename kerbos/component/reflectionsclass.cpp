/*
 * Serves a reflection list to COM clients and keeps it in step with what it is computed from: a
 * crystal the client connects and a radiation object the list owns. Events from either source are
 * passed into the model, and the interface methods work through Run, which first has a connected
 * crystal complete its maintenance. The model reports its own changes to LimitTypeChanged and
 * ReflectionsChanged, which turn them into COM events. The links hold bare pointers to this object
 * and to the crystal's model, so the order in which they are made and undone matters.
 */
#include "kerbos/component/reflectionsclass.h"
#include "kerbos/component/describe.h"

#include <array>
#include <stdexcept>
#include <string>
#include <utility>

#include "kerbos/core/librarymessage.h"
#include "kerbos/iradiation.h"

namespace kerbos::component {
namespace {

// One origin for the refusals of this class, used by Run and Accepted as well as by the methods
// directly.
constexpr ErrorOrigin kErrors{IReflections::kIid, "IReflections", "Kerbos.Reflections"};

// Reduces a client's flag to the 0 or 1 handed to the model: the automation value for true, -1,
// becomes 1, and so does 2.
int FlagOf(LONG value) { return value != 0 ? 1 : 0; }

// The unnamed namespace keeps these helpers apart from those of the same names in
// radiationclass.cpp.
MethodInfo Get(DISPID id, const char* name, VARTYPE type) {
    return {id, name, InvokeKind::PropertyGet, {Ret("value", type)}};
}
MethodInfo Put(DISPID id, const char* name, VARTYPE type) {
    return {id, name, InvokeKind::PropertyPut, {In("value", type)}};
}
MethodInfo Method(DISPID id, const char* name, std::vector<ParamInfo> params) {
    return {id, name, InvokeKind::Method, std::move(params)};
}

// Argument positions follow this order, and Map depends on it: GetTwoThetaLimits has its two
// results at 0 and 1 and the flag at 2, and GetReflection has the index at 0 and results at 1 to
// 10. LimitType is VT_I2 and GetCount VT_UI4, so their handlers use I2 and UI4 accessors where the
// others use I4. Radiation has a get and no put, because the list keeps the same radiation object
// for life.
InterfaceInfo DescribeReflections() {
    return InterfaceInfo{
        IID_IReflections,
        "IReflections",
        true,
        "IDispatch",
        {
            Method(1, "ConnectToCrystal", {In("pCrystal", VT_UNKNOWN)}),
            Method(2, "DisconnectFromCrystal", {}),
            Get(3, "ExcludeAbsent", VT_I4),
            Put(3, "ExcludeAbsent", VT_I4),
            Get(4, "ExcludeEquiv", VT_I4),
            Put(4, "ExcludeEquiv", VT_I4),
            Get(5, "Exclude000", VT_I4),
            Put(5, "Exclude000", VT_I4),
            Method(6, "GetTwoThetaLimits", {Out("ttMin", VT_R8), Out("ttMax", VT_R8), In("bDegrees", VT_I4)}),
            Method(7, "SetTwoThetaLimits", {In("ttMin", VT_R8), In("ttMax", VT_R8), In("bDegrees", VT_I4)}),
            Get(8, "LimitType", VT_I2),
            Put(8, "LimitType", VT_I2),
            Method(9, "GetDLimits", {Out("dMin", VT_R8), Out("dMax", VT_R8)}),
            Method(10, "SetDLimits", {In("dMin", VT_R8), In("dMax", VT_R8)}),
            Method(11, "GetHKLLimits",
                   {Out("Hmin", VT_I4), Out("Hmax", VT_I4), Out("Kmin", VT_I4), Out("Kmax", VT_I4), Out("Lmin", VT_I4),
                    Out("Lmax", VT_I4)}),
            Method(12, "SetHKLLimits",
                   {In("Hmin", VT_I4), In("Hmax", VT_I4), In("Kmin", VT_I4), In("Kmax", VT_I4), In("Lmin", VT_I4),
                    In("Lmax", VT_I4)}),
            Method(13, "GetReflection",
                   {In("index", VT_I4), Out("H", VT_I4), Out("K", VT_I4), Out("L", VT_I4), Out("sFr", VT_R8),
                    Out("sFi", VT_R8), Out("sFm", VT_R8), Out("rDSpacing", VT_R8), Out("rTwoTheta", VT_R8),
                    Out("Multiplicity", VT_I4), Out("bAllowed", VT_I4)}),
            Method(14, "ShowDialog", {Ret("result", VT_I4)}),
            Method(15, "GetCount", {Ret("count", VT_UI4)}),
            Get(16, "SuspendEvents", VT_I4),
            Put(16, "SuspendEvents", VT_I4),
            Method(17, "ForceUpdate", {}),
            Method(18, "RecalculateReflections", {}),
            Get(19, "Anomalous", VT_I4),
            Put(19, "Anomalous", VT_I4),
            Get(20, "Radiation", VT_UNKNOWN),
        }};
}

// The two events differ in shape: the first carries only the new type, the second the list and a
// mask. The listener methods at the end of the file send their arguments in this order.
InterfaceInfo DescribeReflectionsEvents() {
    return InterfaceInfo{IID_IReflectionsEvents,
                         "_IReflectionsEvents",
                         false,
                         "IDispatch",
                         {
                             Method(DISPID_REFLECTION_LIMIT_CHANGED, "LimitTypeChanged", {In("newLimitType", VT_I2)}),
                             Method(DISPID_REFLECTIONS_CHANGED, "ReflectionsChanged",
                                    {In("pReflections", VT_UNKNOWN), In("mask", VT_I4)}),
                         }};
}

}  // namespace

// Built once on first use. The dispatch interface has to stay in front, since Map takes the first
// element.
const std::vector<InterfaceInfo>& ReflectionsInterfaces() {
    static const std::vector<InterfaceInfo> interfaces{DescribeReflections(), DescribeReflectionsEvents()};
    return interfaces;
}

// The constructor throws when its radiation object cannot be set up, so a list without one is not
// handed out.
HRESULT CreateReflections(IUnknown* outer, REFIID iid, void** object) {
    return platform::com::CreateObject<Reflections>(outer, iid, object);
}

// The steps build on each other: create the radiation object, copy its state into the model, set
// the listener, then follow the object's events.
Reflections::Reflections(IUnknown* outer) : ComObject(outer, &Module()), m_Events(AddEvents(IID_IReflectionsEvents)) {
    // The list's own radiation object, created in the library (not through the runtime): it is
    // part of this object.
    ComPtr<IRadiationModelAccess> access;
    // The null outer leaves the radiation object unaggregated, with its own identity and reference
    // count, so a client can hold it independently of the list.
    if (FAILED(CreateRadiation(nullptr, IID_IUnknown, m_RadiationObject.PutVoid())) ||
        FAILED(m_RadiationObject.As(access)))
        throw std::runtime_error("Cannot create the radiation object of a reflection list");
    // The local access pointer is released when the constructor ends; m_RadiationObject is the
    // reference that keeps the radiation object, and with it this interface, alive.
    m_RadiationAccess = access.Get();
    // Both start from the saved default radiation; the copy makes them one, without an event.
    m_Reflections.GetRadiation() = *m_RadiationAccess->RadiationModel();
    // Set after the copy above, so that the listener methods are not called for the initial state.
    m_Reflections.SetListener(this);
    // The handler captures this without taking a reference, so following its own radiation does
    // not keep the list alive. The destructor has to disconnect before the object goes.
    const HRESULT hr = m_RadiationEvents.Connect(m_RadiationObject.Get(), IID_IRadiationEvents,
                                                 [this](DISPID id, const EventArguments&) {
                                                     if (id == DISPID_RADIATION_CHANGED) TakeRadiation();
                                                 });
    if (FAILED(hr)) throw std::runtime_error("Cannot follow the radiation of a reflection list");
}

// The listener is removed first, so that letting go of the crystal does not raise events from an
// object that is ending. Then the two sources are disconnected, whose handlers hold this, and last
// the list's own clients are dropped.
Reflections::~Reflections() {
    m_Reflections.SetListener(nullptr);
    Disconnect();
    m_RadiationEvents.Disconnect();
    UnadviseAll();
}

// Runs when the radiation object reports a change, for instance after a client has set a
// wavelength on the object obtained from get_Radiation. The model works on its own CRadiation,
// which has to be brought level with the source each time.
void Reflections::TakeRadiation() {
    if (m_CrystalAccess) m_CrystalAccess->CrystalModel();  // see Run
    const CRadiation& source = *m_RadiationAccess->RadiationModel();
    CRadiation& copy = m_Reflections.GetRadiation();
    copy = source;
    // Assignment selects a target by name, which makes its K-alpha1 the wavelength; a target
    // chosen by a nearby wavelength keeps that wavelength.
    if (source.IsValidTarget() && copy.GetLambda() != source.GetLambda()) {
        // Suppose the target's line is at 1.54056 and the source was selected with 1.5410.
        // Assignment leaves 1.54056 in the copy, the two wavelengths differ, and selecting again
        // by 1.5410 restores the value.
        copy.SetTarget(source.GetLambda());
        // Both flags are set after the new selection, so that they end with the source's values
        // whatever selecting a target did to them.
        copy.SetXRay(source.IsXRay());
        copy.SetKa2(source.IsKa2());
    }
    // Copied on both paths and after any selection, so the source's ratio is the one that stays.
    copy.SetKa2Ratio(source.GetKa2Ratio());
    // Told last, when the copy is complete; earlier, the list could compute with a mixture of old
    // and new settings.
    m_Reflections.OnRadiationChanged();
}

// Events stop first, so that no change of the outgoing crystal arrives halfway. The model then
// gives up its bare pointer to the crystal's data, and only after that are the references released
// that keep this data alive. With no crystal connected the call does no harm, and ConnectToCrystal
// and the destructor rely on that.
void Reflections::Disconnect() {
    m_CrystalEvents.Disconnect();
    if (m_Reflections.GetCrystal()) m_Reflections.DisconnectFromCrystal();
    m_CrystalAccess.Reset();
    m_CrystalObject.Reset();
}

// Common frame of the interface methods. CrystalModel is called for its effect and its result is
// dropped; without a crystal the step is skipped. It stands inside Guard, so a failure there is
// handled like one in the body.
template <class Body>
HRESULT Reflections::Run(Body&& body) {
    return kErrors.Guard([&]() -> HRESULT {
        // The model as the crystal object gives it: with its maintenance completed.
        if (m_CrystalAccess) m_CrystalAccess->CrystalModel();
        return body();
    });
}

// Turns the model's yes or no into an HRESULT. The model's own explanation is preferred and the
// fallback serves when it left none. Unlike Radiation::Selected this raises no event: the model
// reports accepted changes through the listener.
HRESULT Reflections::Accepted(int accepted, const std::string& fallback) {
    if (accepted) return S_OK;
    return kErrors.Refuse(m_Reflections.LastError().empty() ? fallback : m_Reflections.LastError());
}

// All checks come before Disconnect, so a null pointer or a foreign object is refused with the
// previous crystal still connected.
HRESULT Reflections::ConnectToCrystal(IUnknown* crystal) {
    return Run([&]() -> HRESULT {
        if (!crystal) return kErrors.Refuse("ConnectToCrystal needs a crystal object, not null", E_POINTER);
        ComPtr<ICrystalModelAccess> access;
        // The private interface is what identifies a crystal of this library. An object that
        // answers it but has no model is refused in the same way.
        if (FAILED(crystal->QueryInterface(ICrystalModelAccess::kIid, access.PutVoid())) || !access->CrystalModel())
            return kErrors.Refuse("The object given to ConnectToCrystal is not a crystal of the kerbos library",
                                  E_NOINTERFACE);
        // The client may pass any interface of the object. Its IUnknown is fetched now because the
        // query can fail, and after Disconnect there would be no way back to the old crystal.
        ComPtr<IUnknown> identity;
        if (const HRESULT hr = crystal->QueryInterface(IID_IUnknown, identity.PutVoid()); FAILED(hr)) return hr;
        // Connecting the crystal already in use works too: access and identity hold it while the
        // old references are released.
        Disconnect();
        m_CrystalObject = std::move(identity);
        m_CrystalAccess = access;
        // A crystal without events (VexaCrystal) is read as it is whenever the list is rebuilt.
        m_CrystalEvents.Connect(m_CrystalObject.Get(), IID_ICrystalEvents,
                                [this](DISPID id, const EventArguments& arguments) {
                                    // Other events of the crystal are ignored.
                                    if (id != 1) return;
                                    // A mask that does not arrive: take everything again.
                                    const std::optional<std::int32_t> mask = arguments.Int(1);
                                    // The mask is the second argument and arrives signed; the cast
                                    // keeps its bits, so -1 becomes all ones, the same value that
                                    // stands in for a missing mask.
                                    m_Reflections.OnCrystalChanged(mask ? static_cast<std::uint32_t>(*mask) : ~0u);
                                });
        // The model receives a bare pointer, so this comes after the members that keep the crystal
        // alive have been set.
        m_Reflections.ConnectToCrystal(access->CrystalModel());
        return S_OK;
    });
}

// Also succeeds when no crystal is connected.
HRESULT Reflections::DisconnectFromCrystal() {
    return Run([&] {
        Disconnect();
        return S_OK;
    });
}

// The pointer is checked outside Run, so a refused call does not set off the crystal's
// maintenance. The other getters do the same.
HRESULT Reflections::get_ExcludeAbsent(LONG* value) {
    if (const HRESULT hr = kErrors.Results("ExcludeAbsent", value); FAILED(hr)) return hr;
    return Run([&] { return Give(value, m_Reflections.GetExcludeAbsent()); });
}

// No event is raised here or in the other setters; it is up to the model to call
// ReflectionsChanged.
HRESULT Reflections::put_ExcludeAbsent(LONG value) {
    return Run([&] {
        m_Reflections.SetExcludeAbsent(FlagOf(value));
        return S_OK;
    });
}

HRESULT Reflections::get_ExcludeEquiv(LONG* value) {
    if (const HRESULT hr = kErrors.Results("ExcludeEquiv", value); FAILED(hr)) return hr;
    return Run([&] { return Give(value, m_Reflections.GetExcludeEquiv()); });
}

HRESULT Reflections::put_ExcludeEquiv(LONG value) {
    return Run([&] {
        m_Reflections.SetExcludeEquiv(FlagOf(value));
        return S_OK;
    });
}

HRESULT Reflections::get_Exclude000(LONG* value) {
    if (const HRESULT hr = kErrors.Results("Exclude000", value); FAILED(hr)) return hr;
    return Run([&] { return Give(value, m_Reflections.GetExclude000()); });
}

HRESULT Reflections::put_Exclude000(LONG value) {
    return Run([&] {
        m_Reflections.SetExclude000(FlagOf(value));
        return S_OK;
    });
}

// The flag gives the unit of both results: a limit of 30 degrees reads as about 0.5236 without it.
HRESULT Reflections::GetTwoThetaLimits(double* ttMin, double* ttMax, LONG bDegrees) {
    if (const HRESULT hr = kErrors.Results("GetTwoThetaLimits", ttMin, ttMax); FAILED(hr)) return hr;
    return Run([&]() -> HRESULT {
        m_Reflections.GetTwoThetaLimits(*ttMin, *ttMax, FlagOf(bDegrees));
        return S_OK;
    });
}

// The limits go to the model as they come, and its answer decides. The flag has to match the unit
// of both numbers, since nothing here could tell 0.5 radians from 0.5 degrees.
HRESULT Reflections::SetTwoThetaLimits(double ttMin, double ttMax, LONG bDegrees) {
    return Run([&] {
        return Accepted(m_Reflections.SetTwoThetaLimits(ttMin, ttMax, FlagOf(bDegrees)),
                        "The 2-theta limits were refused");
    });
}

HRESULT Reflections::get_LimitType(std::int16_t* value) {
    if (const HRESULT hr = kErrors.Results("LimitType", value); FAILED(hr)) return hr;
    return Run([&] { return Give(value, m_Reflections.GetLimitType()); });
}

// If the model refuses 3 and gives no reason of its own, the client reads the text below ending in
// "not 3". An accepted change is announced through LimitTypeChanged.
HRESULT Reflections::put_LimitType(std::int16_t value) {
    return Run([&] {
        return Accepted(m_Reflections.SetLimitType(value),
                        "LimitType must be 0 (TwoThetaLimit), 1 (DLimit) or "
                        "2 (HklLimit), not " +
                            std::to_string(value));
    });
}

HRESULT Reflections::GetDLimits(double* dMin, double* dMax) {
    if (const HRESULT hr = kErrors.Results("GetDLimits", dMin, dMax); FAILED(hr)) return hr;
    return Run([&]() -> HRESULT {
        m_Reflections.GetDLimits(*dMin, *dMax);
        return S_OK;
    });
}

// Spacings are lengths, so there is no unit flag as there is for the angles.
HRESULT Reflections::SetDLimits(double dMin, double dMax) {
    return Run([&] { return Accepted(m_Reflections.SetDLimits(dMin, dMax), "The d-spacing limits were refused"); });
}

// The model fills local ints, and the client's variables are written only after it has returned.
HRESULT Reflections::GetHKLLimits(std::int32_t* hMin, std::int32_t* hMax, std::int32_t* kMin, std::int32_t* kMax,
                                  std::int32_t* lMin, std::int32_t* lMax) {
    if (const HRESULT hr = kErrors.Results("GetHKLLimits", hMin, hMax, kMin, kMax, lMin, lMax); FAILED(hr)) return hr;
    return Run([&]() -> HRESULT {
        int limits[6] = {};
        m_Reflections.GetHKLLimits(limits[0], limits[1], limits[2], limits[3], limits[4], limits[5]);
        *hMin = limits[0], *hMax = limits[1], *kMin = limits[2], *kMax = limits[3], *lMin = limits[4],
        *lMax = limits[5];
        return S_OK;
    });
}

// The six limits travel as minimum and maximum for h, then k, then l; since all have the same
// type, the compiler would not notice a swapped pair.
HRESULT Reflections::SetHKLLimits(std::int32_t hMin, std::int32_t hMax, std::int32_t kMin, std::int32_t kMax,
                                  std::int32_t lMin, std::int32_t lMax) {
    return Run([&] {
        return Accepted(m_Reflections.SetHKLLimits(hMin, hMax, kMin, kMax, lMin, lMax),
                        "The index limits were refused");
    });
}

// With five reflections in the list, index -1 is refused with "Reflection index -1 is out of
// range: the list has 5 reflections".
HRESULT Reflections::GetReflection(LONG index, std::int32_t* h, std::int32_t* k, std::int32_t* l, double* fr,
                                   double* fi, double* fm, double* dSpacing, double* twoTheta,
                                   std::int32_t* multiplicity, LONG* allowed) {
    if (const HRESULT hr = kErrors.Results("GetReflection", h, k, l, fr, fi, fm, dSpacing, twoTheta, multiplicity,
                                           allowed);
        FAILED(hr))
        return hr;
    return Run([&]() -> HRESULT {
        // A negative index is caught before the cast, which would turn -1 into a huge unsigned
        // number. For other indices a null answer from the model means that there is no such
        // reflection. The record belongs to the list, so its values are copied out at once.
        const Reflection* r = index < 0 ? nullptr : m_Reflections.GetReflection(static_cast<std::size_t>(index));
        if (!r)
            return kErrors.Refuse("Reflection index " + std::to_string(index) + " is out of range: the list has " +
                                  std::to_string(m_Reflections.GetCount()) + " reflections");
        *h = r->h, *k = r->k, *l = r->l;
        *fr = r->Fr, *fi = r->Fi, *fm = r->F2;
        *dSpacing = r->d, *twoTheta = r->twoTheta;
        *multiplicity = r->multiplicity;
        *allowed = r->allowed;
        return S_OK;
    });
}

HRESULT Reflections::ShowDialog(std::int32_t* result) {
    if (const HRESULT hr = kErrors.Results("ShowDialog", result); FAILED(hr)) return hr;
    return Run([&]() -> HRESULT {
        ::kerbos::LibraryMessage("Kerbos", "Reflections Dialog not yet implemented", platform::NotifyIcon::Information);
        *result = 0;
        return S_OK;
    });
}

// The count is unsigned here, in the description (VT_UI4) and in the handler (UI4Out); the three
// have to agree.
HRESULT Reflections::GetCount(ULONG* count) {
    if (const HRESULT hr = kErrors.Results("GetCount", count); FAILED(hr)) return hr;
    return Run([&] { return Give(count, m_Reflections.GetCount()); });
}

HRESULT Reflections::get_SuspendEvents(LONG* value) {
    if (const HRESULT hr = kErrors.Results("SuspendEvents", value); FAILED(hr)) return hr;
    return Run([&] { return Give(value, m_Reflections.GetSuspendEvents()); });
}

// Suspension is kept by the model. LimitTypeChanged and ReflectionsChanged do not test the flag
// and send whatever reaches them.
HRESULT Reflections::put_SuspendEvents(LONG value) {
    return Run([&] {
        m_Reflections.SetSuspendEvents(FlagOf(value));
        return S_OK;
    });
}

HRESULT Reflections::ForceUpdate() {
    return Run([&] {
        m_Reflections.ForceUpdate();
        return S_OK;
    });
}

// Going through Run matters here: the crystal completes its maintenance before the list is
// calculated from it.
HRESULT Reflections::RecalculateReflections() {
    return Run([&] {
        m_Reflections.RecalculateReflections();
        return S_OK;
    });
}

HRESULT Reflections::get_Anomalous(LONG* value) {
    if (const HRESULT hr = kErrors.Results("Anomalous", value); FAILED(hr)) return hr;
    return Run([&] { return Give(value, m_Reflections.GetAnomalous()); });
}

HRESULT Reflections::put_Anomalous(LONG value) {
    return Run([&] {
        m_Reflections.SetAnomalous(FlagOf(value));
        return S_OK;
    });
}

// Hands out the list's own radiation object, the same one on every call, with a reference the
// caller has to release. Changes made through it come back by way of TakeRadiation. A client may
// keep it after the list has ended; it then no longer affects a list.
HRESULT Reflections::get_Radiation(IUnknown** radiation) {
    if (const HRESULT hr = kErrors.Results("Radiation", radiation); FAILED(hr)) return hr;
    return Run([&]() -> HRESULT {
        *radiation = m_RadiationObject.Get();
        (*radiation)->AddRef();
        return S_OK;
    });
}

// Called by the model as its listener. The event has a single argument and does not carry the
// list, so it is sent as a span of one variant, which lives on the stack until FireEvent returns.
void Reflections::LimitTypeChanged(std::int16_t newType) {
    const platform::com::Variant type(newType);
    FireEvent(m_Events, DISPID_REFLECTION_LIMIT_CHANGED,
              std::span<const VARIANT>(static_cast<const VARIANT*>(&type), 1));
}

// Sends the controlling unknown, so that clients of an aggregate receive the outer object,
// followed by the mask as the second argument.
void Reflections::ReflectionsChanged(std::uint32_t mask) {
    FireChange(m_Events, DISPID_REFLECTIONS_CHANGED, GetControllingUnknown(), mask);
}

// Late-bound calls end in the same public methods as direct ones, so Run and the refusals apply to
// both.
const DispatchMap<Reflections>& Reflections::Map() {
    using Self = Reflections;
    using A = DispatchArgs;
    constexpr InvokeKind kGet = InvokeKind::PropertyGet, kPut = InvokeKind::PropertyPut, kCall = InvokeKind::Method;
    // Shared by all lists; a handler keeps no state and gets its object as an argument.
    static const DispatchMap<Reflections> map(
        ReflectionsInterfaces().front(),
        {
            {1, kCall, [](Self& s, A& a) { return s.ConnectToCrystal(a.Unknown(0)); }},
            {2, kCall, [](Self& s, A&) { return s.DisconnectFromCrystal(); }},
            {3, kGet, [](Self& s, A& a) { return s.get_ExcludeAbsent(a.I4Out(0)); }},
            {3, kPut, [](Self& s, A& a) { return s.put_ExcludeAbsent(a.I4(0)); }},
            {4, kGet, [](Self& s, A& a) { return s.get_ExcludeEquiv(a.I4Out(0)); }},
            {4, kPut, [](Self& s, A& a) { return s.put_ExcludeEquiv(a.I4(0)); }},
            {5, kGet, [](Self& s, A& a) { return s.get_Exclude000(a.I4Out(0)); }},
            {5, kPut, [](Self& s, A& a) { return s.put_Exclude000(a.I4(0)); }},
            {6, kCall, [](Self& s, A& a) { return s.GetTwoThetaLimits(a.R8Out(0), a.R8Out(1), a.I4(2)); }},
            {7, kCall, [](Self& s, A& a) { return s.SetTwoThetaLimits(a.R8(0), a.R8(1), a.I4(2)); }},
            {8, kGet, [](Self& s, A& a) { return s.get_LimitType(a.I2Out(0)); }},
            {8, kPut, [](Self& s, A& a) { return s.put_LimitType(a.I2(0)); }},
            {9, kCall, [](Self& s, A& a) { return s.GetDLimits(a.R8Out(0), a.R8Out(1)); }},
            {10, kCall, [](Self& s, A& a) { return s.SetDLimits(a.R8(0), a.R8(1)); }},
            {11, kCall,
             [](Self& s, A& a) {
                 // The outputs follow the declaration, minimum before maximum for h, k and l; a
                 // slip in these numbers would compile and return limits under the wrong names.
                 return s.GetHKLLimits(a.I4Out(0), a.I4Out(1), a.I4Out(2), a.I4Out(3), a.I4Out(4), a.I4Out(5));
             }},
            {12, kCall,
             [](Self& s, A& a) { return s.SetHKLLimits(a.I4(0), a.I4(1), a.I4(2), a.I4(3), a.I4(4), a.I4(5)); }},
            {13, kCall,
             [](Self& s, A& a) {
                 // The accessor type changes along the way: integers at 1 to 3, doubles at 4 to 8,
                 // integers again at 9 and 10, as DescribeReflections lists them.
                 return s.GetReflection(a.I4(0), a.I4Out(1), a.I4Out(2), a.I4Out(3), a.R8Out(4), a.R8Out(5), a.R8Out(6),
                                        a.R8Out(7), a.R8Out(8), a.I4Out(9), a.I4Out(10));
             }},
            {14, kCall, [](Self& s, A& a) { return s.ShowDialog(a.I4Out(0)); }},
            {15, kCall, [](Self& s, A& a) { return s.GetCount(a.UI4Out(0)); }},
            {16, kGet, [](Self& s, A& a) { return s.get_SuspendEvents(a.I4Out(0)); }},
            {16, kPut, [](Self& s, A& a) { return s.put_SuspendEvents(a.I4(0)); }},
            {17, kCall, [](Self& s, A&) { return s.ForceUpdate(); }},
            {18, kCall, [](Self& s, A&) { return s.RecalculateReflections(); }},
            {19, kGet, [](Self& s, A& a) { return s.get_Anomalous(a.I4Out(0)); }},
            {19, kPut, [](Self& s, A& a) { return s.put_Anomalous(a.I4(0)); }},
            {20, kGet, [](Self& s, A& a) { return s.get_Radiation(a.UnknownOut(0)); }},
        });
    return map;
}

}  // namespace kerbos::component
