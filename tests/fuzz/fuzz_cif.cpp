// The CIF reader over arbitrary bytes: block choice, tokens, block parse and number reading.
// Traps when a result breaks the reader's promises (finite numbers, progress of the tokenizer).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kerbos/structure/cifreader.h"
#include "platform/notify/notify.h"

namespace {

using namespace kerbos::cif;

void CheckFinite(const ValueWithSu& v) {
    if (!std::isfinite(v.value) || !std::isfinite(v.su)) __builtin_trap();
}

void CheckBlock(const CifDataBlock& block) {
    for (const auto& [tag, value] : block.items) CheckFinite(ParseValueWithSu(value));
    for (const AtomSiteRow& row : block.atomSites) {
        for (const ValueWithSu& v : {row.x, row.y, row.z, row.u, row.occupancy}) CheckFinite(v);
        if (row.displaceType < -1 || row.displaceType > 6) __builtin_trap();
    }
    for (const AnisoRow& row : block.anisoRows)
        for (const ValueWithSu& v : {row.u11, row.u22, row.u33, row.u12, row.u13, row.u23}) CheckFinite(v);
    for (const DisplayRow& row : block.displayRows)
        if (!std::isfinite(row.bondRadius) || !std::isfinite(row.displayRadius)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::ScopedNotifyHandler quiet([](const std::string&, const std::string&, platform::NotifyIcon) {});
    static ScopedCifBlockChooser first([](const std::vector<std::string>& names) { return names.empty() ? -1 : 0; });

    const std::string_view contents(reinterpret_cast<const char*>(data), size);

    // Every token but the last consumes at least one character.
    CifTokenizer tokens{std::string(contents)};
    std::size_t count = 0;
    while (tokens.Next().code != CifTokenCode::End)
        if (++count > size) __builtin_trap();

    if (const std::optional<CifDataBlock> raw = ParseCifDataBlock(std::string(contents))) CheckBlock(*raw);
    if (const std::optional<CifDataBlock> block = ReadCifDataBlock(contents)) CheckBlock(*block);
    const std::vector<std::string> names = ListCifBlocks(contents);
    if (!names.empty() && !SelectCifBlock(contents, names.back())) __builtin_trap();

    CheckFinite(ParseValueWithSu(contents));
    if (!std::isfinite(ReadDecimalReal(contents))) __builtin_trap();
    return 0;
}
