#include "cli/CliShared.h"

#include "platform/VersionInfo.h"

#include <memory>
#include <vector>

namespace orv::cli {

namespace {

using tools::kExitFailure;
using tools::kExitOk;

const char kInfoFooter[] = "For each file, its icon count and its description (the FileDescription of\n"
                           "its version resource). Plain output: PATH<TAB>COUNT<TAB>DESCRIPTION (with\n"
                           "-0 the path is raw, so split at the last two tabs). --json prints one array\n"
                           "of {\"path\", \"path_bytes\", \"icons\", \"description\"} objects. A file that\n"
                           "cannot be opened or is not a Windows executable is reported on standard\n"
                           "error; the others are still shown, and the exit status is 1.";

struct InfoArgs {
    std::vector<std::string> files;
    OutputStyle style;
};

int runInfo(const InfoArgs &a, std::ostream &out, std::ostream &err) {
    const OutputStyle &style = a.style;
    int status = kExitOk;
    Json array = Json::array();
    for (const std::string &arg : a.files) {
        const fs::path file(arg);
        const auto lib = openInput(file, err);
        if (!lib) {
            status = kExitFailure;
            continue;
        }
        const int icons = lib->count();
        const std::string description = FileDescription(lib->resources());
        if (style.json) {
            Json o = pathJson(file);
            o["icons"] = icons;
            o["description"] = description;
            array.push_back(std::move(o));
        } else {
            out << shownPath(file, style) << '\t' << icons << '\t' << tools::escapeText(description);
            endRecord(out, style);
        }
    }
    if (style.json)
        printJson(out, array);
    return status;
}

} // namespace

Command addInfoCommand(CLI::App &app) {
    auto args = std::make_shared<InfoArgs>();
    CLI::App *cmd = app.add_subcommand("info", "Icon count and description of files");
    cmd->footer(kInfoFooter);
    addOutputOptions(cmd, args->style, true);
    cmd->add_option("FILE", args->files, "Files to describe")->type_name("")->required();
    return {cmd, [args](std::ostream &out, std::ostream &err, bool) { return runInfo(*args, out, err); }};
}

} // namespace orv::cli
