#include "cli/CliShared.h"

#include "liborvanta/GroupExport.h"

#include <memory>
#include <vector>

namespace orv::cli {

namespace {

using tools::kExitFailure;
using tools::kExitOk;

const char kListFooter[] = "One line per icon of FILE, in the window's order:\n"
                           "INDEX<TAB>NAME<TAB>IMAGE<TAB>IMAGE..., NAME being the resource name of the\n"
                           "icon's group, or #N for a numbered one, and each IMAGE WIDTHxHEIGHT-BITS\n"
                           "FORMAT as the image's own header gives them, FORMAT being DIB or PNG; an\n"
                           "image that is missing or unreadable shows the group's figures and \"missing\"\n"
                           "or \"unreadable\". --json prints one array of {\"index\", \"name\" (text) or\n"
                           "\"id\" (number), \"images\": [{\"width\", \"height\", \"bits\", \"format\"}]}.";

struct ListArgs {
    std::string file;
    OutputStyle style;
};

int runList(const ListArgs &a, std::ostream &out, std::ostream &err) {
    const OutputStyle &style = a.style;
    const fs::path file(a.file);
    const auto lib = openInput(file, err);
    if (!lib)
        return kExitFailure;
    Json array = Json::array();
    WorkBudget budget = WorkBudget::forInput(lib->fileSize());
    const std::vector<GroupInfo> groups = describeGroups(*lib, &budget);
    for (const GroupInfo &g : groups) {
        if (style.json) {
            Json o;
            o["index"] = g.index;
            if (g.name.isId)
                o["id"] = g.name.id;
            else
                o["name"] = g.name.text;
            Json images = Json::array();
            for (const StoredImageInfo &i : g.images) {
                images.push_back({{"width", i.width},
                                  {"height", i.height},
                                  {"bits", i.bitCount},
                                  {"format", storedImageStateName(i.state)}});
            }
            o["images"] = std::move(images);
            array.push_back(std::move(o));
            continue;
        }
        out << g.index << '\t' << (g.name.isId ? "#" + std::to_string(g.name.id) : tools::escapeText(g.name.text));
        for (const StoredImageInfo &i : g.images)
            out << '\t' << i.width << 'x' << i.height << '-' << i.bitCount << ' ' << storedImageStateName(i.state);
        endRecord(out, style);
    }
    if (style.json)
        printJson(out, array);
    if (budget.exhausted()) {
        report(err, file,
               "stopped after " + std::to_string(groups.size()) +
                   " icons: the file claims far more than its size holds");
        return kExitFailure;
    }
    return kExitOk;
}

} // namespace

Command addListCommand(CLI::App &app) {
    auto args = std::make_shared<ListArgs>();
    CLI::App *cmd = app.add_subcommand("list", "The icons of a file and their images");
    cmd->footer(kListFooter);
    addOutputOptions(cmd, args->style, true);
    cmd->add_option("FILE", args->file, "File to list")->type_name("")->required();
    return {cmd, [args](std::ostream &out, std::ostream &err, bool) { return runList(*args, out, err); }};
}

} // namespace orv::cli
