// SPDX-License-Identifier: MIT
#include "cli/CliOptions.h"
#include "cli/CliTargets.h"

#include "liborvanta/CursorTheme.h"

#include <memory>

namespace orv::cli {

namespace {

// Help text printed after cursor-theme's options; it tells the user which files of FOLDER are
// read, what is written under DIR/NAME, and what the exit status means.
const char kThemeFooter[] = "FOLDER holds a Windows cursor scheme: .cur and .ani files and, usually, an\n"
                            "install.inf whose [Scheme.Reg] line (under HKCU or HKLM) names the file of\n"
                            "each role in Windows' order (Arrow, Help, AppStarting, Wait, Crosshair, IBeam,\n"
                            "NWPen, No, SizeNS, SizeWE, SizeNWSE, SizeNESW, SizeAll, UpArrow, Hand), with\n"
                            "its [Strings] substituted. Without an .inf the customary file names are\n"
                            "looked for (Arrow.cur, Normal Select.ani, aero_busy.ani, ...). Only files of\n"
                            "FOLDER itself are read, whatever path the .inf gives.\n"
                            "\n"
                            "Writes DIR/NAME/index.theme and DIR/NAME/cursors/: one Xcursor file per role\n"
                            "(every size, an animation's steps with their delays, hotspots) and, as links\n"
                            "to it, every name X programs ask for that role (left_ptr, default, arrow;\n"
                            "help, question_arrow; progress, left_ptr_watch; watch, wait; crosshair;\n"
                            "xterm, text; pencil; not-allowed, no-drop; ns-resize, n-resize, s-resize,\n"
                            "row-resize; ew-resize, e-resize, w-resize, col-resize; nwse-resize,\n"
                            "nw-resize, se-resize; nesw-resize, ne-resize, sw-resize; move, all-scroll;\n"
                            "center_ptr, up-arrow; pointer, hand2; and more). The other names (grab, copy,\n"
                            "zoom-in, cell...) come from the theme index.theme inherits: Adwaita, or\n"
                            "--inherits NAME. NAME defaults to the scheme's name. The theme is built\n"
                            "beside DIR/NAME and put in place at once, replacing an earlier theme of that\n"
                            "name; nothing outside DIR/NAME is written. Use it with XCURSOR_THEME=NAME, or\n"
                            "put it in ~/.icons and choose it in the desktop's settings.\n"
                            "\n"
                            "Prints the theme's folder. A role whose file is missing or broken is\n"
                            "reported and skipped, and the exit status is then 1; 1 also when no theme\n"
                            "could be written.";

// The options of one run, filled in by the parser. An empty name means the scheme's own name is
// used. inherits starts at kDefaultInheritedTheme, so it keeps that value unless --inherits is
// given.
struct ThemeArgs {
    std::string folder;
    std::string outDir;
    std::string name;
    std::string inherits = kDefaultInheritedTheme;
};

// Reads the scheme, checks the theme's name and the name of the theme it inherits, writes the
// theme, and then prints its folder as a single plain record. A bad --name or --inherits is a
// usage error, because the user typed it. A bad name taken from the scheme is instead a failure
// reported against FOLDER. Returns kExitOk, or kExitFailure when the scheme, the name or the write
// failed or a role failed, or kExitIncomplete when the printed path could not be written.
int runTheme(const ThemeArgs &a, std::ostream &out, std::ostream &err) {
    const fs::path folder(a.folder);
    const auto scheme = readCursorScheme(folder);
    if (!scheme) {
        // report prints its reason as given, so the reading error's text is escaped first.
        report(err, folder, tools::escapeText(scheme.error().message()));
        return kExitFailure;
    }
    // One rule for the name, wherever it came from; the message says where.
    const std::string &name = a.name.empty() ? scheme->name : a.name;
    // Both names are checked before writeCursorTheme is called, so a refused name returns before
    // anything is written under DIR.
    if (const auto checked = checkThemeName(name); !checked) {
        // usageError escapes what it prints; report does not.
        const auto why = [&](const std::string &shown) {
            return "\"" + shown + "\" cannot name a theme: it " + checked.error().message();
        };
        if (!a.name.empty())
            return tools::usageError(err, kProgram, "--name: " + why(name), std::string(kProgram) + " cursor-theme");
        // Says where the refused name came from: the .inf file's name when the scheme has one,
        // else the folder's name. For example: "install.inf: the scheme's name "X" cannot name a
        // theme: it ...".
        const std::string from = scheme->inf.empty()
                                     ? std::string("the folder's name ")
                                     : tools::escapeText(scheme->inf.filename().string()) + ": the scheme's name ";
        // The name is escaped here because report does not escape, while the --name branch leaves
        // escaping to usageError.
        report(err, folder, from + why(tools::escapeText(name)) + " (choose one with --name)");
        return kExitFailure;
    }
    // Receives the chosen name as well as the inherited one, so it is only reached once that name
    // has passed.
    if (const auto checked = checkInheritedTheme(a.inherits, name); !checked)
        return tools::usageError(err, kProgram,
                                 "--inherits: \"" + a.inherits + "\" cannot name the theme " + name + " inherits: it " +
                                     checked.error().message(),
                                 std::string(kProgram) + " cursor-theme");
    const auto outcome = writeCursorTheme(*scheme, folder, fs::path(a.outDir), name, a.inherits);
    int status = kExitOk;
    if (outcome) {
        // A skipped role is told on err but does not stop the theme. rolesFailed only turns the
        // status to failure, and the folder is still printed.
        for (const std::string &skipped : outcome->skipped)
            report(err, folder, tools::escapeText(skipped));
        if (outcome->rolesFailed > 0)
            status = kExitFailure;
        // A default style: cursor-theme adds no output options, so its one record is always a
        // plain text line.
        const OutputStyle plainText;
        RecordSink records(out, plainText);
        records.addPath(outcome->folder);
        // A failed write of the path outranks a role failure: kExitIncomplete replaces whatever
        // status was set.
        return records.ok() ? status : tools::kExitIncomplete;
    }
    report(err, folder, outcome.error().message());
    return kExitFailure;
}

} // namespace

// The options are bound into a shared ThemeArgs that the returned runner also captures, so the
// runner sees the parsed values. It must only be called after parsing.
CommandRun addCursorThemeCommand(CLI::App *cmd) {
    auto args = std::make_shared<ThemeArgs>();
    cmd->footer(kThemeFooter);
    cmd->add_option("--name", args->name, "The theme's name (default: the scheme's)")->type_name("NAME");
    cmd->add_option("--out", args->outDir, "The folder the theme's folder is made in")->type_name("DIR");
    cmd->add_option("--inherits", args->inherits,
                    std::string("The theme the names no role stands for come from (default: ") +
                        kDefaultInheritedTheme + ")")
        ->type_name("NAME");
    // An empty type name keeps the help from showing a type after FOLDER.
    cmd->add_option("FOLDER", args->folder, "The folder of the Windows cursor scheme")->type_name("");
    // --out and FOLDER are checked here, when the command runs. The progress flag is ignored.
    return [args](std::ostream &out, std::ostream &err, bool) {
        const std::string usage = std::string(kProgram) + " cursor-theme";
        if (args->outDir.empty())
            return tools::usageError(err, kProgram, "--out is required", usage);
        if (args->folder.empty())
            return tools::usageError(err, kProgram, "FOLDER is required", usage);
        return runTheme(*args, out, err);
    };
}

} // namespace orv::cli
