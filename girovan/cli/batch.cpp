#include "girovan/cli/batch.h"
#include "girovan/cli/jobgo.h"

#include "girovan/cli/batchinputs.h"
#include "girovan/cli/batchresults.h"
#include "girovan/cli/calculator.h"
#include "girovan/cli/stopsignals.h"
#include "girovan/optics/blasthreads.h"
#include "girovan/optics/cpucount.h"

#ifdef GIROVAN_WITH_MPI
#include "girovan/mpi/taskfarm.h"
#endif

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace girovan::cli {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The processes an MPI launcher started, from the variables it gives each of them (Open MPI,
// then the PMI of MPICH and others); 0 when the process was not started by one.
int LauncherWorldSize() {
    for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMI_SIZE", "PMIX_SIZE"})
        if (const char* value = std::getenv(name)) return std::max(1, std::atoi(value));
    return 0;
}

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

// The structures left to calculate, the longest first, and what the batch tells about them.
struct BatchPlan {
    std::vector<BatchInput> pending;
    std::size_t total = 0;
};

BatchPlan Plan(const BatchRequest& request, const BatchResults& results, std::ostream& err) {
    BatchPlan plan;
    const std::vector<BatchInput> inputs = ListBatchInputs(request.source);
    plan.total = inputs.size();
    for (const BatchInput& input : inputs)
        if (results.Done().count(input.name) == 0) plan.pending.push_back(input);
    if (results.DroppedTornLine())
        err << "girovan-cli: the last line of " << request.resultsPath << " was incomplete and has been dropped\n";
    err << "girovan-cli: " << plan.total << (plan.total == 1 ? " structure" : " structures") << ", "
        << plan.total - plan.pending.size() << " in " << request.resultsPath << " already, " << plan.pending.size()
        << " to calculate\n";
    // The longest first, so that no long run is left to the end while the others wait; the
    // estimate of an input that cannot be read is 0 (its run says why).
    std::vector<std::pair<double, BatchInput>> timed;
    for (const BatchInput& input : plan.pending)
        timed.emplace_back(EstimateRunSeconds(SingleRunArguments(request.runArgs, 0, input.path)).value_or(0.0), input);
    std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < timed.size(); ++i) plan.pending[i] = timed[i].second;
    return plan;
}

// Writes a line as its structure ends and tells the progress.
class Recorder {
public:
    Recorder(BatchResults& results, std::ostream& err, std::size_t count)
        : m_results(results), m_err(err), m_count(count) {}

    void Record(const BatchInput& input, const std::string& line, double seconds) {
        m_results.Append(line);
        ++m_finished;
        const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
        m_err << '[' << m_finished << '/' << m_count << "] " << input.name << ": ";
        if (record.is_object() && record.contains("error")) {
            ++m_failed;
            m_err << "error: " << record["error"].get<std::string>() << '\n';
        } else {
            m_err << "done in " << Seconds(seconds) << '\n';
        }
        m_err.flush();
    }
    int Status() const { return m_failed == 0 ? kExitOk : kExitFailure; }

private:
    BatchResults& m_results;
    std::ostream& m_err;
    std::size_t m_count;
    std::size_t m_finished = 0;
    std::size_t m_failed = 0;
};

// A folder of the runs' output files, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = (tmp && *tmp ? std::string(tmp) : std::string("/tmp")) + "/girovan-batch-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("girovan-cli: no temporary folder could be made in " + pattern + ": " +
                                     std::strerror(errno));
        m_path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

struct Child {
    std::size_t index = 0;
    fs::path out, err;
    Clock::time_point start;
};

// The environment of the runs: this one, with the threads of the BLAS (whose solve of a large
// matrix would otherwise take every CPU in each of the runs at once) set to the threads of a
// run, unless the user set them.
std::vector<std::string> RunEnvironment(unsigned threads) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    for (const char* name : {"OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS"})
        if (std::getenv(name) == nullptr) environment.push_back(std::string(name) + "=" + std::to_string(threads));
    return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts girovan-cli on one structure, its output and errors into files; the process id.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, std::vector<std::string>& environment,
            const Child& child) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, child.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, child.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv = Pointers(words);
    std::vector<char*> envp = Pointers(environment);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("girovan-cli: " + program + " could not be started: " + std::strerror(error));
    return pid;
}

// Several structures at once, each in a process of its own, so that one that fails, even by a
// crash, ends alone and the engine's state is never shared.
int RunHere(const BatchRequest& request, std::ostream& err) {
    BatchResults results(request.resultsPath);
    const BatchPlan plan = Plan(request, results, err);
    if (plan.pending.empty()) return kExitOk;
    const unsigned budget = request.threads != 0 ? request.threads : UsableCpuCount();
    unsigned jobs = request.jobs != 0 ? request.jobs : budget;
    jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, plan.pending.size()));
    const unsigned threads = std::max(1u, budget / jobs);
    err << "girovan-cli: " << jobs << (jobs == 1 ? " structure" : " structures") << " at once, " << threads
        << (threads == 1 ? " thread" : " threads") << " each\n";

    std::error_code ec;
    const std::string program = fs::read_symlink("/proc/self/exe", ec).string();
    if (ec) throw std::runtime_error("girovan-cli: its own program file cannot be found: " + ec.message());
    const ScratchFolder scratch;
    std::vector<std::string> environment = RunEnvironment(threads);
    Recorder recorder(results, err, plan.pending.size());
    std::map<pid_t, Child> running;
    std::size_t next = 0;
    while (next < plan.pending.size() || !running.empty()) {
        while (next < plan.pending.size() && running.size() < jobs) {
            Child child;
            child.index = next;
            child.out = scratch.Path() / (std::to_string(next) + ".out");
            child.err = scratch.Path() / (std::to_string(next) + ".err");
            child.start = Clock::now();
            const pid_t pid = Spawn(program, SingleRunArguments(request.runArgs, threads, plan.pending[next].path),
                                    environment, child);
            running.emplace(pid, child);
            ++next;
        }
        // Any of ours: this process starts no other children.
        int wstatus = 0;
        pid_t pid = -1;
        while (pid < 0) {
            pid = ::waitpid(-1, &wstatus, 0);
            if (pid < 0 && errno != EINTR)
                throw std::runtime_error(std::string("girovan-cli: waitpid: ") + std::strerror(errno));
        }
        const auto found = running.find(pid);
        if (found == running.end()) continue;
        const Child child = found->second;
        running.erase(found);
        const int status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        const BatchInput& input = plan.pending[child.index];
        const double seconds = std::chrono::duration<double>(Clock::now() - child.start).count();
        recorder.Record(input, BatchLine(input.name, status, ReadWhole(child.out), ReadWhole(child.err)), seconds);
        fs::remove(child.out, ec);
        fs::remove(child.err, ec);
    }
    return recorder.Status();
}

#ifdef GIROVAN_WITH_MPI
// One structure in this process, as girovan-cli --json runs it.
std::string CalculateHere(const std::vector<std::string>& runArgs, unsigned threads, const BatchInput& input) {
    std::ostringstream out, err;
    const int status = RunCalculator(SingleRunArguments(runArgs, threads, input.path), out, err);
    return BatchLine(input.name, status, out.str(), err.str());
}

// Rank 0 plans and writes; the ranks take structures as they become free, one at a time, each
// calculated in the rank's own process with the threads the rank may use (the CPUs the launcher
// bound it to, or --threads). A process of MPI starts no others: an MPI library need not allow it.
int RunDistributed(const BatchRequest& request, std::ostream& err) {
    const mpi::Session session;
    // Each rank calculates structures of its own: none of them may wait for the others in a Go
    // over every rank.
    AllowDistributedGo(false);
    // A signal ends the rank, not the structure in hand: a cancelled structure would be
    // written as done.
    AllowStopOnSignals(false);
    const unsigned threads = request.threads;  // 0: the CPUs the launcher bound the rank to
    // The BLAS of a rank as its pair loop: the ranks of one machine share its CPUs.
    if (std::getenv("OPENBLAS_NUM_THREADS") == nullptr && std::getenv("OMP_NUM_THREADS") == nullptr)
        SetBlasThreadCount(static_cast<int>(threads != 0 ? threads : UsableCpuCount()));
    const auto work = [&](const std::string& task) {
        const nlohmann::json input = nlohmann::json::parse(task);
        return CalculateHere(request.runArgs, threads,
                             {input.at("name").get<std::string>(), input.at("path").get<std::string>()});
    };
    if (session.Rank() != 0) {
        mpi::ServeTasks(session, work);
        return kExitOk;
    }
    std::optional<BatchResults> results;
    BatchPlan plan;
    std::string failure;
    try {
        results.emplace(request.resultsPath);
        plan = Plan(request, *results, err);
    } catch (const std::exception& e) {
        failure = e.what();
        plan.pending.clear();
    }
    err << "girovan-cli: " << session.Size() << (session.Size() == 1 ? " rank" : " ranks") << '\n';
    std::vector<std::string> tasks;
    for (const BatchInput& input : plan.pending)
        tasks.push_back(nlohmann::json{{"name", input.name}, {"path", input.path}}.dump());
    std::optional<Recorder> recorder;
    if (results) recorder.emplace(*results, err, plan.pending.size());
    std::vector<Clock::time_point> starts(tasks.size(), Clock::now());
    mpi::HandOutTasks(
        session, tasks, work, [&](std::size_t index) { starts[index] = Clock::now(); },
        [&](std::size_t index, const std::string& line) {
            recorder->Record(plan.pending[index], line,
                             std::chrono::duration<double>(Clock::now() - starts[index]).count());
        });
    if (!failure.empty()) {
        err << failure << '\n';
        return kExitFailure;
    }
    return recorder->Status();
}
#endif

}  // namespace

std::vector<std::string> SingleRunArguments(const std::vector<std::string>& runArgs, unsigned threads,
                                            const std::string& path) {
    std::vector<std::string> args = runArgs;
    args.push_back("--json");
    if (threads != 0) {
        args.push_back("--threads");
        args.push_back(std::to_string(threads));
    }
    args.push_back(!path.empty() && path.front() == '-' ? "./" + path : path);
    return args;
}

std::string BatchLine(const std::string& name, int status, const std::string& out, const std::string& err) {
    nlohmann::ordered_json line;
    line["input"] = name;
    if (status == kExitOk) {
        nlohmann::ordered_json results = nlohmann::ordered_json::parse(out, nullptr, false);
        if (results.is_object()) {
            line["results"] = std::move(results);
            return line.dump();
        }
        line["error"] = "the results of the run could not be read";
        return line.dump();
    }
    // The message the run ended with is its last line; the lines before it are notices.
    std::string message;
    std::istringstream lines(err);
    for (std::string text; std::getline(lines, text);)
        if (text.find_first_not_of(" \t\r") != std::string::npos) message = text;
    if (status > 128 && message.empty())
        message = "the calculation was killed by signal " + std::to_string(status - 128);
    if (message.empty()) message = "the calculation ended with exit status " + std::to_string(status);
    line["error"] = message;
    return line.dump();
}

int RunBatch(const BatchRequest& request, std::ostream& err, bool) {
    try {
        if (LauncherWorldSize() != 0) {
#ifdef GIROVAN_WITH_MPI
            return RunDistributed(request, err);
#else
            if (LauncherWorldSize() > 1) {
                err << "girovan-cli was built without MPI and cannot share a batch among the processes of "
                       "mpirun: run it without mpirun, or build it with MPI (libopenmpi-dev)\n";
                return kExitFailure;
            }
#endif
        }
        return RunHere(request, err);
    } catch (const std::exception& e) {
        err << e.what() << '\n';
        return kExitFailure;
    }
}

}  // namespace girovan::cli
