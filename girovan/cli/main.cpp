#include "girovan/cli/calculator.h"

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return girovan::cli::RunCalculator(args, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}
