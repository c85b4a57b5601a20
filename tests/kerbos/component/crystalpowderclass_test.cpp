/*
 * Tests the object that turns a crystal's reflections into phase 0 of a powder pattern. Most tests
 * call Create, MakeSilicon and Connect in that order; the crystal's model then feeds the
 * reflection list, the list gives the phase its peaks, and the Powder object announces the new
 * profile to a recorder. Calls go in through the COM interfaces, while results are also read
 * straight from the C++ model and list behind them. Settings are read from a temporary registry at
 * creation, so a test that saves settings must do so before Create.
 */
#include "kerbos/component/crystalpowderclass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "kerbos/component/crystalaccess.h"
#include "kerbos/diffraction/powder.h"
#include "kerbos/diffraction/radiation.h"
#include "kerbos/ivexacrystal.h"
#include "kerbos/structure/crystal.h"
#include "platform/com/com.h"
#include "platform/registry_fixture.h"
#include "support/component/eventrecorder.h"
#include "support/component/latebinding.h"

namespace {

namespace com = platform::com;
using com::Bstr;
using com::ComPtr;
using com::Variant;
using kerbos::component::CrystalPowder;
using kerbos::component::ICrystalModelAccess;

constexpr double kPi = 3.14159265358979323846;

using late_binding::ErrorText;
using late_binding::Numbers;

// 2-theta in degrees of a d-spacing at a wavelength.
double TwoTheta(double d, double lambda) { return 2.0 * std::asin(lambda / (2.0 * d)) * 180.0 / kPi; }

// A crystal object as the library's Crystal class presents itself to CrystalPowder: the model
// behind ICrystalModelAccess and CrystalChanged(crystal, mask) through a connection point.
class FakeCrystal final
    : public com::ComObject<com::Implements<ICrystalModelAccess>, com::Implements<IConnectionPointContainer>> {
public:
    // m_changed points at an entry that m_points owns, so it is valid just as long as the list is
    // and is never freed separately.
    explicit FakeCrystal(IUnknown* outer) : ComObject(outer), m_points(this) {
        m_changed = &m_points.Add(IID_ICrystalEvents);
    }
    ~FakeCrystal() override { m_points.UnadviseAll(); }

    // The pointer leads into this object and carries no reference of its own, so a caller has to
    // hold the crystal for as long as it uses the model.
    CCrystal* CrystalModel() override { return &m_model; }
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override {
        return m_points.EnumConnectionPoints(points);
    }
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
        return m_points.FindConnectionPoint(iid, point);
    }

    // Editing m_model announces nothing by itself. A test first alters the model and then calls
    // this, which fires event 1 with the crystal's identity and the mask as its two arguments, in
    // that order.
    void Changed(std::uint32_t mask) {
        const Variant args[2] = {Variant(static_cast<IUnknown*>(GetInnerUnknown())),
                                 Variant(static_cast<std::int32_t>(mask))};
        // The span views an array of Variant as plain VARIANTs, which holds only while Variant
        // adds no data members to VARIANT.
        m_changed->Fire(1, std::span<const VARIANT>(static_cast<const VARIANT*>(args), 2));
    }
    std::size_t Sinks() const { return m_changed->ConnectionCount(); }

    // Public so that tests can edit the cell between events without going through an interface.
    CCrystal m_model;

private:
    com::ConnectionPointList m_points;
    com::ConnectionPoint* m_changed = nullptr;
};

// The titles that PowderTitleChanged carried, each its event's one argument.
std::vector<std::string> Titles(const EventRecorder& recorder) {
    std::vector<std::string> titles;
    for (const RecordedEvent& e : recorder.events) {
        EXPECT_EQ(e.id, DISPID_POWDER_TITLE_CHANGED);
        EXPECT_EQ(e.count, 1u);
        // The count is tested before types[0] is read. An event of the wrong shape still adds an
        // entry, so the returned list keeps one element per event and a comparison fails with a
        // readable text.
        titles.push_back(e.count == 1 && e.types[0] == VT_BSTR ? e.texts.at(0) : std::string("<not a text>"));
    }
    return titles;
}

// Holds one CrystalPowder, its Powder object, one fake crystal and a recorder for each of the two
// event interfaces.
class CrystalPowderClass : public TempRegistry {
protected:
    // Connections end first, while the objects that own the connection points are still held; the
    // references go next and the temporary registry last. The fixture is left empty enough to be
    // set up again, which the radiation test relies on when it calls this in mid-test.
    void TearDown() override {
        m_profileEvents.Unadvise();
        m_titleEvents.Unadvise();
        m_profileEvents.events.clear();
        m_titleEvents.events.clear();
        m_powder.Reset();
        m_object.Reset();
        m_crystal.Reset();
        TempRegistry::TearDown();
    }

    // A new CrystalPowder (reading the settings as they are now), its Powder and both recorders.
    void Create() {
        // A failed ASSERT here leaves only this helper, not the test that called it, so the
        // members may still be null when the test goes on.
        ASSERT_EQ(kerbos::component::CreateCrystalPowder(nullptr, ICrystalPowder::kIid, m_object.PutVoid()), S_OK);
        ComPtr<IUnknown> powder;
        // The property hands out a bare IUnknown, hence the second step to IPowder.
        ASSERT_EQ(m_object->get_Powder(powder.Put()), S_OK);
        ASSERT_EQ(powder->QueryInterface(IPowder::kIid, m_powder.PutVoid()), S_OK);
        ASSERT_EQ(m_profileEvents.Advise(m_powder.Get()), S_OK);
        ASSERT_EQ(m_titleEvents.Advise(m_object.Get()), S_OK);
    }

    // Silicon, a = 5.431 Angstrom, F d -3 m (origin choice 1: Si on 8a at the origin).
    void MakeSilicon() {
        ComPtr<IUnknown> unknown;
        ASSERT_EQ(com::CreateObject<FakeCrystal>(nullptr, IID_IUnknown, unknown.PutVoid()), S_OK);
        ComPtr<ICrystalModelAccess> access;
        ASSERT_EQ(unknown->QueryInterface(ICrystalModelAccess::kIid, access.PutVoid()), S_OK);
        // The downcast starts from ICrystalModelAccess, an interface FakeCrystal derives from.
        // When unknown and access go out of scope, m_crystal holds the only reference, and the
        // disconnecting test counts on that when it expects RefCount to be back at 1.
        m_crystal = static_cast<FakeCrystal*>(access.Get());
        CCrystal& model = m_crystal->m_model;
        ASSERT_TRUE(model.SetSpaceGroup("F d -3 m"));
        model.SetCellDegrees(5.431, 5.431, 5.431, 90, 90, 90);
        ASSERT_GE(model.AddAtomA("Si1", "Si", 0, 0, 0), 0);
    }

    // FakeCrystal inherits IUnknown through two interfaces, so the cast names the one through
    // which the argument is converted.
    HRESULT Connect() { return m_object->ConnectToCrystal(static_cast<ICrystalModelAccess*>(m_crystal.Get())); }

    // Reaches past the interface to the C++ object, which works because CreateCrystalPowder makes
    // it in this process. Call Create first, since m_object is dereferenced unchecked.
    CPowder& Model() { return static_cast<CrystalPowder*>(m_object.Get())->PowderObject().Model(); }
    CReflections& List() { return static_cast<CrystalPowder*>(m_object.Get())->Reflections(); }

    // The event being watched has id 1 in both event interfaces, so one helper serves both
    // recorders.
    static std::size_t Count(const EventRecorder& recorder) { return recorder.CountOf(1); }
    std::size_t ProfileChanges() const { return Count(m_profileEvents); }

    // The recorders outlive the connection points they are advised to.
    EventRecorder m_profileEvents{IID_IPowderEvents};
    EventRecorder m_titleEvents{IID_ICrystalPowderEvents};
    ComPtr<ICrystalPowder> m_object;
    ComPtr<IPowder> m_powder;
    ComPtr<FakeCrystal> m_crystal;
};

TEST_F(CrystalPowderClass, TheCrystalsReflectionsBecomePhaseZeroUnderTheObjectsTitle) {
    Create();
    MakeSilicon();
    ASSERT_EQ(m_object->SetRange(20, 60, 0.02), S_OK);
    // Whatever SetRange announced is dropped, so the count below belongs to the connection alone.
    m_profileEvents.events.clear();
    ASSERT_EQ(Connect(), S_OK);
    EXPECT_EQ(m_crystal->Sinks(), 1u);
    EXPECT_EQ(ProfileChanges(), 1u);

    ASSERT_EQ(Model().GetNPhases(), 1);
    const CPowderPhase& phase = *Model().GetPhase(0);
    EXPECT_EQ(phase.GetTitle(), "Untitled");
    // The id -1 marks the phase that the object made from its crystal. Phases added by a host in
    // these tests carry other ids, such as 3 and 4.
    EXPECT_EQ(phase.GetId(), -1);
    // Diamond structure, Cu Ka1, 20-60 degrees: 111, 220 and 311 (200 is absent, 222 allowed
    // but of zero structure factor; equivalents merged), ascending.
    std::vector<dataset_point> peaks;
    // A reflection that is allowed but has no intensity, as 222 here, may stay in the list, so
    // lines are picked by their height and not by the list's size.
    for (const dataset_point& p : phase.GetPeakList())
        if (p.y > 1e-9) peaks.push_back(p);
    ASSERT_EQ(peaks.size(), 3u);
    const double lambda = List().GetRadiation().GetLambda();
    const double a = 5.431;
    // In a cubic cell d = a / sqrt(h² + k² + l²), so the divisors are the roots of 3 for 111, 8
    // for 220 and 11 for 311. For 111, d is about 3.136 Angstrom, which puts the line near 28.44
    // degrees for Cu Ka1.
    EXPECT_NEAR(peaks[0].x, TwoTheta(a / std::sqrt(3.0), lambda), 1e-9);
    EXPECT_NEAR(peaks[1].x, TwoTheta(a / std::sqrt(8.0), lambda), 1e-9);
    EXPECT_NEAR(peaks[2].x, TwoTheta(a / std::sqrt(11.0), lambda), 1e-9);
    for (const dataset_point& p : peaks) EXPECT_GT(p.y, 0.0);
    EXPECT_EQ(List().GetExcludeAbsent(), 1);
    EXPECT_EQ(List().GetExcludeEquiv(), 1);
    EXPECT_EQ(List().GetExclude000(), 1);

    // The profile through the Powder object shows the 111 line.
    Variant x, y;
    ASSERT_EQ(m_powder->GetProfile(x.Receive(), y.Receive()), S_OK);
    const std::vector<double> xs = Numbers(x), ys = Numbers(y);
    // (60 - 20) / 0.02 gives 2000 points and not 2001, because the end of the range is not a point
    // itself.
    ASSERT_EQ(xs.size(), 2000u);
    const std::size_t top = static_cast<std::size_t>(std::max_element(ys.begin(), ys.end()) - ys.begin());
    // The highest sample lies on the grid, not on the line, so one step of 0.02 is allowed between
    // them.
    EXPECT_NEAR(xs[top], peaks[0].x, 0.02);
}

TEST_F(CrystalPowderClass, ACrystalChangeGivesNewPeaksAndOneProfileChanged) {
    Create();
    MakeSilicon();
    ASSERT_EQ(Connect(), S_OK);
    m_profileEvents.events.clear();
    // The larger cell widens d of 111 from about 3.136 to 3.233 Angstrom, so its line moves down
    // from about 28.44 to 27.57 degrees. Nothing is rebuilt until the event on the next line.
    m_crystal->m_model.SetCellDegrees(5.6, 5.6, 5.6, 90, 90, 90);
    m_crystal->Changed(CrystalCellChanged);
    // Replacing the peaks takes several steps inside the object, but a listener must hear of the
    // finished pattern just once.
    EXPECT_EQ(ProfileChanges(), 1u);
    ASSERT_EQ(Model().GetNPhases(), 1);
    const std::vector<dataset_point>& peaks = Model().GetPhase(0)->GetPeakList();
    ASSERT_FALSE(peaks.empty());
    EXPECT_NEAR(peaks[0].x, TwoTheta(5.6 / std::sqrt(3.0), List().GetRadiation().GetLambda()), 1e-9);
}

TEST_F(CrystalPowderClass, AnomalousDispersionIsOffByDefaultAndChangesThePeaksWhenOn) {
    Create();
    MakeSilicon();
    ASSERT_EQ(Connect(), S_OK);
    // Starts at -1, a value the property should not give, so a getter that succeeds without
    // writing would be noticed.
    LONG anomalous = -1;
    ASSERT_EQ(m_object->get_Anomalous(&anomalous), S_OK);
    EXPECT_EQ(anomalous, 0);
    // A copy, not a reference: switching dispersion on rebuilds the phase, and the old peaks are
    // needed for the comparison.
    const std::vector<dataset_point> plain = Model().GetPhase(0)->GetPeakList();
    ASSERT_FALSE(plain.empty());
    m_profileEvents.events.clear();

    ASSERT_EQ(m_object->put_Anomalous(1), S_OK);
    ASSERT_EQ(m_object->get_Anomalous(&anomalous), S_OK);
    EXPECT_EQ(anomalous, 1);
    EXPECT_EQ(List().GetAnomalous(), 1);
    EXPECT_EQ(ProfileChanges(), 1u);
    const std::vector<dataset_point>& dispersed = Model().GetPhase(0)->GetPeakList();
    ASSERT_EQ(dispersed.size(), plain.size());
    // Same positions; Si's f' at Cu Ka1 is positive, so the strong lines grow.
    EXPECT_EQ(dispersed[0].x, plain[0].x);
    // Asks for a growth of more than one percent, so that rounding cannot pass for the effect.
    EXPECT_GT(dispersed[0].y, plain[0].y * 1.01);
}

TEST_F(CrystalPowderClass, APhaseZeroThatIsNotTheCrystalsIsReplacedAtTheNextChange) {
    Create();
    MakeSilicon();
    ASSERT_EQ(Connect(), S_OK);
    // Emptying the pattern and adding two phases leaves a foreign phase 0 with id 3 and a second
    // phase with id 4. The next crystal change must drop both, taking the count from 2 to 1, and
    // put the crystal's own phase back.
    ASSERT_EQ(m_powder->Empty(), S_OK);
    ASSERT_EQ(m_powder->AddEmptyPhase(Bstr("other").Get(), 3), S_OK);
    ASSERT_EQ(m_powder->AddEmptyPhase(Bstr("third").Get(), 4), S_OK);
    m_profileEvents.events.clear();
    m_crystal->Changed(CrystalCellChanged);
    EXPECT_EQ(ProfileChanges(), 1u);
    ASSERT_EQ(Model().GetNPhases(), 1);
    EXPECT_EQ(Model().GetPhase(0)->GetTitle(), "Untitled");
    EXPECT_EQ(Model().GetPhase(0)->GetId(), -1);
    EXPECT_FALSE(Model().GetPhase(0)->GetPeakList().empty());
}

TEST_F(CrystalPowderClass, ANewTitleIsAnnouncedAndCarriedByPhaseZero) {
    EventRecorder sink(IID_ICrystalPowderEvents);  // a host's own sink beside the fixture's
    Create();
    MakeSilicon();
    ASSERT_EQ(Connect(), S_OK);
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(m_object->QueryInterface(IID_IConnectionPointContainer, container.PutVoid()), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(IID_ICrystalPowderEvents, point.Put()), S_OK);
    std::uint32_t cookie = 0;
    // The sink is advised directly and not through its own Advise, so this test keeps the cookie
    // and has to end the connection itself.
    ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);

    // Kept to show that a new title renames the phase and leaves its peaks in place.
    const std::size_t peaks = Model().GetPhase(0)->GetPeakList().size();
    ASSERT_EQ(m_object->put_Title(Bstr("Silicon").Get()), S_OK);
    EXPECT_EQ(Titles(sink), std::vector<std::string>{"Silicon"});
    EXPECT_EQ(Count(m_titleEvents), 1u);
    Bstr title;
    ASSERT_EQ(m_object->get_Title(title.Receive()), S_OK);
    EXPECT_EQ(title.Utf8(), "Silicon");
    EXPECT_EQ(Model().GetPhase(0)->GetTitle(), "Silicon");
    EXPECT_EQ(Model().GetPhase(0)->GetPeakList().size(), peaks);
    // The same title again says nothing; the next change keeps the phase.
    ASSERT_EQ(m_object->put_Title(Bstr("Silicon").Get()), S_OK);
    // Still 1: setting an equal title succeeds but raises no second event.
    EXPECT_EQ(Titles(sink).size(), 1u);
    m_crystal->Changed(CrystalCellChanged);
    EXPECT_EQ(Model().GetNPhases(), 1);
    EXPECT_EQ(Model().GetPhase(0)->GetTitle(), "Silicon");
    // The sink is a local that dies with this test body, before TearDown releases the object, so
    // the connection must end here.
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

TEST_F(CrystalPowderClass, AHostsOwnSuspensionOfThePowderEventsOutlastsTheUpdates) {
    Create();
    MakeSilicon();
    ASSERT_EQ(Connect(), S_OK);
    // The updates below must leave this flag as the host set it. If one of them cleared it on
    // finishing, the host would get events it had switched off.
    ASSERT_EQ(m_powder->put_SuspendEvents(1), S_OK);
    m_profileEvents.events.clear();
    m_crystal->m_model.SetCellDegrees(5.5, 5.5, 5.5, 90, 90, 90);
    m_crystal->Changed(CrystalCellChanged);
    ASSERT_EQ(m_object->SetRange(25, 50, 0.05), S_OK);
    EXPECT_EQ(ProfileChanges(), 0u);
    LONG suspended = 0;
    m_powder->get_SuspendEvents(&suspended);
    EXPECT_EQ(suspended, 1);
    ASSERT_EQ(m_powder->put_SuspendEvents(0), S_OK);
    // The cell change and the new range were both held back, and lifting the suspension reports
    // them together as one event, not two.
    EXPECT_EQ(ProfileChanges(), 1u);
}

TEST_F(CrystalPowderClass, SetRangeBoundsTheListAndThePatternOrIsRefusedWithoutChange) {
    Create();
    MakeSilicon();
    ASSERT_EQ(Connect(), S_OK);
    ASSERT_EQ(m_object->SetRange(20, 60, 0.05), S_OK);
    double lo = 0, hi = 0, step = 0;
    List().GetTwoThetaLimits(lo, hi, 1);
    // The list's limits are compared within a tolerance, whereas the pattern has to return the
    // three numbers exactly as given.
    EXPECT_NEAR(lo, 20, 1e-12);
    EXPECT_NEAR(hi, 60, 1e-12);
    m_powder->GetRange(&lo, &hi, &step);
    EXPECT_EQ(std::vector<double>({lo, hi, step}), std::vector<double>({20, 60, 0.05}));
    for (const dataset_point& p : Model().GetPhase(0)->GetPeakList()) {
        EXPECT_GE(p.x, 20.0);
        EXPECT_LE(p.x, 60.0);
    }

    // Each row breaks one rule only, so the expected message is unambiguous. The NaN rows matter
    // because NaN compares false with any number: a test such as step <= 0 would let it through.
    // Equal ends count as inconsistent, since the range would be empty.
    const struct {
        double lo, hi, step;
        const char* message;
    } refused[] = {
        {20, 60, 0, "Step size must be positive"},
        {20, 60, -0.1, "Step size must be positive"},
        {20, 60, std::nan(""), "Step size must be positive"},
        {60, 20, 0.1, "Range and step size are inconsistent"},
        {20, 20, 0.1, "Range and step size are inconsistent"},
        {std::nan(""), 20, 0.1, "Range and step size are inconsistent"},
    };
    // Cleared here so that the final count covers all seven refused calls, the six rows and the
    // oversized range.
    m_profileEvents.events.clear();
    for (const auto& r : refused) {
        SCOPED_TRACE(r.message);
        EXPECT_EQ(m_object->SetRange(r.lo, r.hi, r.step), E_INVALIDARG);
        EXPECT_EQ(ErrorText(), r.message);
    }
    // Too many points for the pattern: refused with the pattern's reason, the list untouched.
    EXPECT_EQ(m_object->SetRange(0, 170, 1e-8), E_INVALIDARG);
    EXPECT_FALSE(ErrorText().empty());
    // A step of 1e-8 over 170 degrees would need 17,000,000,000 points, although the step is
    // positive and the ends are in order. The upper limit must still be 60: had the list been
    // changed before the pattern refused, it would read 170 here.
    List().GetTwoThetaLimits(lo, hi, 1);
    EXPECT_NEAR(hi, 60, 1e-12);
    m_powder->GetRange(&lo, &hi, &step);
    EXPECT_EQ(std::vector<double>({lo, hi, step}), std::vector<double>({20, 60, 0.05}));
    EXPECT_EQ(ProfileChanges(), 0u);
}

TEST_F(CrystalPowderClass, ANewObjectTakesTheSavedPowderSettings) {
    PowderSettings saved;
    saved.twoThetaMin = 15;
    saved.twoThetaMax = 75;
    saved.twoThetaStep = 0.03;
    saved.shapeFunction = PEARSON7;
    saved.shapeParam = 2.5;
    saved.U = 0.004;
    saved.V = -0.002;
    saved.W = 0.02;
    saved.scale = 4;
    saved.zeroShift = 0.01;
    saved.useBackground = 1;
    // The zeros stand between non-zero values, so a lost or shifted coefficient shows up,
    // including the small last one.
    const double background[6] = {5, 0.1, 0.01, 0, 0, 1e-6};
    std::copy(background, background + 6, saved.background);
    // Must come before Create, which is when the object reads its settings.
    ASSERT_TRUE(saved.Write());
    Create();

    double lo = 0, hi = 0, step = 0;
    m_powder->GetRange(&lo, &hi, &step);
    // Compared exactly: the numbers have to survive being written to and read from the registry
    // without rounding.
    EXPECT_EQ(std::vector<double>({lo, hi, step}), std::vector<double>({15, 75, 0.03}));
    // The saved pattern range also bounds the reflection list, just as a call of SetRange does.
    List().GetTwoThetaLimits(lo, hi, 1);
    EXPECT_NEAR(lo, 15, 1e-12);
    EXPECT_NEAR(hi, 75, 1e-12);
    LONG shape = 0, flag = 0;
    double value = 0, u = 0, v = 0, w = 0;
    m_powder->GetShapeFunction(&shape);
    EXPECT_EQ(shape, PEARSON7);
    m_powder->GetShapeParameter(&value);
    EXPECT_EQ(value, 2.5);
    m_powder->GetUVW(&u, &v, &w);
    EXPECT_EQ(std::vector<double>({u, v, w}), std::vector<double>({0.004, -0.002, 0.02}));
    m_powder->GetScaleFactor(&value);
    EXPECT_EQ(value, 4);
    m_powder->get_ZeroError(&value);
    EXPECT_EQ(value, 0.01);
    m_powder->get_AddBackground(&flag);
    EXPECT_EQ(flag, 1);
    Variant coefficients;
    ASSERT_EQ(m_powder->GetBackgroundParams(coefficients.Receive()), S_OK);
    EXPECT_EQ(Numbers(coefficients), std::vector<double>(background, background + 6));
}

TEST_F(CrystalPowderClass, TheSavedRadiationsKa2PropertiesReachThePowderFromTheStart) {
    const struct {
        const char* what;
        std::function<void(CRadiation&)> set;
    } radiations[] = {
        {"Mo", [](CRadiation& r) { ASSERT_TRUE(r.SetTarget("Mo")), r.SetXRay(1), r.SetKa2(1); }},
        {"neutrons", [](CRadiation& r) { r.SetLambda(1.8), r.SetXRay(0); }},
    };
    // Every pass needs a newly created object, because the point is what it picks up from the
    // registry at the start.
    for (const auto& r : radiations) {
        SCOPED_TRACE(r.what);
        CRadiation saved;
        r.set(saved);
        ASSERT_TRUE(saved.WriteRegistry());
        Create();
        const CRadiation& radiation = List().GetRadiation();
        ASSERT_EQ(radiation.IsXRay(), saved.IsXRay());
        // Ka2 counts only for X-rays, so the flag expected for neutrons is 0 whatever the
        // radiation's own Ka2 setting says.
        const int ka2 = radiation.IsXRay() && radiation.IsKa2() ? 1 : 0;
        LONG flag = -1;
        double l1 = 0, l2 = 0, ratio = 0;
        m_powder->get_KAlpha2(&flag);
        EXPECT_EQ(flag, ka2);
        m_powder->GetKa2Properties(&l1, &l2, &ratio);
        EXPECT_EQ(l1, radiation.GetLambda());
        // The second wavelength is compared only where there is a Ka2 line.
        if (ka2) {
            EXPECT_EQ(l2, radiation.GetKa2());
        }

        // The crystal's phase carries them: in stick mode a neutron pattern has one line per
        // reflection, an X-ray one with Ka2 two.
        MakeSilicon();
        // Stick mode makes the number of points follow the number of lines instead of the range
        // and step. It is set before connecting, so the crystal's phase is built under it.
        ASSERT_EQ(m_powder->SetShapeFunction(STICK), S_OK);
        ASSERT_EQ(Connect(), S_OK);
        const CPowderPhase& phase = *Model().GetPhase(0);
        EXPECT_EQ(phase.GetKa2(), ka2);
        double p1 = 0, p2 = 0, pr = 0;
        phase.GetKa2Properties(p1, p2, pr);
        EXPECT_EQ(p1, l1);
        Variant x, y;
        ASSERT_EQ(m_powder->GetProfile(x.Receive(), y.Receive()), S_OK);
        // For n reflections Mo with Ka2 gives 2n points, and neutrons give n.
        EXPECT_EQ(Numbers(x).size(), phase.GetPeakList().size() * (ka2 ? 2 : 1));
        // Releases this pass's objects and starts the next with a new temporary registry. The
        // references radiation and phase point into the released object, so nothing may use them
        // after this. The SetUp after the last pass leaves a fixture for the framework's own
        // TearDown.
        TearDown();
        SetUp();
    }
}

TEST_F(CrystalPowderClass, DisconnectingLetsTheCrystalGoAndStopsFollowingIt) {
    Create();
    MakeSilicon();
    ASSERT_EQ(Connect(), S_OK);
    // While connected, the object holds at least one reference to the crystal beside m_crystal's.
    EXPECT_GT(m_crystal->RefCount(), 1u);
    ASSERT_EQ(m_object->DisconnectFromCrystal(), S_OK);
    EXPECT_EQ(m_crystal->Sinks(), 0u);
    // Only m_crystal's own reference is left, so both the sink and the reference to the crystal
    // were given up.
    EXPECT_EQ(m_crystal->RefCount(), 1u);
    m_profileEvents.events.clear();
    m_crystal->m_model.SetCellDegrees(6, 6, 6, 90, 90, 90);
    m_crystal->Changed(CrystalCellChanged);
    EXPECT_EQ(ProfileChanges(), 0u);

    // Releasing a connected object lets the crystal go too.
    ASSERT_EQ(Connect(), S_OK);
    // The test gives up all it holds on the object, connections as well as pointers. A reference
    // left behind could keep the object alive, and the crystal with it.
    m_profileEvents.Unadvise();
    m_titleEvents.Unadvise();
    m_powder.Reset();
    m_object.Reset();
    EXPECT_EQ(m_crystal->Sinks(), 0u);
    EXPECT_EQ(m_crystal->RefCount(), 1u);
}

TEST_F(CrystalPowderClass, ACrystalFacadeWithoutEventsIsReadAsItIsAtEveryRebuild) {
    Create();
    ComPtr<IVexaCrystal> facade;
    ASSERT_EQ(kerbos::component::CreateVexaCrystal(nullptr, IVexaCrystal::kIid, facade.PutVoid()), S_OK);
    VARIANT_BOOL ok = VARIANT_FALSE;
    LONG index = -1;
    ASSERT_EQ(facade->SetSpaceGroup(Bstr("F d -3 m").Get(), &ok), S_OK);
    // The facade reports twice: the HRESULT says the call worked, and this flag that the space
    // group was accepted.
    ASSERT_EQ(ok, VARIANT_TRUE);
    ASSERT_EQ(facade->SetCellParameters(5.431, 5.431, 5.431, 90, 90, 90), S_OK);
    ASSERT_EQ(facade->AddAsymmUnitAtom2(Bstr("Si").Get(), 0, 0, 0, 1, &index), S_OK);
    ASSERT_EQ(m_object->ConnectToCrystal(facade.Get()), S_OK);
    const double before = Model().GetPhase(0)->GetPeakList().at(0).y;
    EXPECT_GT(before, 0.0);

    // The facade defers the unit cell of an added atom until its model is asked for; a rebuild
    // asks for it, so the new atom (on 16c of origin choice 1) changes the 1 1 1 intensity.
    ASSERT_EQ(facade->AddAsymmUnitAtom2(Bstr("O").Get(), 0.125, 0.125, 0.125, 1, &index), S_OK);
    // The facade sends no event, so a new range is used here to force the rebuild that reads the
    // crystal again.
    ASSERT_EQ(m_object->SetRange(20, 60, 0.02), S_OK);
    const double after = Model().GetPhase(0)->GetPeakList().at(0).y;
    // The threshold is relative to the first intensity, since the absolute scale of the peaks does
    // not matter here.
    EXPECT_GT(std::abs(after - before), 1e-6 * before);
    ASSERT_EQ(m_object->DisconnectFromCrystal(), S_OK);
}

TEST_F(CrystalPowderClass, OnlyCrystalObjectsOfThisLibraryConnect) {
    Create();
    EXPECT_EQ(m_object->ConnectToCrystal(nullptr), E_INVALIDARG);
    // A valid COM object that is no crystal is refused with the same code as null, and the caller
    // also gets a text.
    EXPECT_EQ(m_object->ConnectToCrystal(m_powder.Get()), E_INVALIDARG);
    EXPECT_FALSE(ErrorText().empty());
}

TEST(CrystalPowderTypeLibrary, DescribesTheMembersInVtableOrderAndTheEvent) {
    const platform::com::TypeLibraryInfo& library = kerbos::component::KerbosTypeLibrary();
    const platform::com::InterfaceInfo* object = library.FindInterface(IID_ICrystalPowder);
    ASSERT_NE(object, nullptr);
    std::vector<std::pair<DISPID, std::string>> members;
    for (const auto& m : object->methods) members.emplace_back(m.id, m.name);
    // Title and Anomalous are listed twice under one id, because reading and writing a property
    // are separate vtable entries that share a DISPID. The order matters as much as the ids:
    // early-bound callers go by position.
    EXPECT_EQ(members, (std::vector<std::pair<DISPID, std::string>>{{1, "ConnectToCrystal"},
                                                                    {2, "DisconnectFromCrystal"},
                                                                    {3, "ShowDialog"},
                                                                    {4, "Title"},
                                                                    {4, "Title"},
                                                                    {5, "SetRange"},
                                                                    {6, "Powder"},
                                                                    {7, "Anomalous"},
                                                                    {7, "Anomalous"}}));
    // Looked up by name this time, which also checks the leading underscore of the event
    // interface's name.
    const platform::com::InterfaceInfo* events = library.FindInterface("_ICrystalPowderEvents");
    ASSERT_NE(events, nullptr);
    ASSERT_EQ(events->methods.size(), 1u);
    EXPECT_EQ(events->methods[0].name, "PowderTitleChanged");
    ASSERT_EQ(events->methods[0].params.size(), 1u);
    EXPECT_EQ(events->methods[0].params[0].type, VT_BSTR);
}

TEST_F(CrystalPowderClass, IDispatchReachesTheMembersAndThePowderByName) {
    Create();
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(m_object->QueryInterface(IID_IDispatch, dispatch.PutVoid()), S_OK);
    for (const auto& [name, id] : std::vector<std::pair<const char16_t*, DISPID>>{
             {u"ConnectToCrystal", 1}, {u"ShowDialog", 3}, {u"Title", 4}, {u"SetRange", 5}, {u"Powder", 6}}) {
        // GetIDsOfNames takes an array of non-const strings, hence the cast on a literal that must
        // not be written to.
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        DISPID found = 0;
        EXPECT_EQ(dispatch->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &found), S_OK);
        EXPECT_EQ(found, id);
    }
    Variant powder;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // 6 is the id of Powder, as found by name in the loop above.
    ASSERT_EQ(dispatch->Invoke(6, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &powder, nullptr,
                               nullptr),
              S_OK);
    ASSERT_EQ(powder.vt, VT_UNKNOWN);
    ComPtr<IPowder> reached;
    EXPECT_EQ(powder.punkVal->QueryInterface(IPowder::kIid, reached.PutVoid()), S_OK);
    // The pointers must be equal: the property returns the one Powder object each time, so
    // late-bound and early-bound callers share its state and events.
    EXPECT_EQ(reached.Get(), m_powder.Get());
}

}  // namespace
