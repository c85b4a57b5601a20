// The one family of 1-based arrays that the description and the optical calculation share:
// checked indices whose errors name the array, and one resize rule for every kind.
#include "girovan/description/arrays.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace girovan {
namespace {

TEST(Arrays, OutOfRangeAccessNamesArrayAndIndex) {
    xkdigits x(5);
    vdigits v(4);
    cdigits c(7, 7);
    adigits a(3, 4);
    cdigits named(2, 2, "AReal");
    xkdigits empty;
    const struct {
        std::function<void()> access;
        const char* message;
    } cases[] = {
        {[&] { x[5] = 1.0; }, "Index 5 out of range for xkdigits (0..4)"},
        {[&] { (void)x.at(-1); }, "Index -1 out of range for xkdigits (0..4)"},
        {[&] { v[4] = 1.0; }, "Index 4 out of range for vdigits (0..3)"},
        {[&] { c(7, 0) = 1.0; }, "Index 7 out of range for cdigits row (0..6)"},
        {[&] { c[1][9] = 1.0; }, "Index 9 out of range for cdigits column (0..6)"},
        {[&] { (void)c.rowData(-2); }, "Index -2 out of range for cdigits row (0..6)"},
        {[&] { a(2, 4) = 1.0; }, "Index 4 out of range for adigits column (0..3)"},
        {[&] { named[2][0] = 1.0; }, "Index 2 out of range for AReal row (0..1)"},
        {[&] { (void)empty[0]; }, "Index 0 out of range for xkdigits (empty)"},
    };
    for (const auto& test : cases) {
        try {
            test.access();
            ADD_FAILURE() << "no error, expected: " << test.message;
        } catch (const RangeError& error) {
            EXPECT_EQ(std::string(error.what()), test.message);
        }
    }
    // The last allocated element and element 0 are in range; both index forms reach one slot.
    x[4] = 2.0;
    x[0] = 1.0;
    c[6][6] = 3.0;
    EXPECT_EQ(c(6, 6), 3.0);
    EXPECT_EQ(c.rowData(6)[6], 3.0);
}

// resize() keeps what lies inside both the old and the new extents, wherever the new extents
// put it, and value-initialises the rest; an element given up and grown again is new.
TEST(Arrays, ResizeKeepsLeadingElementsAndZeroesNewOnes) {
    xkdigits v(3);
    v[1] = 1.0;
    v[2] = 2.0;
    v.resize(5);
    EXPECT_EQ(v.size(), 5);
    EXPECT_EQ(v[1], 1.0);
    EXPECT_EQ(v[2], 2.0);
    EXPECT_EQ(v[4], 0.0);
    v.resize(2);
    EXPECT_EQ(v[1], 1.0);
    EXPECT_THROW((void)v[2], RangeError);
    v.resize(4);
    EXPECT_EQ(v[2], 0.0);

    // A wider row moves every kept element to its new place in the block.
    cdigits m(3, 3);
    m[1][2] = 12.0;
    m[2][1] = 21.0;
    m[2][2] = 22.0;
    m.resize(4, 5);
    EXPECT_EQ(m[1][2], 12.0);
    EXPECT_EQ(m[2][1], 21.0);
    EXPECT_EQ(m[2][2], 22.0);
    EXPECT_EQ(m[1][4], 0.0);
    EXPECT_EQ(m[3][1], 0.0);
    EXPECT_EQ(m.data()[2 * 5 + 1], 21.0);
    m.resize(3, 2);
    EXPECT_EQ(m[2][1], 21.0);
    try {
        (void)m[2][2];
        ADD_FAILURE() << "no error";
    } catch (const RangeError& error) {
        EXPECT_EQ(std::string(error.what()), "Index 2 out of range for cdigits column (0..1)");
    }

    // Unchanged extents keep everything.
    adigits a(3, 3);
    a[2][1] = Complex(1.0, -2.0);
    a.resize(3, 3);
    EXPECT_EQ(a[2][1], Complex(1.0, -2.0));

    abdigits t("t", 2, 2, 2);
    t[1][1][1] = 111.0;
    t[1][0][1] = 101.0;
    t.resize(4, 3, 5);
    EXPECT_EQ(t[1][1][1], 111.0);
    EXPECT_EQ(t[1][0][1], 101.0);
    EXPECT_EQ(t[1][1][4], 0.0);
    EXPECT_EQ(t[3][2][1], 0.0);

    Array1D<ShortText<4>> labels("labels", 2);
    labels[1] = "Si";
    labels.resize(3);
    EXPECT_EQ(labels[1], "Si");
    EXPECT_TRUE(labels[2].empty());
}

// fill() is how a caller that needs a cleared array says so.
TEST(Arrays, FillSetsEveryElement) {
    xkdigits v(3);
    v[1] = 5.0;
    v.fill(0.0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(v[i], 0.0) << i;

    cdigits m(2, 3);
    m[1][2] = 4.0;
    m.fill(-1.0);
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(m(i, k), -1.0) << i << k;

    abdigits t("t", 2, 2, 2);
    t.fill(3.0);
    EXPECT_EQ(t[0][0][0], 3.0);
    EXPECT_EQ(t[1][1][1], 3.0);
}

// Text fields are cut after whole UTF-8 characters: ASCII keeps its byte limit, and no
// character is ever cut in two.
TEST(Arrays, ShortTextIsCutAfterWholeCharacters) {
    const struct {
        const char* what;
        std::string text;
        std::string kept4;  // by ShortText<4>
        std::string kept1;  // by ShortText<1>
    } cases[] = {
        {"ASCII", "Ca1ab", "Ca1a", "C"},
        {"two-byte characters", "\xc3\x85ngstr\xc3\xb6m", "\xc3\x85ngs", "\xc3\x85"},
        {"three- and four-byte characters", "\xe2\x82\xac\xf0\x9f\x98\x80xyz", "\xe2\x82\xac\xf0\x9f\x98\x80xy",
         "\xe2\x82\xac"},
        {"short text", "\xc3\xa9", "\xc3\xa9", "\xc3\xa9"},
        {"empty", "", "", ""},
        // Not UTF-8: a byte each, continuation bytes after it up to three.
        {"stray bytes",
         "\xe9\x80\x80\x80\x80"
         "ab",
         "\xe9\x80\x80\x80\x80"
         "ab",
         "\xe9\x80\x80\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShortText<4>(c.text).str(), c.kept4);
        ShortText<1> one;
        one = c.text;
        EXPECT_EQ(one.str(), c.kept1);
    }
    std::string eighty;
    for (int k = 0; k < 80; ++k) eighty += "\xc3\xa9";
    EXPECT_EQ(ShortText<80>(eighty + "\xc3\xa9x").str(), eighty);
}

TEST(Arrays, NumericTypesAreNamedAfterThemselvesUnlessGivenAName) {
    EXPECT_STREQ(xkdigits().name(), "xkdigits");
    EXPECT_STREQ(vdigits(2).name(), "vdigits");
    EXPECT_STREQ(cdigits(2, 2).name(), "cdigits");
    EXPECT_STREQ(adigits().name(), "adigits");
    EXPECT_STREQ(abdigits().name(), "abdigits");
    EXPECT_STREQ(xkdigits("ScanNx").name(), "ScanNx");
    EXPECT_STREQ(vdigits(3, "work").name(), "work");
    EXPECT_STREQ(cdigits("BondDist").name(), "BondDist");
    EXPECT_STREQ(adigits(2, 2, "AComplex").name(), "AComplex");
}

}  // namespace
}  // namespace girovan
