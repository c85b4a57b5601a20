/*
 * Keeps a powder pattern in step with a connected crystal. A change travels one way: the crystal's
 * event reaches OnCrystalEvent, which hands its mask to the reflection list; the list reports back
 * through ReflectionsChanged, and UpdatePowder turns its reflections into the peaks of the
 * pattern's phase 0. Range and title live in more than one place, so ApplyRange and put_Title
 * write them to each holder. ConnectToCrystal mutes the list's reports with m_connecting and runs
 * a single update itself. The list borrows the crystal's model, so it has to disconnect before the
 * crystal object is released.
 */
#include "kerbos/component/crystalpowderclass.h"
#include "kerbos/component/describe.h"

#include <cmath>
#include <new>
#include <vector>

#include "kerbos/diffraction/powder.h"
#include "kerbos/structure/crystal.h"

namespace kerbos::component {
namespace {

constexpr ErrorOrigin kErrors{ICrystalPowder::kIid, "ICrystalPowder", "Kerbos.CrystalPowder"};
constexpr DISPID kCrystalChanged = 1;  // _ICrystalEvents::CrystalChanged(crystal, mask)

// The ids and invoke kinds here have to agree with the handlers in Map(). A property uses one id
// for both directions, so 4 and 7 appear twice and only the kind tells get from put.
InterfaceInfo DescribeCrystalPowder() {
    InterfaceInfo info{IID_ICrystalPowder, "ICrystalPowder", true, "IDispatch", {}};
    info.methods = {
        {1, "ConnectToCrystal", InvokeKind::Method, {In("pCrystal", VT_UNKNOWN)}},
        {2, "DisconnectFromCrystal", InvokeKind::Method, {}},
        {3, "ShowDialog", InvokeKind::Method, {Ret("result", VT_I4)}},
        {4, "Title", InvokeKind::PropertyGet, {Ret("value", VT_BSTR)}},
        {4, "Title", InvokeKind::PropertyPut, {In("value", VT_BSTR)}},
        {5, "SetRange", InvokeKind::Method, {In("ttMin", VT_R8), In("ttMax", VT_R8), In("ttStep", VT_R8)}},
        {6, "Powder", InvokeKind::PropertyGet, {Ret("value", VT_UNKNOWN)}},
        {7, "Anomalous", InvokeKind::PropertyGet, {Ret("value", VT_I4)}},
        {7, "Anomalous", InvokeKind::PropertyPut, {In("value", VT_I4)}},
    };
    return info;
}

InterfaceInfo DescribeCrystalPowderEvents() {
    InterfaceInfo info{IID_ICrystalPowderEvents, "_ICrystalPowderEvents", false, "IDispatch", {}};
    info.methods = {
        {DISPID_POWDER_TITLE_CHANGED, "PowderTitleChanged", InvokeKind::Method, {In("szNewTitle", VT_BSTR)}}};
    return info;
}

// Holds the powder's events back for a scope and puts back what was there before, so that the
// changes in between reach its sinks as one ProfileChanged (or stay held for a host that has
// suspended them itself).
class HeldEvents {
public:
    // The old value is read before 1 is written, which lets holds nest. ApplySettings goes from 0
    // to 1; the hold inside ApplyRange then reads 1 and puts back 1, so events stay held until the
    // outer scope restores 0.
    explicit HeldEvents(IPowder& powder) : m_powder(powder) {
        m_powder.get_SuspendEvents(&m_before);
        m_powder.put_SuspendEvents(1);
    }
    ~HeldEvents() { m_powder.put_SuspendEvents(m_before); }
    HeldEvents(const HeldEvents&) = delete;
    HeldEvents& operator=(const HeldEvents&) = delete;

private:
    IPowder& m_powder;
    LONG m_before = 0;
};

}  // namespace

// The order matters: Map() takes front() as the dispatch description, so ICrystalPowder has to
// stay first.
const std::vector<InterfaceInfo>& CrystalPowderInterfaces() {
    static const std::vector<InterfaceInfo> interfaces{DescribeCrystalPowder(), DescribeCrystalPowderEvents()};
    return interfaces;
}

HRESULT CreateCrystalPowder(IUnknown* outer, REFIID iid, void** object) {
    return com::CreateObject<CrystalPowder>(outer, iid, object);
}

// The powder is created before the listener is attached because UpdatePowder dereferences
// m_powder. The three exclusion flags are also set before that, so setting them causes no callback
// into a half-built object.
CrystalPowder::CrystalPowder(IUnknown* outer) : ComObject(outer, &Module()) {
    m_titlePoint = &AddEvents(IID_ICrystalPowderEvents);
    // A constructor has no HRESULT to return, so any failure to create the powder leaves as an
    // exception.
    if (FAILED(com::CreateObject<Powder>(nullptr, IPowder::kIid, m_powderInterface.PutVoid())) || !m_powderInterface)
        throw std::bad_alloc();
    // The cast holds because the object was created as a Powder just above. The raw pointer owns
    // nothing; m_powderInterface keeps the object alive.
    m_powder = static_cast<Powder*>(m_powderInterface.Get());
    m_reflections.SetExcludeAbsent(1);
    m_reflections.SetExcludeEquiv(1);
    m_reflections.SetExclude000(1);
    m_reflections.SetListener(this);
    ApplySettings();
}

// The listener is removed first, so that nothing the list reports while disconnecting can call
// UpdatePowder on an object that is being destroyed.
CrystalPowder::~CrystalPowder() {
    m_reflections.SetListener(nullptr);
    // The list points into the crystal's model: it lets go before the crystal object is released.
    m_reflections.DisconnectFromCrystal();
    m_crystal.Disconnect();
    m_crystalAccess.Reset();
    UnadviseAll();
}

void CrystalPowder::ApplySettings() {
    const PowderSettings settings = PowderSettings::Read();
    CPowder& powder = m_powder->Model();
    HeldEvents held(*m_powderInterface);
    // Saved settings that no longer make a range leave the pattern's own.
    ApplyRange(settings.twoThetaMin, settings.twoThetaMax, settings.twoThetaStep);
    powder.SetShapeFunction(settings.shapeFunction);  // before the parameter, whose clamp depends on it
    powder.SetShapeParam(settings.shapeParam);
    powder.SetUVW(settings.U, settings.V, settings.W);
    powder.SetScaleFactor(settings.scale);
    powder.SetZeroError(settings.zeroShift);
    powder.SetUseBackground(settings.useBackground);
    powder.SetBackground(settings.background);
    powder.SetTitle(m_title.c_str());
    // The list's radiation (the saved default) reaches the pattern at once: a neutron radiation
    // or another target must not start from the pattern's Cu doublet.
    powder.UpdateRadiation(m_reflections.GetRadiation());
}

// --- The list and the powder --------------------------------------------------------------------

void CrystalPowder::LimitTypeChanged(std::int16_t) {}

// Reports made while ConnectToCrystal is joining the list are dropped; it calls UpdatePowder with
// both bits afterwards, so nothing is lost.
void CrystalPowder::ReflectionsChanged(std::uint32_t mask) {
    if (!m_connecting) UpdatePowder(mask);
}

void CrystalPowder::UpdatePowder(std::uint32_t mask) {
    CPowder& powder = m_powder->Model();
    HeldEvents held(*m_powderInterface);
    const CPowderPhase* first = powder.GetPhase(0);
    // Phase 0 counts as the crystal's own only if it has both the current title and id -1.
    // Otherwise all phases go, including any a host added, and an empty one takes their place.
    // This leaves first dangling, so phase 0 is fetched again below, where it is sure to exist.
    if (!first || first->GetTitle() != m_title || first->GetId() != -1) {
        powder.DeleteAllPhases();
        powder.AddPhase(m_title.c_str(), {}, -1);
        m_powder->ProfileChanged();
    }
    // The two bits are tested independently, so one call can do both. Without a crystal, peaks
    // stays empty and phase 0 loses its old peaks.
    if (mask & ReflectionsRebuilt) {
        const CRadiation& radiation = m_reflections.GetRadiation();
        const CCrystal* crystal = m_reflections.GetCrystal();
        std::vector<dataset_point> peaks;
        if (crystal)
            peaks = kerbos::powder::PeaksFromReflections(m_reflections.GetList(), radiation.GetLambda(),
                                                         radiation.IsXRay(), crystal->GetCellObject().CellVolume());
        powder.GetPhase(0)->SetPeakList(peaks);
        m_powder->ProfileChanged();
    }
    if (mask & ReflectionsRadiationChanged) m_powder->TakeRadiation(m_reflections.GetRadiation());
}

// Argument 1 is the mask, argument 0 the crystal; a mask that cannot be read counts as 0. An event
// that arrives while the list has no crystal, such as between Connect and the list's own
// ConnectToCrystal, is ignored.
void CrystalPowder::OnCrystalEvent(DISPID id, const EventArguments& arguments) {
    if (id != kCrystalChanged || !m_reflections.GetCrystal()) return;
    m_reflections.OnCrystalChanged(static_cast<std::uint32_t>(arguments.Int(1).value_or(0)));
}

// --- ICrystalPowder -----------------------------------------------------------------------------

HRESULT CrystalPowder::ConnectToCrystal(IUnknown* crystal) {
    return kErrors.Guard([&]() -> HRESULT {
        com::ComPtr<ICrystalModelAccess> access;
        // Everything is checked before the old connection is touched, so a refused object leaves
        // the present crystal connected.
        if (!crystal || FAILED(crystal->QueryInterface(ICrystalModelAccess::kIid, access.PutVoid())) || !access ||
            !access->CrystalModel())
            return kErrors.Refuse("The object given is not a crystal object of this library");
        // The list lets go before m_crystalAccess is overwritten, since that assignment drops the
        // reference that kept the previous crystal object alive.
        m_reflections.DisconnectFromCrystal();
        m_crystal.Disconnect();
        m_crystalAccess = access;
        // A crystal object without events (VexaCrystal) is taken as it is now.
        m_crystal.Connect(crystal, IID_ICrystalEvents,
                          [this](DISPID id, const EventArguments& arguments) { OnCrystalEvent(id, arguments); });
        // One update for the whole connection, whatever the list announces on the way.
        m_connecting = true;
        // If the flag stayed true after a throw, ReflectionsChanged would ignore every later
        // change of the list. The exception goes on to Guard.
        try {
            m_reflections.ConnectToCrystal(access->CrystalModel());
        } catch (...) {
            m_connecting = false;
            throw;
        }
        m_connecting = false;
        UpdatePowder(ReflectionsRebuilt | ReflectionsRadiationChanged);
        return S_OK;
    });
}

// Same order as in the destructor, but the listener stays attached, because the object lives on
// and may be connected again.
HRESULT CrystalPowder::DisconnectFromCrystal() {
    return kErrors.Guard([&] {
        m_reflections.DisconnectFromCrystal();
        m_crystal.Disconnect();
        m_crystalAccess.Reset();
        return S_OK;
    });
}

void CrystalPowder::SettleCrystal() {
    // The call is made for the work it triggers; the model it returns is not needed here.
    if (m_crystalAccess) m_crystalAccess->CrystalModel();
}

std::string CrystalPowder::ApplyRange(double ttMin, double ttMax, double ttStep) {
    // Written so that NaN fails both tests.
    if (!(ttStep > 0.0)) return "Step size must be positive";
    // With 5, 60 and 0.02 the quotient is 2750 and passes; with 60 and 5 swapped it is -2750 and
    // is refused. Equal limits give 0 and are refused too.
    if (!((ttMax - ttMin) / ttStep > 0.0)) return "Range and step size are inconsistent";
    // The pattern's own limits (the number of points) are tried on a scratch pattern first, so
    // that a refusal changes neither the list nor the pattern.
    CPowder probe;
    if (!probe.SetRangeAndStep(ttMin, ttMax, ttStep)) return probe.LastError();
    // The new limits can make the list report back into UpdatePowder, so the hold covers both that
    // and the pattern's own range change.
    HeldEvents held(*m_powderInterface);
    SettleCrystal();
    if (!m_reflections.SetTwoThetaLimits(ttMin, ttMax, 1)) return m_reflections.LastError();
    if (!m_powder->Model().SetRangeAndStep(ttMin, ttMax, ttStep)) return m_powder->Model().LastError();
    m_powder->ProfileChanged();
    return {};
}

HRESULT CrystalPowder::SetRange(double ttMin, double ttMax, double ttStep) {
    return kErrors.Guard([&]() -> HRESULT {
        const std::string refusal = ApplyRange(ttMin, ttMax, ttStep);
        return refusal.empty() ? S_OK : kErrors.Refuse(refusal);
    });
}

HRESULT CrystalPowder::get_Title(BSTR* title) {
    if (const HRESULT hr = kErrors.Results("Title", title); FAILED(hr)) return hr;
    return kErrors.Guard([&]() -> HRESULT {
        *title = com::BstrFromUtf8(m_title);
        return S_OK;
    });
}

// Sends the current m_title, so callers assign it first. The span only points at the local
// variant, which has to live until FireEvent returns.
void CrystalPowder::TitleChanged() {
    const com::Variant title{std::string_view(m_title)};
    FireEvent(*m_titlePoint, DISPID_POWDER_TITLE_CHANGED,
              std::span<const VARIANT>(static_cast<const VARIANT*>(&title), 1));
}

HRESULT CrystalPowder::put_Title(BSTR title) {
    return kErrors.Guard([&] {
        const std::string text = com::Utf8FromBstr(title);
        // Setting the same title again changes nothing and raises no event.
        if (text == m_title) return S_OK;
        CPowder& powder = m_powder->Model();
        CPowderPhase* first = powder.GetPhase(0);
        // The crystal's phase keeps its peaks under the new title.
        const bool ownPhase = first && first->GetTitle() == m_title && first->GetId() == -1;
        // ownPhase had to be worked out before this assignment, since it compares the phase with
        // the old title.
        m_title = text;
        powder.SetTitle(m_title.c_str());
        // Renaming the phase along with m_title keeps it recognisable to UpdatePowder, which would
        // otherwise delete it at the next change. A phase 0 that is not the crystal's keeps its
        // title.
        if (ownPhase) {
            first->SetTitle(m_title.c_str());
            m_powder->ProfileChanged();
        }
        TitleChanged();
        return S_OK;
    });
}

HRESULT CrystalPowder::ShowDialog(LONG* result) {
    if (const HRESULT hr = kErrors.Results("ShowDialog", result); FAILED(hr)) return hr;
    return kErrors.Guard([&]() -> HRESULT {
        // A failure or a result of 0 returns here, before the list or the title is touched.
        if (const HRESULT hr = m_powderInterface->ShowDialog(result); FAILED(hr) || *result == 0) return hr;
        // The dialog edits the pattern: its range bounds the list too, and a title given to the
        // crystal's phase becomes this object's.
        CPowder& powder = m_powder->Model();
        double ttMin = 0, ttMax = 0, ttStep = 0;
        powder.GetRangeAndStep(ttMin, ttMax, ttStep);
        if ((ttMax - ttMin) / ttStep > 0.0) {
            SettleCrystal();
            m_reflections.SetTwoThetaLimits(ttMin, ttMax, 1);
        }
        if (const CPowderPhase* first = powder.GetPhase(0);
            first && first->GetId() == -1 && first->GetTitle() != m_title) {
            m_title = first->GetTitle();
            powder.SetTitle(m_title.c_str());
            TitleChanged();
        }
        return S_OK;
    });
}

HRESULT CrystalPowder::get_Powder(IUnknown** powder) {
    if (const HRESULT hr = kErrors.Results("Powder", powder); FAILED(hr)) return hr;
    // QueryInterface adds a reference that the caller has to release. The caller gets the live
    // pattern object, not a copy.
    return kErrors.Guard(
        [&]() -> HRESULT { return m_powderInterface->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(powder)); });
}

HRESULT CrystalPowder::get_Anomalous(LONG* value) {
    if (const HRESULT hr = kErrors.Results("Anomalous", value); FAILED(hr)) return hr;
    return kErrors.Guard([&]() -> HRESULT {
        *value = m_reflections.GetAnomalous();
        return S_OK;
    });
}

// The list rebuilds and reports it, and the peaks follow as for any other rebuild.
HRESULT CrystalPowder::put_Anomalous(LONG value) {
    return kErrors.Guard([&]() -> HRESULT {
        // Any nonzero value is stored as 1, so a caller that passes -1 for true sets the same
        // state as one that passes 1.
        m_reflections.SetAnomalous(value != 0 ? 1 : 0);
        return S_OK;
    });
}

const DispatchMap<CrystalPowder>& CrystalPowder::Map() {
    using Self = CrystalPowder;
    using A = DispatchArgs;
    // Built once, on first use. Argument indexes follow the parameter order in
    // DescribeCrystalPowder, and a return value is counted as well: ShowDialog and the getters
    // take no input, so their result is argument 0.
    static const DispatchMap<CrystalPowder> map(
        CrystalPowderInterfaces().front(),
        {
            {1, InvokeKind::Method, [](Self& s, A& a) { return s.ConnectToCrystal(a.Unknown(0)); }},
            {2, InvokeKind::Method, [](Self& s, A&) { return s.DisconnectFromCrystal(); }},
            {3, InvokeKind::Method, [](Self& s, A& a) { return s.ShowDialog(a.I4Out(0)); }},
            {4, InvokeKind::PropertyGet, [](Self& s, A& a) { return s.get_Title(a.BstrOut(0)); }},
            {4, InvokeKind::PropertyPut, [](Self& s, A& a) { return s.put_Title(a.Bstr(0)); }},
            {5, InvokeKind::Method, [](Self& s, A& a) { return s.SetRange(a.R8(0), a.R8(1), a.R8(2)); }},
            {6, InvokeKind::PropertyGet, [](Self& s, A& a) { return s.get_Powder(a.UnknownOut(0)); }},
            {7, InvokeKind::PropertyGet, [](Self& s, A& a) { return s.get_Anomalous(a.I4Out(0)); }},
            {7, InvokeKind::PropertyPut, [](Self& s, A& a) { return s.put_Anomalous(a.I4(0)); }},
        });
    return map;
}

}  // namespace kerbos::component
