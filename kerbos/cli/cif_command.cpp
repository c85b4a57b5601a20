// kerbos cif: read a CIF file into a crystal the way the library's importer does and print what
// the crystal holds, or write it back through the library's CIF writer.
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kerbos/cli/commandline.h"
#include "kerbos/cli/commands.h"
#include "kerbos/cli/crystalfile.h"
#include "kerbos/structure/cifwriter.h"
#include "kerbos/structure/crystal.h"
#include "platform/file/atomicfile.h"

namespace kerbos::cli {
namespace {

constexpr const char* kUsageLines = "usage: kerbos cif FILE [--block NAME] [--write OUT]\n";
constexpr const char* kDescription =
    "Reads the data block of FILE that has atom sites (NAME chooses one of several) and prints\n"
    "the crystal: texts, space group, cell, density, counts and one line per site\n"
    "(label type x y z occupancy displacement-type Uiso). With --write the crystal is written\n"
    "to OUT as CIF instead.";
// What a command line that cannot be understood is answered with.
const std::string kUsage = std::string(kUsageLines) + kDescription + "\n";

// "%g" in the C locale: the tool never calls setlocale, so printf's numeric locale is "C".
std::string G(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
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

// Reads FILE and describes its crystal on `out`, or writes it to OUTPUT. `stage` says what is
// being done, for a failure that ends the command by an exception.
int DescribeOrWrite(const std::string& file, const std::optional<std::string>& block,
                    const std::optional<std::string>& output, std::string& stage, std::ostream& out,
                    std::ostream& err) {
    CCrystal crystal;
    if (!ReadCrystalFile("kerbos cif", file, block, crystal, stage, err)) return 1;
    if (output) {
        stage = "writing '" + *output + "'";
        if (!cif::ExportCif(*output, crystal)) {
            err << "kerbos cif: cannot write '" << *output << "'\n";
            return 1;
        }
        return 0;
    }
    stage = "printing the crystal";
    PrintCrystal(crystal, out);
    return 0;
}

}  // namespace

int RunCif(const Arguments& args, std::ostream& out, std::ostream& err) {
    CLI::App app("Describes the crystal of a CIF file, or writes it back as CIF.", "kerbos cif");
    app.formatter(std::make_shared<HelpFormatter>(kUsageLines, 18));
    app.footer(kDescription);
    // FILE collects every plain word; the first is the file, a second one is an error.
    CLI::Option* words = app.add_option(
                                "FILE", [](const CLI::results_t&) { return true; }, "the CIF file to read")
                             ->expected(0, CLI::detail::expected_max_vector_size)
                             ->allow_extra_args();
    std::string file;
    // Called before each option and at the end, so that a stray word is reported where it stands.
    const auto takeWords = [&] {
        file.clear();
        for (const std::string& word : PlainWords(*words)) {
            if (!file.empty()) throw UsageError("unexpected argument '" + word + "'");
            file = word;
        }
    };
    std::optional<std::string> block;
    std::optional<std::string> output;
    AddHelpFlag(app, takeWords);
    AddTextOption(app, "--block", block, "NAME", "the data block to read when FILE holds several crystals", takeWords);
    AddTextOption(app, "--write", output, "OUT", "write the crystal to OUT as CIF instead of printing it", takeWords);
    std::vector<std::string> parseWords = ParseWords(app, args, 1);
    try {
        app.parse(parseWords);
        takeWords();
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const std::runtime_error& e) {  // a UsageError, or one of CLI11's own
        err << "kerbos cif: " << e.what() << '\n' << kUsage;
        return 2;
    }
    if (file.empty()) {
        err << "kerbos cif: missing FILE\n" << kUsage;
        return 2;
    }

    // Writing over the input would put the library's rewriting of the file (only what the crystal
    // holds) in place of the user's own: such a command refuses before anything is read.
    if (output && platform::file::SameFile(file, *output)) {
        err << "kerbos cif: --write '" << *output << "' names the input FILE; write the crystal to another file\n";
        return 1;
    }
    std::string stage = "reading '" + file + "'";
    try {
        return DescribeOrWrite(file, block, output, stage, out, err);
    } catch (const std::bad_alloc&) {
        err << "kerbos cif: out of memory while " << stage << '\n';
    } catch (const std::exception& e) {
        err << "kerbos cif: " << e.what() << " while " << stage << '\n';
    }
    return 1;
}

}  // namespace kerbos::cli
