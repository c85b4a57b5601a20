// girovan-cli: the Go calculation of the desktop program without its windows. The crystal
// component is reached exactly as the desktop reaches it (by class identifier through the
// component runtime); nothing of the kerbos library is linked.
//
//   girovan-cli [options] INPUT
//
// INPUT is a project file (.gyr) or a CIF (any other name), imported as Import Cif does. The
// options set what the dialogs would set; the Summary and Results texts are then written to
// `out` one line per report line, or, with --json, the results as one JSON object.
//
//   girovan-cli --batch DIR|LIST [--out FILE] [--jobs N] [options]
//
// calculates many structures, each as `girovan-cli --json [options] INPUT` would (batch.h).
#ifndef GIROVAN_CLI_CALCULATOR_H
#define GIROVAN_CLI_CALCULATOR_H

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace girovan::cli {

// Exit statuses of RunCalculator.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // bad input, component or calculation failure
inline constexpr int kExitUsage = 2;    // a command line that cannot be understood

// Runs the calculator on `args` (without the program name). Messages go to `err`, and with
// them the estimate and the progress of a large or long run (runreport.h); `errIsTerminal`
// says that `err` is a terminal, where progress is a line rewritten in place.
int RunCalculator(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  bool errIsTerminal = false);

// The time, in seconds, that the Go run of the single-run command line `args` (with its INPUT) is
// estimated to take (runcost.h); nothing when the command line or the input cannot be used.
// Reads the input, and says nothing.
std::optional<double> EstimateRunSeconds(const std::vector<std::string>& args);

}  // namespace girovan::cli

#endif
