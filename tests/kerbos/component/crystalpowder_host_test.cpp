// A host of the powder classes that links nothing of kerbos: it registers the built library into
// a temporary registry, creates a crystal, a Reflections and a CrystalPowder by class identifier,
// drives them through IDispatch by name only, follows ReflectionsChanged and ProfileChanged in
// its own sinks, and reads the pattern with GetProfile.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kerbos/ids.h"
#include "platform/com/com.h"
#include "support/component/eventrecorder.h"
#include "support/component/hostfixture.h"
#include "support/component/latebinding.h"

namespace {

using namespace late_binding;

constexpr DISPID kReflectionsChanged = 2;  // _IReflectionsEvents
constexpr DISPID kProfileChanged = 1;      // _IPowderEvents

class PowderHost : public QuartzHost {
protected:
    // A new CrystalPowder over `range` (first, last, step in degrees) and its Powder object,
    // with `profileEvents` advised to the Powder.
    static void MakeCrystalPowder(const std::vector<double>& range, EventRecorder& profileEvents,
                                  ComPtr<IDispatch>& crystalPowder, ComPtr<IDispatch>& powder) {
        crystalPowder = Create(CLSID_CrystalPowder);
        ASSERT_TRUE(crystalPowder);
        Variant powderUnknown = Call(crystalPowder.Get(), "Powder", {}, DISPATCH_PROPERTYGET);
        ASSERT_EQ(powderUnknown.vt, VT_UNKNOWN);
        ASSERT_EQ(powderUnknown.punkVal->QueryInterface(IID_IDispatch, powder.PutVoid()), S_OK);
        ASSERT_EQ(profileEvents.Advise(powder.Get()), S_OK);
        Call(crystalPowder.Get(), "SetRange", {Real(range[0]), Real(range[1]), Real(range[2])});
        profileEvents.events.clear();
    }

    // The pattern by name: GetProfile's two Out arrays.
    static void Profile(IDispatch* powder, std::vector<double>& xs, std::vector<double>& ys) {
        Variant x, y;  // out values overwrite their targets, so each call gets fresh ones
        Call(powder, "GetProfile", {RefTo(x), RefTo(y)});
        xs = Numbers(x);
        ys = Numbers(y);
    }

    static std::size_t Strongest(const std::vector<double>& ys) {
        return static_cast<std::size_t>(std::max_element(ys.begin(), ys.end()) - ys.begin());
    }
};

TEST_F(PowderHost, TheCrystalFacadeFeedsAPowderPatternThroughTheRuntime) {
    EventRecorder profileEvents(IID_IPowderEvents);
    ComPtr<IDispatch> crystal = ImportedQuartz(CLSID_VexaCrystal);
    ASSERT_TRUE(crystal);

    ComPtr<IDispatch> crystalPowder, powder;
    MakeCrystalPowder({20, 30, 0.01}, profileEvents, crystalPowder, powder);
    ASSERT_TRUE(powder);
    Call(crystalPowder.Get(), "ConnectToCrystal", {Unknown(crystal.Get())});
    EXPECT_EQ(profileEvents.CountOf(kProfileChanged), 1u);
    ASSERT_EQ(profileEvents.events.size(), 1u);
    EXPECT_NE(profileEvents.events[0].sender, nullptr);

    // 1 0 1 of quartz is the strongest line between 20 and 30 degrees.
    std::vector<double> xs, ys;
    Profile(powder.Get(), xs, ys);
    ASSERT_EQ(xs.size(), 1000u);
    EXPECT_NEAR(xs[Strongest(ys)], TwoTheta101(), 0.015);

    Call(crystalPowder.Get(), "DisconnectFromCrystal");
    profileEvents.Unadvise();
    EXPECT_TRUE(m_notices.empty()) << m_notices.front();
}

TEST_F(PowderHost, ACrystalFeedsReflectionsAndAPowderPatternThroughTheRuntime) {
    // The host's sinks outlive the objects' connection points.
    EventRecorder reflectionEvents(IID_IReflectionsEvents), profileEvents(IID_IPowderEvents);
    ComPtr<IDispatch> crystal = ImportedQuartz(CLSID_Crystal);
    ASSERT_TRUE(crystal);

    // The reflection list of quartz, 10-60 degrees, announced to the host's sink.
    ComPtr<IDispatch> reflections = Create(CLSID_Reflections);
    ASSERT_TRUE(reflections);
    ASSERT_EQ(reflectionEvents.Advise(reflections.Get()), S_OK);
    Call(reflections.Get(), "SetTwoThetaLimits", {Real(10), Real(60), Long(1)});
    reflectionEvents.events.clear();
    Call(reflections.Get(), "ConnectToCrystal", {Unknown(crystal.Get())});
    ASSERT_GE(reflectionEvents.CountOf(kReflectionsChanged), 1u);
    const RecordedEvent& changed = reflectionEvents.events.back();
    EXPECT_NE(changed.sender, nullptr);
    ASSERT_EQ(changed.numbers.size(), 1u);
    EXPECT_NE(changed.numbers[0] & 1, 0);
    EXPECT_GT(Number(Call(reflections.Get(), "GetCount")), 10);

    // The powder pattern of the same crystal; its Powder object raises ProfileChanged once.
    ComPtr<IDispatch> crystalPowder, powder;
    MakeCrystalPowder({10, 60, 0.02}, profileEvents, crystalPowder, powder);
    ASSERT_TRUE(powder);
    Call(crystalPowder.Get(), "ConnectToCrystal", {Unknown(crystal.Get())});
    EXPECT_EQ(profileEvents.CountOf(kProfileChanged), 1u);

    // GetProfile by name: 2500 points from 10 degrees; the strongest line of quartz is 1 0 1.
    std::vector<double> xs, ys;
    Profile(powder.Get(), xs, ys);
    ASSERT_EQ(xs.size(), 2500u);
    ASSERT_EQ(ys.size(), xs.size());
    EXPECT_DOUBLE_EQ(xs.front(), 10.0);
    const std::size_t top = Strongest(ys);
    EXPECT_GT(ys[top], 0.0);
    EXPECT_NEAR(xs[top], TwoTheta101(), 0.03);

    // A change of the crystal reaches both: a new list, and one new pattern.
    reflectionEvents.events.clear();
    profileEvents.events.clear();
    Call(crystal.Get(), "SetCell", {Real(5.0), Real(5.0), Real(5.5), Real(90), Real(90), Real(120), Long(1)});
    EXPECT_GE(reflectionEvents.CountOf(kReflectionsChanged), 1u);
    EXPECT_EQ(profileEvents.CountOf(kProfileChanged), 1u);
    std::vector<double> moved;
    Profile(powder.Get(), xs, moved);
    ASSERT_EQ(moved.size(), ys.size());
    EXPECT_NE(Strongest(moved), top);

    Call(crystalPowder.Get(), "DisconnectFromCrystal");
    Call(reflections.Get(), "DisconnectFromCrystal");
    reflectionEvents.Unadvise();
    profileEvents.Unadvise();
    EXPECT_TRUE(m_notices.empty()) << m_notices.front();
}

}  // namespace
