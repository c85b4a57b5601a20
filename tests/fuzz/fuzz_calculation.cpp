// The optical calculation (Go over a program state, without the crystal component) on small
// generated cells: the bytes choose the cell, up to three atoms with their positions and
// polarisability tensors, the direction, R, RS, the wavelength, the mean index and the
// switches. Any input must end, within bounded time (the shell bound of the lattice sums, the
// range of R), in results or in one of the engine's errors; a range error from the checked
// arrays or any other exception is a fault.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

#include "girovan/description/arrays.h"
#include "girovan/description/state.h"
#include "girovan/optics/go.h"
#include "girovan/optics/runcontrol.h"
#include "platform/notify/notify.h"

namespace {

// Mostly values a person might enter, sometimes anything a double can hold.
double Number(FuzzedDataProvider& in, double low, double high) {
    switch (in.ConsumeIntegralInRange<int>(0, 15)) {
        case 0: return in.ConsumeFloatingPoint<double>();
        case 1: return 0.0;
        case 2: return -in.ConsumeFloatingPointInRange<double>(low, high);
        case 3: return std::numeric_limits<double>::quiet_NaN();
        case 4: return std::numeric_limits<double>::infinity();
        default: return in.ConsumeFloatingPointInRange<double>(low, high);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The notices of a failed inversion go nowhere.
    static const platform::ScopedNotifyHandler quiet(
        [](const std::string&, const std::string&, platform::NotifyIcon) {});
    FuzzedDataProvider in(data, size);

    girovan::ProgramState state;
    state.SetNewProjectDefaults();
    girovan::TCryst& c = state.Cryst;
    c.CellA = Number(in, 1.0, 30.0);
    c.CellB = Number(in, 1.0, 30.0);
    c.CellC = Number(in, 1.0, 30.0);
    c.CellAlpha = Number(in, 20.0, 160.0);
    c.CellBeta = Number(in, 20.0, 160.0);
    c.CellGamma = Number(in, 20.0, 160.0);
    // Three atoms (six pairs): the worst input, every pair's sums running almost to the shell
    // bound, stays within a few seconds under the sanitizers.
    c.NUnitCell = in.ConsumeIntegralInRange<int>(0, 3);
    state.SizeArrays();
    for (int k = 1; k <= c.NUnitCell; ++k) {
        c.CellLabels[k] = in.ConsumeBool() ? "Si" : "O";
        for (int i = 1; i <= 3; ++i) c.CellPos[i][k] = Number(in, -1.0, 2.0);
        const bool isotropic = in.ConsumeBool();
        const double alpha = Number(in, 0.01, 10.0);
        for (int i = 1; i <= 3; ++i)
            for (int j = i; j <= 3; ++j) {
                const double value = isotropic ? (i == j ? alpha : 0.0) : Number(in, -2.0, 10.0);
                c.CellPolar[i][j][k] = value;
                c.CellPolar[j][i][k] = value;
            }
    }
    c.DirU = in.ConsumeIntegral<int>();
    c.DirV = in.ConsumeIntegral<int>();
    c.DirW = in.ConsumeIntegral<int>();
    const double volume = girovan::CellVolumeOf(c);
    state.EwaldR = Number(in, 0.3, 12.0);
    state.EwaldRS = in.ConsumeBool() ? girovan::CubeRootOfVolume(volume) : Number(in, 0.5, 40.0);
    c.Lambda = Number(in, 100.0, 10000.0);
    c.MeanIndex = Number(in, 1.0, 3.0);
    state.OptRotation = in.ConsumeBool();
    state.EllipsoidsOut = in.ConsumeBool();
    state.EllipsoidAxes = in.ConsumeBool();
    state.Renormalise = in.ConsumeBool();
    state.AlphaPrepared = in.ConsumeBool();
    state.CalcBonds = in.ConsumeBool();

    girovan::RunControl control;
    control.Threads = 1;
    try {
        girovan::RunGo(state, {}, control);
    } catch (const girovan::RangeError&) {
        __builtin_trap();  // the engine must never index outside the arrays it sized
    } catch (const girovan::DipoleError&) {
    } catch (const girovan::NumericError&) {
    }
    return 0;
}
