/*
 * Checks how a ProgramState is turned into the text of a project file and back, and what happens
 * when the text or the file is bad. FormatProject and ParseProject work on strings and carry the
 * layout and parsing cases; WriteProject and ReadProject add the disk, so they carry the cases on
 * paths, sizes and failed saves. The text runs in a fixed order: title, switches, space group,
 * cell, Ewald values, light and direction, atom count, atoms. Line numbers in the expected errors
 * follow from that order. Some tests change process-wide state, such as the locale or the
 * file-size limit, and put it back before they compare results.
 */
#include "girovan/description/projectfile.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <csignal>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "platform/text/utf.h"

namespace girovan {
namespace {

namespace fs = std::filesystem;

// The default project of New saved at once, the component having kept "P 1" and "Si".
const char* const kDefaultProject =
    " Dummy atom in structure  \n"
    "1  1  0  1\n"
    "P 1\n"
    "4.0000   4.0000   4.0000   90.0000   90.0000   90.0000\n"
    "1.7724539  4.0000000\n"
    "5000.00000   1.50000   0    0    1\n"
    "1\n"
    "Si   0.00000  0.00000  0.00000  1.00000  1.00000  1.00000  1.00000  0.00000  0.00000  "
    "0.00000\n";

// Gives each test a folder of its own, so files left by one cannot influence another, and a test
// may list the folder to see exactly what a save left behind.
class ProjectFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel runs of the test program apart, the test name keeps tests
        // within one process apart.
        m_dir = fs::temp_directory_path() / ("girovan_projectfile_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    // Removes the folder with all its content, also after a failed expectation.
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Path(const char* name) const { return (m_dir / name).string(); }
    // Binary mode keeps line ends as stored, so comparisons are byte for byte. A file that cannot
    // be opened yields an empty string, not an error.
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The temporary stream is closed at the end of the statement, so the whole text is in the file
    // before the caller reads it.
    static void Spill(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    // Three atoms with anisotropic tensors and labels of 1, 2 and 4 characters.
    static ProgramState SeveralAtoms() {
        // Every number here fits the decimals the format writes (four for the cell, five for
        // atoms), so the round trip can compare with exact equality. A value such as 1.0 / 3 would
        // come back rounded.
        ProgramState s;
        s.SetNewProjectDefaults();
        TCryst& c = s.Cryst;
        c.Title = "Quartz, hand-made";
        c.SpaceGroup = u"P 31 2 1";
        c.CellA = c.CellB = 4.9134;
        c.CellC = 5.4052;
        c.CellGamma = 120.0;
        c.Lambda = 5893.25;
        c.MeanIndex = 1.54422;
        c.DirU = -1;
        c.DirV = 12;
        c.DirW = 3;
        s.EwaldR = 2.5;
        s.EwaldRS = 9.75;  // stale on purpose: reading recomputes it
        s.OptRotation = false;
        s.EllipsoidAxes = true;
        c.NAsym = 3;
        // The arrays take their extents from NAsym, so the count must be set before this call and
        // the atoms filled in after it.
        s.SizeArrays();
        // Atoms count from 1, so entry 0 of both tables is only a filler.
        const char* labels[] = {"", "O", "Si", "Ca1a"};
        const double offDiagonal[] = {0.0, -0.01234, 0.04321, -7.5};
        for (int i = 1; i <= 3; ++i) {
            c.AsymLabels[i] = labels[i];
            c.AsymPos[1][i] = 0.125 * i;
            c.AsymPos[2][i] = -0.41345;
            c.AsymPos[3][i] = 0.66667;
            c.AsymPos[4][i] = 1.0 / (1 << i);
            c.AsymPolar[1][1][i] = 1.5 + i;
            c.AsymPolar[2][2][i] = 0.98765;
            c.AsymPolar[3][3][i] = 123.45678;
            // Only the elements above the diagonal are set, as the file stores six values per
            // tensor. The mirrored ones are left to the reader, and the round trip checks them
            // there.
            c.AsymPolar[2][3][i] = offDiagonal[i];
            c.AsymPolar[1][3][i] = 0.5;
            c.AsymPolar[1][2][i] = -2.25;
        }
        return s;
    }

    fs::path m_dir;
};

// The string and the file are compared with the same text, which shows that WriteProject adds or
// converts nothing on the way to disk.
TEST_F(ProjectFile, DefaultProjectIsWrittenByteForByte) {
    ProgramState s;
    s.SetNewProjectDefaults();
    EXPECT_EQ(FormatProject(s), kDefaultProject);
    WriteProject(s, Path("default.gyr"));
    EXPECT_EQ(Slurp(Path("default.gyr")), kDefaultProject);
}

// Field widths are minimums: 12345.6 takes ten characters and pushes the rest of its line to the
// right instead of being cut. With four decimals -0.00001 rounds to zero and must appear as
// 0.0000, not -0.0000.
TEST_F(ProjectFile, WidthsPadAndGrowAndTinyNegativesLoseTheirSign) {
    ProgramState s;
    s.Cryst.CellA = 12345.6;
    s.Cryst.CellB = -0.00001;
    s.EwaldR = 0.5;
    s.Cryst.NAsym = 1;
    s.SizeArrays();
    // This atom has no label, so its line opens with the three blanks that otherwise follow the
    // label, and the minus sign comes directly after them.
    s.Cryst.AsymPos[1][1] = -1.5;
    const std::string text = FormatProject(s);
    EXPECT_NE(text.find("\n12345.6000   0.0000   0.0000   0.0000"), std::string::npos) << text;
    EXPECT_NE(text.find("\n0.5000000  0.0000000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n   -1.50000  0.00000  "), std::string::npos) << text;
}

TEST_F(ProjectFile, RoundTripKeepsEveryStoredField) {
    const ProgramState written = SeveralAtoms();
    WriteProject(written, Path("several.gyr"));
    ProgramState read;
    read.CalcBonds = true;  // not stored: keeps its value
    // Starts opposite to the stored value, so that finding it true afterwards proves it was read
    // from the file.
    read.Renormalise = false;
    ReadProject(read, Path("several.gyr"));

    const TCryst& w = written.Cryst;
    const TCryst& r = read.Cryst;
    EXPECT_EQ(r.Title, w.Title);
    EXPECT_EQ(r.SpaceGroup, w.SpaceGroup);
    EXPECT_EQ(read.OptRotation, false);
    EXPECT_EQ(read.EllipsoidsOut, true);
    EXPECT_EQ(read.EllipsoidAxes, true);
    EXPECT_EQ(read.Renormalise, true);
    EXPECT_TRUE(read.CalcBonds);
    EXPECT_EQ(r.CellA, w.CellA);
    EXPECT_EQ(r.CellB, w.CellB);
    EXPECT_EQ(r.CellC, w.CellC);
    EXPECT_EQ(r.CellAlpha, w.CellAlpha);
    EXPECT_EQ(r.CellBeta, w.CellBeta);
    EXPECT_EQ(r.CellGamma, w.CellGamma);
    EXPECT_EQ(read.EwaldR, 2.5);
    // The stale 9.75 must not come back: reading derives this value from the cell as the cube root
    // of its volume. For the default cell that is the cube root of 4 * 4 * 4, or 4.
    EXPECT_DOUBLE_EQ(read.EwaldRS, CubeRootOfVolume(CellVolumeOf(r)));
    EXPECT_EQ(r.Lambda, w.Lambda);
    EXPECT_EQ(r.MeanIndex, w.MeanIndex);
    EXPECT_EQ(r.DirU, -1);
    EXPECT_EQ(r.DirV, 12);
    EXPECT_EQ(r.DirW, 3);
    ASSERT_EQ(r.NAsym, 3);
    // After a complete read the current atom is the last one.
    EXPECT_EQ(r.CurAsymAtom, 3);
    // A label is read back as the first 4 characters of its line.
    EXPECT_EQ(r.AsymLabels[1], "O   ");
    EXPECT_EQ(r.AsymLabels[2], "Si  ");
    EXPECT_EQ(r.AsymLabels[3], "Ca1a");
    for (int i = 1; i <= 3; ++i) {
        for (int k = 1; k <= 4; ++k) EXPECT_EQ(r.AsymPos[k][i], w.AsymPos[k][i]) << k << " " << i;
        // Starting b at a visits the six stored elements; the second expectation checks that each
        // was also copied to its mirrored place.
        for (int a = 1; a <= 3; ++a)
            for (int b = a; b <= 3; ++b) {
                EXPECT_EQ(r.AsymPolar[a][b][i], w.AsymPolar[a][b][i]) << a << b << " " << i;
                EXPECT_EQ(r.AsymPolar[b][a][i], w.AsymPolar[a][b][i]) << b << a << " " << i;
            }
    }
    // Written again, the labels now carry their blanks: the atom lines shift by them only.
    EXPECT_NE(FormatProject(read).find("\nO      0.12500  -0.41345"), std::string::npos);
}

// Lines matter for the title, space group and labels, while numbers are tokens that may run on
// into the next line. The text mixes CR LF and LF line ends, tabs, a plus sign, an exponent and
// numbers without a leading zero, all of which must be accepted.
TEST_F(ProjectFile, ReadingFollowsThePositionalAndTokenRules) {
    const std::string title(90, 'x');
    const std::string text = title + "\r\n" +
                             "2  1  -1  1   trailing words\r\n"
                             "P 21/c \xe9\r\n"
                             "5.0\t6.0  7.0 90 +95.5\n"
                             "90 ignored\n"
                             "1  2\n"
                             "5000 1.5 0 0\n"
                             "1\n"
                             "1\n"
                             "Fe     0.1 0.2 0.3 1.0 1e0 2 3\n"
                             " 0.4 .5 -.6\n";
    ProgramState s;
    ParseProject(s, text, "hand.gyr");
    const TCryst& c = s.Cryst;
    EXPECT_EQ(c.Title, title.substr(0, 80));
    // A switch is on only for the value 1; the 2 here and the -1 of the third switch both count as
    // off. The words after the fourth number are skipped.
    EXPECT_FALSE(s.OptRotation);  // 2 is not 1
    EXPECT_TRUE(s.EllipsoidsOut);
    EXPECT_FALSE(s.EllipsoidAxes);
    EXPECT_TRUE(s.Renormalise);
    EXPECT_EQ(c.SpaceGroup, u"P 21/c \u00e9");
    EXPECT_EQ(c.CellC, 7.0);
    EXPECT_EQ(c.CellBeta, 95.5);
    EXPECT_EQ(c.CellGamma, 90.0);  // from the next line; "ignored" is skipped with its line
    // The file gives 1 and 2 on this line. The first is kept, while the second gives way to the
    // value computed from the cell.
    EXPECT_EQ(s.EwaldR, 1.0);
    EXPECT_DOUBLE_EQ(s.EwaldRS, CubeRootOfVolume(CellVolumeOf(c)));
    EXPECT_EQ(c.DirW, 1);  // the direction continues on the next line
    EXPECT_EQ(c.NAsym, 1);
    EXPECT_EQ(c.AsymLabels[1], "Fe  ");
    EXPECT_EQ(c.AsymPos[1][1], 0.1);
    EXPECT_EQ(c.AsymPos[4][1], 1.0);
    EXPECT_EQ(c.AsymPolar[2][2][1], 2.0);
    // The last three numbers of an atom are the elements 2-3, 1-3 and 1-2, in that order. Here
    // they stand on a line of their own, and the checks below read two of them from the mirrored
    // side.
    EXPECT_EQ(c.AsymPolar[2][3][1], 0.4);
    EXPECT_EQ(c.AsymPolar[3][1][1], 0.5);
    EXPECT_EQ(c.AsymPolar[2][1][1], -0.6);
}

// Values are stored as they are read, so an error leaves everything before it in place and
// everything after it as the caller had it.
TEST_F(ProjectFile, DamagedFileStopsAtTheLineAndKeepsWhatWasRead) {
    const std::string head = "Damaged\n1  0  0  0\nP 1\n";
    const std::string cell = "3.0000   4.0000   5.0000   90.0000   90.0000   90.0000\n";
    const std::string rest = "1.7724539  4.0000000\n5000.00000   1.50000   0    0    1\n";
    const std::string atom =
        "O    0.10000  0.20000  0.30000  1.00000  1.00000  1.00000  1.00000  0.00000  0.00000  "
        "0.00000\n";
    const struct {
        const char* what;
        std::string text;
        int line;
        const char* reason;
        std::function<void(const ProgramState&)> kept;
    } cases[] = {
        {"empty file", "", 1, "unexpected end of file",
         [](const ProgramState& s) { EXPECT_TRUE(s.Cryst.Title.empty()); }},
        {"atom count missing", head + cell + rest, 7, "unexpected end of file",
         [](const ProgramState& s) {
             EXPECT_EQ(s.Cryst.Title, "Damaged");
             EXPECT_EQ(s.Cryst.CellC, 5.0);
             EXPECT_EQ(s.Cryst.Lambda, 5000.0);
             EXPECT_EQ(s.Cryst.NAsym, 7);  // the caller's value
         }},
        {"count larger than the atom lines", head + cell + rest + "3\n" + atom + atom, 10, "unexpected end of file",
         [](const ProgramState& s) {
             // The count is stored and the arrays are sized before the atoms are read, so the two
             // complete atoms are available and the third is still blank.
             EXPECT_EQ(s.Cryst.NAsym, 3);
             EXPECT_EQ(s.Cryst.CurAsymAtom, 3);
             EXPECT_EQ(s.Cryst.AsymLabels[2], "O   ");
             EXPECT_EQ(s.Cryst.AsymPos[3][2], 0.3);
             EXPECT_EQ(s.Cryst.AsymPolar[1][1][2], 1.0);
             EXPECT_TRUE(s.Cryst.AsymLabels[3].empty());
         }},
        {"decimal comma", head + "3,0000   4,0000   5,0000   90   90   90\n" + rest + "0\n", 4,
         "\"3,0000\" is not a number",
         [](const ProgramState& s) {
             EXPECT_EQ(s.Cryst.SpaceGroup, u"P 1");
             EXPECT_EQ(s.Cryst.CellA, 1.25);  // the caller's value
         }},
        {"missing switches line", "Damaged\nP 1\n" + cell, 2, "\"P\" is not an integer",
         [](const ProgramState& s) { EXPECT_EQ(s.Cryst.Title, "Damaged"); }},
        {"word for a number in an atom line",
         head + cell + rest + "2\n" + atom + "Si   0.1  0.2  zero  1  1  1  1  0  0  0\n", 9,
         "\"zero\" is not a number",
         [](const ProgramState& s) {
             EXPECT_EQ(s.Cryst.CurAsymAtom, 2);
             // Even within one atom the numbers are stored one by one: 0.2 was taken before the
             // word after it failed.
             EXPECT_EQ(s.Cryst.AsymPos[2][2], 0.2);
             EXPECT_EQ(s.Cryst.AsymPos[1][1], 0.1);
         }},
        {"infinity", head + "inf" + cell, 4, "\"inf3.0000\" is not a number", nullptr},
        {"fraction for an integer", head + cell + rest + "1.5\n" + atom, 7, "\"1.5\" is not an integer", nullptr},
        {"negative count", head + cell + rest + "-1\n", 7, "atom count -1 is negative",
         [](const ProgramState& s) { EXPECT_EQ(s.Cryst.NAsym, 7); }},
        {"count beyond what the file can hold", head + cell + rest + "2000000000\n" + atom, 7,
         "atom count 2000000000 is more than the rest of the file holds",
         [](const ProgramState& s) { EXPECT_EQ(s.Cryst.AsymLabels.size(), 8); }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const std::string path = Path("damaged.gyr");
        Spill(path, test.text);
        ProgramState s;
        // Seven atoms and a cell edge of 1.25 occur in none of the texts, so finding them
        // afterwards proves that the reader did not touch these fields.
        s.Cryst.NAsym = 7;
        s.SizeArrays();
        s.Cryst.CellA = 1.25;
        try {
            ReadProject(s, path);
            ADD_FAILURE() << "no error";
        } catch (const ProjectFileError& error) {
            EXPECT_EQ(error.path(), path);
            EXPECT_EQ(error.line(), test.line);
            EXPECT_EQ(std::string(error.what()), path + ", line " + std::to_string(test.line) + ": " + test.reason);
        }
        // An empty std::function throws when called, so the cases without a check must be skipped.
        if (test.kept) test.kept(s);
    }
}

TEST_F(ProjectFile, MissingFileOrFolderNamesThePath) {
    ProgramState s;
    const std::string missing = Path("missing.gyr");
    try {
        ReadProject(s, missing);
        ADD_FAILURE() << "no error";
    } catch (const ProjectFileError& error) {
        EXPECT_EQ(error.line(), 0);
        EXPECT_EQ(error.path(), missing);
        EXPECT_EQ(std::string(error.what()), "Cannot read " + missing + ": No such file or directory");
    }
    const std::string noFolder = Path("no/such/folder.gyr");
    try {
        WriteProject(s, noFolder);
        ADD_FAILURE() << "no error";
    } catch (const ProjectFileError& error) {
        // Saving does not create missing folders: it fails, and names the path that was asked for.
        EXPECT_EQ(error.line(), 0);
        EXPECT_EQ(std::string(error.what()), "Cannot write " + noFolder + ": No such file or directory");
    }
}

// Only regular files are read, and none larger than a project can sensibly be.
TEST_F(ProjectFile, OnlyRegularFilesWithinTheSizeLimitAreRead) {
    const std::string folder = Path("folder.gyr");
    fs::create_directory(folder);
    const std::string huge = Path("huge.gyr");
    Spill(huge, kDefaultProject);
    // One byte over the limit of 16 * 1048576, or 16777216, bytes. The content before the padding
    // is a valid project, so only the size can be the reason for refusal.
    fs::resize_file(huge, (16u << 20) + 1);  // sparse: no disk space taken
    const std::string limit = Path("limit.gyr");
    Spill(limit, kDefaultProject);
    fs::resize_file(limit, 16u << 20);  // padded with NUL bytes: read, then refused for them

    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {folder, folder + " is not a regular file"},
        {huge, huge + " is larger than 16777216 bytes"},
        {limit, limit + ", line 9: the line holds a NUL byte"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path);
        ProgramState s;
        // A title set beforehand shows that each refusal comes before the state is changed.
        s.Cryst.Title = "kept";
        try {
            ReadProject(s, test.path);
            ADD_FAILURE() << "no error";
        } catch (const ProjectFileError& error) {
            EXPECT_EQ(std::string(error.what()), test.message);
            EXPECT_EQ(error.path(), test.path);
        }
        EXPECT_EQ(s.Cryst.Title, "kept");
    }
}

// A save that fails on the way (here at the file-size limit) says so and leaves the project
// that was there before untouched, with no temporary file beside it.
TEST_F(ProjectFile, FailedSaveLeavesTheOldFileUntouched) {
    const std::string path = Path("q.gyr");
    ProgramState old;
    old.SetNewProjectDefaults();
    WriteProject(old, path);
    ASSERT_EQ(Slurp(path), kDefaultProject);

    struct rlimit previous {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with an error that the save can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    struct rlimit small = previous;
    small.rlim_cur = 64;  // less than any project
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Stays empty if the save reports no error, and the comparison further down then fails.
    std::string message;
    try {
        WriteProject(SeveralAtoms(), path);
    } catch (const ProjectFileError& error) {
        message = error.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &previous);
    // The limit and the handler are restored before the expectations, so that the test program's
    // own output is not subject to them.
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(message, "Cannot write " + path + ": File too large");
    EXPECT_EQ(Slurp(path), kDefaultProject);
    std::vector<std::string> names;
    // Listing the folder would reveal a temporary file under any name.
    for (const auto& entry : fs::directory_iterator(m_dir)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"q.gyr"});
}

// Text lines are UTF-8 when their bytes are valid UTF-8 and ISO 8859-1 otherwise, each line on
// its own; whatever was read is written back as UTF-8.
TEST_F(ProjectFile, TextIsReadAsUtf8OrLatin1LineByLineAndWrittenAsUtf8) {
    // The three leading blanks matter, because a label is the first four characters of its line:
    // "O" takes all three as padding, while a label of four characters is still separated from its
    // first number.
    const std::string numbers = "   0.1 0.2 0.3 1.0 1 1 1 0 0 0\n";
    const std::string middle = "1  1  0  1\n";
    const std::string cell =
        "4.0000   4.0000   4.0000   90.0000   90.0000   90.0000\n1.7724539  4.0000000\n"
        "5000.00000   1.50000   0    0    1\n2\n";
    // The cases mix encodings within one file. In the label case, the first atom line holds the
    // letter as two UTF-8 bytes and the second as one Latin-1 byte, and both must come out the
    // same, which a single decision for the whole file could not give.
    const struct {
        const char* what;
        std::string title, group, label1, label2;  // as in the file
        std::string readTitle, readLabel1, readLabel2;
        std::u16string readGroup;
    } cases[] = {
        {"Latin-1 title", "Quartz \xe9t\xe9", "P 1", "O", "Si",  //
         "Quartz \xc3\xa9t\xc3\xa9", "O   ", "Si  ", u"P 1"},
        {"UTF-8 title", "Quartz \xc3\xa9t\xc3\xa9", "P 1", "O", "Si",  //
         "Quartz \xc3\xa9t\xc3\xa9", "O   ", "Si  ", u"P 1"},
        {"UTF-8 space group", "Q", "P 21/c \xc3\xa9", "O", "Si", "Q", "O   ", "Si  ", u"P 21/c \u00e9"},
        {"Latin-1 space group", "Q", "P 21/c \xe9", "O", "Si", "Q", "O   ", "Si  ", u"P 21/c \u00e9"},
        {"labels of four characters, one of each", "Q", "P 1", "\xc3\x98xy1", "\xd8xy2", "Q", "\xc3\x98xy1",
         "\xc3\x98xy2", u"P 1"},
        {"UTF-8 title, Latin-1 label of one character", "\xc3\xa9", "P 1", "O", "\xd8", "\xc3\xa9", "O   ",
         "\xc3\x98   ", u"P 1"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const std::string text = test.title + "\n" + middle + test.group + "\n" + cell + test.label1 + numbers +
                                 test.label2 + numbers;
        ProgramState s;
        ParseProject(s, text, "text.gyr");
        EXPECT_EQ(s.Cryst.Title, test.readTitle);
        EXPECT_EQ(s.Cryst.SpaceGroup, test.readGroup);
        ASSERT_EQ(s.Cryst.NAsym, 2);
        EXPECT_EQ(s.Cryst.AsymLabels[1], test.readLabel1);
        EXPECT_EQ(s.Cryst.AsymLabels[2], test.readLabel2);
        EXPECT_EQ(s.Cryst.AsymPos[1][2], 0.1);

        // The text written is UTF-8 whatever the input was, and labels keep the blanks they were
        // padded with.
        const std::string written = FormatProject(s);
        EXPECT_EQ(written.substr(0, written.find('\n')), test.readTitle);
        EXPECT_NE(written.find("\n" + platform::text::Utf16ToUtf8(test.readGroup) + "\n"), std::string::npos);
        EXPECT_NE(written.find("\n" + test.readLabel2 + "   0.10000"), std::string::npos) << written;
        ProgramState again;
        // Reading the written text again must change nothing more, so that repeated saving and
        // loading cannot alter names.
        ParseProject(again, written, "again.gyr");
        EXPECT_EQ(again.Cryst.Title, s.Cryst.Title);
        EXPECT_EQ(again.Cryst.SpaceGroup, s.Cryst.SpaceGroup);
        EXPECT_EQ(again.Cryst.AsymLabels[2], s.Cryst.AsymLabels[2]);
    }
}

// The title is cut at 80 characters, never inside one; for ASCII that is 80 bytes as before.
TEST_F(ProjectFile, TitleIsCutAtEightyCharacters) {
    // The same 85 letters take 170 bytes in UTF-8 and 85 in Latin-1, and both must end as 80
    // letters, or 160 bytes. A limit counted in bytes would treat the two differently.
    std::string utf8, latin1, expected;
    for (int k = 0; k < 85; ++k) {
        utf8 += "\xc3\xa9";
        latin1 += "\xe9";
        if (k < 80) expected += "\xc3\xa9";
    }
    // Everything from the first line end on, so that putting a title in front gives a complete
    // project.
    const std::string rest(kDefaultProject + std::string(kDefaultProject).find('\n'));
    for (const std::string& title : {utf8, latin1}) {
        ProgramState s;
        ParseProject(s, title + rest, "title.gyr");
        EXPECT_EQ(s.Cryst.Title, expected);
        EXPECT_EQ(FormatProject(s).rfind(expected + "\n", 0), 0u);
    }
    ProgramState s;
    s.Cryst.Title = utf8;  // set from the dialogs or the component: the same cut
    EXPECT_EQ(s.Cryst.Title, expected);
}

// A NUL byte is no text: the file fails at the line that holds it, before anything is read.
TEST_F(ProjectFile, NulByteFailsAtItsLine) {
    std::string withCrLf;
    for (const char c : std::string(kDefaultProject)) withCrLf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::string text(kDefaultProject);
    // Takes its text by value, so each case gets a changed copy and the shared original stays
    // intact.
    const auto at = [](std::string t, std::size_t pos) { return t.insert(pos, 1, '\0'); };
    // Points between the "P" and the blank after it, inside the third line.
    const std::size_t group = text.find("P 1") + 1;
    // Line numbers must not depend on the kind of line end: CR LF counts as one, and so does a CR
    // alone. Replacing the newline by a CR keeps the length, so the same offset still hits the
    // space group.
    const struct {
        const char* what;
        std::string text;
        int line;
    } cases[] = {
        {"in the title", at(text, 3), 1},
        {"in the space group", at(text, group), 3},
        {"in the space group, CR LF line ends", at(withCrLf, withCrLf.find("P 1") + 1), 3},
        {"in the space group, CR line ends", at(std::string(text).replace(text.find('\n'), 1, "\r"), group), 3},
        {"in an atom line", at(text, text.rfind("Si") + 2), 8},
        {"after the last line", text + std::string(1, '\0'), 9},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const std::string path = Path("q.gyr");
        Spill(path, test.text);
        ProgramState s;
        s.Cryst.Title = "kept";
        try {
            ReadProject(s, path);
            ADD_FAILURE() << "no error";
        } catch (const ProjectFileError& error) {
            EXPECT_EQ(error.line(), test.line);
            EXPECT_EQ(std::string(error.what()),
                      path + ", line " + std::to_string(test.line) + ": the line holds a NUL byte");
        }
        EXPECT_EQ(s.Cryst.Title, "kept");
    }
}

// Numbers are written and read with a decimal point whatever the locale, as a project must mean
// the same on every machine.
TEST_F(ProjectFile, DecimalCommaLocaleChangesNothing) {
    // Copied into a string because later setlocale calls may overwrite the text that the returned
    // pointer refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* candidates[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "nl_NL.UTF-8"};
    const char* chosen = nullptr;
    for (const char* name : candidates)
        if (std::setlocale(LC_ALL, name)) {
            chosen = name;
            break;
        }
    // A locale name alone proves little, so a printed number confirms that the decimal comma is in
    // force. Without one the test would pass without testing anything, so it is skipped.
    char probe[8];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    if (!chosen || std::string(probe) != "1,5") {
        std::setlocale(LC_ALL, previous.c_str());
        GTEST_SKIP() << "no decimal-comma locale installed";
    }
    // C++ streams take their format from the global C++ locale, which setlocale does not change,
    // so both are switched.
    std::locale::global(std::locale(chosen));

    ProgramState s;
    s.SetNewProjectDefaults();
    const std::string text = FormatProject(s);
    ProgramState read;
    ParseProject(read, text, "default.gyr");

    // Both locales are restored before the comparisons. The order matters: setting the global C++
    // locale to the classic one also resets the C locale, so the saved name must be applied last.
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(text, kDefaultProject);
    EXPECT_EQ(read.Cryst.Lambda, 5000.0);
    EXPECT_EQ(read.Cryst.MeanIndex, 1.5);
}

}  // namespace
}  // namespace girovan
