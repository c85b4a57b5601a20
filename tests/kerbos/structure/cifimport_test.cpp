/*
 * Checks the way from CIF text to a crystal in its stages: a data block is parsed, translated into
 * a plain result record, and loaded into a CCrystal. Tests of sites, texts and cell mostly look at
 * the record, while those of the space group mostly load a crystal and compare its Hall symbol in
 * the engine's own spelling. Most inputs are small blocks put together from strings, and tables of
 * cases state the expected outcome. The last part imports real files from a temporary directory
 * and checks that a failed import changes nothing. Notices are either silenced or collected by a
 * scoped handler, which must exist before the import starts.
 */
#include "kerbos/structure/cifimport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "kerbos/core/textconv.h"
#include "platform/notify/notify.h"

namespace {

using namespace kerbos::cif;

// From B = 8 pi^2 U. The factor is about 1/78.957, so B 0.8 is U 0.01013.
constexpr double kUFromB = 1.0 / (8.0 * std::numbers::pi * std::numbers::pi);

// A parse failure is recorded but does not stop the test, so an empty block stands in and the
// optional is not read without a value. The failing text is part of the message.
CifImportResult Translate(const std::string& text) {
    std::optional<CifDataBlock> block = ParseCifDataBlock(text);
    EXPECT_TRUE(block.has_value()) << text;
    return TranslateCifDataBlock(block.value_or(CifDataBlock{}));
}

// Runs all three stages without a file, for tests that need the group or the cell as the crystal
// finally holds it.
void Load(const std::string& text, CCrystal& crystal) { LoadImportResult(Translate(text), crystal); }

// The engine's spelling of a Hall symbol, to compare groups by their canonical text.
std::string HallOf(const char* hall) {
    CSymmetry symmetry;
    EXPECT_EQ(symmetry.SetHallSymbol(hall), 1) << hall;
    return symmetry.GetHallSymbol();
}

// Each row needs five values (label, type, x, y, z) and its own line end. Callers put single items
// before this loop, as its rows run on to the end of the text or to the next data block.
std::string AtomLoop(const std::string& rows) {
    return "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
           "_atom_site_fract_z\n" +
           rows;
}

// Silences the engine's warnings about generator texts while a test runs.
class QuietNotify {
public:
    QuietNotify() : m_guard([](const std::string&, const std::string&, platform::NotifyIcon) {}) {}

private:
    // The silent handler stays in place as long as this member lives, so the object has to be a
    // named local, not a temporary.
    platform::ScopedNotifyHandler m_guard;
};

// ------------------------------------------------------------------------------------- sites

TEST(CifImportSites, OrderedByLabelFirstOfRepeatedLabelKept) {
    // Five rows give three sites: the second C2 and the row with an empty label are dropped.
    const CifImportResult result = Translate(
        "data_t\n" + AtomLoop("C2 C 0.2 0 0\nC10 C 0.10 0 0\nC1 C 0.1 0 0\nC2 C 0.9 0.9 0.9\n'' C 0 0 0\n"));
    ASSERT_EQ(result.sites.size(), 3u);
    // The order is that of the characters, not of the numbers, which puts C10 before C2.
    EXPECT_EQ(result.sites[0].label, "C1");
    EXPECT_EQ(result.sites[1].label, "C10");
    EXPECT_EQ(result.sites[2].label, "C2");
    // 0.2 comes from the first C2 row; the later one would have given 0.9.
    EXPECT_DOUBLE_EQ(result.sites[2].x, 0.2);

    // Loading keeps the order of the record, so site indices in the crystal follow the sorted
    // labels and not the file.
    CCrystal crystal;
    LoadImportResult(result, crystal);
    ASSERT_EQ(crystal.GetNAsymmUnit(), 3);
    EXPECT_EQ(crystal.GetAtomLabel(0), "C1");
    EXPECT_EQ(crystal.GetAtomLabel(2), "C2");
}

TEST(CifImportSites, RowsOfALoopWithoutLabelsAreNamedAfterTheirTypes) {
    const CifImportResult result = Translate(
        "data_t\nloop_\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
        "Ca2+ 0 0 0\nC 0 0 0.25\nO 0.25 0 0.25\nO 0.5 0.5 0.5\n");
    ASSERT_EQ(result.sites.size(), 4u);
    // The name is made from the letters of the type and a running number: "Ca2+" gives Ca1 while
    // the type keeps its charge. C1 sorts before Ca1, although the calcium row comes first in the
    // file.
    EXPECT_EQ(result.sites[0].label, "C1");
    EXPECT_EQ(result.sites[1].label, "Ca1");
    EXPECT_EQ(result.sites[1].type, "Ca2+");
    EXPECT_EQ(result.sites[2].label, "O1");
    EXPECT_EQ(result.sites[3].label, "O2");
    // The numbers follow the order of the rows, so O2 is the second oxygen, at x 0.5.
    EXPECT_DOUBLE_EQ(result.sites[3].x, 0.5);
}

TEST(CifImportSites, AnisotropicBTensorBecomesU) {
    // The aniso loop stands before the atom loop on purpose: its rows have to be matched by label,
    // whichever loop is read first.
    const CifImportResult result = Translate(
        "data_t\nloop_\n_atom_site_aniso_label\n_atom_site_aniso_B_11\n_atom_site_aniso_B_22\n"
        "_atom_site_aniso_B_33\n_atom_site_aniso_B_12\n_atom_site_aniso_B_13\n_atom_site_aniso_B_23\n"
        "Cu1 0.8 1.6 2.4 0 0.08 0\n" +
        AtomLoop("Cu1 Cu 0 0 0\n"));
    ASSERT_EQ(result.sites.size(), 1u);
    EXPECT_EQ(result.sites[0].isotropic, 0);
    // Components are in the order 11, 22, 33, 12, 13, 23. The 0.08 of B_13 therefore belongs at
    // index 4, as about 0.00101.
    const double expected[6] = {0.8, 1.6, 2.4, 0, 0.08, 0};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(result.sites[0].uaniso[i], expected[i] * kUFromB, 1e-12) << i;
}

TEST(CifImportSites, DisplacementParametersFromTheColumnsGiven) {
    const double b = kUFromB;
    // The expected record for one combination of columns. A `uiso` of 0.05 is what a site has when
    // the file gives neither U nor B for it; the anisotropic cases show that it stays there beside
    // the tensor.
    struct Case {
        const char* what;
        std::string loop;
        int isotropic;
        double uiso;
        double uaniso[6];
    };
    // One aniso row for A1, shared by several cases. Its six values all differ, so a mixed-up
    // component would show.
    const std::string aniso =
        "loop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n"
        "_atom_site_aniso_U_33\n_atom_site_aniso_U_12\n_atom_site_aniso_U_13\n"
        "_atom_site_aniso_U_23\nA1 0.1 0.2 0.3 0.01 0.02 0.03\n";
    // The cases vary three things: which isotropic column is there, the displacement type, and
    // whether an aniso row exists. The row makes a site anisotropic when the type is absent, Uani
    // or Bani, but not when it is Uovl. Without a row even Uani ends up isotropic.
    const Case cases[] = {
        {"B_iso converted to U",
         "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_B_iso_or_equiv\n_atom_site_thermal_displace_type\n"
         "A1 0 0.7896 Biso\n",
         1,
         0.7896 * b,
         {0, 0, 0, 0, 0, 0}},
        {"U_iso wins over B_iso",
         "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_U_iso_or_equiv\n_atom_site_B_iso_or_equiv\n"
         "_atom_site_thermal_displace_type\nA1 0 0.02 0.7896 Uiso\n",
         1,
         0.02,
         {0, 0, 0, 0, 0, 0}},
        {"no displacement type and no aniso row: isotropic with its U",
         "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_U_iso_or_equiv\nA1 0 0.0066\n",
         1,
         0.0066,
         {0, 0, 0, 0, 0, 0}},
        {"Uani without an aniso row: isotropic with its U",
         "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_thermal_displace_type\nA1 0 Uani\n",
         1,
         0.05,
         {0, 0, 0, 0, 0, 0}},
        {"no displacement type with an aniso row: the U values",
         "loop_\n_atom_site_label\n_atom_site_fract_x\nA1 0\n" + aniso,
         0,
         0.05,
         {0.1, 0.2, 0.3, 0.01, 0.02, 0.03}},
        {"Uani with an aniso row: the values",
         "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_thermal_displace_type\nA1 0 Uani\n" + aniso,
         0,
         0.05,
         {0.1, 0.2, 0.3, 0.01, 0.02, 0.03}},
        {"Bani with U columns: the values are U",
         "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_thermal_displace_type\nA1 0 Bani\n" + aniso,
         0,
         0.05,
         {0.1, 0.2, 0.3, 0.01, 0.02, 0.03}},
        {"Uovl is isotropic and ignores the aniso row",
         "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_thermal_displace_type\nA1 0 Uovl\n" + aniso,
         1,
         0.05,
         {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CifImportResult result = Translate("data_t\n" + c.loop);
        // Stops here if there is no site, because the next line takes a reference to the first
        // one.
        ASSERT_EQ(result.sites.size(), 1u);
        const SiteRecord& site = result.sites[0];
        EXPECT_EQ(site.isotropic, c.isotropic);
        EXPECT_NEAR(site.uiso, c.uiso, 1e-12);
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(site.uaniso[i], c.uaniso[i], 1e-12) << i;
    }
    // B 0.7896 is U 0.01 to four digits.
    EXPECT_NEAR(0.7896 * b, 0.01, 1e-4);
}

TEST(CifImportSites, LoadingAppliesDisplacementOccupancyAndDisplayProperties) {
    // The four sites differ in purpose: Fe1 has everything valid, Fe2 an occupancy above 1 and a
    // Uani without a tensor, Fe3 no display row, and Qq1 a label from which no known element can
    // be derived.
    const std::string text =
        "data_t\nloop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_U_iso_or_equiv\n"
        "_atom_site_thermal_displace_type\n_atom_site_occupancy\n"
        "Fe1 0.1 0.02 Uiso 0.5\nFe2 0.2 0.03 Uani 1.5\nFe3 0.3 0.04 Uiso 1\nQq1 0.4 0.01 Uiso 0.5\n"
        "loop_\n_kerbos_atom_site_label\n_kerbos_atom_bond_type\n_kerbos_atom_bond_radius\n"
        "_kerbos_atom_display_radius\n_kerbos_atom_display_colour_red\n_kerbos_atom_display_colour_green\n"
        "_kerbos_atom_display_colour_blue\n'Fe1' VDW 1.1 0.7 255 128 1\n'Fe2' custom 1.2 0.8 0 0 0\n";
    const CifImportResult result = Translate(text);
    // Translation still keeps all four sites. The unknown type is refused only on loading, which
    // leaves three.
    ASSERT_EQ(result.sites.size(), 4u);
    EXPECT_EQ(result.sites[0].customBits, 0x31);
    EXPECT_EQ(result.sites[0].bondType, 'v');
    // Red is the lowest byte, then green, then blue: 255 + 128 * 256 + 1 * 65536 = 98559.
    EXPECT_EQ(result.sites[0].displayColour, 255u | 128u << 8 | 1u << 16);
    EXPECT_EQ(result.sites[1].bondType, 0) << "custom leaves the letter unset";
    // Fe3 has no row in the display loop, so nothing is marked as customized.
    EXPECT_EQ(result.sites[2].customBits, 0);

    CCrystal crystal;
    LoadImportResult(result, crystal);
    EXPECT_EQ(crystal.GetNAsymmUnit(), 3) << "the type Qq derived from Qq1 is refused";
    EXPECT_EQ(crystal.GetUtype("Fe1"), QzUTypeUiso);
    EXPECT_DOUBLE_EQ(crystal.GetUiso("Fe1"), 0.02);
    EXPECT_DOUBLE_EQ(crystal.GetOccupancy("Fe1"), 0.5);
    EXPECT_EQ(crystal.GetUtype("Fe2"), QzUTypeUiso) << "Uani without an aniso row keeps its U";
    EXPECT_DOUBLE_EQ(crystal.GetUiso("Fe2"), 0.03);
    // The refused 1.5 leaves the site at full occupancy; it is not cut down to a limit.
    EXPECT_DOUBLE_EQ(crystal.GetOccupancy("Fe2"), 1.0) << "1.5 is not stored";

    const CAsymmUnit& unit = crystal.GetAsymmUnit();
    const CAsymmSite& fe1 = unit.GetSite(unit.FindSite("Fe1"));
    EXPECT_EQ(fe1.GetDisplayColour(), 255u | 128u << 8 | 1u << 16);
    EXPECT_DOUBLE_EQ(fe1.GetDisplayRadius(), 0.7);
    // The record above still says 'v' for this site. Loading then applies the radius 1.1, which
    // turns the bond type into 'x', so exchanging the two steps would change the result.
    EXPECT_EQ(fe1.GetBondType(), 'x') << "the bond radius comes after the bond type";
    EXPECT_DOUBLE_EQ(fe1.GetCustomBondRadius(), 1.1);
}

// ------------------------------------------------------------------------------- texts, cell

TEST(CifImportTexts, TitleZFormulaAndComments) {
    // `items` is added to a block that already has a name, a formula and one atom. A `z` of 0
    // stands for a file that does not give it.
    struct Case {
        const char* what;
        std::string items;
        const char16_t* title;
        const char16_t* comments;
        int z;
    };
    // Composed comments have a fixed order, not that of the file: the author line comes first
    // although the mineral name is written before it. Each line carries its tag without the
    // leading underscore.
    const Case cases[] = {
        {"block name is the title", "_cell_formula_units_Z 4\n", u"quartz", u"", 4},
        {"kerbos_title replaces it", "_kerbos_title 'Alpha quartz'\n", u"Alpha quartz", u"", 0},
        {"comments composed, '?' skipped, no LF after the source",
         "_chemical_name_mineral Quartz\n_publ_contact_author_name 'A. Author'\n_chemical_name_common ?\n"
         "_chemical_compound_source Brazil\n",
         u"quartz",
         u"publ_contact_author_name: A. Author\nchemical_name_mineral: Quartz\nchemical_compound_source: Brazil", 0},
        {"kerbos_comments win", "_kerbos_comments 'own words'\n_chemical_name_mineral Quartz\n", u"quartz",
         u"own words", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CifImportResult result = Translate("data_quartz\n_chemical_formula_sum 'O2 Si'\n" + c.items +
                                                 AtomLoop("Si1 Si 0 0 0\n"));
        EXPECT_EQ(result.title, c.title);
        EXPECT_EQ(result.comments, c.comments);
        EXPECT_EQ(result.z, c.z);
        // The formula is the same in every case, which shows that the varying items do not disturb
        // it.
        EXPECT_EQ(result.formula, u"O2 Si");
    }
}

TEST(CifImportTexts, BytesThatAreNoUtf8ReadAsOneCharacterEach) {
    // A lone byte e9 is no valid UTF-8 and is read as U+00E9, while the pair c3 a9 is valid and
    // gives the same single character. Both stand in one text, so one invalid value must not
    // change how the other is decoded.
    const CifImportResult result = Translate("data_t\n_kerbos_title 'Caf\xe9'\n_chemical_formula_sum 'Caf\xc3\xa9'\n");
    EXPECT_EQ(result.title, u"Caf\u00e9");
    EXPECT_EQ(result.formula, u"Caf\u00e9");
}

TEST(CifImportCell, ValuesInDegreesConstrainedByTheGroup) {
    struct Case {
        const char* what;
        std::string items;
        double expected[6];  // Angstrom and degrees
    };
    // In the monoclinic case beta is free and 100.5 survives. In the cubic case b and c follow a,
    // so 4.1001 and 4.0999 both become 4.1. An absent length discards the lengths that are given
    // as well, and the tag in capitals counts as absent, so both of those cases end in the default
    // cell.
    const Case cases[] = {
        {"uncertainties dropped",
         "_cell_length_a 5.4307(2)\n_cell_length_b 6\n_cell_length_c 7\n_cell_angle_alpha 90\n_cell_angle_beta "
         "100.5(3)\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 21/c'\n",
         {5.4307, 6, 7, 90, 100.5, 90}},
        {"cubic group makes b and c equal to a",
         "_cell_length_a 4.1\n_cell_length_b 4.1001\n_cell_length_c 4.0999\n_cell_angle_alpha 90\n"
         "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P m -3 m'\n",
         {4.1, 4.1, 4.1, 90, 90, 90}},
        {"missing length: the default cell", "_cell_length_a 4\n_cell_length_b 4\n", {5, 5, 5, 90, 90, 90}},
        {"capitals are another tag", "_CELL_LENGTH_A 3\n_cell_length_b 5\n_cell_length_c 5\n", {5, 5, 5, 90, 90, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CifImportResult result = Translate("data_t\n" + c.items + AtomLoop("Si1 Si 0 0 0\n"));
        ASSERT_EQ(result.cell.size(), 6u);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(result.cell[i], c.expected[i], 1e-9) << i;
        // The record holds angles in radians, while the table is written in degrees.
        for (int i = 3; i < 6; ++i) EXPECT_NEAR(result.cell[i], c.expected[i] * std::numbers::pi / 180, 1e-9) << i;
    }
}

// ------------------------------------------------------------------------------- space group

TEST(CifImportSpaceGroup, FromHallLoopOrHermannMauguinItem) {
    const QuietNotify quiet;
    // Four operations that form P 21/n, a setting other than the P 21/c of the H-M items below, so
    // the result shows which source was used.
    const std::string p21n =
        "loop_\n_space_group_symop_operation_xyz\nx,y,z\n-x+1/2,y+1/2,-z+1/2\n-x,-y,-z\nx+1/2,-y+1/2,z+1/2\n";
    // Equal lengths with equal angles other than 90 mark rhombohedral axes. Together with the
    // hexagonal cell below, this lets one 'R -3 c' item be tried on both kinds of axes.
    const std::string rhombohedralCell =
        "_cell_length_a 5.12\n_cell_length_b 5.12\n_cell_length_c 5.1200(3)\n"
        "_cell_angle_alpha 55.28\n_cell_angle_beta 55.28\n_cell_angle_gamma 55.28\n";
    const std::string hexagonalCell =
        "_cell_length_a 4.99\n_cell_length_b 4.99\n_cell_length_c 17.06\n"
        "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 120\n";
    struct Case {
        const char* what;
        std::string items;
        const char* hall;  // the group the crystal must end up in
    };
    // The sources are tried in the order Hall item, operation loop, H-M item, P 1. An unreadable
    // Hall symbol passes on to the next source, but a loop without a valid operation ends in P 1
    // even though an H-M item is there. The cell decides the axes only for an R symbol without a
    // setting: 'R 3:H' stays hexagonal on a rhombohedral cell, and 'P -3' is not affected.
    const Case cases[] = {
        {"nothing given: P 1", "", "P 1"},
        {"Hall item", "_symmetry_space_group_name_Hall '-P 2ybc'\n_symmetry_space_group_name_H-M 'P 1'\n", "-P 2ybc"},
        {"quoted H-M item only", "_symmetry_space_group_name_H-M 'P 21/c'\n", "-P 2ybc"},
        {"Hall '?' counts as absent", "_symmetry_space_group_name_Hall ?\n_symmetry_space_group_name_H-M 'P 21/c'\n",
         "-P 2ybc"},
        {"loop before H-M", p21n + "_symmetry_space_group_name_H-M 'P 1'\n", "-P 2yn"},
        {"loop without a valid operation: P 1",
         "loop_\n_symmetry_equiv_pos_as_xyz\n'q,r,s'\n"
         "_symmetry_space_group_name_H-M 'P 21/c'\n",
         "P 1"},
        {"unreadable Hall: the loop", "_space_group_name_Hall '-P 2ybc (x-z,y,z)'\n" + p21n, "-P 2yn"},
        {"unreadable Hall, no loop: the H-M item",
         "_symmetry_space_group_name_Hall '-I 4bd;2ab;3'\n_symmetry_space_group_name_H-M 'I a -3 d'\n", "-I 4bd 2c 3"},
        {"unreadable Hall alone: P 1", "_symmetry_space_group_name_Hall ' P 2yb (x,y,z+1/4)'\n", "P 1"},
        {"R group on rhombohedral axes", rhombohedralCell + "_symmetry_space_group_name_H-M 'R -3 c'\n", "-P 3* 2n"},
        {"R group on hexagonal axes", hexagonalCell + "_symmetry_space_group_name_H-M 'R -3 c'\n", "-R 3 2\"c"},
        {"R group with a setting keeps it", rhombohedralCell + "_symmetry_space_group_name_H-M 'R 3:H'\n", "R 3"},
        {"P group on a rhombohedral cell", rhombohedralCell + "_symmetry_space_group_name_H-M 'P -3'\n", "-P 3"},
        {"Hall symbol that is a label of another setting", "_symmetry_space_group_name_Hall 'P 2'\n", "P 2"},
        {"likewise P 4 2 (P 4 2 2, not P 42)", "_symmetry_space_group_name_Hall 'P 4 2'\n", "P 4 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCrystal crystal;
        Load("data_t\n" + c.items + AtomLoop("Si1 Si 0.1 0.2 0.3\n"), crystal);
        // Both sides go through the engine's spelling, because the table's text need not be
        // written the way the engine writes it.
        EXPECT_EQ(crystal.GetSymmetry().GetHallSymbol(), HallOf(c.hall));
    }
}

// A loop whose operations cannot all belong to one crystallographic group used to lose the
// operations that did not fit, and the file was read in a smaller group without a word.
TEST(CifImportSpaceGroup, LoopThatFormsNoGroupIsReportedAndTheFallbackUsed) {
    // `failing` is copied into the expected notice character by character, so it has to be spelled
    // as in `operations`.
    struct Case {
        const char* what;
        std::vector<const char*> operations;
        const char* hm;       // the file's H-M item, or null
        const char* failing;  // the operation the notice names
        const char* hall;     // the group the crystal must end up in
    };
    // The first three cases begin with operations that do fit together and end with the one that
    // does not. In the last case the translation of 1/3 is already refused, so the notice names it
    // and not the 1/4 after it. Its H-M item 'Q 9' is no space group either, which leaves P 1.
    const Case cases[] = {
        {"threefold with a fourfold axis", {"x,y,z", "-y,x-y,z", "-x+y,-x,z", "-y,x,z"}, "P 4", "-y,x,z", "P 4"},
        {"sixfold with a threefold axis along the body diagonal",
         {"x,y,z", "x-y,x,z", "z,x,y"},
         nullptr,
         "z,x,y",
         "P 1"},
        {"screw translations of 1/3 and 1/4",
         {"x,y,z", "-y,x-y,z+1/3", "-x+y,-x,z+2/3", "-x,-y,z+1/4"},
         "P 61",
         "-x,-y,z+1/4",
         "P 61"},
        {"lattice translations of 1/3 and 1/4", {"x,y,z", "x,y,z+1/3", "x,y,z+1/4"}, "Q 9", "x,y,z+1/3", "P 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string loop = "loop_\n_symmetry_equiv_pos_as_xyz\n";
        // Each operation is quoted so that it is read as one value of the loop.
        for (const char* op : c.operations) loop += std::string("'") + op + "'\n";
        // Null leaves the item out altogether, which is not the same as giving it an empty value.
        const std::string hm = c.hm ? std::string("_symmetry_space_group_name_H-M '") + c.hm + "'\n" : std::string();
        std::vector<std::string> warnings;
        const platform::ScopedNotifyHandler record(
            [&](const std::string& caption, const std::string& text, platform::NotifyIcon icon) {
                EXPECT_EQ(caption, "Kerbos");
                EXPECT_EQ(icon, platform::NotifyIcon::Warning);
                warnings.push_back(text);
            });
        CCrystal crystal;
        Load("data_t\n" + loop + hm + AtomLoop("Si1 Si 0.1 0.2 0.3\n"), crystal);
        EXPECT_EQ(crystal.GetSymmetry().GetHallSymbol(), CSymmetry(c.hall).GetHallSymbol());
        // Exactly one notice for each file, however many operations come after the one that
        // failed.
        EXPECT_EQ(warnings.size(), 1u);
        // Without this the checks below would index an empty list when no notice came.
        if (warnings.empty()) continue;
        const std::string lead = std::string(
                                     "The symmetry operations of the CIF do not form a crystallographic group: '") +
                                 c.failing + "' does not fit with the operations before it. ";
        EXPECT_EQ(warnings[0].substr(0, lead.size()), lead) << warnings[0];
        // The second sentence depends on where the group came from. P 1 as the outcome means that
        // no usable H-M item was found, so the notice does not quote one; that is also why 'Q 9'
        // does not appear in it.
        const std::string fallback = std::string(c.hall) == "P 1"
                                         ? std::string("The structure is read in P 1 instead.")
                                         : "The space group is taken from _symmetry_space_group_name_H-M '" +
                                               std::string(c.hm) + "' instead.";
        // substr throws when the start lies beyond the end, so the start is limited to the length.
        // A notice that is too short then fails the comparison and does not end the test with an
        // exception.
        EXPECT_EQ(warnings[0].substr(std::min(warnings[0].size(), lead.size())), fallback);
    }
}

TEST(CifImportSpaceGroup, LoopThatFormsAGroupGivesItWithoutANotice) {
    std::vector<std::string> warnings;
    const platform::ScopedNotifyHandler record(
        [&](const std::string&, const std::string& text, platform::NotifyIcon) { warnings.push_back(text); });
    // Each text is followed by an H-M item 'P 1', so a loop that was ignored would show up as P 1.
    // In the second case the third operation of P 31 is not listed and has to come from applying
    // the given one twice.
    const std::pair<const char*, const char*> cases[] = {
        {"x,y,z\n-x+1/2,y+1/2,-z+1/2\n-x,-y,-z\nx+1/2,-y+1/2,z+1/2\n", "-P 2yn"},
        // generators only: the closure supplies the rest
        {"x,y,z\n-y,x-y,z+1/3\n", "P 31"},
        {"x,y,z\nx+1/2,y+1/2,z+1/2\n-x,-y,z\n", "I 2"},
    };
    for (const auto& [operations, hall] : cases) {
        SCOPED_TRACE(operations);
        CCrystal crystal;
        Load(std::string("data_t\nloop_\n_symmetry_equiv_pos_as_xyz\n") + operations +
                 "_symmetry_space_group_name_H-M 'P 1'\n" + AtomLoop("Si1 Si 0.1 0.2 0.3\n"),
             crystal);
        EXPECT_EQ(crystal.GetSymmetry().GetHallSymbol(), HallOf(hall));
    }
    // Completing a list of generators is no reason for a notice; front() is evaluated only if this
    // fails.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

TEST(CifImportSpaceGroup, CUniqueMonoclinicHallKeepsItsCell) {
    CCrystal crystal;
    // As a Hall symbol 'P 2' has its twofold axis along c, which leaves gamma free. Read as the
    // label of P 1 2 1 it would have the axis along b and force gamma to 90, so the 105 tells the
    // two readings apart.
    Load(
        "data_t\n_symmetry_space_group_name_Hall 'P 2'\n_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\n"
        "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 105\n" +
            AtomLoop("Si1 Si 0.1 0.2 0.3\n"),
        crystal);
    double a, b, c, alpha, beta, gamma;
    crystal.GetCellDegrees(a, b, c, alpha, beta, gamma);
    EXPECT_NEAR(gamma, 105.0, 1e-9);
    // The atom lies off the twofold axis, so the two operations give two atoms.
    EXPECT_EQ(crystal.GetNUnitCell(), 2);
}

// ---------------------------------------------------------------------------- file and hooks

class CifImportFile : public ::testing::Test {
protected:
    // The directory name contains the name of the running test, so tests of this fixture do not
    // see each other's files.
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("cifimport_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Binary mode keeps the line ends as written on every platform. The stream is a temporary and
    // is closed at the end of its statement, so the file is complete before the path is returned.
    std::string Write(const std::string& name, const std::string& contents) {
        const std::string path = (m_dir / name).string();
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    std::filesystem::path m_dir;
};

TEST_F(CifImportFile, FailureLeavesTheCrystalUntouched) {
    std::vector<std::string> warnings;
    const platform::ScopedNotifyHandler record(
        [&](const std::string&, const std::string& text, platform::NotifyIcon) { warnings.push_back(text); });
    // The crystal gets a title and one atom beforehand, so that a partial change by any of the
    // three failing imports would be seen in the checks after them.
    CCrystal crystal;
    crystal.SetTitle("kept");
    crystal.AddAtomA("Fe1", "Fe", 0.1, 0.2, 0.3);
    const std::string noSites = Write("nosites.cif", "data_x\n_cell_length_a 4\n");
    const std::string two = Write("two.cif",
                                  "data_a\n" + AtomLoop("O1 O 0 0 0\n") + "data_b\n" + AtomLoop("O1 O 0 0 0\n"));

    // Three ways to fail: a file that is not there, a block without atom sites, and a block name
    // that the file does not contain. Only the last two give a notice, hence the count of two.
    EXPECT_EQ(ImportCif((m_dir / "absent.cif").string(), crystal), 0);
    EXPECT_EQ(ImportCif(noSites, crystal), 0);
    EXPECT_EQ(ImportCif(two, crystal, "c"), 0);
    EXPECT_EQ(crystal.GetTitle(), "kept");
    EXPECT_EQ(crystal.GetNAsymmUnit(), 1);
    EXPECT_EQ(warnings.size(), 2u) << "the unreadable file fails without a message";

    // The same file imports once an existing block is named. This shows that the failure before
    // was due to the name alone, and that success does replace the title.
    EXPECT_EQ(ImportCif(two, crystal, "b"), 1);
    EXPECT_EQ(crystal.GetTitle(), "b");
}

TEST(CifImportSpaceGroup, HallSymbolsThatAreAlsoLabelsOfAnotherSettingGetAZeroChangeOfBasis) {
    struct Case {
        const char* hall;
        const char* text;
    };
    // Only a text with two possible meanings is changed. The added (0 0 0) is a change of basis
    // that moves nothing, but a label cannot carry one, so the text can then be read only as a
    // Hall symbol.
    const Case cases[] = {
        {"P 2", "P 2 (0 0 0)"},          // as a label: P 1 2 1
        {"-P 2ybc", "-P 2ybc"},          // no label: unchanged
        {"P 2 (x,y,z)", "P 2 (x,y,z)"},  // a change of basis already there
        {"Q 9", "Q 9"},                  // no Hall symbol: passed through
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HallGroupText(c.hall), c.text) << c.hall;
        CSymmetry asHall;
        CSymmetry fromText;
        // The round trip is checked only where the original is a readable Hall symbol. 'Q 9' is
        // not, so for it the unchanged text is all that is tested.
        if (asHall.SetHallSymbol(c.hall) && fromText.SetSpaceGroup(HallGroupText(c.hall).c_str())) {
            EXPECT_EQ(fromText.GetHallSymbol(), asHall.GetHallSymbol()) << c.hall;
        }
    }
}

}  // namespace
