// kerbos: the crystallographic library from the shell.
#include <iostream>

#include "kerbos/cli/commands.h"

int main(int argc, char** argv) {
    return kerbos::cli::RunKerbos(kerbos::cli::Arguments(argv + 1, argv + argc), std::cout, std::cerr);
}
