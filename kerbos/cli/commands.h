// Subcommands of the kerbos command-line tool. Each takes the arguments after its own name and
// writes its report to out and its diagnostics to err; the result is the process exit status
// (0 success, 1 bad input such as an unknown symbol or an unreadable file, 2 bad usage).
#ifndef KERBOS_CLI_COMMANDS_H
#define KERBOS_CLI_COMMANDS_H

#include <ostream>
#include <string>
#include <vector>

namespace kerbos::cli {

using Arguments = std::vector<std::string>;

// kerbos COMMAND [ARGS]: runs the subcommand COMMAND (args without the program name).
int RunKerbos(const Arguments& args, std::ostream& out, std::ostream& err);

// kerbos spacegroup SYMBOL | --all
int RunSpaceGroup(const Arguments& args, std::ostream& out, std::ostream& err);

// kerbos cif FILE [--block NAME] [--write OUT]
int RunCif(const Arguments& args, std::ostream& out, std::ostream& err);

// kerbos reflections FILE [--block NAME] [radiation] [limits] [exclusions] [--json | --csv]
int RunReflections(const Arguments& args, std::ostream& out, std::ostream& err);

// kerbos powder FILE [--block NAME] [radiation] [pattern options] [--json | --xy OUT] [--svg OUT]
// [--png OUT]
int RunPowder(const Arguments& args, std::ostream& out, std::ostream& err);

// kerbos register [--user] [LIBRARY] / kerbos unregister [--user] [LIBRARY]: run a component
// library's DllRegisterServer / DllUnregisterServer (default: the tool's own kerbos library).
int RunRegister(const Arguments& args, std::ostream& out, std::ostream& err);
int RunUnregister(const Arguments& args, std::ostream& out, std::ostream& err);

}  // namespace kerbos::cli

#endif
