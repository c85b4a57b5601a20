// The tool's way to its plots: loads the plot module (libkerbos_plot.so, kerbos/cli/plot/) the
// first time a plot is asked for, so that every other command runs on a machine without Qt.
// The module is looked for beside the running executable, then where the build put it; once
// loaded it stays (Qt is not made to unload).
#ifndef KERBOS_CLI_PLOTMODULE_H
#define KERBOS_CLI_PLOTMODULE_H

#include <string>
#include <vector>

#include "kerbos/cli/plot/patternplot.h"

namespace kerbos::cli {

// The plot in each of `formats`, in that order; empty with `error` set when the module cannot
// be loaded or cannot draw.
std::vector<std::string> RenderPlots(const kerbos::plot::PatternPlot& plot,
                                     const std::vector<kerbos::plot::PlotFormat>& formats, std::string& error);

}  // namespace kerbos::cli

#endif
