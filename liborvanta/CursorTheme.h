// SPDX-License-Identifier: MIT
#pragma once
// A Windows cursor scheme (a folder of .cur and .ani files, usually with an
// install.inf naming them) made into an X cursor theme: NAME/index.theme and
// NAME/cursors/, one Xcursor file per role and, as links to it, the other
// names X programs ask for that role; the index inherits a theme for the
// names no role stands for.

#include "platform/Error.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// The roles of a scheme, in the order Windows keeps them in the scheme's
// registry value (Arrow, Help, AppStarting, Wait, Crosshair, IBeam, NWPen,
// No, SizeNS, SizeWE, SizeNWSE, SizeNESW, SizeAll, UpArrow, Hand).
constexpr std::size_t kCursorRoles = 15;

struct CursorRole {
    const char *windowsName; // the role's registry value name ("Arrow")
    // The names X programs ask for it: the first names the Xcursor file, the
    // others are links to it.
    std::vector<const char *> xNames;
};
[[nodiscard]] const std::array<CursorRole, kCursorRoles> &cursorRoles();

struct CursorScheme {
    std::string name; // the scheme's name (the folder's, without an .inf)
    // The file of each role as the scheme names it (its last path component),
    // empty for a role it leaves out.
    std::array<std::string, kCursorRoles> files;
    std::filesystem::path inf; // empty when the customary names were looked for
};

// The scheme an .inf's text describes: the [Scheme.Reg] line writing
// HKCU "Control Panel\Cursors\Schemes" or the same key under HKLM's
// "SOFTWARE\Microsoft\Windows\CurrentVersion" (any section holding it;
// lines continued by a backslash joined), its value's comma-separated files in
// role order, %KEY% taken from [Strings] in that line alone, within caps.
// (readCursorScheme reads the text from UTF-16 of either byte order, with its
// byte-order mark, UTF-8 or code page 1252.) Malformed, "not a valid cursor
// scheme", when no such line is found or a cap is passed.
[[nodiscard]] Expected<CursorScheme> parseSchemeInf(std::string_view text);
// The scheme of a folder: its install.inf (any case; or its one .inf), else
// the customary file names of each role (Arrow.cur, Normal Select.ani,
// aero_busy.ani, ...), the folder's name as the scheme's.
[[nodiscard]] Expected<CursorScheme> readCursorScheme(const std::filesystem::path &folder);

// Whether a name can name a theme: its folder's name and index.theme's
// Name. The one rule for a name however it was given (an option, a
// scheme's .inf, a scheme folder's name): not "", "." or "..", no '/', no
// control character, at most 255 bytes. InvalidArgument otherwise, with the
// reason in words that follow the name ("holds a '/'").
[[nodiscard]] Expected<void> checkThemeName(std::string_view name);

struct ThemeOutcome {
    std::filesystem::path folder; // outDir/name
    int rolesWritten = 0;
    // One line per role that was skipped ("Help: help.cur: not found in ...").
    std::vector<std::string> skipped;
    // Of those, the roles whose file the scheme names but that is missing or
    // broken (a role a scheme leaves out is its choice).
    int rolesFailed = 0;
};

// The theme a made theme names in its index's Inherits line by default, for
// the cursors no Windows role stands for (grab, copy, zoom-in...): GTK depends
// on it, so the desktops and distributions that run GTK programs have it,
// with every CSS cursor name.
inline constexpr const char *kDefaultInheritedTheme = "Adwaita";
// Whether a theme called name can inherit the theme called inherits: a name
// by checkThemeName's rule, without a space, ',' or ';' (index.theme's readers
// split a list of themes there), and not name itself. InvalidArgument
// otherwise, with the reason.
[[nodiscard]] Expected<void> checkInheritedTheme(std::string_view inherits, std::string_view name);

// Writes outDir/name from the scheme's files in folder, inheriting the theme
// called inherits. The theme is built in
// a hidden folder beside it and put in place at once, replacing an earlier
// theme of that name (a folder holding an index.theme) whole; nothing outside
// outDir/name is written, whatever the .inf names (only a file of folder
// itself is read for a role). Each role's file is read with a work budget of
// its own. Fails (and leaves nothing) when no role could be made or the
// theme cannot be written.
[[nodiscard]] Expected<ThemeOutcome> writeCursorTheme(const CursorScheme &scheme, const std::filesystem::path &folder,
                                                      const std::filesystem::path &outDir, const std::string &name,
                                                      const std::string &inherits = kDefaultInheritedTheme);

} // namespace orv
