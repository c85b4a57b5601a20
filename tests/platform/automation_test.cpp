// Identifiers, automation strings, variants and safe arrays.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "platform/com/com.h"

namespace {

using namespace platform::com;

// --- identifiers ---------------------------------------------------------------------------

constexpr GUID kLibrary = MakeGuid("{6DE5899A-8610-11D3-80D9-00105A49620E}");
// Checked at compile time, which also proves that MakeGuid can be used in constant expressions.
static_assert(kLibrary.Data1 == 0x6DE5899A && kLibrary.Data2 == 0x8610 && kLibrary.Data3 == 0x11D3);
// Data4 takes the last two groups byte by byte in the order of the text: 80 D9, then 00 10 5A 49
// 62 0E.
static_assert(kLibrary.Data4[0] == 0x80 && kLibrary.Data4[1] == 0xD9 && kLibrary.Data4[7] == 0x0E);

// Parsing accepts either case, while the output is always upper case. The second text is in lower
// case and so returns changed, yet it parses to the same identifier.
TEST(Guid, TextFormRoundTripsInUpperCase) {
    const char* kTexts[] = {
        "{6DE5899A-8610-11D3-80D9-00105A49620E}",
        "{ad9ea17b-e2aa-4194-bc51-027eeb53b828}",
        "{00000000-0000-0000-C000-000000000046}",
        "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}",
    };
    for (const char* text : kTexts) {
        const auto g = ParseGuid(text);
        ASSERT_TRUE(g) << text;
        std::string upper(text);
        // The cast to unsigned char is required, because toupper is undefined for negative char
        // values.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(GuidToString(*g), upper);
        EXPECT_EQ(ParseGuid(GuidToString(*g)), g);
    }
    OLECHAR buffer[39];
    // The text has 38 characters and needs a 39th place for the terminator; a buffer that is too
    // short gives 0.
    EXPECT_EQ(StringFromGUID2(kLibrary, buffer, 38), 0);
    // The returned count includes the terminator.
    ASSERT_EQ(StringFromGUID2(kLibrary, buffer, 39), 39);
    EXPECT_EQ(std::u16string(buffer), u"{6DE5899A-8610-11D3-80D9-00105A49620E}");
    IID iid{};
    EXPECT_EQ(IIDFromString(buffer, &iid), S_OK);
    EXPECT_EQ(iid, kLibrary);
}

TEST(Guid, MalformedTextsAreRejected) {
    // Several of these keep the correct length of 38, so a length check alone would let them
    // through. The blank and the sign are there because common number parsers such as strtoul
    // accept both.
    const char* kBad[] = {
        "",
        "6DE5899A-8610-11D3-80D9-00105A49620E",     // no braces
        "{6DE5899A-8610-11D3-80D9-00105A49620E",    // one brace
        "{6DE5899A-8610-11D3-80D9-00105A49620E}x",  // trailing text
        "{6DE5899A-8610-11D3-80D9-00105A49620}",    // short last group
        "{6DE5899A-8610-11D3-80D900105A49620E0}",   // dash moved
        "{6DE5899G-8610-11D3-80D9-00105A49620E}",   // not hexadecimal
        "{ 6DE5899-8610-11D3-80D9-00105A49620E}",   // blank
        "{+DE5899A-8610-11D3-80D9-00105A49620E}",   // sign
    };
    for (const char* text : kBad) EXPECT_FALSE(ParseGuid(text)) << text;
    IID iid{};
    EXPECT_EQ(IIDFromString(u"{6DE5899A-8610-11D3-80D9-00105A49620E", &iid), E_INVALIDARG);
}

TEST(Guid, EqualityAndHashingSeparateIdentifiers) {
    GUID a = kLibrary, b = kLibrary;
    EXPECT_EQ(a, b);
    EXPECT_TRUE(IsEqualGUID(a, b));
    std::unordered_set<GUID> set;
    for (std::uint8_t i = 0; i < 8; ++i) {
        // Starting again from kLibrary keeps the difference to one bit in one byte of Data4.
        b = kLibrary;
        b.Data4[i] ^= 1;
        EXPECT_NE(a, b);
        set.insert(b);
    }
    set.insert(a);
    set.insert(kLibrary);
    // Eight altered identifiers and the original make nine; the original was inserted twice and
    // counts once.
    EXPECT_EQ(set.size(), 9u);
    EXPECT_NE(IID_IUnknown, IID_IDispatch);
}

// --- strings -------------------------------------------------------------------------------

TEST(Bstr, LengthPrefixAllowsZerosAndNullIsEmpty) {
    // The zero in the middle would end a C string after one character; the length stored with the
    // string keeps all three.
    const OLECHAR text[] = {u'a', u'\0', u'b'};
    BSTR s = SysAllocStringLen(text, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 3u);
    // Three UTF-16 units of two bytes each, without the terminator.
    EXPECT_EQ(SysStringByteLen(s), 6u);
    // A terminator follows the content but is not part of the length.
    EXPECT_EQ(s[3], u'\0');
    EXPECT_EQ(BstrView(s), std::u16string_view(text, 3));
    // Takes the address of the pointer, because the new text may lie in another block; the old
    // pointer must not be used afterwards.
    ASSERT_EQ(SysReAllocString(&s, u"longer text"), 1);
    EXPECT_EQ(SysStringLen(s), 11u);
    SysFreeString(s);

    // With no source text the length still counts, and here the four characters come out as zeros.
    BSTR zeroed = SysAllocStringLen(nullptr, 4);
    EXPECT_EQ(BstrView(zeroed), std::u16string_view(u"\0\0\0\0", 4));
    SysFreeString(zeroed);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
}

TEST(Bstr, OwnerCopiesDeeplyAndHandsStringsOver) {
    Bstr a("Quarzel");
    Bstr b = a;  // deep copy
    EXPECT_NE(a.Get(), b.Get());
    a = Bstr("other");
    EXPECT_EQ(b.Utf8(), "Quarzel");

    // An out parameter: the callee allocates, the owner frees whatever it held before.
    auto callee = [](BSTR* out) { *out = SysAllocString(u"result"); };
    // Receive frees the string that b held and hands out the address for the new one, so the
    // callee's result belongs to b.
    callee(b.Receive());
    EXPECT_EQ(b.Utf8(), "result");

    // Ownership leaves b without a copy, and Attach takes over the very same pointer. Between the
    // two calls nobody frees the string.
    BSTR handed = b.Detach();
    EXPECT_EQ(b.Get(), nullptr);
    Bstr adopted = Bstr::Attach(handed);
    EXPECT_EQ(adopted.Get(), handed);
    // Copy returns a string of the caller's own, which must be freed here; adopted frees its own.
    BSTR copy = adopted.Copy();
    EXPECT_NE(copy, handed);
    SysFreeString(copy);
}

TEST(Bstr, Utf8ConvertsBothWaysAndRepairsBadInput) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case kCases[] = {
        {"Si", u"Si"},
        {"\xc3\x85ngstr\xc3\xb6m", u"\u00c5ngstr\u00f6m"},
        {"\xe2\x82\xac", u"\u20ac"},
        {"\xf0\x9f\x94\xac", u"\U0001F52C"},  // surrogate pair
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
    }
    // The literal is split because a hexadecimal escape takes in every hex digit that follows, so
    // the b would become part of it.
    EXPECT_EQ(Utf8ToUtf16("a\xff"
                          "b"),
              u"a\uFFFDb");
    // Each of the two bytes is replaced separately, whereas the truncated sequence on the next
    // line gives a single replacement character.
    EXPECT_EQ(Utf8ToUtf16("\xc0\xaf"), u"\uFFFD\uFFFD");    // overlong
    EXPECT_EQ(Utf8ToUtf16("\xe2\x82"), u"\uFFFD");          // truncated
    EXPECT_EQ(Utf16ToUtf8(u"x\xD800y"), "x\xef\xbf\xbdy");  // lone surrogate
}

// --- variants ------------------------------------------------------------------------------

class Counted final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        // A failed query must set the result to null, so that the caller is not left with a stray
        // pointer.
        if (iid != IID_IUnknown) return *object = nullptr, E_NOINTERFACE;
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    // Does not delete at zero, because the test keeps the object on the stack and only reads the
    // counter.
    ULONG Release() override { return --refs; }
    // Starts at 1 for the test's own reference; every reference held by a variant comes on top.
    ULONG refs = 1;
};

TEST(Variant, CopyIsDeepAndClearReleases) {
    Counted object;
    {
        Variant text("Kerbos");
        Variant copy(text);
        EXPECT_NE(copy.bstrVal, text.bstrVal);
        VariantClear(&text);
        EXPECT_EQ(text.vt, VT_EMPTY);
        EXPECT_EQ(Utf8FromBstr(copy.bstrVal), "Kerbos");

        // The variant takes a reference of its own, which raises the count from 1 to 2.
        Variant unknown(static_cast<IUnknown*>(&object));
        EXPECT_EQ(object.refs, 2u);
        Variant second = unknown;
        EXPECT_EQ(object.refs, 3u);
        // Assigning a number must first release the object held before, so the count falls from 3
        // to 2.
        second = Variant(1.5);
        EXPECT_EQ(object.refs, 2u);

        // A by-reference variant owns nothing; VariantCopyInd copies what it points at.
        VARIANT byref;
        VariantInit(&byref);
        byref.vt = VT_BYREF | VT_BSTR;
        // Points at the string pointer inside copy, which stays its owner.
        byref.pbstrVal = &copy.bstrVal;
        Variant shallow(byref);
        EXPECT_EQ(shallow.pbstrVal, &copy.bstrVal);
        Variant deep;
        ASSERT_EQ(VariantCopyInd(&deep, &byref), S_OK);
        EXPECT_EQ(deep.vt, VT_BSTR);
        EXPECT_NE(deep.bstrVal, copy.bstrVal);
        VariantClear(&byref);  // must not free copy's string

        Variant array = Variant(std::vector<double>{1, 2});
        Variant arrayCopy = array;
        EXPECT_NE(arrayCopy.parray, array.parray);
    }
    // The variants in the block above have been destroyed, and only the test's own reference is
    // left.
    EXPECT_EQ(object.refs, 1u);
    VARIANT odd;
    VariantInit(&odd);
    odd.vt = 7;  // a date: not supported here
    EXPECT_EQ(VariantClear(&odd), DISP_E_BADVARTYPE);
}

Variant Text(const char* s) { return Variant(s); }

TEST(Variant, ChangeTypeConvertsOrSaysWhyNot) {
    struct Case {
        Variant from;
        VARTYPE to;
        HRESULT hr;
        // VT_BOOL targets expect -1 for true, since VARIANT_TRUE has all bits set.
        double number;     // expected value for numeric targets
        const char* text;  // expected value for VT_BSTR
    };
    // Grouped by target: rounding, range limits, text parsing, text output and refused types.
    // 40000 exceeds the 32767 of VT_I2, and -1 has no unsigned counterpart. The comma in "4,25" is
    // refused, so the point is the decimal sign here.
    const Case kCases[] = {
        {Variant(2.5), VT_I4, S_OK, 2, nullptr},  // half to even
        {Variant(3.5), VT_I4, S_OK, 4, nullptr},
        {Variant(-2.5), VT_I2, S_OK, -2, nullptr},
        {Variant(2.7), VT_UI4, S_OK, 3, nullptr},
        {Variant(1e10), VT_I4, DISP_E_OVERFLOW, 0, nullptr},
        {Variant(std::nan("")), VT_I4, DISP_E_OVERFLOW, 0, nullptr},
        {Variant(std::int32_t{40000}), VT_I2, DISP_E_OVERFLOW, 0, nullptr},
        {Variant(std::int32_t{-1}), VT_UI4, DISP_E_OVERFLOW, 0, nullptr},
        {Variant(std::uint32_t{4000000000u}), VT_R8, S_OK, 4e9, nullptr},
        {Variant(std::int16_t{7}), VT_BOOL, S_OK, -1, nullptr},
        {Variant(0.0), VT_BOOL, S_OK, 0, nullptr},
        {Variant(true), VT_I4, S_OK, -1, nullptr},
        {Text(" 42 "), VT_I4, S_OK, 42, nullptr},
        {Text("+4.25"), VT_R8, S_OK, 4.25, nullptr},
        {Text("1e400"), VT_R8, DISP_E_OVERFLOW, 0, nullptr},
        {Text("4,25"), VT_R8, DISP_E_TYPEMISMATCH, 0, nullptr},
        {Text(""), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {Text("TRUE"), VT_BOOL, S_OK, -1, nullptr},
        {Text("false"), VT_BOOL, S_OK, 0, nullptr},
        {Text("0"), VT_BOOL, S_OK, 0, nullptr},
        {Variant(0.1), VT_BSTR, S_OK, 0, "0.1"},
        {Variant(std::int32_t{-17}), VT_BSTR, S_OK, 0, "-17"},
        {Variant(true), VT_BSTR, S_OK, 0, "-1"},
        {Variant(), VT_BSTR, S_OK, 0, ""},
        {Variant(), VT_R8, S_OK, 0, nullptr},
        {Variant(std::int32_t{1}), VT_DISPATCH, DISP_E_TYPEMISMATCH, 0, nullptr},
        {Variant(std::int32_t{1}), VT_ARRAY | VT_R8, DISP_E_TYPEMISMATCH, 0, nullptr},
        {Variant(std::int32_t{1}), 7, DISP_E_BADVARTYPE, 0, nullptr},
        {Variant(std::int32_t{1}), VT_BYREF | VT_I4, DISP_E_BADVARTYPE, 0, nullptr},
    };
    for (const Case& c : kCases) {
        // Starts with a known type, so that a failed conversion can be shown to leave the
        // destination alone.
        Variant out(std::int32_t{99});
        const HRESULT hr = VariantChangeType(&out, &c.from, 0, c.to);
        EXPECT_EQ(hr, c.hr) << "from vt " << c.from.vt << " to " << c.to;
        if (FAILED(hr)) {
            EXPECT_EQ(out.vt, VT_I4) << "destination untouched";
            continue;
        }
        ASSERT_EQ(out.vt, c.to);
        if (c.text) {
            EXPECT_EQ(Utf8FromBstr(out.bstrVal), c.text);
            continue;
        }
        // A second conversion to VT_R8 lets one comparison serve all numeric targets.
        Variant asDouble;
        ASSERT_EQ(VariantChangeType(&asDouble, &out, 0, VT_R8), S_OK);
        EXPECT_EQ(asDouble.dblVal, c.number) << "from vt " << c.from.vt << " to " << c.to;
    }

    Variant flag(false);
    // Source and destination are the same variant, so the result must be complete before the old
    // value is cleared. The flag selects words; without it, true became "-1" in the table above.
    ASSERT_EQ(VariantChangeType(&flag, &flag, VARIANT_ALPHABOOL, VT_BSTR), S_OK);  // in place
    EXPECT_EQ(Utf8FromBstr(flag.bstrVal), "False");

    double stored = 6.5;
    VARIANT byref;
    VariantInit(&byref);
    byref.vt = VT_BYREF | VT_R8;
    byref.pdblVal = &stored;
    Variant converted;
    // The value is read through the pointer, and 6.5 rounds to the even 6.
    ASSERT_EQ(VariantChangeType(&converted, &byref, 0, VT_I4), S_OK);
    EXPECT_EQ(converted.lVal, 6);

    Variant array = Variant(std::vector<double>{1.5, -2.5, 3});
    Variant ints;
    // Each element is converted by the same rounding as a single value: 1.5 becomes 2 and -2.5
    // becomes -2.
    ASSERT_EQ(VariantChangeType(&ints, &array, 0, VT_ARRAY | VT_I4), S_OK);
    std::vector<double> values;
    // The reader also accepts integer elements and turns them into doubles.
    ASSERT_EQ(ReadDoubleArray(ints, values), S_OK);
    EXPECT_EQ(values, (std::vector<double>{2, -2, 3}));
    EXPECT_EQ(ReadDoubleArray(Variant(1.0), values), DISP_E_TYPEMISMATCH);
}

// --- safe arrays ---------------------------------------------------------------------------

TEST(SafeArray, OneDimensionOfDoublesWithBoundsAndLocks) {
    // Lower bound 1 with three elements gives the indices 1 to 3.
    SAFEARRAY* a = SafeArrayCreateVector(VT_R8, 1, 3);
    ASSERT_NE(a, nullptr);
    std::int32_t low = 0, high = 0;
    EXPECT_EQ(SafeArrayGetDim(a), 1u);
    EXPECT_EQ(SafeArrayGetElemsize(a), 8u);
    // Dimensions are counted from 1, so asking for the second one of a vector is an error.
    ASSERT_EQ(SafeArrayGetLBound(a, 1, &low), S_OK);
    ASSERT_EQ(SafeArrayGetUBound(a, 1, &high), S_OK);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 3);
    EXPECT_EQ(SafeArrayGetLBound(a, 2, &low), DISP_E_BADINDEX);
    VARTYPE vt = VT_EMPTY;
    ASSERT_EQ(SafeArrayGetVartype(a, &vt), S_OK);
    EXPECT_EQ(vt, VT_R8);

    for (std::int32_t i = 1; i <= 3; ++i) {
        const double value = i * 1.5;
        ASSERT_EQ(SafeArrayPutElement(a, &i, &value), S_OK);
    }
    // The nearest index on either side of the valid range 1 to 3, for reading as well as writing.
    for (const std::int32_t bad : {0, 4}) {
        double value = 0;
        EXPECT_EQ(SafeArrayGetElement(a, &bad, &value), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayPutElement(a, &bad, &value), DISP_E_BADINDEX);
    }
    std::int32_t two = 2;
    double value = 0;
    ASSERT_EQ(SafeArrayGetElement(a, &two, &value), S_OK);
    EXPECT_EQ(value, 3.0);

    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(a, &data), S_OK);
    // The raw pointer counts from 0 whatever the lower bound, so [2] is the element with index 3.
    static_cast<double*>(data)[2] = 9;
    // The lock from SafeArrayAccessData blocks destruction, as data would otherwise dangle.
    EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnaccessData(a), S_OK);
    // Each unlock needs a matching lock; this one has none left.
    EXPECT_EQ(SafeArrayUnaccessData(a), E_UNEXPECTED);

    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(a, &copy), S_OK);
    std::int32_t three = 3;
    const double changed = -1;
    // Changes the source after copying; the copy must still hold the 9 written through the raw
    // pointer.
    ASSERT_EQ(SafeArrayPutElement(a, &three, &changed), S_OK);
    ASSERT_EQ(SafeArrayGetElement(copy, &three, &value), S_OK);
    EXPECT_EQ(value, 9.0);
    EXPECT_EQ(SafeArrayDestroy(a), S_OK);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);

    // One and two dimensions exist; none or three do not.
    const SAFEARRAYBOUND threeDims[3] = {{2, 0}, {2, 0}, {2, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_R8, 3, threeDims), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_R8, 0, threeDims), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_BSTR, 0, 2), nullptr);
    // Reads only the first of the three bounds, as a single dimension is asked for.
    SAFEARRAY* empty = SafeArrayCreate(VT_R8, 1, threeDims);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SafeArrayDestroy(empty), S_OK);

    const std::vector<double> cell = {5.4, 5.4, 5.4, 1.5707963, 1.5707963, 2.0943951};
    Variant packed = Variant(cell);
    EXPECT_EQ(packed.vt, VT_ARRAY | VT_R8);
    std::vector<double> unpacked;
    ASSERT_EQ(ReadDoubleArray(packed, unpacked), S_OK);
    EXPECT_EQ(unpacked, cell);
}

// A 2 x 3 array with lower bounds 1 and -1: element (i, j) lies at (i - 1) + 2 * (j + 1), the
// first index varying fastest.
TEST(SafeArray, TwoDimensionsLieInColumnOrderAndConvertWhole) {
    // Each bound is a count followed by a lower limit: two rows from 1 to 2 and three columns from
    // -1 to 1.
    const SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, -1}};
    SAFEARRAY* a = SafeArrayCreate(VT_I4, 2, bounds);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(SafeArrayGetDim(a), 2u);
    struct BoundCase {
        std::uint32_t dim;
        std::int32_t low, high;
    };
    for (const BoundCase& c : {BoundCase{1, 1, 2}, BoundCase{2, -1, 1}}) {
        std::int32_t low = 0, high = 0;
        ASSERT_EQ(SafeArrayGetLBound(a, c.dim, &low), S_OK);
        ASSERT_EQ(SafeArrayGetUBound(a, c.dim, &high), S_OK);
        EXPECT_EQ(low, c.low) << c.dim;
        EXPECT_EQ(high, c.high) << c.dim;
    }
    std::int32_t unused = 0;
    EXPECT_EQ(SafeArrayGetLBound(a, 3, &unused), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(a, 0, &unused), DISP_E_BADINDEX);

    for (std::int32_t i = 1; i <= 2; ++i)
        for (std::int32_t j = -1; j <= 1; ++j) {
            const std::int32_t index[2] = {i, j};
            // The value encodes its own position: (1, -1) gives 9 and (2, 1) gives 21, so a
            // swapped index shows up.
            const std::int32_t value = 10 * i + j;
            ASSERT_EQ(SafeArrayPutElement(a, index, &value), S_OK);
        }
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(a, &data), S_OK);
    const std::int32_t* elements = static_cast<const std::int32_t*>(data);
    // Going through memory, i changes first: (1, -1), (2, -1), (1, 0), (2, 0) and so on.
    EXPECT_EQ(std::vector<std::int32_t>(elements, elements + 6), (std::vector<std::int32_t>{9, 19, 10, 20, 11, 21}));
    ASSERT_EQ(SafeArrayUnaccessData(a), S_OK);
    // Each index breaks one limit of one dimension. The limits must be checked separately: (0, 0)
    // would give the offset -1 + 2 = 1, which lies inside the array although the index is invalid.
    for (const auto& bad : {std::array<std::int32_t, 2>{0, 0}, std::array<std::int32_t, 2>{1, 2},
                            std::array<std::int32_t, 2>{3, -1}, std::array<std::int32_t, 2>{2, -2}}) {
        std::int32_t value = 0;
        EXPECT_EQ(SafeArrayGetElement(a, bad.data(), &value), DISP_E_BADINDEX) << bad[0] << "," << bad[1];
    }

    // Copies and conversions keep both dimensions and every element.
    Variant integers;
    integers.vt = VT_ARRAY | VT_I4;
    // The variant owns the array from here on and destroys it, so no SafeArrayDestroy follows.
    integers.parray = a;
    Variant copy(integers);
    Variant doubles;
    ASSERT_EQ(VariantChangeType(&doubles, &copy, 0, VT_ARRAY | VT_R8), S_OK);
    for (const Variant* v : {&copy, &doubles}) {
        ASSERT_EQ(SafeArrayGetDim(v->parray), 2u);
        std::int32_t high = 0;
        ASSERT_EQ(SafeArrayGetUBound(v->parray, 2, &high), S_OK);
        EXPECT_EQ(high, 1);
    }
    // The last element in memory; finding 21 there shows that the conversion went beyond the first
    // column.
    const std::int32_t last[2] = {2, 1};
    double value = 0;
    ASSERT_EQ(SafeArrayGetElement(doubles.parray, last, &value), S_OK);
    EXPECT_EQ(value, 21.0);
    // A reader of one-dimensional arrays refuses a matrix instead of reading part of it.
    std::vector<double> flat;
    EXPECT_EQ(ReadDoubleArray(doubles, flat), DISP_E_TYPEMISMATCH);

    // 2^31 times 2^31 elements of 8 bytes make 2^65 bytes, which wraps to 0 in 64-bit arithmetic.
    // The size must be checked before it is used for an allocation.
    const SAFEARRAYBOUND huge[2] = {{0x80000000u, 0}, {0x80000000u, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_R8, 2, huge), nullptr);
}

}  // namespace
