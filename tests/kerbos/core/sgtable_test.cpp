#include "kerbos/core/sgtable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kerbos/core/sgerror.h"

namespace {

std::string Describe(const T_TabSgName* row) {
    if (!row) return "(none)";
    return std::to_string(SettingsRowIndex(row)) + " [" + row->HallSymbol + "] " + std::to_string(row->SgNumber) + ":" +
           row->Extension;
}

// hall == nullptr: no row expected.
struct LookupCase {
    const char* input;
    const char* hall;
    int number;
    const char* code;
};

constexpr LookupCase kLookupCases[] = {
    // One setting under every kind of name.
    {"14", "-P 2ybc", 14, "b1"},
    {"P21/c", "-P 2ybc", 14, "b1"},
    {"P 1 21/c 1", "-P 2ybc", 14, "b1"},
    {"p 2_1/C", "-P 2ybc", 14, "b1"},
    {"C2h^5", "-P 2ybc", 14, "b1"},
    {"c2h-5", "-P 2ybc", 14, "b1"},
    {"14:c1", "-P 2ac", 14, "c1"},
    {"P21/c:c", "-P 2ac", 14, "c1"},
    {"P21/c:-b", nullptr, 0, nullptr},  // group 14 has no reversed-axis settings
    {"P 1 1 21/b", "-P 2bc", 14, "c3"},
    // Monoclinic symbols completed in the later passes.
    {"P21/a", "-P 2yab", 14, "b3"},
    {"P21/n", "-P 2yn", 14, "b2"},
    {"P21/b", "-P 2bc", 14, "c3"},
    {"P21a", " P 2xa", 4, "a"},
    {"P21/n:c", "-P 2n", 14, "c2"},
    {"P 2/c:c", "-P 2a", 13, "c1"},
    {"P2/m11", "-P 2x", 10, "a"},
    {"P2/c:2", "-P 2yac", 13, "b2"},
    {"C2/c:-a1", "-C 2xc", 15, "-a1"},
    {"B2/b:-c", "-B 2b", 15, "-c1"},  // completed along the code's axis letter, sign aside
    {"9:-b1", " A -2ya", 9, "-b1"},
    {"3:c", " P 2", 3, "c"},
    {"5:c", " A 2", 5, "c1"},
    {"P21/cS", nullptr, 0, nullptr},
    {"P21/c:abc", nullptr, 0, nullptr},
    // Rhombohedral groups on hexagonal and rhombohedral axes.
    {"R-3", "-R 3", 148, "H"},
    {"R-3:R", "-P 3*", 148, "R"},
    {"R-3R", "-P 3*", 148, "R"},
    {"r -3 :h", "-R 3", 148, "H"},
    {"148:R", "-P 3*", 148, "R"},
    {"R3c:H", " R 3 -2\"c", 161, "H"},
    {"R-3:cab", nullptr, 0, nullptr},
    {"R-3R:H", nullptr, 0, nullptr},
    {"R-3R:1", nullptr, 0, nullptr},
    // Origin choices.
    {"Pnnn", " P 2 2 -1n", 48, "1"},
    {"Pnnn:2", "-P 2ab 2bc", 48, "2"},
    {"PnnnZ", "-P 2ab 2bc", 48, "2"},
    {"Pnnn:S", " P 2 2 -1n", 48, "1"},
    {"PnnnS:2", nullptr, 0, nullptr},
    {"I41/amd:1", " I 4bw 2bw -1bw", 141, "1"},
    {"I41/amd:2", "-I 4bd 2", 141, "2"},
    {"F d -3 m", " F 4d 2 3 -1d", 227, "1"},
    {"Fd-3m:2", "-F 4vw 2vw 3", 227, "2"},
    {"227:2", "-F 4vw 2vw 3", 227, "2"},
    // Orthorhombic axis permutations.
    {"P n m a", "-P 2ac 2n", 62, ""},
    {"Pbnm", "-P 2c 2ab", 62, "cab"},
    {"Pnma:cab", nullptr, 0, nullptr},  // the label names the standard setting only
    {"Pnma:abc", "-P 2ac 2n", 62, ""},
    {"62:bac", "-P 2bc 2a", 62, "ba-c"},
    {"P b c a", "-P 2ac 2ab", 61, ""},
    {"68:2ba-c", "-C 2b 2c", 68, "2ba-c"},
    // Bars written as minus, as 'b', after the digit, or left out in cubic groups.
    {"Fm3m", "-F 4 2 3", 225, ""},
    {"F m -3 m", "-F 4 2 3", 225, ""},
    {"P -4 21 m", " P -4 2ab", 113, ""},
    {"Pb421m", " P -4 2ab", 113, ""},
    {"P4-21m", " P -4 2ab", 113, ""},
    {"P421m", nullptr, 0, nullptr},  // the bar is optional only in cubic groups
    {"I a -3 d", "-I 4bd 2c 3", 230, ""},
    {"Ia3d", "-I 4bd 2c 3", 230, ""},
    {"P 61 2 2", " P 61 2 (0 0 -1)", 178, ""},
    {"P 63/m m c", "-P 6c 2c", 194, ""},
    {"Oh^10", "-I 4bd 2c 3", 230, ""},
    // The e-glide symbols and their classic spellings.
    {"Cmca", "-C 2bc 2", 64, ""},
    {"C m c a", "-C 2bc 2", 64, ""},
    {"Cmce", "-C 2bc 2", 64, ""},
    {"Bmab", "-B 2bc 2", 64, "a-cb"},
    {"Bmeb", "-B 2bc 2", 64, "a-cb"},
    {"Ccmb", "-C 2bc 2bc", 64, "ba-c"},
    {"Abm2", " A 2 -2c", 39, ""},
    {"Aem2", " A 2 -2c", 39, ""},
    {"Aba2", " A 2 -2ac", 41, ""},
    {"Cmma", "-C 2b 2", 67, ""},
    {"Cmme", "-C 2b 2", 67, ""},
    {"Cmmb", "-C 2b 2b", 67, "ba-c"},
    {"Ccca", " C 2 2 -1bc", 68, "1"},
    {"Ccce:1", " C 2 2 -1bc", 68, "1"},
    {"Ccca:2", "-C 2b 2bc", 68, "2"},
    {"Cccb:2", "-C 2b 2c", 68, "2ba-c"},
    {"Bbeb:2", "-B 2bc 2b", 68, "2bca"},
    // Invalid input.
    {"231", nullptr, 0, nullptr},
    {"0", nullptr, 0, nullptr},
    {"-P 2ybc", nullptr, 0, nullptr},
    {"", nullptr, 0, nullptr},
    {" _ ", nullptr, 0, nullptr},
    {":b", nullptr, 0, nullptr},
    {"Pm3mPm3mPm3mPm3mPm3mP", nullptr, 0, nullptr},  // 21 characters
    {"  P 1  21  1   ", " P 2yb", 4, "b"},           // long, but 5 characters
    {"P21/c:b1  ", "-P 2ybc", 14, "b1"},
    {"P21/c:1a-cba", nullptr, 0, nullptr},  // 6 code characters
    {"P21/c:x", nullptr, 0, nullptr},
    {"Q 9 9", nullptr, 0, nullptr},
};

TEST(FindSettingEntry, FindsTheRowOfEveryKindOfSymbol) {
    std::string failures;
    for (const LookupCase& c : kLookupCases) {
        const T_TabSgName* row = FindSettingEntry(c.input, 'A');
        const bool ok = c.hall ? (row && std::strcmp(row->HallSymbol, c.hall) == 0 && row->SgNumber == c.number &&
                                  std::strcmp(row->Extension, c.code) == 0)
                               : row == nullptr;
        if (!ok) {
            failures += std::string("'") + c.input + "' gave " + Describe(row) + ", expected " +
                        (c.hall ? std::string("[") + c.hall + "] " + std::to_string(c.number) + ":" + c.code
                                : std::string("(none)")) +
                        "\n";
        }
        if (GetSgError()) failures += std::string("'") + c.input + "' set " + GetSgError() + "\n";
        ClearSgError();
    }
    EXPECT_EQ(failures, "");
}

TEST(FindSettingEntry, AcceptsOnlyConventionA) {
    EXPECT_EQ(FindSettingEntry("P 1", 'A'), SettingsRow(0));
    EXPECT_EQ(FindSettingEntry("P 1", ' '), SettingsRow(0));
    EXPECT_EQ(FindSettingEntry("P 1", '1'), SettingsRow(0));
    EXPECT_EQ(FindSettingEntry("P 1", 'X'), nullptr);
    EXPECT_EQ(FindSettingEntry(nullptr, 'A'), nullptr);
}

TEST(FindSettingEntry, FindsEveryRowByItsOwnLabelOrNumberAndCode) {
    std::string failures;
    for (int i = 0; i < nTabSgName; ++i) {
        const T_TabSgName* row = SettingsRow(i);
        const std::string labels = row->SgLabels;
        std::string query = labels.substr(0, labels.find(" = "));
        if (*row->Extension) query += std::string(":") + row->Extension;
        const T_TabSgName* found = FindSettingEntry(query.c_str(), 'A');
        if (found != row) failures += "'" + query + "' gave " + Describe(found) + ", expected " + Describe(row) + "\n";
        std::string byNumber = std::to_string(row->SgNumber);
        if (*row->Extension) byNumber += std::string(":") + row->Extension;
        found = FindSettingEntry(byNumber.c_str(), 'A');
        if (found != row)
            failures += "'" + byNumber + "' gave " + Describe(found) + ", expected " + Describe(row) + "\n";
        if (const char* classic = SettingsClassicSymbol(i)) {
            // The classic symbols tell the axis permutations apart; only 68 needs the origin choice.
            std::string alias = classic;
            if (row->SgNumber == 68) alias += std::string(":") + row->Extension[0];
            found = FindSettingEntry(alias.c_str(), 'A');
            if (found != row)
                failures += "'" + alias + "' gave " + Describe(found) + ", expected " + Describe(row) + "\n";
        }
    }
    EXPECT_EQ(failures, "");
}

TEST(FindSettingEntry, CorruptRowCodeEndsTheLookupWithAMessage) {
    constexpr T_TabSgName rows[] = {
        {" P 1", 1, "", "P_1"},
        {"-P 1", 2, "q", "P_-1"},
    };
    ClearSgError();
    EXPECT_EQ(kerbos::FindSettingEntryIn(rows, 2, "P1", 'A'), &rows[0]);
    EXPECT_EQ(GetSgError(), nullptr);
    EXPECT_EQ(kerbos::FindSettingEntryIn(rows, 2, "P-1", 'A'), nullptr);
    ASSERT_NE(GetSgError(), nullptr);
    EXPECT_STREQ(GetSgError(), "Internal Error: Corrupt TabSgName");
    ClearSgError();
}

struct CodeCase {
    const char* text;
    bool valid;
    char origin;
    char cell;
    char basis;
    const char* axis;
};

TEST(ParseSettingCode, ReadsChoicesAndCanonicalAxisCodes) {
    constexpr CodeCase cases[] = {
        {"", true, ' ', ' ', ' ', ""},          {"b1", true, '1', '1', ' ', "b"},
        {"-B3", true, ' ', '3', ' ', "-b"},     {"b-2", true, '2', '2', ' ', "-b"},
        {"bb", true, ' ', ' ', ' ', "-b"},      {"cb", true, ' ', ' ', ' ', "-c"},
        {"ab", true, ' ', ' ', ' ', "-a"},      {"bac", true, ' ', ' ', ' ', "ba-c"},
        {"cba", true, ' ', ' ', ' ', "-cba"},   {"acb", true, ' ', ' ', ' ', "a-cb"},
        {"1a-cb", true, '1', '1', ' ', "a-cb"}, {"cab2", true, '2', '2', ' ', "cab"},
        {"abc", true, ' ', ' ', ' ', "abc"},    {"z", true, '2', ' ', ' ', ""},
        {"h", true, ' ', ' ', 'H', ""},         {"R", true, ' ', ' ', 'R', ""},
        {"x", false, ' ', ' ', ' ', ""},        {"1H", false, ' ', ' ', ' ', ""},
        {"b12", false, ' ', ' ', ' ', ""},      {"cabcab", false, ' ', ' ', ' ', ""},
    };
    for (const CodeCase& c : cases) {
        kerbos::SettingCode code;
        const bool valid = kerbos::ParseSettingCode(c.text, code);
        EXPECT_EQ(valid, c.valid) << c.text;
        if (!valid || !c.valid) continue;
        EXPECT_EQ(code.OriginChoice, c.origin) << c.text;
        EXPECT_EQ(code.CellChoice, c.cell) << c.text;
        EXPECT_EQ(code.Basis, c.basis) << c.text;
        EXPECT_STREQ(code.AxisCode, c.axis) << c.text;
    }
}

TEST(SettingsTable, RowsAreOrderedByNumberWithTheKnownLabelCounts) {
    int labelCount[4] = {};
    int previous = 1;
    bool seen[231] = {};
    for (int i = 0; i < nTabSgName; ++i) {
        const T_TabSgName* row = SettingsRow(i);
        ASSERT_EQ(SettingsRowIndex(row), i);
        EXPECT_GE(row->SgNumber, previous) << i;
        previous = row->SgNumber;
        seen[row->SgNumber] = true;
        EXPECT_TRUE(row->HallSymbol[0] == '-' || row->HallSymbol[0] == ' ') << i;
        int n = 1;
        for (const char* p = row->SgLabels; (p = std::strstr(p, " = ")); p += 3) ++n;
        ASSERT_LE(n, 3) << i;
        ++labelCount[n];
    }
    for (int n = 1; n <= 230; ++n) EXPECT_TRUE(seen[n]) << n;
    EXPECT_EQ(labelCount[1], 425);
    EXPECT_EQ(labelCount[2], 97);
    EXPECT_EQ(labelCount[3], 8);
    EXPECT_EQ(SettingsTable(), SettingsRow(0));
    EXPECT_EQ(SettingsRow(-1), nullptr);
    EXPECT_EQ(SettingsRow(nTabSgName), nullptr);
    const T_TabSgName outside = *SettingsRow(0);
    EXPECT_EQ(SettingsRowIndex(&outside), -1);
    EXPECT_EQ(SettingsRowIndex(nullptr), -1);
}

TEST(SettingsTable, TellingRowsAndSymbols) {
    EXPECT_STREQ(SettingsRow(0)->HallSymbol, " P 1");
    EXPECT_STREQ(SettingsRow(0)->SgLabels, "P_1");
    EXPECT_STREQ(SettingsRow(80)->SgLabels, "P_21/c = P_1_21/c_1");
    EXPECT_STREQ(SettingsRow(85)->SgLabels, "P_21/c = P_1_1_21/b = P_21/b");
    EXPECT_STREQ(SettingsRow(303)->SgLabels, "C_m_c_e");
    EXPECT_STREQ(SettingsClassicSymbol(303), "C_m_c_a");
    EXPECT_EQ(SettingsClassicSymbol(0), nullptr);
    EXPECT_STREQ(SchoenfliesSymbol(1), "C1^1");
    EXPECT_STREQ(SchoenfliesSymbol(14), "C2h^5");
    EXPECT_STREQ(SchoenfliesSymbol(230), "Oh^10");
    EXPECT_EQ(SchoenfliesSymbol(0), nullptr);
    EXPECT_EQ(SchoenfliesSymbol(231), nullptr);
}

}  // namespace
