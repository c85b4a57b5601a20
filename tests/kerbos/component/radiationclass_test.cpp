/*
 * Exercises the COM radiation object: its wavelength, target element, X-ray and Ka2 settings, and
 * the conversions between d-spacings and angles. Objects come from the library's class factory,
 * apart from the aggregated one, and start from the settings saved in the test's own registry. The
 * tests of changes and refusals read the settings into a State, compare it as a whole, and use an
 * EventRecorder to see whether the change was announced. Further tests reach the same object
 * through the dialog hook, the model access interface, IDispatch and an aggregating outer object.
 */
#include "kerbos/component/radiationclass.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "aggregation.h"
#include "kerbos/component/creators.h"
#include "kerbos/component/module.h"
#include "kerbos/diffraction/diffractionhooks.h"
#include "kerbos/structure/profile.h"
#include "platform/com/com.h"
#include "platform/registry_fixture.h"
#include "support/component/eventrecorder.h"
#include "support/component/latebinding.h"

namespace {

using kerbos::component::IRadiationModelAccess;
using kerbos::component::Module;
using late_binding::CallByName;
using late_binding::ExpectErrorInfoFor;
using late_binding::Outcome;
using platform::com::Bstr;
using platform::com::ComPtr;
using platform::com::Variant;

// Wavelengths in Angstrom, written out here and not read from the library, so that a changed value
// in the library's table makes the tests fail.
constexpr double kCuKa1 = 1.54056, kCuKa2 = 1.54439, kCuKb1 = 1.39222, kCuKb2 = 1.38102;
constexpr double kMoKa1 = 0.7093;

double Deg(double radians) { return radians * 180.0 / M_PI; }
// Bragg's law, lambda = 2 d sin(theta), solved for 2 theta in radians. It needs lambda <= 2d,
// beyond which asin gives NaN. For 1.54056 and d = 3.1355 the sine is 0.2457 and 2 theta about
// 28.44 degrees.
double TwoTheta(double lambda, double d) { return 2.0 * std::asin(lambda / (2.0 * d)); }

// What a host can read of a radiation object.
struct State {
    double wavelength = 0;
    std::string target;
    // -1 is a value no test expects, so a getter that leaves its out parameter alone shows up. The
    // order of the members matters, because the expected states are written as plain lists:
    // wavelength, target, valid, xray, ka2, ratio.
    LONG valid = -1, xray = -1, ka2 = -1;
    double ratio = -1;
};

// Uses EXPECT throughout, so one failing getter does not keep the others from being read.
State Read(IRadiation& radiation) {
    State s;
    Bstr target;
    EXPECT_EQ(radiation.get_Wavelength(&s.wavelength), S_OK);
    EXPECT_EQ(radiation.get_Target(target.Receive()), S_OK);
    EXPECT_EQ(radiation.IsTargetValid(&s.valid), S_OK);
    EXPECT_EQ(radiation.get_XRay(&s.xray), S_OK);
    EXPECT_EQ(radiation.get_Ka2Exists(&s.ka2), S_OK);
    EXPECT_EQ(radiation.get_Ka2Ratio(&s.ratio), S_OK);
    s.target = target.Utf8();
    return s;
}

// Failures are reported at these lines and not at the caller's, so the text in what is the only
// sign of which case went wrong. The doubles are allowed the few last-place units of
// EXPECT_DOUBLE_EQ.
void ExpectState(const State& actual, const State& expected, const std::string& what) {
    EXPECT_DOUBLE_EQ(actual.wavelength, expected.wavelength) << what;
    EXPECT_EQ(actual.target, expected.target) << what;
    EXPECT_EQ(actual.valid, expected.valid) << what;
    EXPECT_EQ(actual.xray, expected.xray) << what;
    EXPECT_EQ(actual.ka2, expected.ka2) << what;
    EXPECT_DOUBLE_EQ(actual.ratio, expected.ratio) << what;
}

// The state of a new object when nothing has been saved, and also the state that every refused
// call has to leave behind.
const State kCopperDefault{kCuKa1, "Cu", 1, 1, 1, 0.5};

// Every test reads the radiation settings from an empty registry of its own.
class RadiationClass : public TempRegistry {
protected:
    // Created the way the runtime creates it: the class factory of the class table.
    static ComPtr<IRadiation> Create() {
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(DllGetClassObject(CLSID_Radiation, IID_IClassFactory, factory.PutVoid()), S_OK);
        ComPtr<IRadiation> radiation;
        // EXPECT does not leave the function, so a missing factory is stepped over here and the
        // caller receives an empty pointer.
        if (factory) {
            EXPECT_EQ(factory->CreateInstance(nullptr, IRadiation::kIid, radiation.PutVoid()), S_OK);
        }
        return radiation;
    }
    // Returns the pointer by which COM defines an object's identity, for comparison with an
    // event's sender. It carries no reference, so callers must neither release nor keep it.
    static IUnknown* Identity(IRadiation& radiation) {
        ComPtr<IUnknown> identity;
        EXPECT_EQ(radiation.QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
        return identity.Get();  // the object stays alive through the caller's reference
    }
};

TEST_F(RadiationClass, IsCreatedByItsClassIdentifierWithTheSavedDefaultRadiation) {
    // The count is taken relative to its starting value. The block below owns every pointer to the
    // object, so a reference leaked by the factory or by a query would keep the count one too high
    // after it ends.
    const long before = Module().Count();
    {
        const ComPtr<IRadiation> radiation = Create();
        ASSERT_TRUE(radiation);
        EXPECT_EQ(Module().Count(), before + 1);
        ExpectState(Read(*radiation), kCopperDefault, "empty settings");

        ComPtr<IDispatch> dispatch;
        ComPtr<IConnectionPointContainer> container;
        ComPtr<IRadiationModelAccess> access;
        ASSERT_EQ(radiation.As(dispatch), S_OK);
        ASSERT_EQ(radiation.As(container), S_OK);
        ASSERT_EQ(radiation.As(access), S_OK);
        ExpectErrorInfoFor<IRadiation>(*radiation, IID_IDispatch);
        ComPtr<IConnectionPoint> point;
        EXPECT_EQ(container->FindConnectionPoint(IID_IRadiationEvents, point.Put()), S_OK);
        // The events interface of another class is refused, so a sink cannot subscribe to events
        // this object never raises.
        EXPECT_EQ(container->FindConnectionPoint(IID_IReflectionsEvents, point.Put()), CONNECT_E_NOCONNECTION);
        EXPECT_DOUBLE_EQ(access->RadiationModel()->GetLambda(), kCuKa1);
    }
    EXPECT_EQ(Module().Count(), before);

    // The saved default is the one a new object starts from, and the one SetDefaultTarget
    // returns to.
    ASSERT_EQ(kerbos::profile::WriteString("Radiation", "TargetName", "Mo"), 1);
    const ComPtr<IRadiation> molybdenum = Create();
    ExpectState(Read(*molybdenum), {kMoKa1, "Mo", 1, 1, 1, 0.5}, "saved Mo");
    // A free wavelength drops the target and Ka2, which leaves SetDefaultTarget something to
    // restore.
    ASSERT_EQ(molybdenum->put_Wavelength(2.0), S_OK);
    ASSERT_EQ(molybdenum->SetDefaultTarget(), S_OK);
    ExpectState(Read(*molybdenum), {kMoKa1, "Mo", 1, 1, 1, 0.5}, "back to the saved Mo");
    // From neutrons too it comes back with the saved Ka2.
    ASSERT_EQ(molybdenum->put_XRay(0), S_OK);
    ASSERT_EQ(molybdenum->SetDefaultTarget(), S_OK);
    ExpectState(Read(*molybdenum), {kMoKa1, "Mo", 1, 1, 1, 0.5}, "saved Mo after neutrons");
}

// The cases form one sequence on a single object: the ratio of 0.25, once set, is expected in
// every later state. SetTargetWavelength(0.7095) finds Mo because its line at 0.7093 is only
// 0.0002 away, within the 0.001 allowed, and the wavelength stays at the value passed in, not at
// the line.
TEST_F(RadiationClass, EveryAcceptedChangeRaisesOneRadiationChangedFromTheObject) {
    EventRecorder events(IID_IRadiationEvents);
    const ComPtr<IRadiation> radiation = Create();
    ASSERT_EQ(events.Advise(radiation.Get()), S_OK);

    struct Case {
        const char* what;
        std::function<HRESULT(IRadiation&)> change;
        State expected;
    };
    // Ka2 can be on only with a valid target and X-rays. Losing either clears it, and getting it
    // back does not set it again. Asking for Ka2 without them is no error: the call returns S_OK,
    // the flag stays 0 and the event is still raised. Any non-zero flag is read back as 1, as with
    // 7 for Ka2 and -1 for X-rays.
    const Case cases[] = {
        {"Target put, any case",
         [](IRadiation& r) { return r.put_Target(Bstr(std::string_view("mo")).Get()); },
         {kMoKa1, "Mo", 1, 1, 1, 0.5}},
        {"target by atomic number", [](IRadiation& r) { return r.SetTargetZ(29); }, kCopperDefault},
        {"target by a nearby wavelength keeps the wavelength",
         [](IRadiation& r) { return r.SetTargetWavelength(0.7095); },
         {0.7095, "Mo", 1, 1, 1, 0.5}},
        {"Ka2Ratio", [](IRadiation& r) { return r.put_Ka2Ratio(0.25); }, {0.7095, "Mo", 1, 1, 1, 0.25}},
        {"Ka2Exists off", [](IRadiation& r) { return r.put_Ka2Exists(0); }, {0.7095, "Mo", 1, 1, 0, 0.25}},
        {"Ka2Exists on again", [](IRadiation& r) { return r.put_Ka2Exists(7); }, {0.7095, "Mo", 1, 1, 1, 0.25}},
        {"a free wavelength drops target and Ka2",
         [](IRadiation& r) { return r.put_Wavelength(1.0); },
         {1.0, "Undefined", 0, 1, 0, 0.25}},
        {"Ka2 needs a valid target",
         [](IRadiation& r) { return r.put_Ka2Exists(1); },
         {1.0, "Undefined", 0, 1, 0, 0.25}},
        {"a target again leaves Ka2 off",
         [](IRadiation& r) { return r.SetTargetZ(29); },
         {kCuKa1, "Cu", 1, 1, 0, 0.25}},
        {"Ka2 with a target", [](IRadiation& r) { return r.put_Ka2Exists(1); }, {kCuKa1, "Cu", 1, 1, 1, 0.25}},
        {"neutrons clear Ka2", [](IRadiation& r) { return r.put_XRay(0); }, {kCuKa1, "Cu", 1, 0, 0, 0.25}},
        {"Ka2 needs X-rays", [](IRadiation& r) { return r.put_Ka2Exists(1); }, {kCuKa1, "Cu", 1, 0, 0, 0.25}},
        {"X-rays again (any non-zero)", [](IRadiation& r) { return r.put_XRay(-1); }, {kCuKa1, "Cu", 1, 1, 0, 0.25}},
    };
    for (const Case& c : cases) {
        events.events.clear();
        // Fatal, because the expected states of the later cases build on this one.
        ASSERT_EQ(c.change(*radiation), S_OK) << c.what;
        ExpectState(Read(*radiation), c.expected, c.what);
        ASSERT_EQ(events.events.size(), 1u) << c.what;
        EXPECT_EQ(events.events[0].id, DISPID_RADIATION_CHANGED) << c.what;
        EXPECT_EQ(events.events[0].sender, Identity(*radiation)) << c.what;
    }
    EXPECT_EQ(events.Unadvise(), S_OK);
    // Ag is a valid change from Cu, so there is something to announce. The one event still
    // recorded belongs to the last case of the loop, after which the recorder was not cleared.
    ASSERT_EQ(radiation->SetTargetZ(47), S_OK);
    EXPECT_EQ(events.events.size(), 1u) << "an unadvised sink hears nothing";
}

// Unlike the accepted changes, these cases do not build on one another: each begins and ends at
// the copper default.
TEST_F(RadiationClass, ARefusedValueChangesNothingRaisesNothingAndIsNamedInTheError) {
    EventRecorder events(IID_IRadiationEvents);
    const ComPtr<IRadiation> radiation = Create();
    ASSERT_EQ(events.Advise(radiation.Get()), S_OK);
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case {
        std::function<HRESULT(IRadiation&)> change;
        std::string message;
    };
    // A null string is treated as an empty one and named as "" in the message. 0 and 101 are the
    // nearest atomic numbers outside the allowed range. NaN and infinity have cases of their own
    // because a plain test for a positive value lets infinity through, and every ordered
    // comparison with NaN is false.
    const Case cases[] = {
        {[](IRadiation& r) { return r.put_Target(Bstr(std::string_view("Xx")).Get()); },
         "Unrecognised target element \"Xx\""},
        {[](IRadiation& r) { return r.put_Target(nullptr); }, "Unrecognised target element \"\""},
        {[](IRadiation& r) { return r.SetTargetZ(0); }, "No target element has atomic number 0 (targets are 1 to 100)"},
        {[](IRadiation& r) { return r.SetTargetZ(101); },
         "No target element has atomic number 101 (targets are 1 to 100)"},
        {[](IRadiation& r) { return r.SetTargetWavelength(3.3); },
         "No target element has a K-alpha1 line within 0.001 Angstrom of the wavelength 3.3"},
        {[](IRadiation& r) { return r.put_Wavelength(0.0); },
         "Wavelength must be a positive number of Angstrom, not 0"},
        {[](IRadiation& r) { return r.put_Wavelength(-1.5); },
         "Wavelength must be a positive number of Angstrom, not -1.5"},
        {[nan](IRadiation& r) { return r.put_Wavelength(nan); },
         "Wavelength must be a positive number of Angstrom, not nan"},
        {[](IRadiation& r) { return r.put_Wavelength(HUGE_VAL); },
         "Wavelength must be a positive number of Angstrom, not inf"},
        {[](IRadiation& r) { return r.put_Ka2Ratio(-0.1); }, "Ka2Ratio must be a number of at least 0, not -0.1"},
        {[nan](IRadiation& r) { return r.put_Ka2Ratio(nan); }, "Ka2Ratio must be a number of at least 0, not nan"},
    };
    for (const Case& c : cases) {
        const HRESULT hr = c.change(*radiation);
        EXPECT_EQ(hr, E_INVALIDARG) << c.message;
        // Has to come before Read, whose calls on the object may replace the error information.
        EXPECT_EQ(platform::com::TakeErrorDescription(hr), c.message);
        ExpectState(Read(*radiation), kCopperDefault, c.message);
    }
    // The recorder is never cleared in this test, so one check covers all the cases.
    EXPECT_TRUE(events.events.empty());
}

TEST_F(RadiationClass, AnglesFollowTheDegreesFlagAndAnUnreachableAngleIsTheLargestDouble) {
    const ComPtr<IRadiation> radiation = Create();
    using Conversion = HRESULT (IRadiation::*)(double, LONG, double*);
    struct Case {
        const char* what;
        Conversion member;
        double argument;  // a d-spacing, or 2 theta in radians
        double expected;  // radians, or a d-spacing
        bool resultIsAngle;
    };
    const double d = 3.1355;  // silicon 111
    const double tt = TwoTheta(kCuKa1, d);
    // A spacing is unreachable when lambda / 2d exceeds 1: 1.54056 / (2 * 0.5) is 1.54, and
    // 1.47635 / (2 * 0.7) is 1.05. For the Ka2 position the spacing stays the same, so the sine of
    // theta grows with the wavelength, by 1.54439 / 1.54056, which moves the line about 0.07
    // degrees up.
    const Case cases[] = {
        {"GetTwoTheta", &IRadiation::GetTwoTheta, d, tt, true},
        {"GetTwoTheta unreachable", &IRadiation::GetTwoTheta, 0.5, DBL_MAX, true},
        {"GetKa2Position", &IRadiation::GetKa2Position, tt, 2.0 * std::asin(std::sin(tt / 2.0) * kCuKa2 / kCuKa1),
         true},
        {"GetTwoThetaKb1", &IRadiation::GetTwoThetaKb1, d, TwoTheta(kCuKb1, d), true},
        {"GetTwoThetaKb2", &IRadiation::GetTwoThetaKb2, d, TwoTheta(kCuKb2, d), true},
        {"GetTwoThetaTungsten", &IRadiation::GetTwoThetaTungsten, d, TwoTheta(1.47635, d), true},
        {"GetTwoThetaTungsten unreachable", &IRadiation::GetTwoThetaTungsten, 0.7, DBL_MAX, true},
    };
    for (const Case& c : cases) {
        double radians = 0, degrees = 0;
        ASSERT_EQ(((*radiation).*c.member)(c.argument, 0, &radians), S_OK) << c.what;
        EXPECT_NEAR(radians, c.expected, 1e-12) << c.what;
        // The flag governs angles going in as well as coming out. GetKa2Position is the only
        // member here that takes an angle, so its argument has to be in degrees when the flag is
        // set, while a d-spacing is passed unchanged.
        const bool argumentIsAngle = c.member == &IRadiation::GetKa2Position;
        ASSERT_EQ(((*radiation).*c.member)(argumentIsAngle ? Deg(c.argument) : c.argument, 1, &degrees), S_OK);
        // DBL_MAX is a mark and not an angle: converting it to degrees would overflow to infinity.
        if (c.expected == DBL_MAX) {
            EXPECT_EQ(degrees, DBL_MAX) << c.what << ": the mark is the same in degrees";
        } else {
            EXPECT_NEAR(degrees, Deg(c.expected), 1e-10) << c.what;
        }
    }
    double dRadians = 0, dDegrees = 0;
    // The way back: the angle computed from d has to give d again. The 7 in the second call shows
    // that any non-zero flag means degrees.
    ASSERT_EQ(radiation->GetDSpacing(tt, 0, &dRadians), S_OK);
    ASSERT_EQ(radiation->GetDSpacing(Deg(tt), 7, &dDegrees), S_OK);
    EXPECT_NEAR(dRadians, d, 1e-12);
    EXPECT_NEAR(dDegrees, d, 1e-12);

    // The lines of the target, and none without one.
    const std::vector<HRESULT (IRadiation::*)(double*)> lines = {&IRadiation::GetKa1, &IRadiation::GetKa2,
                                                                 &IRadiation::GetKb1, &IRadiation::GetKb2};
    const double copper[] = {kCuKa1, kCuKa2, kCuKb1, kCuKb2};
    // Pairs the getters with the wavelengths by position, so both lists have to keep the same
    // order.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        double value = -1;
        ASSERT_EQ(((*radiation).*lines[i])(&value), S_OK);
        EXPECT_DOUBLE_EQ(value, copper[i]) << "line " << i;
    }
    // No target element goes with 1.2, so the lines have no source. The getters still succeed and
    // have to write 0 over the -1.
    ASSERT_EQ(radiation->put_Wavelength(1.2), S_OK);
    for (const auto line : lines) {
        double value = -1;
        ASSERT_EQ(((*radiation).*line)(&value), S_OK);
        EXPECT_EQ(value, 0.0);
    }
    // At wavelength 1.2 a spacing of 1.0 is reachable, the sine being 0.6, so the null pointer is
    // the only reason to fail.
    EXPECT_EQ(radiation->GetTwoTheta(1.0, 0, nullptr), E_POINTER);
}

// The hook edits the model directly and raises nothing itself. ShowDialog raises the event
// afterwards, and only if the answer was 1.
TEST_F(RadiationClass, ShowDialogGoesThroughTheHookAndAnnouncesOnlyOK) {
    // Starts from a copy of the hooks in force, so only the dialog is replaced. The previous set
    // is put back at the end because it is shared with other tests.
    kerbos::DiffractionHooks hooks = kerbos::GetDiffractionHooks();
    long answer = 0;
    // Captures answer by reference, so assigning to it further down changes what the installed
    // hook does next.
    hooks.radiationDialog = [&](CRadiation& edited) {
        if (answer == 1) edited.SetTarget("Ag");
        return answer;
    };
    const kerbos::DiffractionHooks previous = kerbos::SetDiffractionHooks(hooks);

    EventRecorder events(IID_IRadiationEvents);
    const ComPtr<IRadiation> radiation = Create();
    ASSERT_EQ(events.Advise(radiation.Get()), S_OK);
    LONG result = -1;
    ASSERT_EQ(radiation->ShowDialog(&result), S_OK);
    // Cancel is a successful call with the result 0, not a failure code.
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(events.events.empty()) << "Cancel changes nothing";
    answer = 1;
    ASSERT_EQ(radiation->ShowDialog(&result), S_OK);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Read(*radiation).target, "Ag");
    EXPECT_EQ(events.events.size(), 1u);

    // With no dialog installed ShowDialog behaves as on Cancel: S_OK, the result 0, and the event
    // count still at the 1 from the accepted dialog.
    kerbos::SetDiffractionHooks(kerbos::DiffractionHooks{});
    ASSERT_EQ(radiation->ShowDialog(&result), S_OK);
    EXPECT_EQ(result, 0) << "no dialog to show";
    EXPECT_EQ(events.events.size(), 1u);
    kerbos::SetDiffractionHooks(previous);
}

// A change made directly on the model goes unannounced until the caller reports it. The change has
// to come first, because sinks that read the object during the event would otherwise see the old
// values.
TEST_F(RadiationClass, TheLibrarysOwnClassesReachTheModelAndAnnounceTheirChanges) {
    EventRecorder events(IID_IRadiationEvents);
    const ComPtr<IRadiation> radiation = Create();
    ASSERT_EQ(events.Advise(radiation.Get()), S_OK);
    ComPtr<IRadiationModelAccess> access;
    ASSERT_EQ(radiation.As(access), S_OK);
    access->RadiationModel()->SetTarget("Fe");
    EXPECT_TRUE(events.events.empty());
    access->RadiationModelChanged();
    EXPECT_EQ(events.events.size(), 1u);
    EXPECT_EQ(Read(*radiation).target, "Fe");
}

TEST_F(RadiationClass, LateBindingReachesEveryMemberByNameWithItsDispatchIdentifier) {
    const ComPtr<IRadiation> radiation = Create();
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(radiation.As(dispatch), S_OK);

    // Listed in the order of the dispatch identifiers from 1 to 20. The position in the array is
    // the expected value, so a name moved here fails the test.
    const char* const names[] = {"Wavelength",     "Target",         "SetTargetZ",     "SetTargetWavelength",
                                 "XRay",           "Ka2Exists",      "Ka2Ratio",       "SetDefaultTarget",
                                 "IsTargetValid",  "GetKa1",         "GetKa2",         "GetKb1",
                                 "GetKb2",         "ShowDialog",     "GetTwoTheta",    "GetDSpacing",
                                 "GetKa2Position", "GetTwoThetaKb1", "GetTwoThetaKb2", "GetTwoThetaTungsten"};
    for (DISPID expected = 1; const char* name : names) {
        // GetIDsOfNames wants non-const text, so the name is converted into a string of its own
        // that lives through the call.
        std::u16string wide = platform::com::Utf8ToUtf16(name);
        LPOLESTR member[] = {wide.data()};
        DISPID id = 0;
        ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, member, 1, LOCALE_USER_DEFAULT, &id), S_OK) << name;
        EXPECT_EQ(id, expected++) << name;
    }

    EXPECT_EQ(CallByName(*dispatch, "Target", DISPATCH_PROPERTYPUT, {Variant("Mo")}).hr, S_OK);
    Outcome target = CallByName(*dispatch, "Target", DISPATCH_PROPERTYGET);
    ASSERT_EQ(target.hr, S_OK);
    EXPECT_EQ(platform::com::Utf8FromBstr(target.value.bstrVal), "Mo");
    // The out parameter is left off and arrives as the value of the call. With Mo set just above
    // and d = 2.0 the angle is about 20.4 degrees, the second argument asking for degrees.
    Outcome twoTheta = CallByName(*dispatch, "GetTwoTheta", DISPATCH_METHOD, {Variant(2.0), Variant(1)});
    ASSERT_EQ(twoTheta.hr, S_OK);
    EXPECT_NEAR(twoTheta.value.dblVal, Deg(TwoTheta(kMoKa1, 2.0)), 1e-10);
    // Text converts to the declared type, as a script passes it.
    EXPECT_EQ(CallByName(*dispatch, "Wavelength", DISPATCH_PROPERTYPUT, {Variant("1.25")}).hr, S_OK);
    // 1.25 is exact in binary, so the converted text can be compared without a tolerance.
    EXPECT_EQ(CallByName(*dispatch, "Wavelength", DISPATCH_PROPERTYGET).value.dblVal, 1.25);

    const Outcome refused = CallByName(*dispatch, "SetTargetZ", DISPATCH_METHOD, {Variant(0)});
    // The member's own code moves into the exception information; the message is the same one a
    // direct call leaves behind.
    EXPECT_EQ(refused.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(refused.scode, E_INVALIDARG);
    EXPECT_EQ(refused.description, "No target element has atomic number 0 (targets are 1 to 100)");

    // The type library holds the interface (25 members) and its events.
    const platform::com::TypeLibraryInfo& library = kerbos::component::KerbosTypeLibrary();
    const platform::com::InterfaceInfo* info = library.FindInterface(IID_IRadiation);
    ASSERT_NE(info, nullptr);
    // Twenty names but 25 entries: Wavelength, Target, XRay, Ka2Exists and Ka2Ratio each have a
    // get and a put.
    EXPECT_EQ(info->methods.size(), 25u);
    const platform::com::InterfaceInfo* eventsInfo = library.FindInterface("_IRadiationEvents");
    ASSERT_NE(eventsInfo, nullptr);
    EXPECT_FALSE(eventsInfo->dual);
    ASSERT_EQ(eventsInfo->methods.size(), 1u);
    EXPECT_EQ(eventsInfo->methods[0].name, "RadiationChanged");
    EXPECT_EQ(library.FindCoClass(CLSID_Radiation)->eventInterface, "_IRadiationEvents");
}

TEST_F(RadiationClass, CanBeAggregatedAndItsEventsNameTheOuterObject) {
    StackOuter outer;  // aggregates a Radiation and exposes its interfaces as its own
    // COM allows only IUnknown to be asked for when an outer object is passed. This is the inner
    // object's own IUnknown, through which the outer one controls its lifetime.
    ASSERT_EQ(kerbos::component::CreateRadiation(&outer, IID_IUnknown, outer.m_inner.PutVoid()), S_OK);
    {
        // The recorder and the interface pointer live in a block of their own, because references
        // taken through the inner object's interfaces count on the outer one. They have to be gone
        // before the inner object is released and the count checked.
        EventRecorder events(IID_IRadiationEvents);
        ComPtr<IRadiation> radiation;
        ASSERT_EQ(outer.QueryInterface(IRadiation::kIid, radiation.PutVoid()), S_OK);
        ASSERT_EQ(events.Advise(radiation.Get()), S_OK);
        ASSERT_EQ(radiation->SetTargetZ(42), S_OK);
        ASSERT_EQ(events.events.size(), 1u);
        // A sink must see the aggregate as one object, so the sender is the outer IUnknown and not
        // the inner one.
        EXPECT_EQ(events.events[0].sender, static_cast<IUnknown*>(&outer));
    }
    outer.m_inner.Reset();
    // Back at 1 means that every reference passed on to the outer object has been given back.
    EXPECT_EQ(outer.m_refs, 1u);
}

}  // namespace
