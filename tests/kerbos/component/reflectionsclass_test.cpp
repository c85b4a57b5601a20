/*
 * Exercises the Reflections COM object from outside, through its COM interface, its connection
 * point and IDispatch, with a look at the C++ model behind it where the interface can't show
 * enough. The fixture builds a face-centred aluminium crystal and an unconnected list; a test then
 * connects the two, sets limits and compares the rows with values worked out from Bragg's law.
 * Event recorders are attached before the step under test and cleared once the setup noise is in,
 * so the masks that remain belong to that step. The module's object count, taken before creation
 * and compared after release, shows whether a test leaves an object behind.
 */
#include "kerbos/component/reflectionsclass.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "kerbos/component/creators.h"
#include "kerbos/component/crystalaccess.h"
#include "kerbos/component/module.h"
#include "kerbos/component/vexacrystal.h"
#include "kerbos/core/librarymessage.h"
#include "kerbos/enums.h"
#include "kerbos/iradiation.h"
#include "kerbos/ivexacrystal.h"
#include "kerbos/structure/crystal.h"
#include "platform/com/com.h"
#include "platform/registry_fixture.h"
#include "support/component/eventrecorder.h"
#include "support/component/latebinding.h"

namespace {

using kerbos::component::ICrystalModelAccess;
using kerbos::component::Module;
using late_binding::CallByName;
using late_binding::ExpectErrorInfoFor;
using late_binding::Outcome;
using late_binding::RefTo;
using platform::com::Bstr;
using platform::com::ComPtr;
using platform::com::Variant;

// In Angstrom, like the cell edge, so that wavelength / (2 d) is a plain ratio. The copper value
// is compared exactly with the default radiation, not within a tolerance.
constexpr double kCuKa1 = 1.54056, kMoKa1 = 0.7093;
constexpr double kAluminium = 4.0495;  // cubic cell edge, Angstrom

// One row holds the outputs of GetReflection in the order of its parameters. The allowed field
// starts at -1, so a value that was not written differs from both 0 and 1.
struct Row {
    std::int32_t h = 0, k = 0, l = 0;
    double fr = 0, fi = 0, f2 = 0, d = 0, twoTheta = 0;
    std::int32_t multiplicity = 0;
    LONG allowed = -1;
};

// Uses EXPECT instead of ASSERT because ASSERT can't be used in a function that returns a value.
// If a read fails, the row keeps its initial values and the loop goes on.
std::vector<Row> List(IReflections& list) {
    ULONG count = 0;
    EXPECT_EQ(list.GetCount(&count), S_OK);
    std::vector<Row> rows(count);
    for (ULONG i = 0; i < count; ++i) {
        Row& r = rows[i];
        EXPECT_EQ(list.GetReflection(static_cast<LONG>(i), &r.h, &r.k, &r.l, &r.fr, &r.fi, &r.f2, &r.d, &r.twoTheta,
                                     &r.multiplicity, &r.allowed),
                  S_OK);
    }
    return rows;
}

// A copy: callers look into lists they read on the spot.
std::optional<Row> Find(const std::vector<Row>& rows, int h, int k, int l) {
    // Compares the indices literally. When equivalents are excluded, 1 1 1 is not found if its
    // class is listed as -1 -1 -1.
    for (const Row& r : rows)
        if (r.h == h && r.k == k && r.l == l) return r;
    return std::nullopt;
}

ULONG Count(IReflections& list) {
    ULONG count = 0;
    EXPECT_EQ(list.GetCount(&count), S_OK);
    return count;
}

// A crystal object of the library that raises CrystalChanged, as the class Crystal does: a
// model, the access interface and the _ICrystalEvents connection point. It lives on the stack.
class EventfulCrystal final : public ICrystalModelAccess, public IConnectionPointContainer {
public:
    EventfulCrystal() : m_point(this, IID_ICrystalEvents) {}
    ~EventfulCrystal() { EXPECT_EQ(m_refs, 1u) << "a reference on the crystal was not given back"; }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        // Both base classes derive from IUnknown, so the identity has to come from one fixed base.
        // Going through ICrystalModelAccess for IUnknown gives the same pointer from either
        // interface, as COM requires for comparing objects.
        if (iid == IID_IUnknown || iid == ICrystalModelAccess::kIid)
            *object = static_cast<ICrystalModelAccess*>(this);
        else if (iid == IID_IConnectionPointContainer)
            *object = static_cast<IConnectionPointContainer*>(this);
        else
            return *object = nullptr, E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    // Counts down without deleting, since the object lives on the stack. The destructor then
    // checks that only the initial reference of its owner is left.
    ULONG Release() override { return --m_refs; }
    CCrystal* CrystalModel() override { return &model; }
    HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
        if (iid != IID_ICrystalEvents) return *point = nullptr, CONNECT_E_NOCONNECTION;
        *point = &m_point;
        m_point.AddRef();
        return S_OK;
    }

    // The event carries the sender and the mask but no crystal data, so a caller must edit the
    // model first and call this afterwards. The VARIANT array holds plain copies that own nothing;
    // self and bits must stay alive until Fire returns.
    void Changed(std::uint32_t mask) {
        const Variant self(static_cast<ICrystalModelAccess*>(this));
        const Variant bits(static_cast<std::int32_t>(mask));
        const VARIANT arguments[] = {self, bits};
        m_point.Fire(1, arguments);
    }
    std::size_t Sinks() const { return m_point.ConnectionCount(); }
    ULONG Refs() const { return m_refs; }

    CCrystal model;

private:
    // Starts at 1 for the scope that declares the object; references above that belong to others.
    ULONG m_refs = 1;
    platform::com::ConnectionPoint m_point;
};

// Holds one crystal and one list per test, not yet connected, so that a test can attach its
// recorder before the first rebuild. Aluminium has a single atom at the origin and F centring,
// which keeps spacings and absences easy to work out by hand.
class ReflectionsClass : public TempRegistry {
protected:
    void SetUp() override {
        TempRegistry::SetUp();
        // Taken before an object of the library is created, otherwise the comparison in TearDown
        // would count the fixture's own objects as part of the starting level.
        m_before = Module().Count();
        ASSERT_EQ(kerbos::component::CreateVexaCrystal(nullptr, IVexaCrystal::kIid, m_crystal.PutVoid()), S_OK);
        VARIANT_BOOL ok = 0;
        ASSERT_EQ(m_crystal->SetSpaceGroup(Bstr(std::string_view("F m -3 m")).Get(), &ok), S_OK);
        ASSERT_EQ(ok, VARIANT_TRUE);
        ASSERT_EQ(m_crystal->SetCellParameters(kAluminium, kAluminium, kAluminium, 90, 90, 90), S_OK);
        LONG index = -1;
        ASSERT_EQ(m_crystal->AddAsymmUnitAtom2(Bstr(std::string_view("Al")).Get(), 0, 0, 0, 1, &index), S_OK);
        ASSERT_EQ(index, 0);

        // Created through the class factory, as a COM host would do it. The factory pointer is
        // local and is given back when SetUp ends.
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(DllGetClassObject(CLSID_Reflections, IID_IClassFactory, factory.PutVoid()), S_OK);
        ASSERT_EQ(factory->CreateInstance(nullptr, IReflections::kIid, m_list.PutVoid()), S_OK);
    }
    void TearDown() override {
        // Both pointers have to be released before the count is compared, as a list or crystal
        // still held would be counted.
        m_list.Reset();
        m_crystal.Reset();
        // The list's own radiation object and the sinks go with it.
        EXPECT_EQ(Module().Count(), m_before);
        TempRegistry::TearDown();
    }

    // The property hands out a plain IUnknown, so the typed interface has to be queried. Returns
    // an empty pointer if there is no object; otherwise the caller gets a reference of its own.
    ComPtr<IRadiation> ListRadiation() {
        ComPtr<IUnknown> unknown;
        EXPECT_EQ(m_list->get_Radiation(unknown.Put()), S_OK);
        ComPtr<IRadiation> radiation;
        if (unknown) {
            EXPECT_EQ(unknown.As(radiation), S_OK);
        }
        return radiation;
    }
    // The reference is given back on return, so the result is good only for comparing, and only
    // while m_list keeps the object alive.
    IUnknown* ListIdentity() {
        ComPtr<IUnknown> identity;
        EXPECT_EQ(m_list->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
        return identity.Get();
    }
    // Goes past COM to the implementing class, which works because the list is created in this
    // process. The reference is tied to the list and must not be used after m_list is reset.
    const CReflections& Model() { return static_cast<kerbos::component::Reflections*>(m_list.Get())->Model(); }
    // The masks of the ReflectionsChanged events recorded, in order.
    static std::vector<std::int32_t> Masks(const EventRecorder& recorder) {
        // Limit type events are left out, so an empty result does not mean that nothing was fired.
        // Tests that expect complete silence look at recorder.events instead.
        std::vector<std::int32_t> masks;
        for (const RecordedEvent& e : recorder.events)
            if (e.id == DISPID_REFLECTIONS_CHANGED && !e.numbers.empty()) masks.push_back(e.numbers[0]);
        return masks;
    }

    long m_before = 0;
    ComPtr<IVexaCrystal> m_crystal;
    ComPtr<IReflections> m_list;
};

TEST_F(ReflectionsClass, StartsWithTheDefaultLimitsAndARadiationObjectOfItsOwn) {
    std::int16_t type = -1;
    ASSERT_EQ(m_list->get_LimitType(&type), S_OK);
    EXPECT_EQ(type, static_cast<std::int16_t>(LimitTypes::HklLimit));
    // Starting values that differ from the expected ones show that the call really wrote its
    // outputs; the sevens below serve the same end.
    double a = -1, b = -1;
    ASSERT_EQ(m_list->GetTwoThetaLimits(&a, &b, 1), S_OK);
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(b, 0.0);
    ASSERT_EQ(m_list->GetDLimits(&a, &b), S_OK);
    EXPECT_EQ(a, 1.0);
    EXPECT_EQ(b, 1.0);
    std::int32_t limits[6] = {7, 7, 7, 7, 7, 7};
    ASSERT_EQ(m_list->GetHKLLimits(&limits[0], &limits[1], &limits[2], &limits[3], &limits[4], &limits[5]), S_OK);
    for (const std::int32_t limit : limits) EXPECT_EQ(limit, 0);
    // The five flags share one getter signature, so a loop over member pointers can check them all
    // for 0.
    for (const auto getter :
         {&IReflections::get_ExcludeAbsent, &IReflections::get_ExcludeEquiv, &IReflections::get_Exclude000,
          &IReflections::get_SuspendEvents, &IReflections::get_Anomalous}) {
        LONG value = -1;
        ASSERT_EQ(((*m_list).*getter)(&value), S_OK);
        EXPECT_EQ(value, 0);
    }
    EXPECT_EQ(Count(*m_list), 0u) << "no crystal, no list";

    // The radiation: class Radiation, the saved default, one object for the list's life.
    const ComPtr<IRadiation> radiation = ListRadiation();
    ASSERT_TRUE(radiation);
    double lambda = 0;
    ASSERT_EQ(radiation->get_Wavelength(&lambda), S_OK);
    EXPECT_EQ(lambda, kCuKa1);
    EXPECT_TRUE(platform::com::SameObject(radiation.Get(), ListRadiation().Get()));

    ComPtr<IConnectionPointContainer> container;
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(m_list.As(container), S_OK);
    ASSERT_EQ(m_list.As(dispatch), S_OK);
    ExpectErrorInfoFor<IReflections>(*m_list, IRadiation::kIid);
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(IID_IReflectionsEvents, point.Put()), S_OK);
    // Answering this interface is what marks an object as a crystal for ConnectToCrystal, so the
    // list itself must refuse it.
    ComPtr<ICrystalModelAccess> notACrystal;
    EXPECT_EQ(m_list.As(notACrystal), E_NOINTERFACE);
}

TEST_F(ReflectionsClass, ListsTheReflectionsOfAConnectedCrystalAndAnnouncesEachRebuild) {
    EventRecorder events(IID_IReflectionsEvents);
    // Attached before connecting, because the connection itself builds the list and the event of
    // that first build is checked.
    ASSERT_EQ(events.Advise(m_list.Get()), S_OK);
    ASSERT_EQ(m_list->ConnectToCrystal(m_crystal.Get()), S_OK);
    ASSERT_EQ(Masks(events), std::vector<std::int32_t>{REFLECTIONS_CHANGED});
    EXPECT_EQ(events.events[0].sender, ListIdentity());

    // Index limits all 0: the one reflection 0 0 0.
    std::vector<Row> rows = List(*m_list);
    ASSERT_EQ(rows.size(), 1u);
    // The spacing of 0 0 0 is infinite, being one over a zero-length vector. It is reported as
    // DBL_MAX, which also puts this row first in descending order of d.
    EXPECT_EQ(rows[0].d, DBL_MAX);
    EXPECT_EQ(rows[0].twoTheta, 0.0);

    // Three values for each of three indices give 3 x 3 x 3 = 27 rows. With the exclusion flags
    // still off, 0 0 0 and the absent reflections are among them.
    ASSERT_EQ(m_list->SetHKLLimits(-1, 1, -1, 1, -1, 1), S_OK);
    rows = List(*m_list);
    EXPECT_EQ(rows.size(), 27u);
    std::optional<Row> r111 = Find(rows, 1, 1, 1);
    ASSERT_TRUE(r111);
    // For a cubic cell d = a / sqrt(h² + k² + l²), here 4.0495 / 1.732 = 2.338. Bragg's law then
    // gives 2 asin(1.54056 / 4.676), about 0.671. The rows hold 2-theta in radians, not degrees.
    const double d111 = kAluminium / std::sqrt(3.0);
    EXPECT_NEAR(r111->d, d111, 1e-12);
    EXPECT_NEAR(r111->twoTheta, 2.0 * std::asin(kCuKa1 / (2.0 * d111)), 1e-12);
    EXPECT_DOUBLE_EQ(r111->f2, r111->fr * r111->fr + r111->fi * r111->fi);
    EXPECT_GT(r111->f2, 0.0);
    EXPECT_EQ(r111->allowed, 1);
    // F centring allows indices that are all even or all odd: 1 1 1 passes and 1 0 0 does not. The
    // row can be found here because ExcludeAbsent is still off.
    EXPECT_EQ(Find(rows, 1, 0, 0)->allowed, 0) << "face centring";
    // Equal neighbours are allowed, since equivalent reflections such as 1 1 1 and -1 -1 -1 share
    // one spacing.
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_GE(rows[i - 1].d, rows[i].d) << "d descending";

    // The flags set from here on add up. The list is read straight after a setter, without
    // RecalculateReflections, so the setter must do the rebuild itself.
    ASSERT_EQ(m_list->put_ExcludeAbsent(1), S_OK);
    EXPECT_FALSE(Find(List(*m_list), 1, 0, 0));
    // Any non-zero value switches the flag on, but it is read back as 1, not as the 5 that was
    // put.
    ASSERT_EQ(m_list->put_Exclude000(5), S_OK);
    EXPECT_FALSE(Find(List(*m_list), 0, 0, 0));
    LONG flag = 0;
    ASSERT_EQ(m_list->get_Exclude000(&flag), S_OK);
    EXPECT_EQ(flag, 1);
    ASSERT_EQ(m_list->put_ExcludeEquiv(1), S_OK);
    rows = List(*m_list);
    // Which member stands for the class is left open, so either sign is accepted. Of the 27 rows,
    // 0 0 0 is excluded, the 6 of type 1 0 0 and the 12 of type 1 1 0 are absent, and the 8 sign
    // variants of 1 1 1 merge into one row of multiplicity 8.
    const std::optional<Row> octahedral = Find(rows, 1, 1, 1) ? Find(rows, 1, 1, 1) : Find(rows, -1, -1, -1);
    ASSERT_TRUE(octahedral);
    EXPECT_EQ(octahedral->multiplicity, 8);
    EXPECT_FALSE(Find(rows, 1, 1, 1) && Find(rows, -1, -1, -1)) << "one entry per class";
    ASSERT_EQ(m_list->put_Anomalous(1), S_OK);
    ASSERT_EQ(m_list->get_Anomalous(&flag), S_OK);
    EXPECT_EQ(flag, 1);

    // The setters above have fired events too, so the check counts from here: an explicit
    // recalculation fires exactly one, even with nothing changed.
    const std::size_t before = Masks(events).size();
    ASSERT_EQ(m_list->RecalculateReflections(), S_OK);
    EXPECT_EQ(Masks(events).size(), before + 1);
    EXPECT_EQ(Masks(events).back(), REFLECTIONS_CHANGED);

    // Disconnected, the list stays as it was built and follows nothing more.
    const ULONG count = Count(*m_list);
    ASSERT_EQ(m_list->DisconnectFromCrystal(), S_OK);
    EXPECT_EQ(Count(*m_list), count);
    ASSERT_EQ(m_list->DisconnectFromCrystal(), S_OK) << "twice is harmless";
}

TEST_F(ReflectionsClass, FollowsTheChangesOfItsRadiationObject) {
    EventRecorder events(IID_IReflectionsEvents);
    ASSERT_EQ(events.Advise(m_list.Get()), S_OK);
    ASSERT_EQ(m_list->ConnectToCrystal(m_crystal.Get()), S_OK);
    // The range is in degrees here. No LimitType is put, so the test relies on this call also
    // making 2-theta the limit in force; under the initial index limits of 0 both radiations would
    // give one row.
    ASSERT_EQ(m_list->SetTwoThetaLimits(0, 60, 1), S_OK);
    const ULONG copper = Count(*m_list);
    const ComPtr<IRadiation> radiation = ListRadiation();

    // A new wavelength: the list is rebuilt for it.
    events.events.clear();
    ASSERT_EQ(radiation->put_Target(Bstr(std::string_view("Mo")).Get()), S_OK);
    ASSERT_FALSE(Masks(events).empty());
    // The change may arrive as one event or as several, so only the union of the masks is checked.
    std::int32_t all = 0;
    for (const std::int32_t mask : Masks(events)) all |= mask;
    EXPECT_EQ(all, REFLECTIONS_CHANGED | REFLECTIONS_RADIATION_CHANGED);
    // At 2-theta = 60 the smallest spacing is wavelength / (2 sin 30°), which is the wavelength
    // itself. Copper stops at 1.54, so 2 2 0 with d = 1.43 is out of reach, while molybdenum goes
    // down to 0.71.
    EXPECT_GT(Count(*m_list), copper) << "Mo reaches further within 60 degrees";
    const double d111 = kAluminium / std::sqrt(3.0);
    std::optional<Row> r111 = Find(List(*m_list), 1, 1, 1);
    ASSERT_TRUE(r111);
    EXPECT_NEAR(r111->twoTheta, 2.0 * std::asin(kMoKa1 / (2.0 * d111)), 1e-12);

    // A target chosen by a nearby wavelength: the list uses that wavelength, not the target's.
    ASSERT_EQ(radiation->SetTargetWavelength(0.7095), S_OK);
    r111 = Find(List(*m_list), 1, 1, 1);
    ASSERT_TRUE(r111);
    EXPECT_NEAR(r111->twoTheta, 2.0 * std::asin(0.7095 / (2.0 * d111)), 1e-12);
    EXPECT_EQ(Model().GetRadiation().GetTarget(), "Mo");

    // A change that leaves wavelength and X-ray flag alone is announced, nothing is rebuilt.
    events.events.clear();
    ASSERT_EQ(radiation->put_Ka2Ratio(0.4), S_OK);
    // Comparing the whole vector also demands that exactly one event was fired, with the rebuild
    // bit clear.
    EXPECT_EQ(Masks(events), std::vector<std::int32_t>{REFLECTIONS_RADIATION_CHANGED});
    EXPECT_DOUBLE_EQ(Model().GetRadiation().GetKa2Ratio(), 0.4);
    ASSERT_EQ(radiation->put_XRay(0), S_OK);
    EXPECT_EQ(Model().GetRadiation().IsXRay(), 0);
}

// VexaCrystal expands its unit cell only when something reads it after atoms were added; the
// list must see the atoms, whichever member rebuilds it.
TEST_F(ReflectionsClass, ARebuildSeesTheAtomsAddedToAVexaCrystalSinceTheLastOne) {
    ASSERT_EQ(m_list->ConnectToCrystal(m_crystal.Get()), S_OK);
    ASSERT_EQ(m_list->SetHKLLimits(0, 2, 0, 2, 0, 2), S_OK);
    // The strength of 1 1 1 from one aluminium site, kept as the scale for the cancellation below,
    // which leaves a rounding residue instead of an exact zero.
    const double aluminium = Find(List(*m_list), 1, 1, 1)->f2;
    LONG index = -1;
    // The shift by 1/2 1/2 1/2 turns the phase of 1 1 1 by 2 pi x 3/2, a factor of -1, so the two
    // sites subtract. For 2 0 0 the turn is a full 2 pi and they add, which is why that reflection
    // serves for the next step.
    ASSERT_EQ(m_crystal->AddAsymmUnitAtom2(Bstr(std::string_view("Al")).Get(), 0.5, 0.5, 0.5, 1, &index), S_OK);
    ASSERT_EQ(m_list->RecalculateReflections(), S_OK);
    // Al at 0 0 0 and 1/2 1/2 1/2 of F m -3 m: 111 cancels.
    EXPECT_LT(Find(List(*m_list), 1, 1, 1)->f2, 1e-6 * aluminium);

    // O on 8c (1/4 1/4 1/4) takes from 200 what the two Al sites give it.
    const double before = Find(List(*m_list), 2, 0, 0)->f2;
    // At 1/4 the phase of 2 0 0 turns by pi. The cell holds 4 + 4 Al against 8 O with the opposite
    // sign, so the intensity has to drop sharply once the oxygen is seen.
    ASSERT_EQ(m_crystal->AddAsymmUnitAtom2(Bstr(std::string_view("O")).Get(), 0.25, 0.25, 0.25, 1, &index), S_OK);
    ASSERT_EQ(ListRadiation()->put_Target(Bstr(std::string_view("Mo")).Get()), S_OK);
    EXPECT_LT(Find(List(*m_list), 2, 0, 0)->f2, 0.5 * before) << "a radiation change rebuilds from the current atoms";
}

TEST_F(ReflectionsClass, SuspendedEventsAccumulateTheirMasksUntilTheNextEvent) {
    EventRecorder events(IID_IReflectionsEvents);
    ASSERT_EQ(events.Advise(m_list.Get()), S_OK);
    ASSERT_EQ(m_list->ConnectToCrystal(m_crystal.Get()), S_OK);
    events.events.clear();

    ASSERT_EQ(m_list->put_SuspendEvents(1), S_OK);
    LONG suspended = 0;
    ASSERT_EQ(m_list->get_SuspendEvents(&suspended), S_OK);
    // Only non-zero is required while events are suspended; the exact value is left open.
    EXPECT_NE(suspended, 0);
    ASSERT_EQ(m_list->SetHKLLimits(-2, 2, -2, 2, -2, 2), S_OK);  // rebuilt: 1
    ASSERT_EQ(ListRadiation()->put_Ka2Ratio(0.3), S_OK);         // radiation: 2
    EXPECT_TRUE(events.events.empty());
    ASSERT_EQ(m_list->put_SuspendEvents(0), S_OK);
    EXPECT_TRUE(Masks(events).empty()) << "held until the next event";
    ASSERT_EQ(m_list->RecalculateReflections(), S_OK);
    // One event with 1 | 2 = 3. The recalculation alone would give 1, so the radiation bit proves
    // that the mask was kept from the suspended time.
    EXPECT_EQ(Masks(events), std::vector<std::int32_t>{REFLECTIONS_CHANGED | REFLECTIONS_RADIATION_CHANGED});

    events.events.clear();
    ASSERT_EQ(m_list->ForceUpdate(), S_OK);
    ASSERT_EQ(Masks(events).size(), 1u);
    // Masked, so that ForceUpdate may set further bits without failing the test.
    EXPECT_EQ(Masks(events)[0] & (REFLECTIONS_CHANGED | REFLECTIONS_RADIATION_CHANGED),
              REFLECTIONS_CHANGED | REFLECTIONS_RADIATION_CHANGED);
}

TEST_F(ReflectionsClass, LimitTypeAnnouncesANewTypeWithoutARebuildAndRefusesOthers) {
    EventRecorder events(IID_IReflectionsEvents);
    ASSERT_EQ(events.Advise(m_list.Get()), S_OK);
    ASSERT_EQ(m_list->ConnectToCrystal(m_crystal.Get()), S_OK);
    events.events.clear();

    // The new type is 1, which is the number the event carries and the value put again below.
    ASSERT_EQ(m_list->put_LimitType(static_cast<std::int16_t>(LimitTypes::DLimit)), S_OK);
    ASSERT_EQ(events.events.size(), 1u);
    EXPECT_EQ(events.events[0].id, DISPID_REFLECTION_LIMIT_CHANGED);
    EXPECT_EQ(events.events[0].numbers, std::vector<std::int32_t>{1});
    ASSERT_EQ(m_list->put_LimitType(1), S_OK);
    EXPECT_EQ(events.events.size(), 1u) << "the same type again is no change";

    // A refusal must leave an error description behind, and the checks after the loop show that it
    // neither alters the type nor fires an event.
    for (const std::int16_t bad : {std::int16_t{3}, std::int16_t{-1}}) {
        const HRESULT hr = m_list->put_LimitType(bad);
        EXPECT_TRUE(FAILED(hr)) << bad;
        EXPECT_FALSE(platform::com::TakeErrorDescription(hr).empty());
    }
    std::int16_t type = -1;
    ASSERT_EQ(m_list->get_LimitType(&type), S_OK);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(events.events.size(), 1u);
}

TEST_F(ReflectionsClass, FailuresSayWhatIsWrongAndChangeNothing) {
    ASSERT_EQ(m_list->ConnectToCrystal(m_crystal.Get()), S_OK);
    // A known state of 27 rows, against which the refusals below are measured.
    ASSERT_EQ(m_list->SetHKLLimits(-1, 1, -1, 1, -1, 1), S_OK);

    // Limits the list refuses: the model's own reason.
    HRESULT hr = m_list->SetHKLLimits(-5000, 5000, -1, 1, -1, 1);
    EXPECT_EQ(hr, E_INVALIDARG);
    // Read from the model first, then compared with the COM error text, to show that the reason
    // reaches the caller unaltered.
    const std::string reason = Model().LastError();
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(platform::com::TakeErrorDescription(hr), reason);
    std::int32_t limits[6] = {};
    ASSERT_EQ(m_list->GetHKLLimits(&limits[0], &limits[1], &limits[2], &limits[3], &limits[4], &limits[5]), S_OK);
    EXPECT_EQ(limits[0], -1);
    EXPECT_EQ(limits[1], 1);
    EXPECT_EQ(Count(*m_list), 27u);

    Row r;
    // Valid indices run from 0 to 26, so 27 is the first one past the end; -1 below tests the
    // other side.
    hr = m_list->GetReflection(27, &r.h, &r.k, &r.l, &r.fr, &r.fi, &r.f2, &r.d, &r.twoTheta, &r.multiplicity,
                               &r.allowed);
    EXPECT_EQ(hr, E_INVALIDARG);
    EXPECT_EQ(platform::com::TakeErrorDescription(hr),
              "Reflection index 27 is out of range: the list has 27 reflections");
    hr = m_list->GetReflection(-1, &r.h, &r.k, &r.l, &r.fr, &r.fi, &r.f2, &r.d, &r.twoTheta, &r.multiplicity,
                               &r.allowed);
    EXPECT_EQ(platform::com::TakeErrorDescription(hr),
              "Reflection index -1 is out of range: the list has 27 reflections");

    hr = m_list->ConnectToCrystal(nullptr);
    EXPECT_EQ(hr, E_POINTER);
    EXPECT_EQ(platform::com::TakeErrorDescription(hr), "ConnectToCrystal needs a crystal object, not null");
    // A live COM object that is no crystal takes another path than null: the query for the crystal
    // interface fails, and the code and text differ.
    hr = m_list->ConnectToCrystal(ListRadiation().Get());
    EXPECT_EQ(hr, E_NOINTERFACE);
    EXPECT_EQ(platform::com::TakeErrorDescription(hr),
              "The object given to ConnectToCrystal is not a crystal of the kerbos library");
    // Compares addresses: the list refers to the crystal's own model, not to a copy of it.
    EXPECT_EQ(Model().GetCrystal(), static_cast<kerbos::component::VexaCrystal*>(m_crystal.Get())->CrystalModel())
        << "a refused connection keeps the crystal connected before";
}

TEST_F(ReflectionsClass, ShowDialogShowsItsMessageAndChangesNothing) {
    std::vector<std::string> shown;
    // Catches the message in place of the installed handler. The lambda refers to the local
    // vector, so the previous handler must be back before the vector goes out of scope.
    const kerbos::LibraryMessageHandler previous = kerbos::SetLibraryMessageHandler(
        [&](const std::string& caption, const std::string& text, platform::NotifyIcon) {
            shown.push_back(caption + ": " + text);
            return true;
        });
    EventRecorder events(IID_IReflectionsEvents);
    ASSERT_EQ(events.Advise(m_list.Get()), S_OK);
    std::int32_t result = -1;
    ASSERT_EQ(m_list->ShowDialog(&result), S_OK);
    kerbos::SetLibraryMessageHandler(previous);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(shown, std::vector<std::string>{"Kerbos: Reflections Dialog not yet implemented"});
    EXPECT_TRUE(events.events.empty());
}

TEST_F(ReflectionsClass, FollowsTheEventsOfAnEventfulCrystalAndLetsItGo) {
    // Lives on the stack, so the list has to let go of it before the test body ends; the fixture
    // would release the list only after the crystal is gone. The reset near the end takes care of
    // that.
    EventfulCrystal crystal;
    crystal.model.SetSpaceGroup("P m -3 m");
    crystal.model.SetCellDegrees(4, 4, 4, 90, 90, 90);
    crystal.model.AddAtomA("Cs", 0, 0, 0, 1, 1);
    EventRecorder events(IID_IReflectionsEvents);
    ASSERT_EQ(events.Advise(m_list.Get()), S_OK);
    ASSERT_EQ(m_list->ConnectToCrystal(static_cast<ICrystalModelAccess*>(&crystal)), S_OK);
    EXPECT_EQ(crystal.Sinks(), 1u);
    EXPECT_GT(crystal.Refs(), 1u) << "held while connected";
    ASSERT_EQ(m_list->SetHKLLimits(0, 1, 0, 1, 0, 1), S_OK);
    // In a primitive cubic cell d of 1 0 0 is the cell edge itself, so the rows show directly
    // which cell they were built from: 4 before the change, 5 after it.
    EXPECT_NEAR(Find(List(*m_list), 1, 0, 0)->d, 4.0, 1e-12);

    events.events.clear();
    // Editing the model does not reach the list by itself; the event on the next line triggers the
    // rebuild, and exactly one is expected.
    crystal.model.SetCellDegrees(5, 5, 5, 90, 90, 90);
    crystal.Changed(CrystalCellChanged);
    EXPECT_EQ(Masks(events), std::vector<std::int32_t>{REFLECTIONS_CHANGED});
    EXPECT_NEAR(Find(List(*m_list), 1, 0, 0)->d, 5.0, 1e-12);

    // Another crystal replaces it: the first is let go.
    ASSERT_EQ(m_list->ConnectToCrystal(m_crystal.Get()), S_OK);
    EXPECT_EQ(crystal.Sinks(), 0u);
    EXPECT_EQ(crystal.Refs(), 1u);
    // Connected again so that the release by the list's own end is tested as well as the release
    // by replacement.
    ASSERT_EQ(m_list->ConnectToCrystal(static_cast<ICrystalModelAccess*>(&crystal)), S_OK);
    EXPECT_EQ(crystal.Sinks(), 1u);
    // Releasing the list lets it go too.
    events.Unadvise();
    m_list.Reset();
    EXPECT_EQ(crystal.Sinks(), 0u);
    EXPECT_EQ(crystal.Refs(), 1u);
}

TEST_F(ReflectionsClass, ItsRadiationObjectOutlivesTheListAndStaysUsable) {
    ASSERT_EQ(m_list->ConnectToCrystal(m_crystal.Get()), S_OK);
    const ComPtr<IRadiation> radiation = ListRadiation();
    EventRecorder events(IID_IRadiationEvents);
    ASSERT_EQ(events.Advise(radiation.Get()), S_OK);
    // Until now the radiation object has two listeners, the list and the recorder. The list must
    // withdraw its own as it goes, or the change below would call into a destroyed object.
    m_list.Reset();
    ASSERT_EQ(radiation->put_Target(Bstr(std::string_view("Ag")).Get()), S_OK);
    EXPECT_EQ(events.events.size(), 1u) << "the host's sink alone is left";
    EXPECT_EQ(Module().Count(), m_before + 2) << "the crystal and the radiation";
}

TEST_F(ReflectionsClass, LateBindingReachesEveryMemberByName) {
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(m_list.As(dispatch), S_OK);
    // The order matters: the position in this array, counted from 1, is the expected dispatch id.
    const char* const names[] = {"ConnectToCrystal",  "DisconnectFromCrystal",
                                 "ExcludeAbsent",     "ExcludeEquiv",
                                 "Exclude000",        "GetTwoThetaLimits",
                                 "SetTwoThetaLimits", "LimitType",
                                 "GetDLimits",        "SetDLimits",
                                 "GetHKLLimits",      "SetHKLLimits",
                                 "GetReflection",     "ShowDialog",
                                 "GetCount",          "SuspendEvents",
                                 "ForceUpdate",       "RecalculateReflections",
                                 "Anomalous",         "Radiation"};
    // A property has one id for its get and put, so it appears once and the ids run without gaps
    // from 1 to 20.
    for (DISPID expected = 1; const char* name : names) {
        std::u16string wide = platform::com::Utf8ToUtf16(name);
        LPOLESTR member[] = {wide.data()};
        DISPID id = 0;
        ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, member, 1, LOCALE_USER_DEFAULT, &id), S_OK) << name;
        EXPECT_EQ(id, expected++) << name;
    }

    EXPECT_EQ(CallByName(*dispatch, "ConnectToCrystal", DISPATCH_METHOD,
                         {Variant(static_cast<IUnknown*>(m_crystal.Get()))})
                  .hr,
              S_OK);
    EXPECT_EQ(CallByName(*dispatch, "SetHKLLimits", DISPATCH_METHOD,
                         {Variant(-1), Variant(1), Variant(-1), Variant(1), Variant(-1), Variant(1)})
                  .hr,
              S_OK);
    EXPECT_EQ(CallByName(*dispatch, "GetCount", DISPATCH_METHOD).value.ulVal, 27u);
    // One slot for each output of GetReflection, in parameter order: h, k, l, fr, fi, f2, d and so
    // on, which makes slot 6 the spacing. The arguments refer to these slots, so the vector must
    // not grow afterwards.
    std::vector<Variant> outs(10);
    std::vector<VARIANT> arguments{Variant(0)};
    for (Variant& out : outs) arguments.push_back(RefTo(out));
    ASSERT_EQ(CallByName(*dispatch, "GetReflection", DISPATCH_METHOD, arguments).hr, S_OK);
    EXPECT_EQ(outs[6].dblVal, DBL_MAX) << "0 0 0 comes first";
    EXPECT_EQ(CallByName(*dispatch, "LimitType", DISPATCH_PROPERTYPUT, {Variant(std::int16_t{0})}).hr, S_OK);
    EXPECT_EQ(CallByName(*dispatch, "LimitType", DISPATCH_PROPERTYGET).value.iVal, 0);
    const Outcome radiation = CallByName(*dispatch, "Radiation", DISPATCH_PROPERTYGET);
    ASSERT_EQ(radiation.hr, S_OK);
    // Handed out as IUnknown, not as IDispatch, so a script host gets the same kind of pointer as
    // the direct getter.
    ASSERT_EQ(radiation.value.vt, VT_UNKNOWN);
    EXPECT_TRUE(platform::com::SameObject(radiation.value.punkVal, ListRadiation().Get()));

    const Outcome refused = CallByName(*dispatch, "GetReflection", DISPATCH_METHOD, [&] {
        std::vector<VARIANT> a{Variant(99)};
        for (Variant& out : outs) a.push_back(RefTo(out));
        return a;
    }());
    // Through Invoke the failure becomes DISP_E_EXCEPTION and the text travels in the exception
    // data, while a direct call returns E_INVALIDARG.
    EXPECT_EQ(refused.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(refused.description, "Reflection index 99 is out of range: the list has 27 reflections");

    const platform::com::TypeLibraryInfo& library = kerbos::component::KerbosTypeLibrary();
    const platform::com::InterfaceInfo* info = library.FindInterface(IID_IReflections);
    ASSERT_TRUE(info);
    // Here a get and a put count separately. The first 18 names include 5 properties with both,
    // which makes 23; Anomalous adds 2 and Radiation, which is read-only, adds 1.
    EXPECT_EQ(info->methods.size(), 26u) << "23 members, then Anomalous get/put and Radiation get";
    const platform::com::InterfaceInfo* eventsInfo = library.FindInterface(IID_IReflectionsEvents);
    ASSERT_TRUE(eventsInfo);
    ASSERT_EQ(eventsInfo->methods.size(), 2u);
    EXPECT_EQ(eventsInfo->methods[0].name, "LimitTypeChanged");
    EXPECT_EQ(eventsInfo->methods[0].id, 1);
    EXPECT_EQ(eventsInfo->methods[1].name, "ReflectionsChanged");
    EXPECT_EQ(eventsInfo->methods[1].id, 2);
    EXPECT_EQ(library.FindCoClass(CLSID_Reflections)->eventInterface, "_IReflectionsEvents");
}

}  // namespace
