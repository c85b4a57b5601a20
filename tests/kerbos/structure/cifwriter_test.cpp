/*
 * Checks the CIF export from three sides: the exact bytes or lines of a written file, the bare
 * rules for block names and value quoting, and a write followed by an import whose result is
 * compared with the model written. Fixture tests write into a directory of their own. SmallModel
 * supplies a fixed crystal, AwkwardModel a random one whose texts AwkwardText joins from
 * kAwkwardPieces. Messages raised by the export reach the tests through a ScopedNotifyHandler that
 * collects or drops them. A refused export must also leave a file already at the path untouched.
 */
#include "kerbos/structure/cifwriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/resource.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kerbos/structure/cifimport.h"
#include "platform/notify/notify.h"
#include "test_paths.h"

namespace {

using namespace kerbos::cif;

// Binary mode keeps CR LF as two bytes, which the line checks depend on. A file that cannot be
// opened gives an empty string, not an error.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Lines of a CR LF text, without their line ends.
std::vector<std::string> CrLfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each round cuts at the next CR LF and moves start past it: "a\r\nb\r\n" gives ends 1 and 4,
    // and start finishes at 6, the size of the text. A lone LF does not split; it stays inside its
    // line.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    // Text after the last CR LF is not returned as a line, so this check is what reveals it.
    EXPECT_EQ(start, text.size()) << "text does not end in CR LF";
    return lines;
}

// Compares whole lines, so the leading and trailing blanks in an expected line count.
bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Gives each test an empty place to write to, so a test can count the files left behind and need
// not clean up after a failed assertion.
class CifWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test processes that run at the same time out of
        // each other's directories.
        m_dir = std::filesystem::temp_directory_path() /
                ("cifwriter_test_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    // GoogleTest calls this after a fatal assertion too, so the directory goes whether or not the
    // test passed.
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    // Exports the crystal and returns the file's lines.
    std::vector<std::string> Written(const CCrystal& crystal) {
        // The name is fixed, so a second call within a test replaces the first file; the lines
        // already returned are copies and stay valid.
        const std::string path = Path("out.cif");
        // EXPECT rather than ASSERT, because the fatal form returns without a value and so works
        // only in void functions.
        EXPECT_EQ(ExportCif(path, crystal), 1);
        return CrLfLines(ReadBytes(path));
    }

    std::filesystem::path m_dir;
};

// Four sites that between them use every row kind and number format.
CCrystal SmallModel() {
    // The setters find their site by label, so each one comes after the AddAtomA that introduces
    // the label. SupressMaintainence is switched on before the edits and off again before the
    // crystal is returned; keep the two calls paired.
    CCrystal crystal;
    crystal.SupressMaintainence(1);
    crystal.SetTitle("Golden Small");
    crystal.SetFormula("O2 Si");
    crystal.SetComments("made by hand");
    crystal.SetZ(3);
    crystal.SetSpaceGroup("P 21/c");
    crystal.SetCellDegrees(5.1, 6.2, 7.3, 90, 101.25, 90);
    crystal.AddAtomA("Si1", "Si", 0.1, 0.2, 0.3);
    crystal.SetUiso("Si1", 0.0125, 0);
    crystal.SetDisplayColour("Si1", 0x102030, 0);
    crystal.SetDisplayRadius("Si1", 0.45, 0);
    crystal.AddAtomA("O1", "O2-", 0.25, -0.125, 1.5);
    crystal.SetUtype("O1", QzUTypeUaniso, 0);
    const double u[6] = {0.01, 0.02, 0.03, 0.001, -0.002, 0.0003};
    crystal.SetUaniso("O1", u, 0);
    crystal.SetOccupancy("O1", 0.75, 0);
    // One third has no finite decimal form, so the golden file also fixes how a coordinate is
    // rounded.
    crystal.AddAtomA("O2", "O", 1.0 / 3.0, 0.5, 0.0);
    crystal.SetUtype("O2", QzUTypeNone, 0);
    crystal.SetBondRadius("O2", 1.3, 0);
    crystal.AddAtomA("Fe1", "Fe", 0, 0, 0);
    // A value far below the others, where printf's %g style would change to an exponent; the
    // golden file pins the spelling.
    crystal.SetUiso("Fe1", 1.5e-5, 0);
    crystal.SupressMaintainence(0);
    return crystal;
}

TEST_F(CifWriterTest, SmallModelMatchesTheGoldenFileByteForByte) {
    const std::string golden = std::string(KERBOS_TEST_DATA_DIR) + "/cif/golden_small.cif";
    const std::string path = Path("small.cif");
    // Numbers must not follow the host's locale (where a decimal-comma locale is installed).
    bool switched = false;
    // A name that is not installed makes setlocale return null, and the next one is tried; after
    // the first success the || stops further calls. With none installed the test still runs, in
    // the locale it started with.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        switched = switched || std::setlocale(LC_NUMERIC, name);
    const int written = ExportCif(path, SmallModel());
    // Restored before the assertion below, because a fatal failure returns at once and would leave
    // a decimal comma in force for later tests.
    if (switched) std::setlocale(LC_NUMERIC, "C");
    ASSERT_EQ(written, 1);
    // Setting the variable, to whatever value, replaces the golden file with the fresh output. The
    // comparison below then passes by construction, so the changed golden file itself has to be
    // looked at.
    if (std::getenv("KERBOS_UPDATE_GOLDEN"))
        std::filesystem::copy_file(path, golden, std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(ReadBytes(path), ReadBytes(golden));
}

// Pins what a model without sites still writes: the cell of 5 x 5 x 5 with its volume of 125, the
// title and the symmetry. Formula, comments, Z and the atom loops leave no trace, not even an
// empty item.
TEST_F(CifWriterTest, DefaultModelGivesBannerItemsAndTrailerOnly) {
    const std::string path = Path("empty.cif");
    ASSERT_EQ(ExportCif(path, CCrystal()), 1);
    EXPECT_EQ(ReadBytes(path),
              "#### CIF created by Quarzel 2 ####\r\n\r\ndata_Untitled\r\n\r\n"
              "_audit_creation_method                    'Quarzel 2' \r\n"
              "_cell_angle_alpha                         90 \r\n"
              "_cell_angle_beta                          90 \r\n"
              "_cell_angle_gamma                         90 \r\n"
              "_cell_length_a                            5 \r\n"
              "_cell_length_b                            5 \r\n"
              "_cell_length_c                            5 \r\n"
              "_cell_volume                              125 \r\n"
              "_kerbos_title                             Untitled \r\n"
              "_symmetry_space_group_name_H-M           'P 1'\r\n"
              "_symmetry_space_group_name_Hall          ' P 1'\r\n"
              "\r\nloop_\r\n        _symmetry_equiv_pos_as_xyz\r\n        'x, y, z'\r\n"
              "\r\n_eof\r\n\r\n#### End of Crystallographic Information File ####\r\n");
}

TEST(CifWriterRules, BlockNameIsTheLettersOfTheTitle) {
    // A title without letters falls back to "1", and the two bytes of a non-ASCII letter are
    // dropped. The last title shows the length limit: 6 letters of Quartz, twice 26, then a to q,
    // which is 17, make 75; with "data_" in front the line has 80 characters.
    const std::pair<const char*, const char*> cases[] = {
        {"Untitled", "Untitled"},
        {"12 34", "1"},
        {"", "1"},
        {"Quartz alpha-2 (300 K)", "QuartzalphaK"},
        {"Caf\xc3\xa9", "Caf"},
        {"Quartz 1234567890 abcdefghijklmnopqrstuvwxyz abcdefghijklmnopqrstuvwxyz abcdefghijklmnopqrstuvwxyz",
         "Quartzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopq"}};
    for (const auto& [title, name] : cases) EXPECT_EQ(CifBlockName(title), name) << title;
}

// The forms go from least to most protective: bare, apostrophes, double quotes, text field, text
// field with a prefix on each line. A change to the rules can move a text to a neighbouring form,
// so the cases sit close to the borders.
TEST(CifWriterRules, FormFollowsWhatTheTextHolds) {
    using F = CifValueForm;
    // Position matters as much as content. A quote or hash inside a word is harmless ("O'Neil",
    // "Si#1"), while at the start it forces quotes. A lone "." or "?" is a CIF placeholder for a
    // missing value, but ".." is ordinary text. Reserved words count in either case, as "Loop_"
    // and "SAVE_1" show, yet "metadata_1" stays bare where "dodata_x" does not.
    const std::pair<const char*, F> cases[] = {
        {"Quartz", F::Bare},
        {"alpha quartz", F::Apostrophes},
        {"O'Neil quartz", F::DoubleQuotes},
        {"O'Neil", F::Bare},
        {"Caf\xc3\xa9", F::Bare},
        {"metadata_1", F::Bare},
        {"..", F::Bare},
        {"Si#1", F::Bare},
        // Written bare these would read back as another text, or as no value at all.
        {"'quoted already'", F::DoubleQuotes},
        {"\"quoted\" too", F::Apostrophes},
        {"tab\there", F::Apostrophes},
        {"", F::Apostrophes},
        {"_x", F::Apostrophes},
        {"#1", F::Apostrophes},
        {"$frame", F::Apostrophes},
        {"[1]", F::Apostrophes},
        {"]", F::Apostrophes},
        {";x", F::Apostrophes},
        {"data_x", F::Apostrophes},
        {"Loop_", F::Apostrophes},
        {"SAVE_1", F::Apostrophes},
        {"global_", F::Apostrophes},
        {"stop_", F::Apostrophes},
        {"dodata_x", F::Apostrophes},
        {".", F::Apostrophes},
        {"?", F::Apostrophes},
        // Quotes cannot hold these, a text field can.
        {"both ' and \"", F::TextField},
        {"ends in a backslash\\", F::TextField},
        {"two\nlines", F::TextField},
        // A plain text field would change these.
        {"x data_y", F::PrefixedTextField},
        {" leading blank", F::PrefixedTextField},
        {"trailing blank ", F::PrefixedTextField},
        {"\nleading line break", F::PrefixedTextField},
        {"trailing line break\n", F::PrefixedTextField},
        {"a\n\nblank line", F::PrefixedTextField},
        {"a\n;semicolon line", F::PrefixedTextField},
        {"a\n  ;indented semicolon line", F::PrefixedTextField},
    };
    for (const auto& [value, form] : cases) EXPECT_EQ(CifValueFormOf(value), form) << value;
}

TEST_F(CifWriterTest, ItemLinesPadNamesAndQuoteValues) {
    CCrystal crystal;
    crystal.SetTitle("O'Neil quartz");
    crystal.SetComments("no-blanks");
    const std::vector<std::string> lines = Written(crystal);
    // The block name keeps only letters, so both the apostrophe and the blank vanish here although
    // the title item below keeps them.
    EXPECT_TRUE(HasLine(lines, "data_ONeilquartz"));
    // Quotes stand in place of the blanks around a bare value. That is why this line ends at its
    // quote, while the bare value in the next check is followed by a blank.
    EXPECT_TRUE(HasLine(lines, "_kerbos_title                            \"O'Neil quartz\""));
    EXPECT_TRUE(HasLine(lines, "_kerbos_comments                          no-blanks "));
    // Looks for the item's name at the start of a line, so the check holds whatever value might
    // have been written.
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("_cell_formula_units_Z", 0) == 0;
    })) << "Z = 0 is omitted";
    // The same crystal is exported again, so the only difference from the file before is Z.
    crystal.SetZ(4);
    EXPECT_TRUE(HasLine(Written(crystal), "_cell_formula_units_Z                     4 "));
}

TEST_F(CifWriterTest, RowsFollowDisplacementTypeAndCustomisation) {
    // One change to a single Fe site and what it does to the file. The setUp functions are plain
    // pointers, so their lambdas cannot capture anything. The 0.05 in the rows is the displacement
    // of a site on which none was set.
    struct Case {
        const char* what;
        void (*setUp)(CCrystal&);
        const char* atomRow;
        bool anisoRow;
        // Like anisoRow, tells whether the loop's label heading appears at all; with one site in
        // the model the heading stands for that site's row.
        bool displayRow;
    };
    const Case cases[] = {
        {"isotropic", [](CCrystal&) {}, "        Fe1 Fe 0.1 0.2 0.3 0.05 Uiso 1", false, false},
        {"no displacement is written as Uani", [](CCrystal& c) { c.SetUtype("Fe1", QzUTypeNone, 0); },
         "        Fe1 Fe 0.1 0.2 0.3 0.05 Uani 1", true, false},
        {"bond radius alone gives no display row", [](CCrystal& c) { c.SetBondRadius("Fe1", 1.3, 0); },
         "        Fe1 Fe 0.1 0.2 0.3 0.05 Uiso 1", false, false},
        {"display radius gives one", [](CCrystal& c) { c.SetDisplayRadius("Fe1", 0.5, 0); },
         "        Fe1 Fe 0.1 0.2 0.3 0.05 Uiso 1", false, true},
        {"neutron length gives one", [](CCrystal& c) { c.SetNeutronSFactor("Fe1", 9.45, 0.0, 0); },
         "        Fe1 Fe 0.1 0.2 0.3 0.05 Uiso 1", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new crystal for each case, so that one case's change does not carry over into the
        // next.
        CCrystal crystal;
        crystal.AddAtomA("Fe1", "Fe", 0.1, 0.2, 0.3);
        c.setUp(crystal);
        const std::vector<std::string> lines = Written(crystal);
        EXPECT_TRUE(HasLine(lines, c.atomRow));
        EXPECT_EQ(HasLine(lines, "        _atom_site_aniso_label"), c.anisoRow);
        EXPECT_EQ(HasLine(lines, "        _kerbos_atom_site_label"), c.displayRow);
    }
}

TEST_F(CifWriterTest, FailuresAreReported) {
    // Declared before the handler that refers to it, so it outlives the handler. It gathers
    // messages through the whole test, which is why the expected count rises from 1 to 2 to 3.
    std::vector<std::string> warnings;
    const platform::ScopedNotifyHandler record(
        [&](const std::string& caption, const std::string& text, platform::NotifyIcon icon) {
            EXPECT_EQ(caption, "Kerbos");
            EXPECT_EQ(icon, platform::NotifyIcon::Warning);
            warnings.push_back(text);
        });
    // The export does not create missing directories: the folder is absent, so opening fails and
    // the result is 0.
    const std::string missingDir = Path("missing/out.cif");
    EXPECT_EQ(ExportCif(missingDir, CCrystal()), 0);
    // Fatal, because the next line reads the first element and there might be none.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Failed to Open File:\n" + missingDir);

    // A write that fails on the way (a file-size limit here, as a full disk would stop it) fails
    // the export, says why, and leaves the file that was there whole, with nothing beside it.
    const std::string kept = Path("kept.cif");
    std::ofstream(kept, std::ios::binary) << "the user's crystal\n";
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an ordinary error that the export can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Copies the old limits so that only the soft one drops. An unprivileged process may raise its
    // soft limit again up to the hard one, but could not undo a lowered hard limit.
    struct rlimit small = old;
    // Shorter than the model's text: even the default model, which has no atom rows, takes more
    // than 256 bytes.
    small.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int written = ExportCif(kept, SmallModel());
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The limit and the signal handler go back before the checks below, since the limit covers the
    // whole process and would also cut off test output sent to a file.
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(written, 0);
    ASSERT_EQ(warnings.size(), 2u);
    // A result of 0 from rfind with position 0 means that the message starts with this text; what
    // follows is the system's reason, checked on the next line.
    EXPECT_EQ(warnings[1].rfind("Cannot write " + kept + ": ", 0), 0u) << warnings[1];
    EXPECT_NE(warnings[1].find("too large"), std::string::npos) << warnings[1];
    EXPECT_EQ(ReadBytes(kept), "the user's crystal\n");
    // Exactly one entry, the kept file itself. A temporary file left behind by the failed write
    // would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), std::filesystem::directory_iterator()), 1);

    // A device is no file to replace: /dev/full is refused before anything is written.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_EQ(ExportCif("/dev/full", SmallModel()), 0) << "a full disk fails the export";
        ASSERT_EQ(warnings.size(), 3u);
        EXPECT_EQ(warnings[2], "Failed to Open File:\n/dev/full");
    }
}

// Reading back what was written gives the structure to six significant digits.
void ExpectSameStructure(const CCrystal& a, const CCrystal& b) {
    // Rounding to six significant digits shifts a value by at most 5e-6 of its size: one third
    // becomes 0.333333, off by 3.3e-7 where 1.7e-6 is allowed. Below 1e-3 the allowance stays at
    // 5e-9, since a purely relative one would shrink to nothing at zero. A NaN on either side
    // fails.
    auto close = [](double p, double q) { return std::fabs(p - q) <= 5e-6 * std::fmax(std::fabs(p), 1e-3); };
    double ca[6], cb[6];
    a.GetCell(ca, 1);
    b.GetCell(cb, 1);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(close(ca[i], cb[i])) << "cell " << i << ": " << ca[i] << " " << cb[i];
    EXPECT_EQ(a.GetSymmetry().GetHallSymbol(), b.GetSymmetry().GetHallSymbol());
    // Compared first, because the loop below walks only the sites of a and would not notice extra
    // ones in b.
    ASSERT_EQ(a.GetNAsymmUnit(), b.GetNAsymmUnit());
    const std::vector<SiteRecord> rb = b.GetSiteRecords();
    // The import is expected to return its sites sorted by label. The model written may hold them
    // in another order, so sites are matched by label, not by position.
    EXPECT_TRUE(std::is_sorted(rb.begin(), rb.end(),
                               [](const SiteRecord& p, const SiteRecord& q) { return p.label < q.label; }));
    for (const SiteRecord& ra : a.GetSiteRecords()) {
        SCOPED_TRACE(ra.label);
        SiteRecord r;
        ASSERT_EQ(b.GetSiteRecord(b.GetAtomIndex(ra.label.c_str()), r), 1);
        EXPECT_EQ(ra.type, r.type);
        EXPECT_TRUE(close(ra.x, r.x) && close(ra.y, r.y) && close(ra.z, r.z));
        EXPECT_TRUE(close(ra.occupancy, r.occupancy));
        EXPECT_EQ(ra.isotropic, r.isotropic);
        EXPECT_TRUE(close(ra.uiso, r.uiso));
        for (int k = 0; k < 6; ++k) EXPECT_TRUE(close(ra.uaniso[k], r.uaniso[k])) << k;
    }
    // Counts the atoms after symmetry is applied, which catches a group or special position that
    // came back differently although the listed sites agree.
    EXPECT_EQ(a.GetNUnitCell(), b.GetNUnitCell());
}

TEST_F(CifWriterTest, ReadingBackGivesTheSameStructure) {
    // Drops the messages of these imports and exports; the return values alone decide here.
    const platform::ScopedNotifyHandler quiet([](const std::string&, const std::string&, platform::NotifyIcon) {});
    const char* files[] = {"zircon-I41amd-origin2-cod9000684.cif",  "organoarsenic-P21a-HMonly-cod4063196.cif",
                           "zn3al2o6-P11m-c-unique-cod3000024.cif", "geo2-quartztype-P3221-cod9007477.cif",
                           "pectolite-C-1-hall-cob-cod9000612.cif", "corundum-R-3c-rhomb-cod1010914.cif",
                           "sucrose-P21-platon-2blocks.cif"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const std::string source = std::string(KERBOS_SHARED_CIF_DIR) + "/" + file;
        // GTEST_SKIP returns from the whole test, so the small model further down is not reached
        // either.
        if (!std::filesystem::exists(source)) GTEST_SKIP() << "shared CIF files absent";
        CCrystal first;
        // The first import is the reference. The copy is judged against what was read from the
        // source, not against the source's own text.
        ASSERT_EQ(ImportCif(source, first), 1);
        const std::string copy = Path("copy.cif");
        ASSERT_EQ(ExportCif(copy, first), 1);
        CCrystal second;
        ASSERT_EQ(ImportCif(copy, second), 1);
        ExpectSameStructure(first, second);
        EXPECT_EQ(second.GetTitle(), first.GetTitle());
    }
    SCOPED_TRACE("small model");
    CCrystal second;
    const std::string copy = Path("small.cif");
    ASSERT_EQ(ExportCif(copy, SmallModel()), 1);
    ASSERT_EQ(ImportCif(copy, second), 1);
    // Built afresh, which works because SmallModel returns the same values at each call.
    ExpectSameStructure(SmallModel(), second);
    // Comments and Z are checked here because ExpectSameStructure looks only at cell, symmetry and
    // sites.
    EXPECT_EQ(second.GetComments(), "made by hand");
    EXPECT_EQ(second.GetZ(), 3);
}

// ------------------------------------------------------------------- awkward texts round trip

// Pieces of labels and texts that a careless writer gets wrong: blanks, quotes of both kinds,
// semicolons (also opening a line), line breaks, leading underscores, hashes, reserved words,
// "." and "?", non-ASCII UTF-8, backslashes, and blanks and line breaks at the edges.
const char* const kAwkwardPieces[] = {
    "Si 1",
    "O'1",
    "O\"1",
    "'q'",
    "\"dq\"",
    "both ' and \"",
    ";semi",
    "a;b",
    "#hash",
    "_under",
    "$d",
    "[br]",
    "]",
    "data_x",
    "x data_y",
    "loop_",
    "Save_",
    "global_",
    "stop_",
    "?",
    ".",
    "tab\there",
    "Caf\xc3\xa9",
    "\xce\xa9-phase",
    "\xe6\x97\xa5\xe6\x9c\xac",
    "line\nbreak",
    "\n;a line that opens with a semicolon",
    "\n  ;indented",
    " lead",
    "trail ",
    "a\\",
    "a\\ b\\",
    "\\",
    "\n",
    "\n\n",
    "  ",
    "\t",
    "Fe1",
    "O2-",
    "x",
    "1",
    "-0.5",
    "'",
    "\"",
    ";",
};

// Joins up to four parts with nothing between them, so that awkward characters also meet at the
// seams. One part in twenty is a long text, one in twenty a long word, the rest single pieces.
// With allowEmpty false at least one part is drawn, and since no part is empty the result is not
// empty either.
std::string AwkwardText(std::mt19937& random, bool allowEmpty) {
    const std::size_t nPieces = sizeof kAwkwardPieces / sizeof kAwkwardPieces[0];
    std::string text;
    const int pieces = std::uniform_int_distribution<int>(allowEmpty ? 0 : 1, 4)(random);
    for (int i = 0; i < pieces; ++i) {
        const int kind = std::uniform_int_distribution<int>(0, 19)(random);
        if (kind == 0) {
            // A long text: words and line breaks, some lines longer than CIF allows.
            const int words = std::uniform_int_distribution<int>(50, 900)(random);
            for (int w = 0; w < words; ++w) {
                text += kAwkwardPieces[std::uniform_int_distribution<std::size_t>(0, nPieces - 1)(random)];
                // A line break follows one word in 31 on average, a blank the others, so lines
                // vary widely in length.
                text += std::uniform_int_distribution<int>(0, 30)(random) == 0 ? '\n' : ' ';
            }
        } else if (kind == 1) {
            // A long word without blanks, with multi-byte characters in it.
            const int length = std::uniform_int_distribution<int>(1000, 5000)(random);
            // Every seventh character takes two bytes, so 1000 characters make 1143 bytes and 5000
            // make 5714. Past 2048 bytes a line must be broken where there is no blank, and
            // splitting a character or losing a byte would show when the text is read back.
            for (int c = 0; c < length; ++c) text += c % 7 == 3 ? "\xc3\xa9" : "x";
        } else {
            text += kAwkwardPieces[std::uniform_int_distribution<std::size_t>(0, nPieces - 1)(random)];
        }
    }
    return text;
}

struct GeneratedModel {
    CCrystal crystal;
    std::string description;  // for failure messages
};

// Builds a valid model with hostile texts: group, cell and types come from fixed lists or ranges,
// so a failure points to the writing or reading of the file. Each draw comes from the caller's
// engine, so adding or removing one changes the models that follow.
GeneratedModel AwkwardModel(std::mt19937& random) {
    // Small groups: the texts are what is tested, and closing a large group takes long under the
    // sanitizers.
    static const char* const kGroups[] = {"P 1", "P -1", "P 21/c", "C 2/c", "P 32 2 1", "R 3:R", "P 63/m", "I 4"};
    static const char* const kTypes[] = {"Si", "O", "O2-", "Fe3+", "Na1+", "C", "H", "Cl1-", "U"};
    auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };

    GeneratedModel model;
    CCrystal& crystal = model.crystal;
    crystal.SupressMaintainence(1);
    crystal.SetTitle(AwkwardText(random, true).c_str());
    // The temporary string lives until the end of the full expression, so its c_str() stays valid
    // for the length of the call.
    crystal.SetFormula(chance(70) ? AwkwardText(random, true).c_str() : "");
    crystal.SetComments(chance(70) ? AwkwardText(random, true).c_str() : "");
    // The range includes 0, which is left out of the file and must still read back as 0, and
    // negative values.
    crystal.SetZ(std::uniform_int_distribution<int>(-2, 16)(random));
    const char* group = kGroups[std::uniform_int_distribution<std::size_t>(0, std::size(kGroups) - 1)(random)];
    EXPECT_EQ(crystal.SetSpaceGroup(group), 1) << group;
    // Angles that always span a volume; the group's cell mask applies at the end.
    EXPECT_EQ(crystal.SetCellDegrees(uniform(2, 30), uniform(2, 30), uniform(2, 30), uniform(70, 110), uniform(70, 110),
                                     uniform(70, 110)),
              1);
    const int sites = std::uniform_int_distribution<int>(1, 6)(random);
    for (int i = 0; i < sites; ++i) {
        std::string label = AwkwardText(random, false);
        // Half of the labels get a number, which makes repeats rarer without ruling them out.
        if (chance(50)) label += std::to_string(i + 1);
        const char* type = kTypes[std::uniform_int_distribution<std::size_t>(0, std::size(kTypes) - 1)(random)];
        // A site that is not accepted is skipped, because the setters below go by label and could
        // otherwise alter an earlier site. The model may therefore hold fewer sites than were
        // drawn. The tiny z of 1e-7 tests small numbers.
        if (!crystal.AddAtomA(label.c_str(), type, uniform(-1, 2), uniform(-1, 2), chance(10) ? 1e-7 : uniform(0, 1)))
            continue;
        crystal.SetUiso(label.c_str(), uniform(0.001, 0.1), 0);
        // An occupancy of exactly 0 is included so that a zero mistaken for "not set" would come
        // back as another value and fail.
        if (chance(40)) crystal.SetOccupancy(label.c_str(), chance(20) ? 0.0 : uniform(0, 1), 0);
        if (chance(30)) {
            crystal.SetUtype(label.c_str(), QzUTypeUaniso, 0);
            // The first three terms stay positive while the last three may take either sign, so
            // minus signs reach the file too.
            const double u[6] = {uniform(0.001, 0.1),  uniform(0.001, 0.1),  uniform(0.001, 0.1),
                                 uniform(-0.01, 0.01), uniform(-0.01, 0.01), uniform(-0.01, 0.01)};
            crystal.SetUaniso(label.c_str(), u, 0);
        }
        // Also colours beyond 24 bits, such as the reader's "no colour" (a display row without one).
        if (chance(20))
            crystal.SetDisplayColour(label.c_str(), chance(50) ? 0x123456u : static_cast<std::uint32_t>(random()), 0);
    }
    crystal.SupressMaintainence(0);
    // Cut to 80 bytes, since a generated title can run to thousands.
    model.description = std::string("group ") + group + ", title '" + crystal.GetTitle().substr(0, 80) + "'";
    return model;
}

// What was written must come back: texts exactly, numbers to the six digits written.
void ExpectReadBackAsWritten(const CCrystal& written, const CCrystal& read) {
    auto close = [](double p, double q) { return std::fabs(p - q) <= 5e-6 * std::fmax(std::fabs(p), 1e-3); };
    EXPECT_EQ(read.GetTitle(), written.GetTitle());
    EXPECT_EQ(read.GetFormula(), written.GetFormula());
    EXPECT_EQ(read.GetComments(), written.GetComments());
    EXPECT_EQ(read.GetZ(), written.GetZ());
    EXPECT_EQ(read.GetSymmetry().GetHallSymbol(), written.GetSymmetry().GetHallSymbol());
    double cw[6], cr[6];
    written.GetCell(cw, 1);
    read.GetCell(cr, 1);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(close(cw[i], cr[i])) << "cell " << i << ": " << cw[i] << " " << cr[i];
    ASSERT_EQ(read.GetNAsymmUnit(), written.GetNAsymmUnit());
    for (const SiteRecord& w : written.GetSiteRecords()) {
        SCOPED_TRACE("site '" + w.label.substr(0, 80) + "'");
        SiteRecord r;
        ASSERT_EQ(read.GetSiteRecord(read.GetAtomIndex(w.label.c_str()), r), 1) << "the label did not come back";
        EXPECT_EQ(r.type, w.type);
        EXPECT_TRUE(close(r.x, w.x) && close(r.y, w.y) && close(r.z, w.z))
            << r.x << " " << r.y << " " << r.z << " written " << w.x << " " << w.y << " " << w.z;
        EXPECT_TRUE(close(r.occupancy, w.occupancy)) << r.occupancy << " written " << w.occupancy;
        EXPECT_EQ(r.isotropic, w.isotropic);
        EXPECT_TRUE(close(r.uiso, w.uiso));
        // The six terms are compared only for anisotropic sites; an isotropic one is covered by
        // its uiso above.
        if (!w.isotropic) {
            for (int k = 0; k < 6; ++k) EXPECT_TRUE(close(r.uaniso[k], w.uaniso[k])) << "U " << k;
        }
        // A display row can exist without a colour, so the colour is compared only where the
        // written site is marked as having one.
        if (w.customBits & SiteCustomColour) {
            EXPECT_EQ(r.displayColour, w.displayColour);
        }
    }
}

TEST_F(CifWriterTest, EveryFileWrittenReadsBackAsTheSameStructure) {
    std::vector<std::string> warnings;
    const platform::ScopedNotifyHandler record(
        [&](const std::string&, const std::string& text, platform::NotifyIcon) { warnings.push_back(text); });
    // The fixed seed repeats the same models from run to run of one build. The standard leaves the
    // distributions' algorithms, and the order in which a call's arguments are drawn, to the
    // implementation, so another toolchain may produce other models.
    std::mt19937 random(20261226);
    const std::string path = Path("round.cif");
    for (int n = 0; n < 300; ++n) {
        const GeneratedModel model = AwkwardModel(random);
        SCOPED_TRACE("model " + std::to_string(n) + ": " + model.description);
        ASSERT_EQ(ExportCif(path, model.crystal), 1);
        const std::string bytes = ReadBytes(path);
        // The line ends are already removed, so the limit applies to the content alone. It counts
        // bytes, which is stricter than counting characters when the text is not ASCII.
        for (const std::string& line : CrLfLines(bytes)) ASSERT_LE(line.size(), 2048u) << line.substr(0, 80);
        CCrystal read;
        ASSERT_EQ(ImportCif(path, read), 1) << bytes.substr(0, 2000);
        ExpectReadBackAsWritten(model.crystal, read);
        // A fatal failure inside the helper returns only from the helper, so the loop has to ask.
        // It stops at the first bad model and prints its file, as hundreds of further reports
        // would bury it.
        if (HasFailure()) {
            ADD_FAILURE() << "the file:\n" << bytes.substr(0, 4000);
            break;
        }
    }
    // front() is evaluated only when the check fails, and then there is at least one warning.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

// What CIF cannot carry stops the export with a message, and the file already there stays.
TEST_F(CifWriterTest, TextsAndNumbersThatCifCannotCarryAreRefused) {
    // Each change edits the export input after it was taken from the crystal, so a bad value goes
    // straight to the writer without passing through the crystal's setters. The reason is the bare
    // sentence, to which WriteCif adds the path and a full stop.
    struct Case {
        const char* what;
        void (*change)(CifExportInput&);
        const char* reason;
    };
    const Case cases[] = {
        {"carriage return", [](CifExportInput& in) { in.comments = "line one\r\nline two"; },
         "there is a carriage return in the comments, which a CIF file can only read as a line end"},
        {"carriage return in a label", [](CifExportInput& in) { in.sites[1].label = "O\r1"; },
         "there is a carriage return in the label of site 2, which a CIF file can only read as a line end"},
        {"Latin-1 bytes", [](CifExportInput& in) { in.title = "Caf\xe9"; },
         "the bytes of the title are not UTF-8 text"},
        {"Latin-1 bytes in a type", [](CifExportInput& in) { in.sites[0].type = "S\xe9"; },
         "the bytes of the type of site 1 ('Si1') are not UTF-8 text"},
        {"coordinate", [](CifExportInput& in) { in.sites[0].y = std::nan(""); },
         "the y of site 1 ('Si1') is not a finite number"},
        {"displacement", [](CifExportInput& in) { in.sites[1].uaniso[4] = INFINITY; },
         "the U13 of site 2 ('O1') is not a finite number"},
        {"cell", [](CifExportInput& in) { in.cell[1] = 0.0; },
         "the cell is no cell (a length that is not positive, or angles that span no volume)"},
        {"Hall symbol", [](CifExportInput& in) { in.hallSymbol = "Q 9"; },
         "the Hall symbol 'Q 9' names no space group"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> warnings;
        const platform::ScopedNotifyHandler record(
            [&](const std::string& caption, const std::string& text, platform::NotifyIcon icon) {
                EXPECT_EQ(caption, "Kerbos");
                EXPECT_EQ(icon, platform::NotifyIcon::Warning);
                warnings.push_back(text);
            });
        // Sites keep the order in which SmallModel adds them, so sites[0] is Si1 and sites[1] is
        // O1. The messages count from 1 and quote the label, except where the label itself is at
        // fault.
        CifExportInput input = CifExportInputFrom(SmallModel());
        c.change(input);
        const std::string path = Path("kept.cif");
        std::ofstream(path, std::ios::binary) << "kept";
        std::string problem;
        // The text is refused before a file is involved; WriteCif below must then give the same
        // reason and leave the file alone.
        EXPECT_FALSE(CifFileText(input, &problem).has_value());
        EXPECT_EQ(problem, c.reason);
        EXPECT_EQ(WriteCif(path, input), 0);
        EXPECT_EQ(warnings, std::vector<std::string>{"Cannot write " + path + ": " + c.reason + "."});
        EXPECT_EQ(ReadBytes(path), "kept");
    }
}

TEST_F(CifWriterTest, AwkwardTextsAreWrittenInTheirForms) {
    CCrystal crystal;
    crystal.SetTitle("");
    // The second line opens with a semicolon, which would end a plain text field early, and the
    // final line break leaves an empty last line that has to survive as well.
    crystal.SetComments("first\n;second\n");
    crystal.AddAtomA("Si 1", "Si", 0, 0, 0);
    crystal.AddAtomA("O'1", "O", 0.5, 0, 0);
    crystal.SetDisplayColour("O'1", 0x102030, 0);
    crystal.AddAtomA("both ' \"", "O", 0, 0.5, 0);
    const std::vector<std::string> lines = Written(crystal);
    EXPECT_TRUE(HasLine(lines, "data_1"));
    EXPECT_TRUE(HasLine(lines, "_kerbos_title                            ''"));
    // The opening ";>\" declares ">" as the prefix of the lines that follow. Behind it ";second"
    // no longer starts its line, the single ">" is the empty line after the last break, and the
    // bare ";" closes the field.
    const std::vector<std::string> comments = {"_kerbos_comments", ";>\\", ">first", ">;second", ">", ";"};
    // std::search needs the lines to follow one another directly, so a stray line between them
    // fails the check.
    EXPECT_NE(std::search(lines.begin(), lines.end(), comments.begin(), comments.end()), lines.end());
    EXPECT_TRUE(HasLine(lines, "        'Si 1' Si 0 0 0 0.05 Uiso 1"));
    EXPECT_TRUE(HasLine(lines, "        O'1 O 0.5 0 0 0.05 Uiso 1"));
    // A label with both kinds of quote becomes a text field even inside a loop. It takes three
    // lines of its own, and the rest of the row continues, indented, on the next.
    const std::vector<std::string> field = {";", "both ' \"", ";", "        O 0 0.5 0 0.05 Uiso 1"};
    EXPECT_NE(std::search(lines.begin(), lines.end(), field.begin(), field.end()), lines.end());
    EXPECT_TRUE(HasLine(lines, "        'Si 1' Si 0 0 0 0.05 Uiso 1"));
    // The colour 0x102030 is written lowest byte first: 0x30 is 48, 0x20 is 32 and 0x10 is 16.
    // Three different bytes make a swapped order visible.
    EXPECT_TRUE(HasLine(lines, "        O'1 covalent 0 0 48 32 16")) << "apostrophes cannot hold this label";
}

}  // namespace
