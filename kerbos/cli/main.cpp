// kerbos: the crystallographic library from the shell.
#include <cstring>
#include <iostream>
#include <string>

#include "kerbos/cli/commands.h"

namespace {

constexpr const char* kUsage =
    "usage: kerbos COMMAND [ARGS]\n"
    "commands:\n"
    "  spacegroup SYMBOL   describe a space group given by any of its symbols\n"
    "  spacegroup --all    list every row of the settings table\n"
    "  cif FILE            describe the crystal of a CIF file (--block NAME, --write OUT)\n"
    "  register [--user] [LIBRARY]    register the component library (default: kerbos)\n"
    "  unregister [--user] [LIBRARY]  remove its registration\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        (argc < 2 ? std::cerr : std::cout) << kUsage;
        return argc < 2 ? 2 : 0;
    }
    const std::string command = argv[1];
    const kerbos::cli::Arguments args(argv + 2, argv + argc);
    if (command == "spacegroup") return kerbos::cli::RunSpaceGroup(args, std::cout, std::cerr);
    if (command == "cif") return kerbos::cli::RunCif(args, std::cout, std::cerr);
    if (command == "register") return kerbos::cli::RunRegister(args, std::cout, std::cerr);
    if (command == "unregister") return kerbos::cli::RunUnregister(args, std::cout, std::cerr);
    std::cerr << "kerbos: unknown command '" << command << "'\n" << kUsage;
    return 2;
}
