/*
 * Calls RunCif in the test's own process with string streams, then checks its status, output and
 * error text and the files it leaves behind. CifCommand gives a test a folder of its own; Write
 * puts input files there, and RunCommand turns a list of words into a CommandRun to compare. The
 * expected statuses are 0 for success, 1 for a file or block that cannot be used or written, and 2
 * for a mistake in the words. The failed-write test changes a limit and a signal handler of the
 * whole process, so it puts both back before its checks.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdint>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "kerbos/cli/commands.h"
#include "kerbos/cli/help_listing.h"
#include "platform/notify/notify.h"

namespace {

struct CommandRun {
    int status;
    std::string out;
    std::string err;
};

// The two streams stay separate, so a test can require that a failure leaves out empty and a
// success leaves err empty.
CommandRun RunCommand(const kerbos::cli::Arguments& args) {
    std::ostringstream out, err;
    const int status = kerbos::cli::RunCif(args, out, err);
    return {status, out.str(), err.str()};
}

// What is printed differs from this text in several places: the uncertainty in 4.9134(2) is
// dropped, O1 moves ahead of Si1, and O1 is marked Uani here but comes out as Uiso. The tests also
// rely on the block name, quartz, and on the text being longer than the 256 bytes of the
// failed-write test.
constexpr const char* kQuartz =
    "data_quartz\n"
    "_chemical_formula_sum 'O2 Si'\n"
    "_cell_formula_units_Z 3\n"
    "_cell_length_a 4.9134(2)\n_cell_length_b 4.9134\n_cell_length_c 5.4052\n"
    "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 120\n"
    "_symmetry_space_group_name_H-M 'P 32 2 1'\n"
    "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
    "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n_atom_site_thermal_displace_type\n_atom_site_occupancy\n"
    "Si1 Si 0.4697 0 0.6667 0.0066 Uiso 1\n"
    "O1 O 0.4135 0.2669 0.7857 0.0105 Uani 0.5\n";

class CifCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel runs apart, the test name keeps the tests of one process
        // apart.
        m_dir = std::filesystem::temp_directory_path() /
                ("cif_command_test_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    // remove_all deletes a symbolic link itself and does not follow it, so the link to /dev/zero
    // goes without the device being touched.
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // The temporary stream is closed at the end of its statement, so the contents are in the file
    // before the path is returned. Binary mode keeps the bytes as given, which the later byte
    // comparisons rely on.
    std::string Write(const std::string& name, const std::string& contents) {
        const std::string path = (m_dir / name).string();
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    std::filesystem::path m_dir;
};

TEST_F(CifCommand, PrintsTheCrystalWithEveryKeyAndOneLinePerSite) {
    const CommandRun run = RunCommand({Write("quartz.cif", kQuartz)});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The sites give 3 Si and 6 O positions, hence 9 unit-cell atoms. The density counts
    // occupancy: 3 Si and 6 x 0.5 O weigh about 132.25 g/mol, which in 113.007 cubic Angstrom is
    // 1.943. The formula is the file's own, since these occupancies would give one O per Si. The
    // Hall symbol and the number 154 are not in the file and have to follow from the H-M symbol.
    EXPECT_EQ(run.out,
              "title: quartz\n"
              "formula: O2 Si\n"
              "Z: 3\n"
              "Hall symbol:  P 32 2\"\n"
              "H-M symbol: P 32 2 1\n"
              "number: 154\n"
              "cell: 4.9134 4.9134 5.4052 90 90 120\n"
              "volume: 113.007\n"
              "density: 1.94333\n"
              "sites: 2\n"
              "unit-cell atoms: 9\n"
              "O1 O 0.4135 0.2669 0.7857 0.5 Uiso 0.0105\n"
              "Si1 Si 0.4697 0 0.6667 1 Uiso 0.0066\n");
}

TEST_F(CifCommand, WrittenFileDescribesTheSameCrystal) {
    const std::string source = Write("quartz.cif", kQuartz);
    const std::string copy = (m_dir / "copy.cif").string();
    const CommandRun write = RunCommand({source, "--write", copy});
    ASSERT_EQ(write.status, 0) << write.err;
    EXPECT_EQ(write.out, "");
    // Compares the descriptions, not the bytes, so the copy may be laid out differently. The title
    // is part of the output, so the block's name has to survive the writing too.
    EXPECT_EQ(RunCommand({copy}).out, RunCommand({source}).out);
}

TEST_F(CifCommand, BadInputExitsWithOneAndSaysWhy) {
    // The second block has only a label and an x, yet that is enough to count as a block with atom
    // sites, so there are two to choose from.
    const std::string twoBlocks = Write("two.cif", std::string(kQuartz) +
                                                       "data_second\nloop_\n_atom_site_label\n"
                                                       "_atom_site_fract_x\nFe1 0\n");
    const std::string noSites = Write("nosites.cif", "data_x\n_cell_length_a 4\n");
    // Unlike nosites.cif this has an atom-site loop, but with neither labels nor types, and it
    // gets a message of its own.
    const std::string unlabelled = Write("unlabelled.cif",
                                         "data_x\nloop_\n_atom_site_fract_x\n_atom_site_fract_y\n0 0\n");
    struct Case {
        const char* what;
        kerbos::cli::Arguments args;
        int status;
        std::string message;  // a part of err
    };
    const Case cases[] = {
        {"unreadable file", {(m_dir / "absent.cif").string()}, 1, "cannot read"},
        {"no atom sites", {noSites}, 1, "has no data block with atom sites"},
        {"atom rows without labels or types", {unlabelled}, 1, "has no labelled atom sites"},
        {"several blocks, none chosen", {twoBlocks}, 1, "choose one with --block NAME: quartz, second"},
        {"unknown block", {twoBlocks, "--block", "third"}, 1, "no data block 'third'"},
        {"no file", {}, 2, "missing FILE"},
        {"option without value", {twoBlocks, "--block"}, 2, "--block needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandRun run = RunCommand(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // The file refused above is accepted once a block is named, although this block gives no cell,
    // y or z.
    const CommandRun chosen = RunCommand({twoBlocks, "--block", "second"});
    EXPECT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_NE(chosen.out.find("title: second\n"), std::string::npos);
}

// Only a regular file of at most the library's limit for a CIF is read: a device or a pipe
// would be read without end (and /dev/zero then ended the tool with an uncaught exception).
TEST_F(CifCommand, OnlyRegularFilesOfTheSizeOfACifAreRead) {
    const std::string zero = (m_dir / "zero.cif").string();
    // The link itself is no device, so the check has to look at what it points to.
    std::filesystem::create_symlink("/dev/zero", zero);
    const std::string pipe = (m_dir / "pipe.cif").string();
    // Nothing opens this pipe for writing, so an ordinary blocking open for reading would hang the
    // test instead of failing it.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = (m_dir / "folder.cif").string();
    std::filesystem::create_directory(folder);
    const std::string big = Write("big.cif", "");
    // 256 << 20 is 268435456 bytes, so the file is one byte over the limit that the message names.
    std::filesystem::resize_file(big, (std::uintmax_t{256} << 20) + 1);  // sparse, never read
    struct Case {
        std::string file;
        std::string err;
    };
    const Case cases[] = {
        {"/dev/zero", "kerbos cif: cannot read '/dev/zero': not a regular file\n"},
        {zero, "kerbos cif: cannot read '" + zero + "': not a regular file\n"},
        {pipe, "kerbos cif: cannot read '" + pipe + "': not a regular file\n"},
        {folder, "kerbos cif: cannot read '" + folder + "': not a regular file\n"},
        {big, "kerbos cif: cannot read '" + big + "': larger than 256 MiB, the most a CIF may have\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const CommandRun run = RunCommand({c.file});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
}

// --write never replaces the file it reads, however the name is spelled.
TEST_F(CifCommand, WriteRefusesToReplaceTheInput) {
    const std::string source = Write("quartz.cif", kQuartz);
    const std::string link = (m_dir / "link.cif").string();
    std::filesystem::create_symlink(source, link);
    const std::string hardLink = (m_dir / "hard.cif").string();
    // A hard link is a second name of equal rank, with no target to resolve: comparing resolved
    // paths would miss it, only the identity of the file shows it.
    std::filesystem::create_hard_link(source, hardLink);
    // Joining the parts does not normalise them, so this name keeps its "/./" and differs from
    // source as text.
    const std::string spelled = (m_dir / "." / "quartz.cif").string();
    for (const std::string& output : {source, link, hardLink, spelled}) {
        SCOPED_TRACE(output);
        const CommandRun run = RunCommand({source, "--write", output});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err,
                  "kerbos cif: --write '" + output + "' names the input FILE; write the crystal to another file\n");
        // Read again after each run, because the right message alone would not show that the input
        // was left untouched.
        std::ifstream in(source, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        EXPECT_EQ(bytes.str(), kQuartz);
    }
}

// A write that fails on the way (a file-size limit, as a full disk would stop it) leaves the
// file that was there, and the library says why.
TEST_F(CifCommand, AFailedWriteLeavesTheOldFileAndSaysWhy) {
    std::vector<std::string> notices;
    // The reason for the failure goes to the notify handler and not to err, so it is collected
    // here. The lambda refers to notices, which is therefore declared first and outlives the
    // handler.
    const platform::ScopedNotifyHandler record([&](const std::string& caption, const std::string& text,
                                                   platform::NotifyIcon) { notices.push_back(caption + ": " + text); });
    const std::string source = Write("quartz.cif", kQuartz);
    const std::string old = Write("old.cif", "the user's crystal\n");
    struct rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    // By default SIGXFSZ ends the process, so it is ignored before the limit is lowered; the write
    // then returns an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = limit;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without privileges.
    small.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Both files were written before the limit took effect, and the limit does not concern
    // reading, so it is the command's own output that runs into it.
    const CommandRun run = RunCommand({source, "--write", old});
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kerbos cif: cannot write '" + old + "'\n");
    ASSERT_EQ(notices.size(), 1u);
    // rfind with position 0 matches only at the start, so this tests for a prefix; the system's
    // reason follows it.
    EXPECT_EQ(notices[0].rfind("Kerbos: Cannot write " + old + ": ", 0), 0u) << notices[0];
    EXPECT_NE(notices[0].find("too large"), std::string::npos) << notices[0];
    std::ifstream in(old, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), "the user's crystal\n");
    // The two entries are quartz.cif and old.cif; a third would be a leftover of the failed write.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), std::filesystem::directory_iterator()), 2)
        << "a temporary file was left behind";
}

constexpr const char* kUsage =
    "usage: kerbos cif FILE [--block NAME] [--write OUT]\n"
    "Reads the data block of FILE that has atom sites (NAME chooses one of several) and prints\n"
    "the crystal: texts, space group, cell, density, counts and one line per site\n"
    "(label type x y z occupancy displacement-type Uiso). With --write the crystal is written\n"
    "to OUT as CIF instead.\n";

// Words are read in order: --block and --write take the next word whatever it is, --help ends
// the reading, the first other word is FILE (even one that looks like an option) and the next
// one is an error.
TEST_F(CifCommand, UsageErrorsSayWhatAndShowTheUsage) {
    const std::string file = Write("quartz.cif", kQuartz);
    struct Case {
        kerbos::cli::Arguments args;
        int status;
        std::string err;
    };
    // A usage error is the reason on one line followed by the whole usage text. The cases with
    // status 1 do not use this, as their words were acceptable and only the file or block was not.
    const auto usage = [](const std::string& reason) { return "kerbos cif: " + reason + "\n" + kUsage; };
    // In {"--block", "--help"} the second word is the block's name, so FILE is missing and no help
    // appears. In {"--", file} the "--" is already FILE, which makes the real file the unexpected
    // word. In {"a", "b", "--block"} reading stops at b, before the missing value is noticed.
    const Case cases[] = {
        {{}, 2, usage("missing FILE")},
        {{""}, 2, usage("missing FILE")},
        {{"--block", "--help"}, 2, usage("missing FILE")},
        {{file, "--block"}, 2, usage("--block needs a value")},
        {{file, "--write"}, 2, usage("--write needs a value")},
        {{"--write", "--block"}, 2, usage("missing FILE")},
        {{file, "extra"}, 2, usage("unexpected argument 'extra'")},
        {{file, ""}, 2, usage("unexpected argument ''")},
        {{"a", "b", "--block"}, 2, usage("unexpected argument 'b'")},
        {{"a", "b", "--help"}, 2, usage("unexpected argument 'b'")},
        {{"--", file}, 2, usage("unexpected argument '" + file + "'")},
        {{"--block=quartz", file}, 2, usage("unexpected argument '" + file + "'")},
        {{"--bogus"}, 1, "kerbos cif: cannot read '--bogus'\n"},
        {{"-hx"}, 1, "kerbos cif: cannot read '-hx'\n"},
        {{"-"}, 1, "kerbos cif: cannot read '-'\n"},
        {{file, "--block", "--help"},
         1,
         "kerbos cif: '" + file + "' has no data block '--help' with atom sites; its blocks with atom sites: quartz\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CommandRun run = RunCommand(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
    // An empty word before FILE is no FILE; of two --block the last counts.
    const std::string described = RunCommand({file}).out;
    EXPECT_EQ(RunCommand({"", file}).out, described);
    // The file has no block named other, so this run would fail if the first --block counted.
    EXPECT_EQ(RunCommand({file, "--block", "other", "--block", "quartz"}).out, described);
}

TEST_F(CifCommand, HelpListsTheOptionsAndExitsZero) {
    const CommandRun help = RunCommand({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("usage: kerbos cif FILE [--block NAME] [--write OUT]\n", 0), 0u) << help.out;
    EXPECT_TRUE(ListsOption(help.out, "FILE", "the CIF file to read")) << help.out;
    EXPECT_TRUE(ListsOption(help.out, "-h,--help", "print this help and exit")) << help.out;
    EXPECT_TRUE(ListsOption(help.out, "--block NAME", "the data block to read when FILE holds several crystals"))
        << help.out;
    EXPECT_TRUE(ListsOption(help.out, "--write OUT", "write the crystal to OUT as CIF instead of printing it"))
        << help.out;
    // --help wherever it is read as an option, before a word could be wrong.
    const std::string file = Write("quartz.cif", kQuartz);
    // In {"--block", "x", "--help"} the x is taken as the value, which leaves --help to be read as
    // an option. In {"--help", "a", "b"} the reading has ended before b could be a second FILE.
    // The first element spells out its type because the list's element type cannot be deduced from
    // bare braces.
    for (const kerbos::cli::Arguments& args :
         {kerbos::cli::Arguments{"-h"}, {file, "--help"}, {"--help", "a", "b"}, {"--block", "x", "--help"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const CommandRun run = RunCommand(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, help.out);
        EXPECT_EQ(run.err, "");
    }
}

}  // namespace
