// SPDX-License-Identifier: MIT
#include "main_window/CommandLine.h"

#include "modules/DialogService.h"
#include "modules/WindowTexts.h"
#include "qt_adapter/QtAdapter.h"

#include <QCommandLineParser>
#include <QFile>

#include <system_error>

namespace orv {

namespace {

constexpr int kExitUsage = 2;

StartRequest usageError(const QString &message, const QString &box) {
    StartRequest r;
    r.exitCode = kExitUsage;
    r.err = QStringLiteral("orvanta: %1\nTry 'orvanta --help'.\n").arg(message);
    r.box = box;
    return r;
}

} // namespace

StartRequest parseCommandLine(const QStringList &arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Finds the Windows programs, libraries and icon libraries (.exe, .dll, .icl) of a folder\n"
                       "tree that hold icons, shows their icons and exports them.\n"
                       "\n"
                       "With a FOLDER, the window opens on it. With a FILE, the window opens on its folder,\n"
                       "searches it for files of the FILE's type and shows the FILE's icons."));
    parser.addPositionalArgument(QStringLiteral("FOLDER|FILE"), QStringLiteral("The folder or file to open."),
                                 QStringLiteral("[FOLDER | FILE]"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Print this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Print the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        const QString option =
            unknown.isEmpty()
                ? arguments.value(1)
                : (unknown.front().size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + unknown.front();
        return usageError(parser.errorText(), texts::unknownOptionText(option));
    }
    if (parser.isSet(help)) {
        StartRequest r;
        r.exitCode = 0;
        // Qt names the program after argv[0], or not at all before the
        // application object exists; the help names the installed command.
        const QString text = parser.helpText();
        const qsizetype options = text.indexOf(QLatin1String(" [options]"));
        r.out = QStringLiteral("Usage: orvanta") + (options < 0 ? QString() : text.mid(options));
        return r;
    }
    if (parser.isSet(version)) {
        StartRequest r;
        r.exitCode = 0;
        r.out = QStringLiteral("orvanta %1\n").arg(QStringLiteral(ORVANTA_VERSION));
        return r;
    }
    const QStringList paths = parser.positionalArguments();
    if (paths.size() > 1)
        return usageError(QStringLiteral("one FOLDER or FILE at most, %1 given").arg(paths.size()),
                          texts::tooManyPathsText(static_cast<int>(paths.size())));
    StartRequest r;
    if (paths.isEmpty())
        return r;
    // The bytes the shell gave: a name that is not UTF-8 still opens.
    const std::filesystem::path given(QFile::encodeName(paths.front()).toStdString());
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(given, ec);
    if (ec || !std::filesystem::exists(st))
        return usageError(QStringLiteral("%1: no such file or folder").arg(paths.front()),
                          texts::missingPathText(shownName(given.native())));
    std::filesystem::path absolute = std::filesystem::absolute(given, ec).lexically_normal();
    if (!absolute.has_filename() && absolute != absolute.root_path())
        absolute = absolute.parent_path(); // "folder/" names the folder
    if (std::filesystem::is_directory(st)) {
        r.folder = absolute;
    } else {
        r.file = absolute;
        r.folder = absolute.parent_path();
    }
    return r;
}

bool showStartError(const StartRequest &request, bool stderrIsTerminal, DialogService &dialogs) {
    if (stderrIsTerminal || !request.exitCode || *request.exitCode == 0 || request.box.isEmpty())
        return false;
    dialogs.messageBox(request.box, MessageButtons::Ok, MessageIcon::Critical, texts::kStartErrorTitle);
    return true;
}

} // namespace orv
