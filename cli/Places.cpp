// SPDX-License-Identifier: MIT
#include "cli/CliShared.h"

#include "liborvanta/Places.h"

#include <memory>

namespace orv::cli {

namespace {

const char kPlacesFooter[] = "Lists where this user's Windows programs live: the home folder; Wine's own\n"
                             "prefix, $WINEPREFIX and ~/.local/share/wineprefixes; Bottles' bottles; Steam's\n"
                             "Proton prefixes in every library, named after their games; Lutris and Heroic\n"
                             "games' prefixes; PlayOnLinux's prefixes; removable media mounted under\n"
                             "/run/media/$USER and /media/$USER. A prefix is listed by its drive_c folder,\n"
                             "once however many ways it is reached. HOME, XDG_DATA_HOME, XDG_CONFIG_HOME,\n"
                             "WINEPREFIX and USER say where to look. Prints one place a line: its kind (home,\n"
                             "wine, bottles, steam, lutris, heroic, playonlinux, media), its label and its\n"
                             "path, separated by tabs (-0: the path raw, a NUL after each); or with --json one\n"
                             "array of {\"kind\", \"label\", \"path\", \"path_bytes\"} objects. Launcher files that\n"
                             "cannot be read or make no sense are passed over.";

int runPlaces(const OutputStyle &style, std::ostream &out) {
    const std::vector<Place> places = findPlaces(PlaceEnvironment::fromProcess());
    if (style.json) {
        Json array = Json::array();
        for (const Place &p : places) {
            Json o = Json::object();
            o["kind"] = std::string(placeKindName(p.kind));
            o["label"] = p.label;
            const Json path = pathJson(p.path);
            o["path"] = path["path"];
            o["path_bytes"] = path["path_bytes"];
            array.push_back(std::move(o));
        }
        printJson(out, array);
    } else {
        for (const Place &p : places) {
            out << placeKindName(p.kind) << '\t' << tools::escapeText(p.label) << '\t' << shownPath(p.path, style);
            endRecord(out, style);
        }
    }
    return tools::kExitOk;
}

} // namespace

Command addPlacesCommand(CLI::App &app) {
    auto style = std::make_shared<OutputStyle>();
    CLI::App *cmd = app.add_subcommand("places", "List where Windows programs live: prefixes, bottles, games, media");
    cmd->footer(kPlacesFooter);
    addOutputOptions(cmd, *style, true);
    return {cmd, [style](std::ostream &out, std::ostream &, bool) { return runPlaces(*style, out); }};
}

} // namespace orv::cli
