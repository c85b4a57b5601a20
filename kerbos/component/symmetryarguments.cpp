/*
 * Turns the raw symmetry arguments of COM callers into the forms the model takes, refusing
 * malformed matrices and mapping unknown lattice types to a zero character.
 */
#include "kerbos/component/symmetryarguments.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "kerbos/enums.h"

namespace kerbos::component {
namespace {

// The lattice letters in QzLatticeType order.
constexpr const char kLatticeLetters[] = "PABCFIRST";
constexpr double kLargestSeitzElement = 1000.0;

}  // namespace

HRESULT ReadSeitzRows(const ErrorOrigin& origin, const VARIANT& seitz, double r[3][3], double t[3]) {
    std::vector<double> v;
    const HRESULT read = com::ReadDoubleArray(seitz, v);
    bool sound = SUCCEEDED(read) && (v.size() == 12 || v.size() == 16);
    for (const double e : v) sound = sound && std::isfinite(e) && std::fabs(e) <= kLargestSeitzElement;
    if (!sound)
        return origin.Refuse(
            "AddGeneratorSeitz needs the rows of a Seitz matrix: 12 or 16 finite numbers of magnitude at most 1000");
    // Four numbers make a row, so row i starts at 4 * i: for i = 1 the rotation comes from v[4] to
    // v[6] and the translation from v[7].
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) r[i][j] = v[static_cast<std::size_t>(4 * i + j)];
        t[i] = v[static_cast<std::size_t>(4 * i + 3)];
    }
    return S_OK;
}

char LatticeLetter(LONG type) {
    return type >= QzLatticeTypeP && type <= QzLatticeTypeT ? kLatticeLetters[static_cast<std::size_t>(type)] : '\0';
}

}  // namespace kerbos::component
