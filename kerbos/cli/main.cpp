// kerbos: the crystallographic library from the shell.
#include <exception>
#include <iostream>
#include <new>

#include "kerbos/cli/commands.h"

int main(int argc, char** argv) {
    int status = 1;
    try {
        status = kerbos::cli::RunKerbos(kerbos::cli::Arguments(argv + 1, argv + argc), std::cout, std::cerr);
    } catch (const std::bad_alloc&) {  // the commands catch their own; this is the command line's
        std::cerr << "kerbos: out of memory while reading the command line\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "kerbos: " << e.what() << '\n';
        return 1;
    }
    // A report that did not reach its file (a full disk) is no success.
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "kerbos: the output could not be written\n";
        return 1;
    }
    return status;
}
