#include "girovan/cli/calculator.h"

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = girovan::cli::RunCalculator(args, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
    // Results that did not reach their file (a full disk) are no success.
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "girovan-cli: the output could not be written\n";
        return girovan::cli::kExitFailure;
    }
    return status;
}
