// girovan-cli --batch: many structures, each calculated as the single run calculates it.
//
//   girovan-cli --batch DIR|LIST [--out FILE] [--jobs N] [--threads N] [options]
//
//  - The structures are the CIFs (.cif) and projects (.gyr) of a folder, in the order of their
//    names, or the files a list names, one a line (batchinputs.h).
//  - Each is calculated exactly as `girovan-cli --json [options] INPUT` calculates it: the same
//    command line, with the other options passed on as they stand. Its line in the results file
//    is {"input": NAME, "results": {...}}, the object --json writes, or {"input": NAME,
//    "error": "..."}, the message the single run ends with. A structure that fails never stops
//    the others.
//  - The results file (default results.jsonl) is continued: the structures it holds are skipped,
//    so a run that was stopped is resumed by running it again (batchresults.h).
//  - On one machine several structures run at once, each in a girovan-cli process of its own,
//    and the threads (--threads, default every CPU) are shared among them: --jobs structures at
//    once (default one for each thread, up to the number of structures), each with the threads
//    divided by the jobs. The results do not depend on the threads.
//  - Under mpirun (when girovan-cli is built with MPI) the structures are handed out to the
//    ranks one at a time as each becomes free, the longest first by the run-cost estimate;
//    rank 0 writes the results file.
//  - The structures are taken on the longest first (by the run-cost estimate), and each line is
//    written as its structure ends; progress goes to the error stream, a line per structure.
//  - Exit status 0 when every structure calculated now has results, 1 when one or more ended in
//    an error (their lines say why) or the batch could not run at all.
#ifndef GIROVAN_CLI_BATCH_H
#define GIROVAN_CLI_BATCH_H

#include <ostream>
#include <string>
#include <vector>

namespace girovan::cli {

inline constexpr const char* kDefaultBatchResults = "results.jsonl";

struct BatchRequest {
    std::string source;                // a folder or a list file
    std::string resultsPath;           // the JSON-lines results file
    unsigned jobs = 0;                 // structures at once on one machine; 0: as the threads allow
    unsigned threads = 0;              // shared by the structures at once; 0: every usable CPU
    std::vector<std::string> runArgs;  // the options of each run, without INPUT and --threads
};

int RunBatch(const BatchRequest& request, std::ostream& err, bool errIsTerminal);

// The command line of one structure's run: `runArgs`, --json, --threads `threads` (unless 0) and
// the input (a path that begins with '-' made "./-..." so that it is no option).
std::vector<std::string> SingleRunArguments(const std::vector<std::string>& runArgs, unsigned threads,
                                            const std::string& path);

// The results line of a run that ended with `status` (its exit status, or 128 + the signal that
// killed it) and wrote `out` and `err`: the JSON object on `out` as "results" when the run
// succeeded, else the last line on `err` as "error".
std::string BatchLine(const std::string& name, int status, const std::string& out, const std::string& err);

}  // namespace girovan::cli

#endif
