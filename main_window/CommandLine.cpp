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

// The options every Qt program takes, which QApplication removes from the
// command line it is given (QGuiApplication's, QApplication's and those of
// the X11 platform): accepted here, and left for it.
constexpr char kQtOptionsWithValue[] = "platform platformpluginpath platformtheme plugin qwindowgeometry qwindowicon "
                                       "qwindowtitle session qmljsdebugger style stylesheet display geometry title "
                                       "icon name visual";
constexpr char kQtFlags[] = "reverse widgetcount nograb dograb testability sync";

// The option as the user wrote it ("-bogus", "--bogus=1" -> "--bogus"), for
// an unknown option that Qt names without its dashes.
QString writtenOption(const QStringList &arguments, const QString &name) {
    for (const QString &argument : arguments.mid(1)) {
        if (argument == QLatin1String("--"))
            break;
        const QString option = argument.section(QLatin1Char('='), 0, 0);
        if (option.startsWith(QLatin1Char('-')) &&
            QStringView(option).sliced(option.startsWith(QLatin1String("--")) ? 2 : 1) == name)
            return option;
    }
    return QStringLiteral("--") + name;
}

} // namespace

StartRequest parseCommandLine(const QStringList &arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Finds the Windows programs, libraries and icon libraries (.exe, .dll, .icl) of a folder\n"
                       "tree that hold icons, shows their icons and exports them; shows the cursors of\n"
                       "programs and libraries and of cursor files (.cur, .ani) too.\n"
                       "\n"
                       "With a FOLDER, the window opens on it. With a FILE, the window opens on its folder,\n"
                       "searches it for files of the FILE's type and shows the FILE's icons (or cursors).\n"
                       "\n"
                       "Qt's standard options are taken too: -style STYLE, -platform PLATFORM,\n"
                       "-display DISPLAY, -reverse, -qwindowgeometry GEOMETRY, -stylesheet FILE..."));
    // Qt's options are words after one dash ("-style"), and so are ours then.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addPositionalArgument(QStringLiteral("FOLDER|FILE"), QStringLiteral("The folder or file to open."),
                                 QStringLiteral("[FOLDER | FILE]"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Print this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Print the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    for (const bool takesValue : {true, false})
        for (const QString &name : QString::fromLatin1(takesValue ? kQtOptionsWithValue : kQtFlags).split(u' ')) {
            QCommandLineOption option(name, QString(), takesValue ? QStringLiteral("VALUE") : QString());
            option.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(option);
        }
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return usageError(parser.errorText(), texts::unknownOptionText(writtenOption(arguments, unknown.front())));
        // No unknown option: the last one lacks its value.
        const QString option = arguments.value(arguments.size() - 1).section(QLatin1Char('='), 0, 0);
        return usageError(parser.errorText(), texts::missingValueText(option));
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
    r.style = parser.value(QStringLiteral("style"));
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
