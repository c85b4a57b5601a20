// A host that links nothing of kerbos uses the radiation and reflection-list classes through
// the component runtime: it registers the library into a temporary registry, creates the
// classes by class identifier and programmatic identifier, connects a crystal to a reflection
// list, receives the list's events and reads it through IDispatch by name.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "kerbos/enums.h"
#include "kerbos/icrystal.h"
#include "kerbos/ids.h"
#include "kerbos/iradiation.h"
#include "kerbos/ireflections.h"
#include "kerbos/ivexacrystal.h"
#include "platform/com/com.h"
#include "support/component/eventrecorder.h"
#include "support/component/hostfixture.h"
#include "support/component/latebinding.h"

namespace {

using namespace platform::com;

using late_binding::CallByName;
using late_binding::Outcome;
using late_binding::RefTo;

class DiffractionHost : public KerbosHost {};

TEST_F(DiffractionHost, CreatesRadiationByItsIdentifiersAndHearsItsChanges) {
    for (const char* progId : {"Kerbos.Radiation.1", "Kerbos.Radiation"}) {
        CLSID clsid{};
        ASSERT_EQ(ClsidFromProgId(progId, clsid), S_OK) << progId;
        EXPECT_EQ(clsid, CLSID_Radiation);
    }
    EventRecorder events(IID_IRadiationEvents);
    const ComPtr<IRadiation> radiation = Create<IRadiation>(CLSID_Radiation);
    ASSERT_TRUE(radiation);
    ASSERT_EQ(events.Advise(radiation.Get()), S_OK);
    ASSERT_EQ(radiation->SetTargetZ(42), S_OK);
    ASSERT_EQ(events.events.size(), 1u);
    EXPECT_EQ(events.events[0].id, DISPID_RADIATION_CHANGED);

    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(radiation.As(dispatch), S_OK);
    const Outcome target = CallByName(*dispatch, "Target", DISPATCH_PROPERTYGET);
    ASSERT_EQ(target.hr, S_OK);
    EXPECT_EQ(Utf8FromBstr(target.value.bstrVal), "Mo");
    const Outcome refused = CallByName(*dispatch, "Target", DISPATCH_PROPERTYPUT, {Variant("Unobtainium")});
    EXPECT_EQ(refused.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(refused.description, "Unrecognised target element \"Unobtainium\"");
    // The error object crosses the library boundary for a vtable call too.
    const HRESULT hr = radiation->put_Wavelength(-1.0);
    EXPECT_EQ(TakeErrorDescription(hr), "Wavelength must be a positive number of Angstrom, not -1");
    EXPECT_EQ(events.events.size(), 1u) << "refusals raise nothing";
}

TEST_F(DiffractionHost, ConnectsACrystalToAReflectionListAndReadsItByName) {
    const ComPtr<IVexaCrystal> crystal = Create<IVexaCrystal>(CLSID_VexaCrystal);
    ASSERT_TRUE(crystal);
    VARIANT_BOOL ok = 0;
    ASSERT_EQ(crystal->SetSpaceGroup(Bstr(std::string_view("F m -3 m")).Get(), &ok), S_OK);
    ASSERT_EQ(crystal->SetCellParameters(5.4309, 5.4309, 5.4309, 90, 90, 90), S_OK);
    LONG index = -1;
    ASSERT_EQ(crystal->AddAsymmUnitAtom(11, 0, 0, 0, 1, &index), S_OK);
    ASSERT_EQ(crystal->AddAsymmUnitAtom(17, 0.5, 0.5, 0.5, 1, &index), S_OK);

    EventRecorder events(IID_IReflectionsEvents);
    CLSID clsid{};
    ASSERT_EQ(ClsidFromProgId("Kerbos.Reflections", clsid), S_OK);
    ComPtr<IDispatch> list;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, list.PutVoid()), S_OK)
        << LastLoaderError();
    ASSERT_EQ(events.Advise(list.Get()), S_OK);

    ASSERT_EQ(
        CallByName(*list, "ConnectToCrystal", DISPATCH_METHOD, {Variant(static_cast<IUnknown*>(crystal.Get()))}).hr,
        S_OK);
    ASSERT_EQ(CallByName(*list, "ExcludeAbsent", DISPATCH_PROPERTYPUT, {Variant(1)}).hr, S_OK);
    ASSERT_EQ(CallByName(*list, "Exclude000", DISPATCH_PROPERTYPUT, {Variant(1)}).hr, S_OK);
    ASSERT_EQ(CallByName(*list, "SetTwoThetaLimits", DISPATCH_METHOD, {Variant(20.0), Variant(50.0), Variant(1)}).hr,
              S_OK);
    ASSERT_FALSE(events.events.empty());
    EXPECT_EQ(events.events.back().id, DISPID_REFLECTIONS_CHANGED);
    EXPECT_EQ(events.events.back().numbers, std::vector<std::int32_t>{REFLECTIONS_CHANGED});

    // Halite with Cu K-alpha1 between 20 and 50 degrees: 111, 200, 220 and their equivalents.
    const Outcome count = CallByName(*list, "GetCount", DISPATCH_METHOD);
    ASSERT_EQ(count.hr, S_OK);
    ASSERT_GT(count.value.ulVal, 0u);
    std::vector<double> angles;
    for (std::uint32_t i = 0; i < count.value.ulVal; ++i) {
        std::vector<Variant> outs(10);
        std::vector<VARIANT> arguments{Variant(static_cast<std::int32_t>(i))};
        for (Variant& out : outs) arguments.push_back(RefTo(out));
        ASSERT_EQ(CallByName(*list, "GetReflection", DISPATCH_METHOD, arguments).hr, S_OK);
        const int h = outs[0].lVal, k = outs[1].lVal, l = outs[2].lVal;
        const double d = outs[6].dblVal;
        EXPECT_NEAR(d, 5.4309 / std::sqrt(h * h + k * k + l * l), 1e-9);
        angles.push_back(outs[7].dblVal * 180.0 / M_PI);
    }
    EXPECT_NEAR(angles.front(), 2.0 * std::asin(1.54056 / (2.0 * 5.4309 / std::sqrt(3.0))) * 180.0 / M_PI, 1e-9);
    for (const double angle : angles) {
        EXPECT_GE(angle, 20.0);
        EXPECT_LE(angle, 50.0);
    }

    // The list's own radiation, set through IDispatch by name: the list follows it.
    const Outcome radiation = CallByName(*list, "Radiation", DISPATCH_PROPERTYGET);
    ASSERT_EQ(radiation.hr, S_OK);
    ComPtr<IDispatch> source;
    ASSERT_EQ(radiation.value.punkVal->QueryInterface(IID_IDispatch, source.PutVoid()), S_OK);
    events.events.clear();
    ASSERT_EQ(CallByName(*source, "Target", DISPATCH_PROPERTYPUT, {Variant("Mo")}).hr, S_OK);
    std::int32_t mask = 0;
    for (const RecordedEvent& e : events.events)
        if (e.id == DISPID_REFLECTIONS_CHANGED) mask |= e.numbers.at(0);
    EXPECT_EQ(mask, REFLECTIONS_CHANGED | REFLECTIONS_RADIATION_CHANGED);
    EXPECT_GT(CallByName(*list, "GetCount", DISPATCH_METHOD).value.ulVal, count.value.ulVal);

    // A refusal travels as an exception of Invoke with the list's reason.
    const Outcome refused = CallByName(*list, "LimitType", DISPATCH_PROPERTYPUT, {Variant(std::int16_t{7})});
    EXPECT_EQ(refused.hr, DISP_E_EXCEPTION);
    EXPECT_FALSE(refused.description.empty());
    EXPECT_TRUE(m_notices.empty());
}

// The class Crystal raises CrystalChanged; a list connected to it follows every change.
TEST_F(DiffractionHost, AReflectionListFollowsTheChangesOfACrystalObject) {
    const ComPtr<ICrystal> crystal = Create<ICrystal>(CLSID_Crystal);
    ASSERT_TRUE(crystal);
    LONG ok = 0;
    ASSERT_EQ(crystal->SetSpaceGroup(Bstr(std::string_view("P m -3 m")).Get(), &ok), S_OK);
    ASSERT_EQ(crystal->SetCell(4, 4, 4, 90, 90, 90, 1, &ok), S_OK);
    ASSERT_EQ(crystal->AddAtom(Bstr(std::string_view("Cs1")).Get(), Bstr(std::string_view("Cs")).Get(), 0, 0, 0, &ok),
              S_OK);

    EventRecorder events(IID_IReflectionsEvents);
    const ComPtr<IReflections> list = Create<IReflections>(CLSID_Reflections);
    ASSERT_TRUE(list);
    ASSERT_EQ(events.Advise(list.Get()), S_OK);
    ASSERT_EQ(list->ConnectToCrystal(crystal.Get()), S_OK);
    ASSERT_EQ(list->SetHKLLimits(0, 1, 0, 0, 0, 0), S_OK);
    ULONG count = 0;
    ASSERT_EQ(list->GetCount(&count), S_OK);
    ASSERT_EQ(count, 2u);  // 0 0 0 and 1 0 0

    events.events.clear();
    ASSERT_EQ(crystal->SetCell(5, 5, 5, 90, 90, 90, 1, &ok), S_OK);
    ASSERT_FALSE(events.events.empty()) << "the crystal's change reached the list";
    EXPECT_EQ(events.events.back().id, DISPID_REFLECTIONS_CHANGED);
    std::int32_t h = -1, k = -1, l = -1, multiplicity = 0;
    double fr = 0, fi = 0, fm = 0, d = 0, twoTheta = 0;
    LONG allowed = 0;
    ASSERT_EQ(list->GetReflection(1, &h, &k, &l, &fr, &fi, &fm, &d, &twoTheta, &multiplicity, &allowed), S_OK);
    EXPECT_EQ(h, 1);
    EXPECT_NEAR(d, 5.0, 1e-12);
}

}  // namespace
