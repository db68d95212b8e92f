// SPDX-License-Identifier: MIT
#include "cli/CliCommands.h"

#include "cli/CliInputs.h"
#include "cli/CliOptions.h"

#include <array>
#include <string>
#include <string_view>

namespace orv::cli {

// Each command's file defines what adds its options to its subcommand and
// runs it; declared here alone, so that adding a command rebuilds no other.
CommandRun addSearchCommand(CLI::App *cmd);
CommandRun addInfoCommand(CLI::App *cmd);
CommandRun addListCommand(CLI::App *cmd);
CommandRun addExportCommand(CLI::App *cmd);
CommandRun addCursorThemeCommand(CLI::App *cmd);
CommandRun addPlacesCommand(CLI::App *cmd);

namespace {

const char kDescription[] = "Finds, inspects and exports the icons of Windows executables, libraries and\n"
                            "icon libraries (.exe, .dll, .icl). Files are only read, never run or changed.";

const char kFooter[] = "Run 'orvanta-cli COMMAND --help' for the options of a command.\n"
                       "\n"
                       "Plain output escapes control characters, backslashes and bytes that are not\n"
                       "UTF-8 C-style (\\t, \\n, \\033...), so each record is one line. With -0\n"
                       "(--null) records end in a NUL byte instead, and paths are written as their\n"
                       "raw bytes. JSON output holds valid UTF-8 only; each path comes with\n"
                       "\"path_bytes\", its raw bytes with every byte that is not printable ASCII\n"
                       "(and the backslash) written \\xHH.\n"
                       "\n"
                       "Exit status: 0 on success; 1 when some files gave no record (unreadable, not\n"
                       "a Windows executable, cut short: each is reported); 2 on bad usage or when an\n"
                       "output would be one of the input files; 3 when the run did not finish its\n"
                       "work (standard output could not be written, or the --files-from list could\n"
                       "not be read to its end): records may be missing.";

// The commands, in the order the help lists them: the name, the line of the
// help, what adds the options. The help, and the completion files and man
// page through their tests, take the commands from here.
struct CommandRow {
    std::string_view name;
    std::string_view summary;
    CommandRun (*add)(CLI::App *cmd);
};
constexpr auto kCommands = std::to_array<CommandRow>({
    {"search", "List the files of a folder that hold icons", addSearchCommand},
    {"info", "Icon count and description of files", addInfoCommand},
    {"list", "The icons of files and their images", addListCommand},
    {"export", "Write icons of files into a folder", addExportCommand},
    {"cursor-theme", "Make an X cursor theme of a Windows cursor scheme", addCursorThemeCommand},
    {"places", "List where Windows programs live: prefixes, bottles, games, media", addPlacesCommand},
});

// A subcommand added to app, and what runs it.
struct Command {
    CLI::App *app = nullptr;
    CommandRun run;
};
Command addCommand(CLI::App &app, const CommandRow &row) {
    CLI::App *cmd = app.add_subcommand(std::string(row.name), std::string(row.summary));
    return {cmd, row.add(cmd)};
}

} // namespace

int run(const std::vector<std::string> &args, std::ostream &out, std::ostream &err, bool showProgress) {
    CLI::App app(kDescription, kProgram);
    app.footer(kFooter);
    app.set_version_flag("--version", tools::versionText(kProgram), "Print the version and exit");
    app.require_subcommand(1);

    // A command named first is the only one the parse can choose: its options
    // alone are built, which is most of a short run's own work. Anything else
    // (the help, --version, a usage error) gets them all.
    std::vector<Command> commands;
    for (const CommandRow &row : kCommands) {
        if (!args.empty() && args.front() == row.name) {
            commands.push_back(addCommand(app, row));
            break;
        }
    }
    if (commands.empty()) {
        for (const CommandRow &row : kCommands)
            commands.push_back(addCommand(app, row));
    }

    if (const auto done = tools::parseCommandLine(app, args, out, err))
        return *done;

    // The parse requires exactly one of them.
    for (const Command &command : commands) {
        if (command.app->parsed())
            return command.run(out, err, showProgress);
    }
    return tools::kExitUsage;
}

int run(const std::vector<std::string> &args, std::istream &in, std::ostream &out, std::ostream &err,
        bool showProgress) {
    const auto standardInputIsIn = useStandardInput(in);
    return run(args, out, err, showProgress);
}

} // namespace orv::cli
