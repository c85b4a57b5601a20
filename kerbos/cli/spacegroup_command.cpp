// kerbos spacegroup: resolve a space-group symbol the way the crystal model does and print
// what the library knows of the group, or list every row of the settings table.
#include <sstream>
#include <string>

#include "kerbos/cli/commands.h"
#include "kerbos/core/sgtable.h"
#include "kerbos/core/symmetry.h"

namespace kerbos::cli {
namespace {

constexpr const char* kUsage =
    "usage: kerbos spacegroup SYMBOL\n"
    "       kerbos spacegroup --all\n"
    "SYMBOL is a Hermann-Mauguin symbol with an optional setting (P 21/c, R -3:R, Pnnn:2),\n"
    "a space-group number, a Schoenflies symbol (C2h^5) or a Hall symbol (-P 2ybc).\n";

std::string MaskText(const CSymmetry& symmetry) {
    int mask[6];
    symmetry.GetCellMask(mask);
    std::ostringstream text;
    for (int i = 0; i < 6; ++i) text << (i ? " " : "") << mask[i];
    return text.str();
}

std::string CentrosymmetricText(const CSymmetry& symmetry) {
    if (symmetry.GetInversionOffOrigin()) return "yes (off origin)";
    return symmetry.GetCentrosymmetric() ? "yes" : "no";
}

void PrintGroup(const CSymmetry& symmetry, std::ostream& out) {
    out << "Hall symbol: " << symmetry.GetHallSymbol() << '\n'
        << "H-M symbol: " << symmetry.GetHMSymbol(0) << '\n'
        << "H-M long: " << symmetry.GetHMSymbol(1) << '\n'
        << "number: " << symmetry.GetHMNumber() << '\n'
        << "setting: " << symmetry.GetSettingInfo() << '\n'
        << "crystal system: " << symmetry.GetCrystalSystem() << '\n'
        << "point group: " << symmetry.GetPointGroup() << '\n'
        << "Laue class: " << symmetry.GetLaueClass() << '\n'
        << "lattice: " << symmetry.GetLatticeType() << '\n'
        << "centrosymmetric: " << CentrosymmetricText(symmetry) << '\n'
        << "extra: " << symmetry.GetExtraInfo() << '\n'
        << "order: " << symmetry.GetSgInfo().OrderL << '\n'
        << "cell mask: " << MaskText(symmetry) << '\n';
    out << '\n';
    const long n = symmetry.GetNGeneralPositions();
    for (long i = 0; i < n; ++i) out << symmetry.GetGeneralPositionString(static_cast<int>(i)) << '\n';
    out << '\n';
    for (const std::string& position : symmetry.GetAllEquivalentPositionStrings()) out << position << '\n';
}

void PrintTable(std::ostream& out) {
    for (int i = 0; i < nTabSgName; ++i) {
        const T_TabSgName* row = SettingsRow(i);
        CSymmetry symmetry;
        const bool ok = symmetry.SetHallSymbol(row->HallSymbol) != 0;
        out << i << '\t' << row->SgNumber << '\t' << row->Extension << '\t' << row->HallSymbol << '\t'
            << (ok ? symmetry.GetHallSymbol() : std::string("(failed)")) << '\t' << symmetry.GetHMSymbol(0)
            << '\t' << symmetry.GetHMSymbol(1) << '\t' << symmetry.GetSgInfo().OrderL << '\t'
            << MaskText(symmetry) << '\n';
    }
}

}  // namespace

int RunSpaceGroup(const Arguments& args, std::ostream& out, std::ostream& err) {
    // The symbol may start with '-' (Hall symbols do) and may come as several words.
    std::string symbol;
    bool all = false;
    bool literal = false;
    for (const std::string& arg : args) {
        if (!literal && arg == "--") {
            literal = true;
        } else if (!literal && symbol.empty() && arg == "--all") {
            all = true;
        } else if (!literal && symbol.empty() && (arg == "--help" || arg == "-h")) {
            out << kUsage;
            return 0;
        } else {
            symbol += (symbol.empty() ? "" : " ") + arg;
        }
    }
    if (all && !symbol.empty()) {
        err << "kerbos spacegroup: give either --all or a symbol, not both\n" << kUsage;
        return 2;
    }
    if (all) {
        PrintTable(out);
        return 0;
    }
    if (symbol.empty()) {
        err << "kerbos spacegroup: missing SYMBOL\n" << kUsage;
        return 2;
    }
    CSymmetry symmetry;
    if (!symmetry.SetSpaceGroup(symbol.c_str())) {
        err << "Unknown space group: " << symbol << '\n';
        return 1;
    }
    PrintGroup(symmetry, out);
    return 0;
}

}  // namespace kerbos::cli
