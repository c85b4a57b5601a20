// Hall symbols from arbitrary bytes: parse into a group record with its own storage and, when the
// parse succeeds, complete it and ask the completed group a few questions.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "kerbos/core/sgengine.h"

namespace {

struct Group {
    T_SgInfo info{};
    T_RTMx list[MaxListSeitzMx]{};
    T_RotMxInfo rot[MaxListSeitzMx]{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Group g;
    const std::string text(reinterpret_cast<const char*>(data), size);  // NUL-terminated copy

    g.info.MaxList = MaxListSeitzMx;
    g.info.ListSeitzMx = g.list;
    g.info.ListRotMxInfo = g.rot;
    ResetGroup(g.info);
    ClearSgError();
    ParseHallSymbol(text.c_str(), g.info);
    if (!GetSgError() && CompleteSgInfo(g.info) == 0) {
        T_Eq_hkl eq;
        EquivalentReflections(g.info, eq, 1, 2, 3);
        int restriction;
        IsSystematicallyAbsent(g.info, 1, 0, 1, &restriction);
        for (int i = 0; i < g.info.nList; ++i) RTMx2XYZ(g.list[i], 1, 12, 0, 0, 1, ", ", nullptr, 0);
    }
    ClearSgError();
    return 0;
}
