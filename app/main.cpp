// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStyle>
#include <QStyleFactory>

#include <cstdio>
#include <memory>

#include <unistd.h>

#include "main_window/CommandLine.h"
#include "main_window/QtDialogService.h"
#include "main_window/SignalQuit.h"
#include "main_window/StartFolder.h"
#include "main_window/WindowSettings.h"
#include "main_window/frmMiniature.h"
#include "modules/Translations.h"

namespace {

QStringList argumentsOf(int argc, char **argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QFile::decodeName(argv[i]);
    return args;
}

std::filesystem::path nativeOf(const QString &path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// A display a person looks at: not the offscreen or minimal platforms, where
// a box would wait for a click that never comes.
bool personCanSeeABox(const QStringList &arguments) {
    QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    // -platform wins over the environment, as it does for Qt.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        const QString option = argument.startsWith(QLatin1String("--")) ? argument.mid(1) : argument;
        if (option == QLatin1String("-platform") && i + 1 < arguments.size())
            platform = arguments[i + 1];
        else if (option.startsWith(QLatin1String("-platform=")))
            platform = option.section(QLatin1Char('='), 1);
    }
    if (platform.startsWith(QLatin1String("offscreen")) || platform.startsWith(QLatin1String("minimal")))
        return false;
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") || !platform.isEmpty();
}

// The classic 3D look the window is laid out for, unless the user asked for
// a style (-style, QT_STYLE_OVERRIDE) that Qt has and took.
void useClassicStyleUnlessAsked(const QString &styleOption) {
    const QString asked = styleOption.isEmpty() ? qEnvironmentVariable("QT_STYLE_OVERRIDE") : styleOption;
    if (!asked.isEmpty() && QApplication::style()->name().compare(asked, Qt::CaseInsensitive) == 0)
        return;
    if (QStyle *classic = QStyleFactory::create(QStringLiteral("Windows")))
        QApplication::setStyle(classic);
}

} // namespace

int main(int argc, char **argv) {
    // Help, version and a bad path are answered before any window or display
    // is needed; Qt's own options are left for QApplication, which takes
    // them out of argv.
    const QStringList arguments = argumentsOf(argc, argv);
    const orv::StartRequest request = orv::parseCommandLine(arguments);
    if (request.exitCode) {
        std::fputs(request.out.toLocal8Bit().constData(), stdout);
        std::fputs(request.err.toLocal8Bit().constData(), stderr);
        // Started from a launcher, nobody reads standard error: the error is
        // also shown in a box, when there is a display for it.
        if (*request.exitCode != 0 && !isatty(STDERR_FILENO) && personCanSeeABox(arguments)) {
            QApplication app(argc, argv);
            // The box speaks the desktop's language as the window does: its
            // text is made again once the translators are in.
            const orv::WindowTranslations translations;
            orv::QtDialogService dialogs(nullptr);
            orv::showStartError(orv::parseCommandLine(arguments), false, dialogs);
        }
        return *request.exitCode;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvanta"));
    QApplication::setOrganizationName(QStringLiteral("Orvanta"));
    QApplication::setApplicationVersion(QStringLiteral(ORVANTA_VERSION));
    // The desktop entry's name, so the desktop pairs the window with its menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(ORVANTA_APP_ID));
    // The window speaks the desktop's language where it has a translation,
    // the standard buttons of Qt's dialogs too; Italian and C keep the classic texts.
    const orv::WindowTranslations translations;

    useClassicStyleUnlessAsked(request.style);

    // A kill or the end of the session leaves the loop as "Esci" does: the
    // window is destroyed below, and what it kept for the run with it.
    const orv::SignalQuit signalQuit;
    int status = 0;
    {
        auto settings = std::make_shared<orv::WindowSettings>();
        orv::frmMiniature::Options options;
        options.programFolder = nativeOf(QCoreApplication::applicationDirPath());
        options.startFolder = orv::chooseStartFolder({request.folder, options.programFolder,
                                                      std::filesystem::path(ORVANTA_INSTALL_BINDIR),
                                                      settings->lastFolder(), nativeOf(QDir::homePath())});
        options.settings = settings;
        orv::frmMiniature window(options);
        window.show();
        // A file of another kind leaves the window on its folder.
        if (!request.file.empty() && !window.openPath(request.file))
            window.showNoIcons(request.file);
        status = QApplication::exec();
    }
    signalQuit.endByCaughtSignal();
    return status;
}
