// The CIF import through the crystal model and back out through the writer: bytes are imported
// as a file would be, the crystal is written, and what was written is imported again. The writer
// either refuses with a reason or writes a file that gives the same crystal back (texts exactly,
// numbers to the six digits written); anything else traps, naming the difference on stderr.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "kerbos/structure/cifimport.h"
#include "kerbos/structure/cifwriter.h"
#include "platform/notify/notify.h"

namespace {

using namespace kerbos::cif;

[[noreturn]] void Differs(const std::string& what) {
    std::fprintf(stderr, "read back differently: %s\n", what.c_str());
    __builtin_trap();
}

bool Close(double p, double q) {
    return p == q || std::fabs(p - q) <= 1e-5 * std::fmax(std::fabs(p), std::fabs(q)) + 1e-300;
}

void SameNumber(double p, double q, const std::string& what) {
    if (!Close(p, q)) Differs(what + ": " + std::to_string(p) + " became " + std::to_string(q));
}

void SameText(const std::string& p, const std::string& q, const std::string& what) {
    if (p != q) Differs(what + ": '" + p + "' became '" + q + "'");
}

void ExpectSame(const CCrystal& a, const CCrystal& b) {
    SameText(a.GetTitle(), b.GetTitle(), "title");
    SameText(a.GetFormula(), b.GetFormula(), "formula");
    SameText(a.GetComments(), b.GetComments(), "comments");
    if (a.GetZ() != b.GetZ()) Differs("Z");
    SameText(a.GetSymmetry().GetHallSymbol(), b.GetSymmetry().GetHallSymbol(), "Hall symbol");
    double ca[6], cb[6];
    a.GetCell(ca, 0);
    b.GetCell(cb, 0);
    for (int i = 0; i < 6; ++i) SameNumber(ca[i], cb[i], "cell parameter " + std::to_string(i));
    if (a.GetNAsymmUnit() != b.GetNAsymmUnit()) Differs("number of sites");
    for (const SiteRecord& ra : a.GetSiteRecords()) {
        SiteRecord rb;
        if (!b.GetSiteRecord(b.GetAtomIndex(ra.label.c_str()), rb)) Differs("site '" + ra.label + "' is missing");
        const std::string site = "site '" + ra.label + "' ";
        SameText(ra.type, rb.type, site + "type");
        SameNumber(ra.x, rb.x, site + "x");
        SameNumber(ra.y, rb.y, site + "y");
        SameNumber(ra.z, rb.z, site + "z");
        SameNumber(ra.occupancy, rb.occupancy, site + "occupancy");
        if (ra.isotropic != rb.isotropic) Differs(site + "displacement type");
        SameNumber(ra.uiso, rb.uiso, site + "Uiso");
        if (!ra.isotropic)
            for (int k = 0; k < 6; ++k) SameNumber(ra.uaniso[k], rb.uaniso[k], site + "U" + std::to_string(k));
        if (ra.customBits != rb.customBits) Differs(site + "custom bits");
        if (ra.displayColour != rb.displayColour) Differs(site + "colour");
        SameNumber(ra.displayRadius, rb.displayRadius, site + "display radius");
        SameNumber(ra.bondRadius, rb.bondRadius, site + "bond radius");
        if (ra.bondType != rb.bondType) Differs(site + "bond type");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::ScopedNotifyHandler quiet([](const std::string&, const std::string&, platform::NotifyIcon) {});
    static ScopedCifBlockChooser first([](const std::vector<std::string>& names) { return names.empty() ? -1 : 0; });

    const std::optional<CifDataBlock> block = ReadCifDataBlock(
        std::string_view(reinterpret_cast<const char*>(data), size));
    if (!block) return 0;
    CCrystal imported;
    LoadImportResult(TranslateCifDataBlock(*block), imported);

    std::string problem;
    const std::optional<std::string> text = CifFileText(CifExportInputFrom(imported), &problem);
    if (!text) {
        if (problem.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    const std::optional<CifDataBlock> again = ReadCifDataBlock(*text);
    if (!again) {
        // Only a crystal without sites gives a file the import refuses ("no data_ blocks").
        if (imported.GetNAsymmUnit() != 0) Differs("the written file cannot be read");
        return 0;
    }
    if (!again->reachedEnd) Differs("the written file does not parse to its end");
    CCrystal reread;
    LoadImportResult(TranslateCifDataBlock(*again), reread);
    ExpectSame(imported, reread);
    return 0;
}
