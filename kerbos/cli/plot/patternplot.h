// Plots of a powder pattern for the kerbos tool: the profile (or its sticks) against 2-theta,
// with labelled axes and the strongest peaks marked with their indices, as SVG or PNG, drawn
// with Qt's painter. Nothing here knows the library: the tool hands over plain numbers.
//
// The drawing is a module of its own, libkerbos_plot.so beside the tool, which the tool loads
// only when a plot is asked for (kerbos/cli/plotmodule.h): the tool itself runs without Qt.
//
// Conventions:
//  - 2-theta in degrees; intensities in the pattern's own units (the axis starts at 0, or at
//    the lowest value when that is negative).
//  - A Qt GUI application is made for the drawing when the process has none, on the offscreen
//    platform when no display is set, and closed again afterwards.
//  - The result is the file's bytes; writing them is the caller's (atomically, beside the target).
#ifndef KERBOS_CLI_PLOT_PATTERNPLOT_H
#define KERBOS_CLI_PLOT_PATTERNPLOT_H

#include <string>
#include <vector>

namespace kerbos::plot {

struct PatternPoint {
    double twoTheta = 0.0;
    double intensity = 0.0;
};

// A marked peak: its position and the text written above it ("1 1 1").
struct PeakMark {
    double twoTheta = 0.0;
    std::string label;
};

struct PatternPlot {
    std::string title;
    std::vector<PatternPoint> points;  // ascending 2-theta for a profile; any order for sticks
    bool sticks = false;               // points are sticks (vertical lines), not a profile
    std::vector<PeakMark> marks;
};

enum class PlotFormat { Svg, Png };

}  // namespace kerbos::plot

// The module's entry point, found by this name: the plot in each of `formats`, in that order,
// into `files`; false with `error` set when Qt could not draw.
inline constexpr char kRenderPatternSymbol[] = "KerbosRenderPattern";
extern "C" using KerbosRenderPatternFunction = bool(const kerbos::plot::PatternPlot& plot,
                                                    const std::vector<kerbos::plot::PlotFormat>& formats,
                                                    std::vector<std::string>& files, std::string& error);

#endif
