// kerbos spacegroup: resolve a space-group symbol the way the crystal model does and print
// what the library knows of the group, or list every row of the settings table.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kerbos/cli/commandline.h"
#include "kerbos/cli/commands.h"
#include "kerbos/core/sgtable.h"
#include "kerbos/core/symmetry.h"

namespace kerbos::cli {
namespace {

constexpr const char* kUsageLines =
    "usage: kerbos spacegroup SYMBOL\n"
    "       kerbos spacegroup --all\n";
constexpr const char* kSymbolText =
    "SYMBOL is a Hermann-Mauguin symbol with an optional setting (P 21/c, R -3:R, Pnnn:2),\n"
    "a space-group number, a Schoenflies symbol (C2h^5) or a Hall symbol (-P 2ybc).";
// What a command line that cannot be understood is answered with.
const std::string kUsage = std::string(kUsageLines) + kSymbolText + "\n";

// An empty word adds nothing to a symbol not yet begun, so it neither begins the symbol nor
// ends the options (CLI11 would take it for the symbol's first word).
Arguments WithoutEmptyWordsBeforeSymbol(const Arguments& args) {
    Arguments words;
    bool begun = false;
    for (const std::string& arg : args) {
        if (!begun && arg.empty()) continue;
        begun = begun || !(arg == "--all" || arg == "--help" || arg == "-h");
        words.push_back(arg);
    }
    return words;
}

// The symbol from the words after the options: the first "--" only ends the options, the other
// words are joined by single spaces.
std::string SymbolOf(const std::vector<std::string>& words) {
    std::string symbol;
    bool literal = false;
    for (const std::string& word : words) {
        if (!literal && word == "--") {
            literal = true;
            continue;
        }
        symbol += (symbol.empty() ? "" : " ") + Unwrapped(word);
    }
    return symbol;
}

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
            << (ok ? symmetry.GetHallSymbol() : std::string("(failed)")) << '\t' << symmetry.GetHMSymbol(0) << '\t'
            << symmetry.GetHMSymbol(1) << '\t' << symmetry.GetSgInfo().OrderL << '\t' << MaskText(symmetry) << '\n';
    }
}

}  // namespace

int RunSpaceGroup(const Arguments& args, std::ostream& out, std::ostream& err) {
    CLI::App app("Describes a space group given by any of its symbols, or lists the settings table.",
                 "kerbos spacegroup");
    app.formatter(std::make_shared<HelpFormatter>(kUsageLines, 16));
    app.footer(kSymbolText);
    AddHelpFlag(app);
    bool all = false;
    app.add_flag_callback(
           "--all", [&all] { all = true; }, "list every row of the settings table instead")
        ->trigger_on_parse();
    // The symbol may start with '-' (Hall symbols do) and may come as several words: its first
    // word ends the options, and every word from there on is the symbol's, options or not.
    app.prefix_command();
    std::vector<std::string> words = ParseWords(app, WithoutEmptyWordsBeforeSymbol(args), 0, {"--"});
    try {
        app.parse(words);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::Error& e) {  // none expected: every word is a flag or the symbol's
        err << "kerbos spacegroup: " << e.what() << '\n' << kUsage;
        return 2;
    }
    const std::string symbol = SymbolOf(app.remaining());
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
