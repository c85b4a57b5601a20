// Writes that lose nothing and reads with limits.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/file/atomicfile.h"

namespace {

namespace fs = std::filesystem;
using platform::file::AtomicFile;
using platform::file::ReadRegularFile;
using platform::file::SameFile;
using platform::file::WriteFileAtomically;

// Checks that writing a file either replaces it completely or leaves it as it was, and that
// reading accepts only regular files up to a size limit. Each test works in a fresh temporary
// folder, which TearDown removes with its content. The tests write through WriteFileAtomically or
// an AtomicFile, read the result back with plain streams, and often list the folder at the end to
// show that no temporary file stayed behind.
class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kerbos-atomic-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs the string's own writable
        // buffer.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        // The overload with an error code does not throw on a failed removal, which keeps cleanup
        // from ending the test run.
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    std::string Path(const char* name) const { return (fs::path(m_dir) / name).string(); }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Nothing but the named files is left in the folder (no temporary file).
    void ExpectOnly(std::initializer_list<const char*> names) const {
        // Two checks are needed: a name that is not listed shows a leftover, and the count shows a
        // listed file that is missing. Only the top level is read, not subfolders.
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(m_dir)) {
            ++count;
            bool known = false;
            for (const char* name : names) known = known || entry.path().filename() == name;
            EXPECT_TRUE(known) << "left behind: " << entry.path();
        }
        EXPECT_EQ(count, names.size());
    }
    std::string m_dir;
};

TEST_F(AtomicFileTest, WritesANewFileAndReplacesAnOldOneKeepingItsMode) {
    const std::string path = Path("q.cif");
    EXPECT_EQ(WriteFileAtomically(path, "first\n"), "");
    EXPECT_EQ(Read(path), "first\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // umask can be read only by setting it, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // For example, a mask of 022 gives a new file the mode 0644.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    // A mode the usual masks would not produce, so that finding it again shows it was taken over
    // from the old file.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    EXPECT_EQ(WriteFileAtomically(path, "second"), "");
    EXPECT_EQ(Read(path), "second");
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ExpectOnly({"q.cif"});
}

// A write that hits the file-size limit (as a full disk would stop it) leaves the old file whole.
TEST_F(AtomicFileTest, AFailedWriteLeavesTheOldFileUntouched) {
    const std::string path = Path("q.gyr");
    ASSERT_EQ(WriteFileAtomically(path, "the user's project\n"), "");

    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process. Once it is ignored, the write fails with an error that
    // the code can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered; with the hard limit unchanged, the old value can be restored
    // without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // 100000 bytes cannot fit within 4096. The result is kept in a variable so that limit and
    // handler are restored before any check runs.
    const std::string error = WriteFileAtomically(path, std::string(100000, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_NE(error.find("Cannot write " + path), std::string::npos) << error;
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    EXPECT_EQ(Read(path), "the user's project\n");
    ExpectOnly({"q.gyr"});
}

TEST_F(AtomicFileTest, RefusesWhatItCannotWrite) {
    fs::create_directory(Path("folder"));
    struct Case {
        std::string path;
        const char* says;
    };
    // One path lacks its parent folder, the other names an existing folder. The message must
    // contain both the path and the reason.
    const Case cases[] = {
        {Path("no-such-folder/q.cif"), "No such file or directory"},
        {Path("folder"), "not a regular file"},
    };
    for (const Case& c : cases) {
        const std::string error = WriteFileAtomically(c.path, "x");
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    ExpectOnly({"folder"});
}

TEST_F(AtomicFileTest, NothingIsVisibleBeforeCommitAndDiscardLeavesNothing) {
    const std::string path = Path("out.csv");
    {
        AtomicFile file;
        ASSERT_TRUE(file.Open(path));
        ASSERT_TRUE(file.Write("a,b\n"));
        // The data has been handed over, but the final name must not exist until Commit.
        EXPECT_FALSE(fs::exists(path));
    }  // destroyed without Commit
    EXPECT_FALSE(fs::exists(path));
    ExpectOnly({});
}

TEST_F(AtomicFileTest, WritingThroughALinkReplacesItsTargetAndKeepsTheLink) {
    fs::create_directory(Path("real"));
    const std::string target = Path("real/q.gyr");
    ASSERT_EQ(WriteFileAtomically(target, "old"), "");
    fs::create_symlink(target, Path("link.gyr"));
    EXPECT_EQ(WriteFileAtomically(Path("link.gyr"), "new"), "");
    // Renaming a new file onto the link's own path would replace the link, so this check and the
    // next belong together.
    EXPECT_TRUE(fs::is_symlink(Path("link.gyr")));
    EXPECT_EQ(Read(target), "new");
    ExpectOnly({"real", "link.gyr"});
}

TEST_F(AtomicFileTest, SameFileSeesThroughLinksAndSpellings) {
    const std::string path = Path("in.cif");
    ASSERT_EQ(WriteFileAtomically(path, "data_x\n"), "");
    fs::create_symlink(path, Path("link.cif"));
    // A hard link has no target to follow; it is a second name for the same file, so comparing
    // resolved paths would not be enough.
    fs::create_hard_link(path, Path("hard.cif"));
    EXPECT_TRUE(SameFile(path, Path("link.cif")));
    EXPECT_TRUE(SameFile(path, Path("hard.cif")));
    EXPECT_TRUE(SameFile(path, m_dir + "/./in.cif"));
    EXPECT_FALSE(SameFile(path, Path("missing.cif")));
    // Same content under another name: identity counts, not equal bytes.
    ASSERT_EQ(WriteFileAtomically(Path("other.cif"), "data_x\n"), "");
    EXPECT_FALSE(SameFile(path, Path("other.cif")));
}

TEST_F(AtomicFileTest, ReadsOnlyRegularFilesWithinTheLimit) {
    const std::string path = Path("small.cif");
    ASSERT_EQ(WriteFileAtomically(path, "0123456789"), "");
    std::string error;
    // The limit is inclusive: ten bytes pass with a limit of 10 and fail below with 9.
    EXPECT_EQ(ReadRegularFile(path, 10, error), std::optional<std::string>("0123456789"));
    EXPECT_EQ(error, "");

    struct Case {
        std::string path;
        std::uint64_t limit;
        std::string says;
    };
    // /dev/zero never reaches an end, so the kind of file must be checked and not just its size.
    const Case cases[] = {
        {path, 9, path + " is larger than 9 bytes"},
        {"/dev/zero", 1 << 20, "/dev/zero is not a regular file"},
        {m_dir, 1 << 20, m_dir + " is not a regular file"},
        {Path("missing.cif"), 1 << 20, "Cannot read " + Path("missing.cif") + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(ReadRegularFile(c.path, c.limit, error).has_value()) << c.path;
        EXPECT_EQ(error, c.says);
    }
}

}  // namespace
