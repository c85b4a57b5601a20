/*
 * Finds the plot module, loads it with dlopen on the first request and passes plots to the one
 * function looked up in it. RenderPlots asks LoadRenderer for that function and calls it; a null
 * function or a false result both come back as an empty list with the reason in the error text.
 * The function pointer is the only state kept between calls.
 */
#include "kerbos/cli/plotmodule.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <system_error>

namespace kerbos::cli {
namespace {

constexpr char kModuleFile[] = "libkerbos_plot.so";

// Beside the executable (where the build and an installation put it), else the build's own
// path of it (for the tests, which run from their own folders).
std::string ModulePath() {
    std::error_code ec;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path beside = executable.parent_path() / kModuleFile;
        if (std::filesystem::exists(beside, ec)) return beside.string();
    }
    return KERBOS_PLOT_MODULE_PATH;
}

KerbosRenderPatternFunction* LoadRenderer(std::string& error) {
    // The mutex covers the load and the pointer together, so threads asking at once load the
    // module one after another. A failed load leaves the pointer null, and the next request tries
    // again.
    static std::mutex mutex;
    static KerbosRenderPatternFunction* render = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (render) return render;
    const std::string path = ModulePath();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        // dlerror clears its message when read, so the text is fetched once and kept.
        const char* text = dlerror();
        error = "plots need Qt, and the plot module cannot be loaded: " + std::string(text ? text : path);
        return nullptr;
    }
    render = reinterpret_cast<KerbosRenderPatternFunction*>(dlsym(module, kRenderPatternSymbol));
    if (!render) error = "'" + path + "' is no kerbos plot module";
    return render;
}

}  // namespace

std::vector<std::string> RenderPlots(const kerbos::plot::PatternPlot& plot,
                                     const std::vector<kerbos::plot::PlotFormat>& formats, std::string& error) {
    KerbosRenderPatternFunction* render = LoadRenderer(error);
    std::vector<std::string> files;
    if (!render || !render(plot, formats, files, error)) return {};
    return files;
}

}  // namespace kerbos::cli
