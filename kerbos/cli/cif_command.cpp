// kerbos cif: read a CIF file into a crystal the way the library's importer does and print what
// the crystal holds, or write it back through the library's CIF writer.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "kerbos/cli/commands.h"
#include "kerbos/structure/cifimport.h"
#include "kerbos/structure/cifreader.h"
#include "kerbos/structure/cifwriter.h"

namespace kerbos::cli {
namespace {

constexpr const char* kUsage =
    "usage: kerbos cif FILE [--block NAME] [--write OUT]\n"
    "Reads the data block of FILE that has atom sites (NAME chooses one of several) and prints\n"
    "the crystal: texts, space group, cell, density, counts and one line per site\n"
    "(label type x y z occupancy displacement-type Uiso). With --write the crystal is written\n"
    "to OUT as CIF instead.\n";

// "%g" in the C locale: the tool never calls setlocale, so printf's numeric locale is "C".
std::string G(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

const char* DisplacementWord(int type) {
    switch (type) {
        case QzUTypeUiso: return "Uiso";
        case QzUTypeUaniso: return "Uani";
        default: return "none";
    }
}

void PrintCrystal(const CCrystal& crystal, std::ostream& out) {
    const CSymmetry& symmetry = crystal.GetSymmetry();
    double cell[6];
    crystal.GetCell(cell, 1);
    out << "title: " << crystal.GetTitle() << '\n'
        << "formula: " << crystal.GetFormula() << '\n'
        << "Z: " << crystal.GetZ() << '\n'
        << "Hall symbol: " << symmetry.GetHallSymbol() << '\n'
        << "H-M symbol: " << symmetry.GetHMSymbol(0) << '\n'
        << "number: " << symmetry.GetHMNumber() << '\n'
        << "cell:";
    for (double p : cell) out << ' ' << G(p);
    out << '\n'
        << "volume: " << G(crystal.GetCellObject().CellVolume()) << '\n'
        << "density: " << G(crystal.GetDensity()) << '\n'
        << "sites: " << crystal.GetNAsymmUnit() << '\n'
        << "unit-cell atoms: " << crystal.GetNUnitCell() << '\n';
    for (const SiteRecord& site : crystal.GetSiteRecords()) {
        const char* label = site.label.c_str();
        out << site.label << ' ' << site.type << ' ' << G(site.x) << ' ' << G(site.y) << ' ' << G(site.z) << ' '
            << G(site.occupancy) << ' ' << DisplacementWord(crystal.GetUtype(label)) << ' ' << G(site.uiso) << '\n';
    }
}

}  // namespace

int RunCif(const Arguments& args, std::ostream& out, std::ostream& err) {
    std::string file;
    std::optional<std::string> block;
    std::optional<std::string> output;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            out << kUsage;
            return 0;
        }
        if (arg == "--block" || arg == "--write") {
            if (i + 1 == args.size()) {
                err << "kerbos cif: " << arg << " needs a value\n" << kUsage;
                return 2;
            }
            (arg == "--block" ? block : output) = args[++i];
        } else if (file.empty()) {
            file = arg;
        } else {
            err << "kerbos cif: unexpected argument '" << arg << "'\n" << kUsage;
            return 2;
        }
    }
    if (file.empty()) {
        err << "kerbos cif: missing FILE\n" << kUsage;
        return 2;
    }

    // The checks below speak before the library would: its own warnings (message-box texts)
    // then only come for damaged symmetry operations, through the default handler to stderr.
    const std::optional<std::string> contents = cif::ReadFileBytes(file);
    if (!contents) {
        err << "kerbos cif: cannot read '" << file << "'\n";
        return 1;
    }
    const std::vector<std::string> blocks = cif::ListCifBlocks(*contents);
    if (blocks.empty()) {
        err << "kerbos cif: '" << file << "' has no data block with atom sites\n";
        return 1;
    }
    if (block) {
        bool known = false;
        for (const std::string& name : blocks) known = known || name == *block;
        if (!known) {
            err << "kerbos cif: '" << file << "' has no data block '" << *block
                << "' with atom sites; its blocks with atom sites: " << Joined(blocks) << '\n';
            return 1;
        }
    } else if (blocks.size() > 1) {
        err << "kerbos cif: '" << file << "' holds " << blocks.size()
            << " data blocks with atom sites; choose one with --block NAME: " << Joined(blocks) << '\n';
        return 1;
    }

    CCrystal crystal;
    if (!cif::ImportCif(file, crystal, block ? std::optional<std::string_view>(*block) : std::nullopt)) {
        err << "kerbos cif: '" << file << "' could not be imported\n";
        return 1;
    }
    if (crystal.GetNAsymmUnit() == 0) {
        err << "kerbos cif: '" << file << "' has no labelled atom sites that name an element\n";
        return 1;
    }
    if (output) {
        if (!cif::ExportCif(*output, crystal)) {
            err << "kerbos cif: cannot write '" << *output << "'\n";
            return 1;
        }
        return 0;
    }
    PrintCrystal(crystal, out);
    return 0;
}

}  // namespace kerbos::cli
