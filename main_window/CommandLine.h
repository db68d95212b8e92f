// SPDX-License-Identifier: MIT
#pragma once
// The command line of the window program: orvanta [FOLDER | FILE], --help,
// --version, and Qt's standard options (-style, -platform, -reverse...),
// accepted and left for QApplication to take. Parsed before any window
// exists, so help, version and a bad path never need a display.

#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>

namespace orv {

class DialogService;

struct StartRequest {
    // Set when the program ends at once: its exit code, and what it prints.
    std::optional<int> exitCode;
    QString out; // for standard output (help, version)
    QString err; // for standard error (a bad usage or path)
    // The same error for a user who has no terminal, in the language of the
    // translators installed when the line was parsed.
    QString box;

    std::filesystem::path folder; // the folder to open on; empty when none was named
    std::filesystem::path file;   // the file whose icons to show; empty when none was named
    QString style;                // the style -style asked for; empty when none
};

// arguments as QCoreApplication::arguments() gives them, the program first.
[[nodiscard]] StartRequest parseCommandLine(const QStringList &arguments);

// A program started from a launcher has no terminal to read standard error
// in: when stderr is not one, an error is also shown in a message box.
// True when the box was shown.
bool showStartError(const StartRequest &request, bool stderrIsTerminal, DialogService &dialogs);

} // namespace orv
