// A host of the powder classes that links nothing of kerbos: it registers the built library into
// a temporary registry, creates a crystal, a Reflections and a CrystalPowder by class identifier,
// drives them through IDispatch by name only, follows ReflectionsChanged and ProfileChanged in
// its own sinks, and reads the pattern with GetProfile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "component/register_kerbos.h"
#include "dispatch_call.h"
#include "event_recorder.h"
#include "kerbos/ids.h"
#include "platform/com/com.h"
#include "platform/notify/notify.h"
#include "platform/registry_fixture.h"
#include "test_paths.h"

namespace {

namespace com = platform::com;
using com::ComPtr;
using com::Variant;

constexpr double kPi = 3.14159265358979323846;
constexpr DISPID kReflectionsChanged = 2;  // _IReflectionsEvents
constexpr DISPID kProfileChanged = 1;      // _IPowderEvents

// Plain values for CallByName's argument list (the list does not own them: IUnknowns are borrowed).
VARIANT Real(double d) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R8, v.dblVal = d;
    return v;
}
VARIANT Long(std::int32_t i) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4, v.lVal = i;
    return v;
}
VARIANT Unknown(IUnknown* unknown) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN, v.punkVal = unknown;
    return v;
}

// A member called by name that must succeed; its result.
Variant Call(IDispatch* object, const char* name, std::vector<VARIANT> args = {},
             std::uint16_t flags = DISPATCH_METHOD) {
    DispatchResult r = CallByName(*object, name, flags, std::move(args));
    EXPECT_EQ(r.hr, S_OK) << name << ": " << r.error;
    return r.value;
}

std::size_t Count(const EventRecorder& recorder, DISPID id) {
    std::size_t n = 0;
    for (const RecordedEvent& e : recorder.events) n += e.id == id ? 1 : 0;
    return n;
}

std::vector<double> Values(const VARIANT& v) {
    std::vector<double> values;
    EXPECT_EQ(com::ReadDoubleArray(v, values), S_OK);
    return values;
}

class PowderHost : public TempRegistry {
protected:
    void SetUp() override {
        TempRegistry::SetUp();
        m_quiet = std::make_unique<platform::ScopedNotifyHandler>(
            [this](const std::string& caption, const std::string& text, platform::NotifyIcon) {
                m_notices.push_back(caption + ": " + text);
            });
        ASSERT_EQ(RegisterKerbosLibrary(KERBOS_LIBRARY_PATH), S_OK);
    }
    void TearDown() override {
        com::FreeUnusedLibraries();
        m_quiet.reset();
        TempRegistry::TearDown();
    }

    static ComPtr<IDispatch> Create(REFCLSID clsid) {
        ComPtr<IDispatch> object;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.PutVoid()), S_OK)
            << com::LastLoaderError();
        return object;
    }

    std::vector<std::string> m_notices;
    std::unique_ptr<platform::ScopedNotifyHandler> m_quiet;
};

TEST_F(PowderHost, TheCrystalFacadeFeedsAPowderPatternThroughTheRuntime) {
    const std::string path = std::string(KERBOS_SHARED_CIF_DIR) + "/quartz-P3121-cod1526860.cif";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "shared CIF files not present";
    EventRecorder profileEvents(IID_IPowderEvents);

    ComPtr<IDispatch> crystal = Create(CLSID_VexaCrystal);
    ASSERT_TRUE(crystal);
    const Variant file(path.c_str());
    Variant imported = Call(crystal.Get(), "Import", {file});
    ASSERT_EQ(imported.ChangeType(VT_BOOL), S_OK);
    ASSERT_EQ(imported.boolVal, VARIANT_TRUE);

    ComPtr<IDispatch> crystalPowder = Create(CLSID_CrystalPowder);
    ASSERT_TRUE(crystalPowder);
    Variant powderUnknown = Call(crystalPowder.Get(), "Powder", {}, DISPATCH_PROPERTYGET);
    ASSERT_EQ(powderUnknown.vt, VT_UNKNOWN);
    ComPtr<IDispatch> powder;
    ASSERT_EQ(powderUnknown.punkVal->QueryInterface(IID_IDispatch, powder.PutVoid()), S_OK);
    ASSERT_EQ(profileEvents.Advise(powder.Get()), S_OK);
    Call(crystalPowder.Get(), "SetRange", {Real(20), Real(30), Real(0.01)});
    profileEvents.events.clear();
    Call(crystalPowder.Get(), "ConnectToCrystal", {Unknown(crystal.Get())});
    EXPECT_EQ(Count(profileEvents, kProfileChanged), 1u);
    ASSERT_EQ(profileEvents.events.size(), 1u);
    EXPECT_NE(profileEvents.events[0].sender, nullptr);

    // 1 0 1 of quartz is the strongest line between 20 and 30 degrees.
    Variant x, y;
    Call(powder.Get(), "GetProfile", {RefTo(x), RefTo(y)});
    const std::vector<double> xs = Values(x), ys = Values(y);
    ASSERT_EQ(xs.size(), 1000u);
    const std::size_t top = static_cast<std::size_t>(std::max_element(ys.begin(), ys.end()) - ys.begin());
    const double a = 4.9019, c = 5.3988;
    const double d101 = 1.0 / std::sqrt(4.0 / (3.0 * a * a) + 1.0 / (c * c));
    EXPECT_NEAR(xs[top], 2.0 * std::asin(1.54056 / (2.0 * d101)) * 180.0 / kPi, 0.015);

    Call(crystalPowder.Get(), "DisconnectFromCrystal");
    profileEvents.Unadvise();
    EXPECT_TRUE(m_notices.empty()) << m_notices.front();
}

TEST_F(PowderHost, ACrystalFeedsReflectionsAndAPowderPatternThroughTheRuntime) {
    const std::string path = std::string(KERBOS_SHARED_CIF_DIR) + "/quartz-P3121-cod1526860.cif";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "shared CIF files not present";
    // The host's sinks outlive the objects' connection points.
    EventRecorder reflectionEvents(IID_IReflectionsEvents), profileEvents(IID_IPowderEvents);

    ComPtr<IDispatch> crystal = Create(CLSID_Crystal);
    ASSERT_TRUE(crystal);
    const Variant file(path.c_str());  // lives through the call that borrows it
    Variant imported = Call(crystal.Get(), "Import", {file});
    ASSERT_EQ(imported.ChangeType(VT_I4), S_OK);
    ASSERT_NE(imported.lVal, 0);

    // The reflection list of quartz, 10-60 degrees, announced to the host's sink.
    ComPtr<IDispatch> reflections = Create(CLSID_Reflections);
    ASSERT_TRUE(reflections);
    ASSERT_EQ(reflectionEvents.Advise(reflections.Get()), S_OK);
    Call(reflections.Get(), "SetTwoThetaLimits", {Real(10), Real(60), Long(1)});
    reflectionEvents.events.clear();
    Call(reflections.Get(), "ConnectToCrystal", {Unknown(crystal.Get())});
    ASSERT_GE(Count(reflectionEvents, kReflectionsChanged), 1u);
    const RecordedEvent& changed = reflectionEvents.events.back();
    EXPECT_NE(changed.sender, nullptr);
    ASSERT_EQ(changed.numbers.size(), 1u);
    EXPECT_NE(changed.numbers[0] & 1, 0);
    Variant count = Call(reflections.Get(), "GetCount");
    ASSERT_EQ(count.ChangeType(VT_I4), S_OK);
    EXPECT_GT(count.lVal, 10);

    // The powder pattern of the same crystal; its Powder object raises ProfileChanged once.
    ComPtr<IDispatch> crystalPowder = Create(CLSID_CrystalPowder);
    ASSERT_TRUE(crystalPowder);
    Variant powderUnknown = Call(crystalPowder.Get(), "Powder", {}, DISPATCH_PROPERTYGET);
    ASSERT_EQ(powderUnknown.vt, VT_UNKNOWN);
    ComPtr<IDispatch> powder;
    ASSERT_EQ(powderUnknown.punkVal->QueryInterface(IID_IDispatch, powder.PutVoid()), S_OK);
    ASSERT_EQ(profileEvents.Advise(powder.Get()), S_OK);
    Call(crystalPowder.Get(), "SetRange", {Real(10), Real(60), Real(0.02)});
    profileEvents.events.clear();
    Call(crystalPowder.Get(), "ConnectToCrystal", {Unknown(crystal.Get())});
    EXPECT_EQ(Count(profileEvents, kProfileChanged), 1u);

    // GetProfile by name: 2500 points from 10 degrees; the strongest line of quartz is 1 0 1.
    Variant x, y;
    Call(powder.Get(), "GetProfile", {RefTo(x), RefTo(y)});
    const std::vector<double> xs = Values(x), ys = Values(y);
    ASSERT_EQ(xs.size(), 2500u);
    ASSERT_EQ(ys.size(), xs.size());
    EXPECT_DOUBLE_EQ(xs.front(), 10.0);
    const std::size_t top = static_cast<std::size_t>(std::max_element(ys.begin(), ys.end()) - ys.begin());
    EXPECT_GT(ys[top], 0.0);
    const double a = 4.9019, c = 5.3988;
    const double d101 = 1.0 / std::sqrt(4.0 / (3.0 * a * a) + 1.0 / (c * c));
    const double twoTheta101 = 2.0 * std::asin(1.54056 / (2.0 * d101)) * 180.0 / kPi;
    EXPECT_NEAR(xs[top], twoTheta101, 0.03);

    // A change of the crystal reaches both: a new list, and one new pattern.
    reflectionEvents.events.clear();
    profileEvents.events.clear();
    Call(crystal.Get(), "SetCell", {Real(5.0), Real(5.0), Real(5.5), Real(90), Real(90), Real(120), Long(1)});
    EXPECT_GE(Count(reflectionEvents, kReflectionsChanged), 1u);
    EXPECT_EQ(Count(profileEvents, kProfileChanged), 1u);
    Variant x2, y2;  // out values overwrite their targets, so the call gets fresh ones
    Call(powder.Get(), "GetProfile", {RefTo(x2), RefTo(y2)});
    const std::vector<double> moved = Values(y2);
    ASSERT_EQ(moved.size(), ys.size());
    EXPECT_NE(std::max_element(moved.begin(), moved.end()) - moved.begin(), static_cast<std::ptrdiff_t>(top));

    Call(crystalPowder.Get(), "DisconnectFromCrystal");
    Call(reflections.Get(), "DisconnectFromCrystal");
    reflectionEvents.Unadvise();
    profileEvents.Unadvise();
    EXPECT_TRUE(m_notices.empty()) << m_notices.front();
}

}  // namespace
