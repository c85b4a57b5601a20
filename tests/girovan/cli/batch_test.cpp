// girovan-cli --batch as a user runs it: the program itself over a folder of shared CIFs (linked
// into a temporary folder, with one file that is no CIF), its results file compared line by line
// with single runs of the same options, a resumed batch, and the batch under mpirun.
#include "girovan/project_fixture.h"
#include "test_paths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Structures that calculate with the polarisabilities a CIF gives.
const std::vector<std::string> kStructures = {"ammonia-P213-cod1010490.cif", "cscl-Pm-3m-cod9008789.cif",
                                              "halite-NaCl-Fm-3m-cod9008678.cif", "tellurium-P3221-cod9008580.cif"};
// One whose calculation fails with them (the dipole matrix cannot be inverted), and a file
// that is no CIF at all.
constexpr const char* kFailing = "quartz-P3121-cod1526860.cif";
constexpr const char* kBadFile = "broken.cif";
// Options that every run of the batch is given, to show that they reach each structure.
const std::string kOptions = "--lambda 5000 --direction 0 0 1";

struct Ran {
    int status = -1;
    std::string out, err;
};

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// name -> the record of its line; every line must be a record of its own input.
std::map<std::string, json> Records(const fs::path& path) {
    std::map<std::string, json> records;
    for (const std::string& line : Lines(ReadText(path))) {
        const json record = json::parse(line, nullptr, false);
        EXPECT_TRUE(record.is_object() && record.contains("input")) << line;
        if (!record.is_object() || !record.contains("input")) continue;
        EXPECT_TRUE(records.emplace(record["input"].get<std::string>(), record).second) << "twice: " << line;
    }
    return records;
}

class BatchTest : public projecttest::KerbosRegistry {
protected:
    void SetUp() override {
        KerbosRegistry::SetUp();
        if (HasFatalFailure()) return;
        const fs::path shared = KERBOS_SHARED_CIF_DIR;
        std::vector<std::string> linked = kStructures;
        linked.push_back(kFailing);
        for (const std::string& name : linked)
            if (!fs::exists(shared / name)) GTEST_SKIP() << "the shared CIF " << name << " is not at " << shared;
        std::string pattern = (fs::temp_directory_path() / "girovan-batch-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_tmp = pattern;
        m_folder = m_tmp / "cifs";
        fs::create_directory(m_folder);
        for (const std::string& name : linked) fs::create_symlink(shared / name, m_folder / name);
        std::ofstream(m_folder / kBadFile) << "this is no CIF\n\x01\x02\x03 loop_ _atom_site_label\n";
        std::ofstream(m_folder / "notes.txt") << "not a structure: left out\n";
    }
    void TearDown() override {
        std::error_code ec;
        if (!m_tmp.empty()) fs::remove_all(m_tmp, ec);
        KerbosRegistry::TearDown();
    }

    // Runs `command` (a shell command line) with stdout and stderr caught.
    Ran Shell(const std::string& command) const {
        const fs::path out = m_tmp / "stdout", err = m_tmp / "stderr";
        const int raw = std::system((command + " > " + out.string() + " 2> " + err.string()).c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText(out), ReadText(err)};
    }
    Ran Cli(const std::string& args) const { return Shell(std::string(GIROVAN_CLI_PATH) + " " + args); }
    Ran Batch(const fs::path& source, const fs::path& results, const std::string& extra = "") const {
        return Cli("--batch " + source.string() + " --out " + results.string() + " " + kOptions + " " + extra);
    }

    // girovan-cli --json with the batch's options on one structure.
    Ran Single(const std::string& name) const { return Cli("--json " + kOptions + " " + (m_folder / name).string()); }

    // Every structure has the results of its single run, the failing one the message its single
    // run ends with, the bad file an error that names it.
    void ExpectTheFolder(const std::map<std::string, json>& records) const {
        ASSERT_EQ(records.size(), kStructures.size() + 2);
        for (const std::string& name : kStructures) {
            ASSERT_EQ(records.count(name), 1u) << name;
            const Ran single = Single(name);
            ASSERT_EQ(single.status, 0) << name << ": " << single.err;
            EXPECT_EQ(records.at(name).value("results", json()), json::parse(single.out)) << name;
            EXPECT_FALSE(records.at(name).contains("error")) << records.at(name).dump();
        }
        ASSERT_EQ(records.count(kBadFile), 1u);
        const json& bad = records.at(kBadFile);
        EXPECT_FALSE(bad.contains("results"));
        ASSERT_TRUE(bad.contains("error") && bad["error"].is_string()) << bad.dump();
        EXPECT_NE(bad["error"].get<std::string>().find(kBadFile), std::string::npos) << bad.dump();
        ASSERT_EQ(records.count(kFailing), 1u);
        const Ran failing = Single(kFailing);
        ASSERT_EQ(failing.status, 1) << failing.out;
        EXPECT_EQ(records.at(kFailing).value("error", ""), Lines(failing.err).back());
        EXPECT_FALSE(records.at(kFailing).contains("results"));
    }

    fs::path m_tmp, m_folder;
};

TEST_F(BatchTest, AFolderGivesALinePerStructureAsItsSingleRunAndAnErrorForTheBadFile) {
    const fs::path results = m_tmp / "results.jsonl";
    const Ran run = Batch(m_folder, results, "--jobs 3 --threads 3");
    // The bad file fails, the others are calculated all the same.
    EXPECT_EQ(run.status, 1) << run.err;
    ExpectTheFolder(Records(results));
    EXPECT_NE(run.err.find("6 structures, 0 in " + results.string() + " already, 6 to calculate"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("3 structures at once, 1 thread each"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("[6/6] "), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
}

TEST_F(BatchTest, AResumedBatchCalculatesOnlyWhatIsMissingAndDropsATornLine) {
    // A list of two of the structures, named as in the folder.
    const fs::path list = m_folder / "first.txt";
    std::ofstream(list) << "# the first two\n" << kStructures[0] << "\n\n  " << kStructures[1] << "  \n";
    const fs::path results = m_tmp / "results.jsonl";
    const Ran first = Batch(list, results);
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string before = ReadText(results);
    ASSERT_EQ(Lines(before).size(), 2u) << before;

    // A batch killed while it wrote a line leaves it torn.
    std::ofstream(results, std::ios::app) << "{\"input\": \"" << kStructures[2] << "\", \"resu";
    const Ran resumed = Batch(m_folder, results);
    EXPECT_EQ(resumed.status, 1) << resumed.err;
    EXPECT_NE(resumed.err.find("6 structures, 2 in " + results.string() + " already, 4 to calculate"),
              std::string::npos)
        << resumed.err;
    EXPECT_NE(resumed.err.find("the last line of " + results.string() + " was incomplete"), std::string::npos)
        << resumed.err;
    // Only the missing ones were calculated, and the lines already there are as they were.
    for (const std::string& done : {kStructures[0], kStructures[1]})
        EXPECT_EQ(resumed.err.find("] " + done + ":"), std::string::npos) << resumed.err;
    EXPECT_NE(resumed.err.find("[4/4] "), std::string::npos) << resumed.err;
    const std::string after = ReadText(results);
    EXPECT_EQ(after.substr(0, before.size()), before);
    ExpectTheFolder(Records(results));

    // Nothing is left to do.
    const Ran again = Batch(m_folder, results);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find("6 in " + results.string() + " already, 0 to calculate"), std::string::npos) << again.err;
    EXPECT_EQ(ReadText(results), after);
}

TEST_F(BatchTest, WhatTheBatchCannotRunIsSaidBeforeAnyStructure) {
    struct Case {
        std::string args;
        int status;
        std::string message;
    };
    const std::string results = (m_tmp / "r.jsonl").string();
    const std::vector<Case> cases = {
        {"--batch " + (m_tmp / "none").string(), 1, "--batch: no such folder or list: " + (m_tmp / "none").string()},
        {"--batch " + m_folder.string() + " " + (m_folder / kStructures[0]).string(), 2,
         "--batch takes the place of INPUT"},
        {"--batch " + m_folder.string() + " --save " + (m_tmp / "p.gyr").string(), 2, "--save writes one project"},
        {"--batch " + m_folder.string() + " --scan Si1 1 1 2", 2, "not a --scan"},
        {"--out " + results + " " + (m_folder / kStructures[0]).string(), 2, "--out goes with --batch"},
        {"--batch " + m_folder.string() + " --jobs 0", 2, "--jobs: \"0\" is not a count from 1 to 1024"},
        // An option that no structure could take ends every run, each on its line.
        {"--batch " + m_folder.string() + " --out " + results + " --lambda x", 2, "--lambda: \"x\" is not a number"},
    };
    for (const Case& c : cases) {
        const Ran run = Cli(c.args);
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << "\n" << run.err;
    }
    EXPECT_FALSE(fs::exists(results));
}

// mpirun as the tests run it: as root when need be, more ranks than CPUs allowed. In a
// sanitized build the leak check is left to the runs without MPI: Open MPI keeps allocations
// of its own to the end of the process.
std::string MpiRun(int ranks) {
    return std::string(
               "OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" ") +
           GIROVAN_MPIEXEC + " --allow-run-as-root --oversubscribe -np " + std::to_string(ranks) + " ";
}

TEST_F(BatchTest, UnderMpirunOneAndFourRanksGiveTheResultsOfTheSingleRuns) {
    if (!GIROVAN_CLI_WITH_MPI) GTEST_SKIP() << "girovan-cli is built without MPI";
    for (int ranks : {1, 4}) {
        const fs::path results = m_tmp / ("ranks" + std::to_string(ranks) + ".jsonl");
        const Ran run = Shell(MpiRun(ranks) + GIROVAN_CLI_PATH + " --batch " + m_folder.string() + " --out " +
                              results.string() + " " + kOptions);
        EXPECT_NE(run.err.find(std::to_string(ranks) + (ranks == 1 ? " rank" : " ranks")), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("[6/6] "), std::string::npos) << run.err;
        SCOPED_TRACE(std::to_string(ranks) + " ranks");
        ExpectTheFolder(Records(results));
    }
}

TEST_F(BatchTest, WithoutMpiSeveralProcessesOfMpirunAreRefused) {
    if (GIROVAN_CLI_WITH_MPI) GTEST_SKIP() << "girovan-cli is built with MPI";
    // What mpirun tells each process it starts.
    const Ran run = Shell("OMPI_COMM_WORLD_SIZE=4 OMPI_COMM_WORLD_RANK=1 " + std::string(GIROVAN_CLI_PATH) +
                          " --batch " + m_folder.string() + " --out " + (m_tmp / "r.jsonl").string());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("girovan-cli was built without MPI"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(m_tmp / "r.jsonl"));
}

}  // namespace
