/*
 * Exercises the atoms collection through its COM interface: sites go in with their arrays wrapped
 * in variants and are read back into plain vectors that can be compared directly. The tests settle
 * how input arrays are normalised: a displacement comes back with eight values whatever its length
 * was, and a wrongly sized array is stored as zeros instead of making the call fail. The remaining
 * tests cover an index out of range, clearing, and calls by dispatch identifier with by-reference
 * results. The fixture creates a new collection for each test.
 */
#include "kerbos/component/atoms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atomrecord.h"
#include "platform/com/com.h"
#include "support/component/latebinding.h"

namespace {

namespace com = platform::com;
using com::Bstr;
using com::ComPtr;
using com::Variant;

// What GetAtom hands back for one site.
struct Site {
    LONG custom = 0;
    std::string label, element;
    std::vector<double> position;
    double occupancy = 0;
    std::vector<double> displacement, sFactor, dispCorr, nsFactor;
    double bondRadius = 0, displayRadius = 0;
    ULONG colour = 0;
    std::int16_t bondType = 0;
};

using late_binding::Array;
using late_binding::Numbers;

class AtomsTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can use m_atoms without
    // checking it.
    void SetUp() override { ASSERT_EQ(kerbos::component::CreateAtoms(nullptr, IAtoms::kIid, m_atoms.PutVoid()), S_OK); }

    // The arrays are what the tests vary; an omitted one is passed as an empty variant. The scalar
    // arguments are fixed so that their way through the collection can be checked in one place.
    HRESULT Add(const VARIANT& position, const VARIANT& displacement, const VARIANT& sFactor = Variant(),
                const VARIANT& dispCorr = Variant(), const VARIANT& nsFactor = Variant()) {
        // The label holds a character outside ASCII, so reading it back also checks the conversion
        // from UTF-16 to UTF-8: U+00E4 becomes the bytes C3 A4.
        const Bstr label(u"S\u00e41");
        const Bstr element("S");
        return m_atoms->AddAtom(0x21, label.Get(), element.Get(), position, 0.75, displacement, sFactor, dispCorr,
                                nsFactor, 1.1, 0.6, 0x00FF8040, 'v');
    }

    Site Get(ULONG index) {
        // A new record for every call, because its strings and variants receive what GetAtom
        // allocates.
        AtomRecord r;
        EXPECT_EQ(r.Read(*m_atoms, index), S_OK);
        // Filled by position, so this list must keep the order of the members of Site. Two numeric
        // members swapped in the struct would still compile and would give wrong values.
        Site s{r.custom,
               r.label.Utf8(),
               r.element.Utf8(),
               Numbers(r.position),
               r.occupancy,
               Numbers(r.displacement),
               Numbers(r.sFactor),
               Numbers(r.dispCorr),
               Numbers(r.nsFactor),
               r.bondRadius,
               r.displayRadius,
               r.colour,
               r.bondType};
        return s;
    }

    ComPtr<IAtoms> m_atoms;
};

TEST_F(AtomsTest, DisplacementArraysOfEveryLengthComeBackInTheEightValueForm) {
    const std::vector<double> six = {0.01, 0.02, 0.03, 0.004, 0.005, 0.006};
    // Appends a tail to the six anisotropic values: with({0, -1}) gives 0.01, 0.02, 0.03, 0.004,
    // 0.005, 0.006, 0, -1.
    const auto with = [&](std::vector<double> tail) {
        std::vector<double> v = six;
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    };
    // The stored form is six anisotropic values, the isotropic one, and a flag that is 1 for
    // isotropic and -1 for anisotropic. Lengths 1, 6, 7 and 8 are understood: a single 0.02 lands
    // in the seventh place with flag 1, seven values get flag -1, and with eight a given flag 0
    // becomes -1. The other lengths tried, and input that is no array, give zeros with flag 1.
    const struct {
        const char* what;
        Variant in;
        std::vector<double> out;
    } cases[] = {
        {"Uiso only", Array({0.02}), {0, 0, 0, 0, 0, 0, 0.02, 1}},
        {"six Uaniso", Array(six), with({0, -1})},
        {"six Uaniso and Uiso", Array(with({0.07})), with({0.07, -1})},
        {"eight, isotropic", Array(with({0.08, 1})), with({0.08, 1})},
        {"eight, flag 0 is anisotropic", Array(with({0.08, 0})), with({0.08, -1})},
        {"eight, anisotropic", Array(with({0.08, -1})), with({0.08, -1})},
        {"three values", Array({0.1, 0.2, 0.3}), {0, 0, 0, 0, 0, 0, 0, 1}},
        {"nine values", Array(with({0.1, 1, 2})), {0, 0, 0, 0, 0, 0, 0, 1}},
        {"no array", Variant(), {0, 0, 0, 0, 0, 0, 0, 1}},
        {"a number", Variant(0.02), {0, 0, 0, 0, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        // Clearing first makes the site of the current case index 0 again.
        ASSERT_EQ(m_atoms->Empty(), S_OK);
        ASSERT_EQ(Add(Array({0.1, 0.2, 0.3}), c.in), S_OK) << c.what;
        EXPECT_EQ(Get(0).displacement, c.out) << c.what;
    }
}

TEST_F(AtomsTest, ShortOrMisSizedArraysAreStoredAsZeros) {
    const std::vector<double> nine = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Usable arrays throughout. The position has one value too many and is cut to its first three,
    // unlike the other arrays, for which the length must match.
    ASSERT_EQ(Add(Array({0.1, 0.2, 0.3, 0.4}), Array({0.02}), Array(nine), Array({0.5, 0.25}), Array({4.1, -0.2})),
              S_OK);
    // Each array but the displacement has the wrong length: two values for a position, eight
    // instead of nine, three instead of two, and one instead of two.
    ASSERT_EQ(Add(Array({0.1, 0.2}), Array({0.02}), Array({1, 2, 3, 4, 5, 6, 7, 8}), Array({0.5, 0.25, 1}),
                  Array({4.1})),
              S_OK);
    // No arrays at all, which must read back like the wrongly sized ones.
    ASSERT_EQ(Add(Variant(), Variant()), S_OK);
    ULONG count = 0;
    ASSERT_EQ(m_atoms->GetCount(&count), S_OK);
    ASSERT_EQ(count, 3u);

    const Site full = Get(0);
    EXPECT_EQ(full.position, (std::vector<double>{0.1, 0.2, 0.3}));
    EXPECT_EQ(full.sFactor, nine);
    EXPECT_EQ(full.dispCorr, (std::vector<double>{0.5, 0.25}));
    EXPECT_EQ(full.nsFactor, (std::vector<double>{4.1, -0.2}));
    // The scalar fields pass through unchanged.
    EXPECT_EQ(full.custom, 0x21);
    // The literal is split because a hexadecimal escape takes in every hex digit that follows, so
    // the "1" would otherwise become part of the character.
    EXPECT_EQ(full.label,
              "S\xc3\xa4"
              "1");
    EXPECT_EQ(full.element, "S");
    EXPECT_EQ(full.occupancy, 0.75);
    EXPECT_EQ(full.bondRadius, 1.1);
    EXPECT_EQ(full.displayRadius, 0.6);
    EXPECT_EQ(full.colour, 0x00FF8040u);
    EXPECT_EQ(full.bondType, 'v');

    for (ULONG i : {1u, 2u}) {
        const Site bad = Get(i);
        EXPECT_EQ(bad.position, (std::vector<double>{0, 0, 0})) << i;
        EXPECT_EQ(bad.sFactor, std::vector<double>(9, 0.0)) << i;
        EXPECT_EQ(bad.dispCorr, (std::vector<double>{0, 0})) << i;
        EXPECT_EQ(bad.nsFactor, (std::vector<double>{0, 0})) << i;
    }
}

TEST_F(AtomsTest, AnIndexOutOfRangeFailsWithAnErrorObjectAndEmptyClears) {
    ASSERT_EQ(Add(Array({0.1, 0.2, 0.3}), Array({0.02})), S_OK);
    AtomRecord outside;
    // With one atom stored, 1 is the first index out of range.
    EXPECT_EQ(outside.Read(*m_atoms, 1), E_INVALIDARG);
    ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(m_atoms.As(support), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IAtoms::kIid), S_OK);
    EXPECT_EQ(com::TakeErrorDescription(E_INVALIDARG), "Atom index 1 is out of range (1 atoms)");

    ASSERT_EQ(m_atoms->Empty(), S_OK);
    // Starts at 1 so that a call which leaves its output alone cannot pass for an empty
    // collection.
    ULONG count = 1;
    ASSERT_EQ(m_atoms->GetCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
}

TEST_F(AtomsTest, LateBindingReachesTheMembersByTheirDispatchIds) {
    ASSERT_EQ(Add(Array({0.1, 0.2, 0.3}), Array({0.02})), S_OK);
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(m_atoms.As(dispatch), S_OK);
    // Listed in the order of their identifiers, so the name for identifier n stands at n - 1.
    const char16_t* names[] = {u"GetCount", u"GetAtom", u"AddAtom", u"Empty"};
    for (DISPID expected = 1; expected <= 4; ++expected) {
        // A copy that can be written to, since the name list takes pointers to non-const
        // characters.
        std::u16string name = names[expected - 1];
        LPOLESTR list[] = {name.data()};
        DISPID id = 0;
        ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, list, 1, LOCALE_USER_DEFAULT, &id), S_OK);
        EXPECT_EQ(id, expected);
    }

    // GetAtom(0, ...): thirteen by-reference results, passed in reverse order.
    std::vector<VARIANT> results(13);
    for (VARIANT& v : results) {
        VariantInit(&v);
        v.vt = VT_BYREF | VT_VARIANT;
    }
    // Each by-reference argument points at one of these variants, so the vector must keep its size
    // once the addresses are taken.
    std::vector<VARIANT> storage(13);
    for (std::size_t i = 0; i < 13; ++i) {
        VariantInit(&storage[i]);
        results[i].pvarVal = &storage[i];
    }
    std::vector<VARIANT> args(14);
    VariantInit(&args[13]);
    args[13].vt = VT_I4;
    args[13].lVal = 0;
    // Dispatch arguments are stored last first: the atom index, being the first parameter, sits at
    // args[13], the first result at args[12] and the thirteenth at args[0].
    for (std::size_t i = 0; i < 13; ++i) args[12 - i] = results[i];
    DISPPARAMS params{args.data(), nullptr, 14, 0};
    ASSERT_EQ(dispatch->Invoke(2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(com::Utf8FromBstr(storage[1].bstrVal),
              "S\xc3\xa4"
              "1");                                                                    // szLabel
    EXPECT_EQ(Numbers(storage[5]), (std::vector<double>{0, 0, 0, 0, 0, 0, 0.02, 1}));  // rDisplacement
    EXPECT_EQ(storage[12].vt, VT_I2);                                                  // cBondType
    EXPECT_EQ(storage[12].iVal, 'v');
    // The strings and arrays that came back belong to these variants; `args` and `results` only
    // point here and own nothing to release.
    for (VARIANT& v : storage) VariantClear(&v);
}

}  // namespace
