// Element, ionic-radii, anomalous-dispersion and absorption tables: reference rows and the
// invariants the atom-type parser relies on (first match by symbol, Z by position).
#include "kerbos/core/atomtables.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

using namespace kerbos::tables;

namespace {

// Index of the first element row whose symbol or name equals text (exact case); -1 if none.
int elementRow(const char* text) {
    // Where an element has two rows for two spellings, its symbol finds the first row only. The
    // second is reached by its name.
    for (int i = 0; i < nElements; ++i)
        if (std::strcmp(ElementTable[i].Symbol, text) == 0 || std::strcmp(ElementTable[i].Name, text) == 0) return i;
    return -1;
}

// EXPECT is used because ASSERT can't be used in a function that returns a value. Row 0 stands in
// after a miss, so the reference stays valid while the failure is already recorded.
const ElementRecord& element(const char* text) {
    const int row = elementRow(text);
    EXPECT_GE(row, 0) << text;
    return ElementTable[row < 0 ? 0 : row];
}

// Works on any table whose records have a Symbol. It returns the first match, or -1, which the
// callers also use to show that a symbol is absent.
template <typename Record>
int rowBySymbol(const Record* table, int n, const char* symbol) {
    for (int i = 0; i < n; ++i)
        if (std::strcmp(table[i].Symbol, symbol) == 0) return i;
    return -1;
}

}  // namespace

TEST(ElementTable, ReferenceMassesAndRadii) {
    struct Case {
        const char* element;
        double mass;  // negative: not checked
        double radius[4];
    };
    const Case cases[] = {
        {"H", 1.008, {1.2, 0.25, 0.37, 0}},  {"deuterium", 2.0, {1.2, 0.25, 0.37, 0}},
        {"He", -1, {1.4, 0, 0, 0}},          {"Li", -1, {1.82, 1.45, 1.31, 1.57}},
        {"C", 12.011, {1.7, 0.7, 0.77, 0}},  {"O", 15.999, {1.52, 0.6, 0.74, 0}},
        {"Na", -1, {2.27, 1.8, 1.66, 1.91}}, {"No", 259.0, {1.86, 0, 0, 1.86}},
        {"Lr", -1, {1.86, 0, 0, 1.86}},      {"Db", -1, {1.86, 0, 0, 1.86}},
        {"Jl", -1, {1.86, 0, 0, 1.86}},      {"Rf", -1, {1.86, 0, 0, 1.86}},
        {"Bh", -1, {1.86, 0, 0, 1.86}},      {"Hn", -1, {1.86, 0, 0, 1.86}},
        {"Mt", -1, {1.86, 0, 0, 1.86}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        // The deuterium case is found by its name, the others by their symbols.
        const ElementRecord& e = element(c.element);
        if (c.mass > 0) {
            EXPECT_DOUBLE_EQ(e.Mass, c.mass);
        }
        // A radius of 0 in the case list is compared like any other value, so the table must hold
        // 0 in that place too.
        for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(e.Radius[k], c.radius[k]) << "radius " << k;
    }
}

TEST(ElementTable, DisplayColoursAndBondTypes) {
    struct Case {
        const char* element;
        int rgb[3];
        char bond;
    };
    // Both spellings of aluminium and sulphur are listed by name, since each has a row of its own
    // and the colours and bond type must be kept equal in the two. The symbol would test the first
    // row twice.
    const Case cases[] = {
        {"H", {255, 255, 255}, 'c'},
        {"D", {255, 255, 255}, 'c'},
        {"C", {0, 0, 0}, 'c'},
        {"O", {255, 0, 0}, 'c'},
        {"Si", {50, 50, 204}, 'c'},
        {"He", {188, 143, 143}, 'v'},
        {"aluminium", {188, 143, 143}, 'c'},
        {"aluminum", {188, 143, 143}, 'c'},
        {"Bk", {188, 143, 143}, 'm'},
        {"Kr", {255, 128, 0}, 'v'},
        {"Cm", {255, 128, 0}, 'm'},
        {"Mt", {255, 128, 0}, 'm'},
        {"U", {0, 0, 255}, 'c'},
        {"sulphur", {255, 255, 0}, 'c'},
        {"sulfur", {255, 255, 0}, 'c'},
        {"Fe", {128, 0, 0}, 'c'},
        {"Rn", {128, 0, 0}, 'v'},
        {"Ne", {191, 216, 216}, 'v'},
        {"Xe", {176, 0, 255}, 'v'},
        {"Es", {0, 255, 128}, 'm'},
        {"Pu", {255, 0, 255}, 'c'},
        {"praeseodymium", {128, 64, 0}, 'c'},
        {"Am", {128, 64, 0}, 'c'},
        {"Cl", {0, 255, 0}, 'c'},
        {"Nb", {204, 50, 50}, 'c'},
        {"At", {188, 143, 143}, 'v'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        const ElementRecord& e = element(c.element);
        EXPECT_EQ(e.Colour[0], c.rgb[0]);
        EXPECT_EQ(e.Colour[1], c.rgb[1]);
        EXPECT_EQ(e.Colour[2], c.rgb[2]);
        EXPECT_EQ(e.BondType, c.bond);
    }
    int noble = 0;
    // Adds one for each row marked 'v'. The cases above name six of them and leave out Ar;
    // counting over the whole table also catches a 'v' on a row that no case mentions.
    for (const ElementRecord& e : ElementTable) noble += e.BondType == 'v';
    EXPECT_EQ(noble, 7);  // He Ne Ar Kr Xe At Rn
}

TEST(ElementTable, AtomicNumberFollowsRowOrder) {
    // Z can't be taken as row index + 1: D at index 1 repeats Z = 1, and second spellings push the
    // later rows further down.
    EXPECT_STREQ(ElementTable[0].Symbol, "H");
    EXPECT_STREQ(ElementTable[1].Symbol, "D");
    EXPECT_EQ(ElementTable[0].Z, 1);
    EXPECT_EQ(ElementTable[1].Z, 1);
    EXPECT_STREQ(ElementTable[nElements - 1].Symbol, "Mt");
    EXPECT_EQ(ElementTable[nElements - 1].Z, 109);

    struct Named {
        const char* name;
        int z;
    };
    // Names are matched exactly as the table spells them, so a changed spelling there needs the
    // same change here.
    const Named named[] = {{"lathanum", 57},    {"caesium", 55},  {"cesium", 55},     {"praseodymium", 59},
                           {"californium", 98}, {"dubnium", 104}, {"joliotium", 105}, {"rutherfordium", 106},
                           {"bohrium", 107},    {"hahnium", 108}, {"meitnerium", 109}};
    for (const Named& n : named) EXPECT_EQ(element(n.name).Z, n.z) << n.name;

    // Each row either repeats the previous symbol (a second spelling, same Z) or starts the next
    // element; D is the one symbol that shares Z with a different one.
    for (int i = 1; i < nElements; ++i) {
        // The loop starts at 1 because each row is judged against the one before. Two rows for Al
        // both have Z = 13, and the Si row after them must have 14. One missing or misplaced row
        // therefore shows up where it happens.
        const ElementRecord& prev = ElementTable[i - 1];
        const ElementRecord& e = ElementTable[i];
        SCOPED_TRACE(e.Name);
        if (std::strcmp(prev.Symbol, e.Symbol) == 0 || std::strcmp(e.Symbol, "D") == 0)
            EXPECT_EQ(e.Z, prev.Z);
        else
            EXPECT_EQ(e.Z, prev.Z + 1);
    }
}

TEST(ElementTable, RowsAreWellFormed) {
    // The symbols that have a second row for another spelling of the name. Adding a further
    // spelling to the table means adding its symbol here.
    const std::set<std::string> duplicated = {"Al", "S", "Cs", "Pr"};
    std::set<std::string> symbols, names;
    for (int i = 0; i < nElements; ++i) {
        const ElementRecord& e = ElementTable[i];
        SCOPED_TRACE(std::to_string(i) + " " + e.Name);
        EXPECT_GT(e.Mass, 0.0);
        EXPECT_EQ(e.Reserved, 0);
        // The cast is needed because isupper is undefined for negative values other than EOF, and
        // plain char may be signed.
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(e.Symbol[0])));
        EXPECT_LE(std::strlen(e.Symbol), 2u);
        // insert reports whether the symbol was new. A repeat is accepted only for the symbols
        // listed above.
        const bool newSymbol = symbols.insert(e.Symbol).second;
        EXPECT_TRUE(newSymbol || duplicated.count(e.Symbol)) << "repeated symbol " << e.Symbol;
        // Names, unlike symbols, must be unique: a repeated one would hide the later row from a
        // lookup by name.
        EXPECT_TRUE(names.insert(e.Name).second) << "repeated name";
        for (double r : e.Radius) {
            EXPECT_GE(r, 0.0);
            EXPECT_LT(r, 4.0);
        }
        for (int c : e.Colour) {
            EXPECT_GE(c, 0);
            EXPECT_LE(c, 255);
        }
        EXPECT_NE(std::strchr("cmv", e.BondType), nullptr);
    }
    // Each listed symbol may take exactly one extra row. A third row for Al would pass the check
    // in the loop but make the set one smaller than expected here.
    EXPECT_EQ(symbols.size(), static_cast<size_t>(nElements) - duplicated.size());
    // Masses rise with Z apart from the known inversions (Ar/K, Co/Ni, Te/I, Th/Pa, U/Np ...);
    // a row shifted by one would break far more pairs than those.
    int inversions = 0;
    // The comparison is strict, so neighbouring rows of equal mass, such as two spellings of one
    // element, don't count as inversions.
    for (int i = 1; i < nElements; ++i) inversions += ElementTable[i].Mass < ElementTable[i - 1].Mass;
    EXPECT_LE(inversions, 8);
}

TEST(IonicTable, ReferenceRows) {
    struct Case {
        const char* label;
        double radius;
    };
    const Case cases[] = {{"H1-", 0.37}, {"Li1+", 0.68}, {"O2-", 1.4}, {"F1-", 1.33}, {"Na1+", 1.02}, {"Pu6+", 0.8}};
    for (const Case& c : cases) {
        int row = -1;
        for (int i = 0; i < nIonic; ++i)
            if (std::strcmp(IonicTable[i].Label, c.label) == 0) row = i;
        // Stops before a row of -1 could be used as an index.
        ASSERT_GE(row, 0) << c.label;
        EXPECT_DOUBLE_EQ(IonicTable[row].Radius, c.radius) << c.label;
    }
    EXPECT_STREQ(IonicTable[0].Label, "H1-");
    EXPECT_STREQ(IonicTable[nIonic - 1].Label, "Pu6+");
}

TEST(IonicTable, LabelsAreSymbolAndCharge) {
    std::set<std::string> labels;
    int previousElement = -1;
    for (int i = 0; i < nIonic; ++i) {
        const std::string label = IonicTable[i].Label;
        SCOPED_TRACE(label);
        EXPECT_TRUE(labels.insert(label).second) << "repeated label";
        size_t n = 0;
        while (n < label.size() && std::isalpha(static_cast<unsigned char>(label[n]))) ++n;
        const std::string symbol = label.substr(0, n);
        // Splits the label into letters, digits and one sign. For "Pu6+" the letters end at n = 2
        // and the digits at d = 3, and d + 1 = 4 is the whole length, so nothing may follow the
        // sign.
        size_t d = n;
        while (d < label.size() && std::isdigit(static_cast<unsigned char>(label[d]))) ++d;
        ASSERT_GT(d, n) << "no charge";
        EXPECT_NE(label[n], '0');
        ASSERT_EQ(d + 1, label.size());
        EXPECT_TRUE(label[d] == '+' || label[d] == '-');
        const int row = rowBySymbol(ElementTable, nElements, symbol.c_str());
        EXPECT_GE(row, 0) << "symbol not in the element table";
        // Equal rows are allowed because one element can appear with several charges; going back
        // to an earlier element is not.
        EXPECT_GE(row, previousElement) << "out of element order";
        previousElement = row;
        EXPECT_GE(IonicTable[i].Radius, 0.0);
        EXPECT_LT(IonicTable[i].Radius, 2.5);
    }
}

TEST(AnomSFTable, CopperAtTheFifthWavelength) {
    const int cu = rowBySymbol(AnomSFTable, nAnomSF, "Cu");
    ASSERT_GE(cu, 0);
    // Each wavelength takes two neighbouring values, f' at 2k and f'' at 2k + 1. The fifth
    // wavelength has k = 4, so the pair is at 8 and 9.
    EXPECT_DOUBLE_EQ(AnomSFTable[cu].Value[2 * 4], -1.9646);
    EXPECT_DOUBLE_EQ(AnomSFTable[cu].Value[2 * 4 + 1], 0.5888);
    EXPECT_NEAR(AnomSFWavelengths[4], 1.5406, 1e-4);  // Cu K-alpha1
    // This series runs from long to short wavelengths, the opposite of AbsorptionWavelengths, so
    // an index into one must not be used for the other.
    for (int k = 1; k < nAnomSFWavelengths; ++k) EXPECT_LT(AnomSFWavelengths[k], AnomSFWavelengths[k - 1]);
}

TEST(AnomSFTable, RowsLiToCfWithoutYInElementOrder) {
    EXPECT_STREQ(AnomSFTable[0].Symbol, "D");
    EXPECT_STREQ(AnomSFTable[1].Symbol, "Li");
    EXPECT_STREQ(AnomSFTable[nAnomSF - 1].Symbol, "Cf");
    EXPECT_LT(rowBySymbol(AnomSFTable, nAnomSF, "Y"), 0);
    EXPECT_LT(rowBySymbol(AnomSFTable, nAnomSF, "H"), 0);
    // Zero marks that no element has been seen yet. D at row 0 is skipped by the loop, so the
    // first Z checked is 3 for Li.
    int previousZ = 0;
    for (int i = 1; i < nAnomSF; ++i) {
        const AnomSFRecord& r = AnomSFTable[i];
        SCOPED_TRACE(r.Symbol);
        const int row = rowBySymbol(ElementTable, nElements, r.Symbol);
        ASSERT_GE(row, 0);
        const int z = ElementTable[row].Z;
        // Z rises by one per row with a single gap: after Sr, 38, comes Zr, 40, because Y has no
        // row. Adding Y would need this rule and the absence check above changed together.
        EXPECT_EQ(z, previousZ == 38 ? 40 : (previousZ == 0 ? 3 : previousZ + 1));
        previousZ = z;
        // f'' is an absorption term and cannot be negative.
        for (int k = 0; k < nAnomSFWavelengths; ++k) EXPECT_GE(r.Value[2 * k + 1], 0.0) << "wavelength " << k;
    }
}

TEST(AbsorptionTable, ReferenceValues) {
    // The symbol is asserted first, so a shifted table stops here and doesn't report a list of
    // wrong numbers.
    ASSERT_STREQ(AbsorptionTable[0].Symbol, "H");
    EXPECT_DOUBLE_EQ(AbsorptionTable[0].Value[0], 0.61);
    EXPECT_DOUBLE_EQ(AbsorptionTable[0].Value[nAbsorptionWavelengths - 1], 0.724);
    ASSERT_STREQ(AbsorptionTable[nAbsorption - 1].Symbol, "Cf");
    EXPECT_DOUBLE_EQ(AbsorptionTable[nAbsorption - 1].Value[0], 30600.0);
    // Hydrogen scatters more at longer wavelength across the whole series.
    for (int k = 1; k < nAbsorptionWavelengths; ++k) {
        EXPECT_GT(AbsorptionTable[0].Value[k], AbsorptionTable[0].Value[k - 1]) << k;
        EXPECT_GT(AbsorptionWavelengths[k], AbsorptionWavelengths[k - 1]) << k;
    }
}

TEST(AbsorptionTable, RowsHToCfInElementOrder) {
    EXPECT_STREQ(AbsorptionTable[1].Symbol, "D");
    // Starts below the first index so that H, at row 0 of the element table, passes the strict
    // comparison.
    int previousRow = -1;
    std::set<std::string> symbols;
    for (int i = 0; i < nAbsorption; ++i) {
        const AbsorptionRecord& r = AbsorptionTable[i];
        SCOPED_TRACE(r.Symbol);
        EXPECT_TRUE(symbols.insert(r.Symbol).second) << "repeated symbol";
        const int row = rowBySymbol(ElementTable, nElements, r.Symbol);
        // Rows must rise but need not be consecutive, because a second spelling in the element
        // table has no counterpart here: after Al the next symbol, Si, is two rows further on.
        ASSERT_GT(row, previousRow) << "missing or out of element order";
        previousRow = row;
        for (double v : r.Value) EXPECT_GT(v, 0.0);
    }
    // After the loop previousRow belongs to the last record, so this ties the end of the table to
    // Z = 98.
    EXPECT_EQ(ElementTable[previousRow].Z, 98);
}
