#include "ThumbnailerOptions.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace orv::thumb {

namespace {

const char kUsage[] = "Usage: orvanta-thumbnailer [-s SIZE] [--] INPUT OUTPUT\n"
                      "\n"
                      "Writes the first icon of INPUT (a Windows .exe, .dll or .icl file, or an\n"
                      ".ico file) to OUTPUT as a PNG picture of at most SIZE by SIZE pixels (256\n"
                      "when not given): the smallest image of the icon that is at least SIZE by\n"
                      "SIZE, scaled down to SIZE; when every image is smaller, the largest one as\n"
                      "it is. An existing OUTPUT is written in place; a new one appears whole or\n"
                      "not at all. INPUT is only read, never run or changed, and OUTPUT may not be\n"
                      "INPUT itself or a link to it.\n"
                      "\n"
                      "Options:\n"
                      "  -s, --size SIZE  the largest side of the thumbnail, 1 to 4096\n"
                      "  -h, --help       print this help and exit\n"
                      "      --version    print the version and exit\n"
                      "\n"
                      "Exit status: 0 on success, 1 when INPUT has no icon that can be read or\n"
                      "OUTPUT cannot be written, 2 on bad usage.\n";

// CLI11's messages are one line already; keep it so whatever they say.
std::string firstLine(const std::string &s) {
    return s.substr(0, s.find('\n'));
}

} // namespace

ParsedArguments parseArguments(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    Options o;
    CLI::App app{"", "orvanta-thumbnailer"};
    app.set_help_flag("-h,--help");
    app.set_version_flag("--version", std::string("orvanta-thumbnailer ") + ORVANTA_VERSION);
    app.add_option("-s,--size", o.size)->check(CLI::Range(1, kMaxThumbnailSize));
    app.add_option("INPUT", o.input)->required();
    app.add_option("OUTPUT", o.output)->required();
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp &) {
        out << kUsage;
        return {std::nullopt, kExitOk};
    } catch (const CLI::CallForVersion &e) {
        out << e.what() << "\n";
        return {std::nullopt, kExitOk};
    } catch (const CLI::ParseError &e) {
        err << "orvanta-thumbnailer: " << firstLine(e.what()) << " (see --help)\n";
        return {std::nullopt, kExitUsage};
    }
    return {o, kExitOk};
}

} // namespace orv::thumb
