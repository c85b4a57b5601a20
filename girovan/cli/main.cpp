#include "girovan/cli/calculator.h"
#include "girovan/cli/jobgo.h"

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // A rank of an MPI job: every rank calculates, rank 0 alone writes.
    const girovan::cli::JobSession job;
    std::ostream silent(nullptr);
    std::ostream& out = job.WritesOutput() ? std::cout : silent;
    std::ostream& err = job.WritesOutput() ? std::cerr : silent;
    const int status = girovan::cli::RunCalculator(args, out, err, isatty(STDERR_FILENO) == 1);
    // Results that did not reach their file (a full disk) are no success.
    std::cout.flush();
    if (job.WritesOutput() && !std::cout) {
        std::cerr << "girovan-cli: the output could not be written\n";
        return girovan::cli::kExitFailure;
    }
    return status;
}
