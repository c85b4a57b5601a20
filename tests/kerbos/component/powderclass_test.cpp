/*
 * Exercises the COM powder object through IPowder, through the events it raises, through
 * late-bound calls and through its type library entry. The fixture creates one powder per test and
 * has a recorder subscribed to it before the test body runs, so a test that counts from zero
 * clears the recorder after its own setup. Setters are checked from three sides: the value read
 * back, the number of ProfileChanged events, and the computed pattern returned as x and y arrays.
 * The radiation tests attach a second COM object, follow its changes into the powder and its
 * phases, and use its reference count to see that the powder lets go.
 */
#include "kerbos/component/powderclass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "kerbos/component/radiationclass.h"
#include "kerbos/diffraction/radiation.h"
#include "platform/com/com.h"
#include "platform/registry_fixture.h"
#include "support/component/eventrecorder.h"
#include "support/component/latebinding.h"

namespace {

namespace com = platform::com;
using com::Bstr;
using com::ComPtr;
using com::Variant;

using late_binding::Array;
using late_binding::CallByName;
using late_binding::ErrorText;
using late_binding::Numbers;
using late_binding::Outcome;
using late_binding::RefTo;

// Teardown undoes setup in reverse: the subscription goes first, then the powder, then the
// registry, so the powder is created and released while the temporary registry is in place.
class PowderClass : public TempRegistry {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so the tests use m_powder without
    // checking it for null.
    void SetUp() override {
        TempRegistry::SetUp();
        ASSERT_EQ(kerbos::component::CreatePowder(nullptr, IPowder::kIid, m_powder.PutVoid()), S_OK);
        ASSERT_EQ(m_events.Advise(m_powder.Get()), S_OK);
    }
    // A test may already have unsubscribed and released the powder itself, so both steps run a
    // second time there and have to put up with finding nothing to do.
    void TearDown() override {
        m_events.Unadvise();
        m_powder.Reset();
        TempRegistry::TearDown();
    }

    // Counts by dispatch identifier, 1 being ProfileChanged, and only since the recorder was last
    // cleared.
    std::size_t Changes() const { return m_events.CountOf(1); }

    // Uses EXPECT because the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    static ComPtr<IRadiation> MakeRadiation() {
        ComPtr<IRadiation> radiation;
        EXPECT_EQ(kerbos::component::CreateRadiation(nullptr, IRadiation::kIid, radiation.PutVoid()), S_OK);
        return radiation;
    }
    // The downcast holds only for objects made by CreateRadiation. A count of 1 means that the
    // test's own pointer is the last one left.
    static ULONG References(IRadiation* radiation) {
        return static_cast<kerbos::component::Radiation*>(radiation)->RefCount();
    }

    // Hands its results back through references because ASSERT_EQ needs a void function. A failure
    // returns from here only, not from the calling test, which goes on with whatever x and y held.
    void Profile(std::vector<double>& x, std::vector<double>& y) {
        Variant xs, ys;
        ASSERT_EQ(m_powder->GetProfile(xs.Receive(), ys.Receive()), S_OK);
        x = Numbers(xs);
        y = Numbers(ys);
    }

    // Members are destroyed in reverse order of declaration, so this one has to stay above
    // m_powder.
    EventRecorder m_events{IID_IPowderEvents};  // outlives the powder's connection point
    ComPtr<IPowder> m_powder;
};

// The cases share one powder and each starts from what the one before left behind; Empty follows
// the two calls that add phases, so there is something to remove. ForceUpdate takes no new value
// and still has to raise its event.
TEST_F(PowderClass, EveryChangeOfTheProfileRaisesOneProfileChangedNamingThePowder) {
    const struct {
        const char* what;
        std::function<HRESULT(IPowder&)> change;
    } cases[] = {
        {"KAlpha2", [](IPowder& p) { return p.put_KAlpha2(0); }},
        {"Normalised", [](IPowder& p) { return p.put_Normalised(0); }},
        {"AddBackground", [](IPowder& p) { return p.put_AddBackground(1); }},
        {"ZeroError", [](IPowder& p) { return p.put_ZeroError(0.05); }},
        {"SetBackgroundParams",
         [](IPowder& p) {
             return p.SetBackgroundParams(Array({1, 2, 3, 4, 5, 6}));
         }},
        {"SetBackgroundParams2", [](IPowder& p) { return p.SetBackgroundParams2(1, 0, 0, 0, 0, 0); }},
        {"SetRange", [](IPowder& p) { return p.SetRange(10, 20, 0.05); }},
        {"SetScaleFactor", [](IPowder& p) { return p.SetScaleFactor(2); }},
        {"SetUVW", [](IPowder& p) { return p.SetUVW(0.01, -0.002, 0.005); }},
        {"SetShapeFunction", [](IPowder& p) { return p.SetShapeFunction(GAUSSIAN); }},
        {"SetShapeParameter", [](IPowder& p) { return p.SetShapeParameter(0.3); }},
        {"SetKa2Properties", [](IPowder& p) { return p.SetKa2Properties(0.7093, 0.71359, 0.5); }},
        {"AddPhase", [](IPowder& p) { return p.AddPhase(Bstr("a").Get(), 1, Array({30}), Array({100})); }},
        {"AddEmptyPhase", [](IPowder& p) { return p.AddEmptyPhase(Bstr("b").Get(), 2); }},
        {"Empty", [](IPowder& p) { return p.Empty(); }},
        {"ForceUpdate", [](IPowder& p) { return p.ForceUpdate(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_events.events.clear();
        EXPECT_EQ(c.change(*m_powder), S_OK);
        // Must be fatal, since the next checks read element 0.
        ASSERT_EQ(m_events.events.size(), 1u);
        EXPECT_EQ(m_events.events[0].id, 1);
        // COM promises a stable pointer for an object only for the IUnknown that QueryInterface
        // returns, so the sender is compared with that one and not with the IPowder pointer.
        ComPtr<IUnknown> self;
        m_powder->QueryInterface(IID_IUnknown, self.PutVoid());
        EXPECT_EQ(m_events.events[0].sender, self.Get());
    }
}

// Equality is exact on purpose: the setters store the doubles as given and the getters return them
// unrounded. The variables are reused from one getter to the next, with different expected values,
// so a getter that writes nothing is noticed.
TEST_F(PowderClass, SettingsComeBackAsTheModelStoresThem) {
    ASSERT_EQ(m_powder->SetRange(5, 65, 0.04), S_OK);
    ASSERT_EQ(m_powder->SetUVW(0.02, -0.01, 0.03), S_OK);
    ASSERT_EQ(m_powder->SetScaleFactor(3.5), S_OK);
    ASSERT_EQ(m_powder->put_ZeroError(-0.02), S_OK);
    ASSERT_EQ(m_powder->SetBackgroundParams2(1, 2, 3, 4, 5, 6), S_OK);
    double a = 0, b = 0, c = 0;
    m_powder->GetRange(&a, &b, &c);
    EXPECT_EQ(std::vector<double>({a, b, c}), std::vector<double>({5, 65, 0.04}));
    m_powder->GetUVW(&a, &b, &c);
    EXPECT_EQ(std::vector<double>({a, b, c}), std::vector<double>({0.02, -0.01, 0.03}));
    m_powder->GetScaleFactor(&a);
    EXPECT_EQ(a, 3.5);
    m_powder->get_ZeroError(&a);
    EXPECT_EQ(a, -0.02);
    Variant background;
    ASSERT_EQ(m_powder->GetBackgroundParams(background.Receive()), S_OK);
    EXPECT_EQ(Numbers(background), std::vector<double>({1, 2, 3, 4, 5, 6}));

    // The shape clamps of the model: an unknown shape becomes the last one, Pearson VII
    // exponents stay >= 1, pseudo-Voigt mixings <= 1.
    LONG shape = -1;
    double param = 0;
    // 9 lies beyond the known shapes. The parameter's limits depend on the shape in force, so each
    // shape is set before its parameter: 0.5 is raised to 1.0 under Pearson VII, and 1.5 is
    // lowered to 1.0 under pseudo-Voigt.
    ASSERT_EQ(m_powder->SetShapeFunction(9), S_OK);
    m_powder->GetShapeFunction(&shape);
    EXPECT_EQ(shape, PEARSON7);
    ASSERT_EQ(m_powder->SetShapeParameter(0.5), S_OK);
    m_powder->GetShapeParameter(&param);
    EXPECT_EQ(param, 1.0);
    ASSERT_EQ(m_powder->SetShapeFunction(PVOIGT), S_OK);
    ASSERT_EQ(m_powder->SetShapeParameter(1.5), S_OK);
    m_powder->GetShapeParameter(&param);
    EXPECT_EQ(param, 1.0);
}

// The range, the single phase and the untouched scale are the state that has to survive. They are
// set up before the recorder is cleared, so their own events do not count.
TEST_F(PowderClass, RefusedCallsFailWithAMessageAndChangeNothing) {
    ASSERT_EQ(m_powder->SetRange(10, 50, 0.1), S_OK);
    ASSERT_EQ(m_powder->AddPhase(Bstr("a").Get(), 1, Array({30}), Array({100})), S_OK);
    m_events.events.clear();
    // The last two cases need no special object: the powder itself serves as a valid COM object
    // that is no radiation, and null stands for none at all.
    const struct {
        const char* what;
        std::function<HRESULT(IPowder&)> call;
    } cases[] = {
        {"zero step", [](IPowder& p) { return p.SetRange(10, 20, 0); }},
        {"negative step", [](IPowder& p) { return p.SetRange(10, 20, -0.1); }},
        {"NaN step", [](IPowder& p) { return p.SetRange(10, 20, std::nan("")); }},
        {"a billion points", [](IPowder& p) { return p.SetRange(0, 1e9, 1e-3); }},
        {"scale not a number", [](IPowder& p) { return p.SetScaleFactor(std::nan("")); }},
        {"five coefficients",
         [](IPowder& p) {
             return p.SetBackgroundParams(Array({1, 2, 3, 4, 5}));
         }},
        {"coefficients not an array", [](IPowder& p) { return p.SetBackgroundParams(Variant(1.0)); }},
        {"peaks of unequal length",
         [](IPowder& p) {
             return p.AddPhase(Bstr("b").Get(), 2, Array({1, 2}), Array({1}));
         }},
        {"peak at NaN",
         [](IPowder& p) {
             // Index 0 is the phase added above, so the NaN is the reason for the refusal. An
             // index without a phase would not be refused: SetPhasePeaks then returns S_OK and
             // does nothing.
             return p.SetPhasePeaks(0, Array({30, std::nan("")}), Array({1, 1}));
         }},
        {"not a radiation", [](IPowder& p) { return p.UpdateRadiation(&p); }},
        {"null radiation", [](IPowder& p) { return p.ConnectToRadiation(nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(*m_powder), E_INVALIDARG);
        // COM keeps error information per thread and a later call may replace it, so the text is
        // read before the powder is used again.
        EXPECT_FALSE(ErrorText().empty());
    }
    EXPECT_EQ(Changes(), 0u);
    double a = 0, b = 0, c = 0, scale = 0;
    m_powder->GetRange(&a, &b, &c);
    EXPECT_EQ(std::vector<double>({a, b, c}), std::vector<double>({10, 50, 0.1}));
    m_powder->GetScaleFactor(&scale);
    // No accepted call has set the scale, so 1.0 is the value a new powder starts with.
    EXPECT_EQ(scale, 1.0);
    LONG n = 0;
    m_powder->GetNPhases(&n);
    EXPECT_EQ(n, 1);
}

// What is held back is a single mark, not a count: three calls while suspended give one event on
// resuming. Sending it clears the mark, which is why the second pair of suspend and resume leaves
// the count at 1.
TEST_F(PowderClass, SuspendedEventsAreHeldAndSentOnceWhenResumed) {
    ASSERT_EQ(m_powder->put_SuspendEvents(1), S_OK);
    LONG suspended = 0;
    m_powder->get_SuspendEvents(&suspended);
    EXPECT_EQ(suspended, 1);
    m_powder->SetScaleFactor(2);
    m_powder->SetUVW(0, 0, 0.01);
    m_powder->ForceUpdate();
    EXPECT_EQ(Changes(), 0u);
    ASSERT_EQ(m_powder->put_SuspendEvents(0), S_OK);
    EXPECT_EQ(Changes(), 1u);
    // Nothing held: resuming again says nothing.
    m_powder->put_SuspendEvents(1);
    m_powder->put_SuspendEvents(0);
    EXPECT_EQ(Changes(), 1u);
}

// A label is valid only together with the identifier stored beside it. Quartz was added with 7, so
// 7 finds it while -1 and 8 do not; -1 is an ordinary identifier here, as calcite shows, and no
// wildcard.
TEST_F(PowderClass, PhasesAreFoundByIndexOrByLabelTogetherWithId) {
    ASSERT_EQ(m_powder->SetRange(20, 40, 0.01), S_OK);
    ASSERT_EQ(m_powder->AddPhase(Bstr("quartz").Get(), 7, Array({30}), Array({1})), S_OK);
    ASSERT_EQ(m_powder->AddEmptyPhase(Bstr("calcite").Get(), -1), S_OK);
    LONG n = 0, valid = 0;
    m_powder->GetNPhases(&n);
    EXPECT_EQ(n, 2);
    const struct {
        const char* label;
        LONG id, expected;
    } labels[] = {{"quartz", 7, 1}, {"quartz", -1, 0}, {"quartz", 8, 0}, {"calcite", -1, 1}, {"calcite", 7, 0}};
    for (const auto& l : labels) {
        m_powder->IsPhaseLabelValid(Bstr(l.label).Get(), l.id, &valid);
        EXPECT_EQ(valid, l.expected) << l.label << " " << l.id;
    }
    // With two phases the valid indices are 0 and 1; -1 and 2 are the nearest ones outside.
    for (const auto& [index, expected] : std::vector<std::pair<LONG, LONG>>{{-1, 0}, {0, 1}, {1, 1}, {2, 0}}) {
        m_powder->IsPhaseIndexValid(index, &valid);
        EXPECT_EQ(valid, expected) << index;
    }

    // The quartz phase has its peak, the calcite phase none; by id, label and index alike.
    const auto peakOf = [](const Variant& y) {
        // Starting from 0 makes an empty array look the same as a flat one, so the checks for
        // unknown phases below test the arrays for emptiness instead.
        double top = 0;
        for (double v : Numbers(y)) top = std::max(top, v);
        return top;
    };
    Variant x, y;
    ASSERT_EQ(m_powder->GetSinglePhaseProfileFromId(7, x.Receive(), y.Receive()), S_OK);
    // (40 - 20) / 0.01 gives 2000 points. The end of the range is not included, otherwise there
    // would be 2001.
    EXPECT_EQ(Numbers(x).size(), 2000u);
    EXPECT_GT(peakOf(y), 1.0);
    // This lookup goes by the label alone, unlike IsPhaseLabelValid, which wants the identifier as
    // well.
    ASSERT_EQ(m_powder->GetSinglePhaseProfileFromLabel(Bstr("calcite").Get(), x.Receive(), y.Receive()), S_OK);
    EXPECT_EQ(peakOf(y), 0.0);
    ASSERT_EQ(m_powder->GetSinglePhaseProfile(0, x.Receive(), y.Receive()), S_OK);
    EXPECT_GT(peakOf(y), 1.0);
    // Unknown phases: empty arrays.
    ASSERT_EQ(m_powder->GetSinglePhaseProfileFromId(3, x.Receive(), y.Receive()), S_OK);
    EXPECT_TRUE(Numbers(x).empty());
    ASSERT_EQ(m_powder->GetSinglePhaseProfile(5, x.Receive(), y.Receive()), S_OK);
    EXPECT_TRUE(Numbers(y).empty());

    // Removing what is not there changes nothing and says nothing.
    m_events.events.clear();
    // The identifier does not match, and indices 9 and 4 lie beyond the two phases. The calls
    // return S_OK all the same, so a caller cannot tell from the result whether a phase was
    // touched.
    EXPECT_EQ(m_powder->RemovePhaseByLabel(Bstr("quartz").Get(), -1), S_OK);
    EXPECT_EQ(m_powder->RemovePhase(9), S_OK);
    EXPECT_EQ(m_powder->SetPhasePeaks(4, Array({1}), Array({1})), S_OK);
    EXPECT_EQ(Changes(), 0u);
    EXPECT_EQ(m_powder->RemovePhaseByLabel(Bstr("quartz").Get(), 7), S_OK);
    m_powder->GetNPhases(&n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(Changes(), 1u);
    // Quartz is gone by now, so calcite with its new peak at 25 is the only phase that can lift
    // the whole pattern above 2.
    EXPECT_EQ(m_powder->SetPhasePeaksByLabel(Bstr("calcite").Get(), -1, Array({25}), Array({2})), S_OK);
    ASSERT_EQ(m_powder->GetProfile(x.Receive(), y.Receive()), S_OK);
    EXPECT_GT(peakOf(y), 2.0);
}

TEST_F(PowderClass, TheProfileIsTheModelsPatternAsTwoArrays) {
    // One normalised Gaussian of unit intensity, 0.1 degrees wide, no Ka2: it integrates to 1
    // and peaks at its position; unsorted peaks are sorted on the way in.
    ASSERT_EQ(m_powder->SetRange(20, 40, 0.005), S_OK);
    // The squared width is U tan²θ + V tanθ + W; with U and V at zero it is W at every angle, and
    // the square root of 0.01 is 0.1.
    ASSERT_EQ(m_powder->SetUVW(0, 0, 0.01), S_OK);
    ASSERT_EQ(m_powder->SetShapeFunction(GAUSSIAN), S_OK);
    ASSERT_EQ(m_powder->put_KAlpha2(0), S_OK);
    // Sorting has to move the intensities along with the positions. If only the positions were
    // sorted, the unit intensity would end up at 35 and the check for the top at 30 would fail.
    ASSERT_EQ(m_powder->AddPhase(Bstr("g").Get(), 1, Array({35, 30}), Array({0, 1})), S_OK);
    std::vector<double> x, y;
    Profile(x, y);
    ASSERT_EQ(x.size(), 4000u);
    ASSERT_EQ(y.size(), x.size());
    EXPECT_DOUBLE_EQ(x.front(), 20.0);
    double area = 0;
    std::size_t top = 0;
    // Sums height times step. The range ends 10 degrees from the peak on either side, a hundred
    // widths, so next to nothing of the Gaussian is cut off.
    for (std::size_t i = 0; i < y.size(); ++i) {
        area += y[i] * 0.005;
        if (y[i] > y[top]) top = i;
    }
    EXPECT_NEAR(area, 1.0, 1e-3);
    // 30 is itself a grid point, 20 + 2000 * 0.005, so the position can be checked far more
    // closely than one step.
    EXPECT_NEAR(x[top], 30.0, 1e-9);

    // With the background in use every point carries it.
    ASSERT_EQ(m_powder->SetBackgroundParams2(10, 0, 0, 0, 0, 0), S_OK);
    ASSERT_EQ(m_powder->put_AddBackground(1), S_OK);
    std::vector<double> x2, y2;
    Profile(x2, y2);
    ASSERT_EQ(y2.size(), y.size());
    EXPECT_NEAR(y2[0] - y[0], 10.0, 1e-12);
    EXPECT_NEAR(y2[top] - y[top], 10.0, 1e-9);
}

// Connecting takes over the radiation's present settings at once, with one event. From then on the
// powder follows the radiation's events, but announces only what alters its own pattern.
// Disconnecting leaves the settings as they last were.
TEST_F(PowderClass, AConnectedRadiationReachesThePatternAndItsPhasesUntilDisconnected) {
    ASSERT_EQ(m_powder->AddPhase(Bstr("a").Get(), 1, Array({30}), Array({1})), S_OK);
    ComPtr<IRadiation> radiation = MakeRadiation();
    ASSERT_EQ(radiation->put_Target(Bstr("Mo").Get()), S_OK);
    ASSERT_EQ(radiation->put_Ka2Exists(1), S_OK);
    // Adding the phase raised an event of its own, which must not count towards the one expected
    // from connecting.
    m_events.events.clear();

    ASSERT_EQ(m_powder->ConnectToRadiation(radiation.Get()), S_OK);
    EXPECT_EQ(Changes(), 1u);
    double l1 = 0, l2 = 0, ratio = 0, mo1 = 0, mo2 = 0;
    radiation->GetKa1(&mo1);
    radiation->GetKa2(&mo2);
    m_powder->GetKa2Properties(&l1, &l2, &ratio);
    EXPECT_EQ(l1, mo1);
    EXPECT_EQ(l2, mo2);
    // The phase that was there before follows too: its Ka2 line sits at the Mo position.
    auto& model = static_cast<kerbos::component::Powder*>(m_powder.Get())->Model();
    double p1 = 0, p2 = 0, pr = 0;
    model.GetPhase(0)->GetKa2Properties(p1, p2, pr);
    EXPECT_EQ(p1, mo1);
    EXPECT_EQ(p2, mo2);

    // Neutrons: no Ka2 any more, announced.
    m_events.events.clear();
    // Switching to neutrons clears Ka2 in the radiation itself, and the powder and its phase have
    // to follow.
    ASSERT_EQ(radiation->put_XRay(0), S_OK);
    EXPECT_EQ(Changes(), 1u);
    LONG ka2 = 1;
    m_powder->get_KAlpha2(&ka2);
    EXPECT_EQ(ka2, 0);
    EXPECT_EQ(model.GetPhase(0)->GetKa2(), 0);
    // A radiation event that changes nothing of the pattern says nothing.
    ASSERT_EQ(radiation->put_Ka2Ratio(0.4), S_OK);
    EXPECT_EQ(Changes(), 1u);

    ASSERT_EQ(m_powder->DisconnectFromRadiation(), S_OK);
    EXPECT_EQ(References(radiation.Get()), 1u);
    // The order matters: the radiation takes Ka2 only with X-rays on and a valid target. Set
    // earlier, Ka2 would stay off, and the powder's unchanged 0 would not show that it had stopped
    // listening.
    ASSERT_EQ(radiation->put_XRay(1), S_OK);
    ASSERT_EQ(radiation->put_Target(Bstr("Cu").Get()), S_OK);
    ASSERT_EQ(radiation->put_Ka2Exists(1), S_OK);
    m_powder->get_KAlpha2(&ka2);
    EXPECT_EQ(ka2, 0);
    EXPECT_EQ(Changes(), 1u);

    // UpdateRadiation takes the radiation once, without following it.
    ASSERT_EQ(m_powder->UpdateRadiation(radiation.Get()), S_OK);
    m_powder->get_KAlpha2(&ka2);
    EXPECT_EQ(ka2, 1);
    EXPECT_EQ(References(radiation.Get()), 1u);
}

// No DisconnectFromRadiation here: releasing the powder has to end the connection by itself. If
// the two objects kept each other alive, the count would stay above 1.
TEST_F(PowderClass, ReleasingAConnectedPowderLetsTheRadiationGo) {
    ComPtr<IRadiation> radiation = MakeRadiation();
    ASSERT_EQ(m_powder->ConnectToRadiation(radiation.Get()), S_OK);
    EXPECT_GT(References(radiation.Get()), 1u);
    m_events.Unadvise();
    m_powder.Reset();
    EXPECT_EQ(References(radiation.Get()), 1u);
}

TEST(PowderTypeLibrary, DescribesTheMembersInVtableOrderWithTheirDispatchIdentifiers) {
    const platform::com::TypeLibraryInfo& library = kerbos::component::KerbosTypeLibrary();
    const platform::com::InterfaceInfo* powder = library.FindInterface(IID_IPowder);
    ASSERT_NE(powder, nullptr);
    EXPECT_TRUE(powder->dual);
    // The five properties (1-4 and 25) have a get and a put each: 45 entries for 40 ids.
    std::vector<DISPID> expected;
    // Builds 1, 1, 2, 2, 3, 3, 4, 4, 5 and so on, with 25 doubled again, which is the order the
    // vtable has to keep.
    for (DISPID id = 1; id <= 40; ++id) {
        expected.push_back(id);
        if (id <= 4 || id == 25) expected.push_back(id);
    }
    std::vector<DISPID> ids;
    for (const auto& m : powder->methods) ids.push_back(m.id);
    EXPECT_EQ(ids, expected);
    // Index 0 is the get of the first property and index 1 its put. Identifiers 1 to 4 fill
    // indices 0 to 7, so from 5 on an identifier n starts at index n + 3, and 25 at 28.
    EXPECT_EQ(powder->methods[1].kind, platform::com::InvokeKind::PropertyPut);
    EXPECT_EQ(powder->methods[28].name, "SuspendEvents");
    EXPECT_EQ(powder->methods.back().name, "GetShapeFunction");

    const platform::com::InterfaceInfo* events = library.FindInterface("_IPowderEvents");
    ASSERT_NE(events, nullptr);
    // Sinks are called through Invoke, so the event interface is a plain dispatch interface
    // without a vtable part.
    EXPECT_FALSE(events->dual);
    ASSERT_EQ(events->methods.size(), 1u);
    EXPECT_EQ(events->methods[0].name, "ProfileChanged");
    EXPECT_EQ(events->methods[0].id, 1);
    EXPECT_EQ(library.FindCoClass(CLSID_Powder)->defaultInterface, "IPowder");
}

TEST_F(PowderClass, IDispatchReachesTheMembersByName) {
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(m_powder->QueryInterface(IID_IDispatch, dispatch.PutVoid()), S_OK);
    for (const auto& [name, id] : std::vector<std::pair<const char16_t*, DISPID>>{
             {u"KAlpha2", 1}, {u"GetProfile", 19}, {u"SuspendEvents", 25}, {u"GetShapeFunction", 40}}) {
        // GetIDsOfNames takes pointers to non-const text although it only reads the names.
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        DISPID found = 0;
        EXPECT_EQ(dispatch->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &found), S_OK);
        EXPECT_EQ(found, id);
    }

    // SetRange(20, 22, 0.5), then GetProfile of one phase: four points from 20.
    ASSERT_EQ(m_powder->AddPhase(Bstr("a").Get(), 1, Array({21}), Array({1})), S_OK);
    ASSERT_EQ(CallByName(*dispatch, "SetRange", DISPATCH_METHOD, {Variant(20.0), Variant(22.0), Variant(0.5)}).hr,
              S_OK);
    Variant x, y;
    // RefTo passes x and y by reference, so the out parameters of GetProfile arrive in them.
    ASSERT_EQ(CallByName(*dispatch, "GetProfile", DISPATCH_METHOD, {RefTo(x), RefTo(y)}).hr, S_OK);
    // The start and the step are exact in binary, so the points can be compared without a
    // tolerance; 22, the end, is left out.
    EXPECT_EQ(Numbers(x), std::vector<double>({20, 20.5, 21, 21.5}));
    EXPECT_EQ(Numbers(y).size(), 4u);
    const Outcome shape = CallByName(*dispatch, "GetShapeFunction", DISPATCH_METHOD);
    ASSERT_EQ(shape.hr, S_OK);
    // The test sets no shape, so this is the one a new powder starts with. The out parameter
    // arrives as the value of the call.
    EXPECT_EQ(shape.value.lVal, PVOIGT);

    // A refusal arrives as an exception with the model's reason.
    const Outcome refused = CallByName(*dispatch, "SetRange", DISPATCH_METHOD,
                                       {Variant(20.0), Variant(22.0), Variant(0.0)});
    // Invoke does not return the member's own failure code. It reports DISP_E_EXCEPTION, and
    // E_INVALIDARG travels in the exception information.
    EXPECT_EQ(refused.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(refused.scode, E_INVALIDARG);
    EXPECT_FALSE(refused.description.empty());
}

}  // namespace
