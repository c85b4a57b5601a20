// kerbos COMMAND [ARGS]: the command names the subcommand, which reads the words after it itself.
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "kerbos/cli/commandline.h"
#include "kerbos/cli/commands.h"

namespace kerbos::cli {
namespace {

constexpr const char* kUsage =
    "usage: kerbos COMMAND [ARGS]\n"
    "commands:\n"
    "  spacegroup SYMBOL   describe a space group given by any of its symbols\n"
    "  spacegroup --all    list every row of the settings table\n"
    "  cif FILE            describe the crystal of a CIF file (--block NAME, --write OUT)\n"
    "  reflections FILE    list the reflections of a CIF file's crystal\n"
    "  powder FILE         simulate its powder pattern (text, JSON, SVG, PNG)\n"
    "  register [--user] [LIBRARY]    register the component library (default: kerbos)\n"
    "  unregister [--user] [LIBRARY]  remove its registration\n";

struct Command {
    const char* name;
    const char* summary;
    int (*run)(const Arguments& args, std::ostream& out, std::ostream& err);
};

constexpr Command kCommands[] = {
    {"spacegroup", "describe a space group given by any of its symbols, or list the settings table", RunSpaceGroup},
    {"cif", "describe the crystal of a CIF file, or write it back as CIF", RunCif},
    {"reflections", "list the reflections of a CIF file's crystal for a radiation", RunReflections},
    {"powder", "simulate the powder pattern of a CIF file's crystal", RunPowder},
    {"register", "register the component library (default: kerbos)", RunRegister},
    {"unregister", "remove its registration", RunUnregister},
};

}  // namespace

int RunKerbos(const Arguments& args, std::ostream& out, std::ostream& err) {
    CLI::App app("kerbos: the crystallographic library from the shell.", "kerbos");
    app.formatter(std::make_shared<HelpFormatter>("usage: kerbos COMMAND [ARGS]\n", 16));
    app.footer("Each command has its own --help.");
    AddHelpFlag(app);
    // A word before the command ends the options: it is an unknown command.
    app.prefix_command();
    // One command a call, so that a later word that names a command is one of its words.
    app.require_subcommand(0, 1);
    std::vector<CLI::App*> subcommands;
    for (const Command& command : kCommands) {
        CLI::App* subcommand = app.add_subcommand(command.name, command.summary);
        // The command's words reach the command as they are, --help among them.
        subcommand->group("Commands");
        subcommand->set_help_flag();
        subcommand->prefix_command();
        subcommands.push_back(subcommand);
    }
    std::vector<std::string> words = ParseWords(app, args);
    try {
        app.parse(words);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::Error& e) {  // none expected: every word is the flag's, a command's or unknown
        err << "kerbos: " << e.what() << '\n' << kUsage;
        return 2;
    }
    for (std::size_t i = 0; i < subcommands.size(); ++i) {
        if (!app.got_subcommand(subcommands[i])) continue;
        Arguments commandArgs;
        for (const std::string& word : subcommands[i]->remaining()) commandArgs.push_back(Unwrapped(word));
        // No exception ends the tool unexplained: running out of memory, above all, is said.
        try {
            return kCommands[i].run(commandArgs, out, err);
        } catch (const std::bad_alloc&) {
            err << "kerbos " << kCommands[i].name << ": out of memory\n";
        } catch (const std::exception& e) {
            err << "kerbos " << kCommands[i].name << ": " << e.what() << '\n';
        }
        return 1;
    }
    const std::vector<std::string> unknown = app.remaining();
    if (unknown.empty()) {
        err << kUsage;
        return 2;
    }
    err << "kerbos: unknown command '" << Unwrapped(unknown.front()) << "'\n" << kUsage;
    return 2;
}

}  // namespace kerbos::cli
