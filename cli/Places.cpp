// SPDX-License-Identifier: MIT
#include "cli/CliOptions.h"

#include "places/Places.h"

#include <memory>

namespace orv::cli {

namespace {

// Runs the places command, which searches the process environment for folders holding Windows
// programs and prints each place found as a kind, a label and a path. runPlaces makes one
// searchPlaces call and warns when that search was truncated. It then writes each place to a
// RecordSink, either as a tab-separated line or as a JSON object. The command takes only output
// options, and their style is shared with the returned callback.
const char kPlacesFooter[] = "Lists where this user's Windows programs live: the home folder; Wine's own\n"
                             "prefix, $WINEPREFIX and ~/.local/share/wineprefixes; Bottles' bottles; Steam's\n"
                             "Proton prefixes in every library, named after their games; Lutris and Heroic\n"
                             "games' prefixes; PlayOnLinux's prefixes; removable media mounted under\n"
                             "/run/media/NAME and /media/NAME, NAME the user's login name. A prefix is\n"
                             "listed by its drive_c folder, once however many ways it is reached. HOME,\n"
                             "XDG_DATA_HOME, XDG_CONFIG_HOME and WINEPREFIX say where to look. Prints one\n"
                             "place a line: its kind (home, wine, bottles, steam, lutris, heroic,\n"
                             "playonlinux, media), its label and its path, separated by tabs (-0: the path\n"
                             "raw, a NUL after each); or with --json one array of {\"kind\", \"label\",\n"
                             "\"path\", \"path_bytes\"} objects. Launcher files that cannot be read or make\n"
                             "no sense are passed over; a search that reaches its limits (entries, lookups,\n"
                             "bytes read) gives what it found and says so on standard error.";

int runPlaces(const OutputStyle &style, std::ostream &out, std::ostream &err) {
    const PlaceSearch search = searchPlaces(PlaceEnvironment::fromProcess());
    // The warning goes to standard error before any record and does not change the exit status.
    if (search.truncated)
        err << "orvanta-cli: places: the search stopped at its limits; some places may be missing\n";
    RecordSink records(out, style);
    for (const Place &p : search.places) {
        if (records.json()) {
            Json o = Json::object();
            o["kind"] = std::string(placeKindName(p.kind));
            o["label"] = p.label;
            // pathJson gives both the text path and its bytes. They are copied into this object so
            // that each record holds kind, label, path and path_bytes side by side.
            const Json path = pathJson(p.path);
            o["path"] = path["path"];
            o["path_bytes"] = path["path_bytes"];
            records.add(std::move(o));
        } else {
            // The label is escaped, and the path goes through shownPath, which leaves it raw with
            // -0.
            records.text() << placeKindName(p.kind) << '\t' << tools::escapeText(p.label) << '\t'
                           << shownPath(p.path, style);
            records.end();
        }
    }
    records.finish();
    // Success even when the search was truncated: what was found is still printed.
    return tools::kExitOk;
}

} // namespace

CommandRun addPlacesCommand(CLI::App *cmd) {
    auto style = std::make_shared<OutputStyle>();
    cmd->footer(kPlacesFooter);
    addOutputOptions(cmd, *style, true);
    // The progress flag is ignored; this command prints no progress.
    return [style](std::ostream &out, std::ostream &err, bool) { return runPlaces(*style, out, err); };
}

} // namespace orv::cli
