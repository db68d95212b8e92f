// SPDX-License-Identifier: MIT
#include "modules/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace orv {

namespace {

bool loadWindowTranslation(QTranslator &translator, const QLocale &locale) {
    for (const QString &folder : translationFolders())
        if (translator.load(locale, QStringLiteral("orvanta"), QStringLiteral("_"), folder))
            return true;
    return false;
}

} // namespace

QStringList translationFolders() {
    // Those built in match the program's texts; the installed folder adds
    // languages translated after the program was built.
    QStringList folders{QStringLiteral(":/i18n")};
#ifdef ORVANTA_TRANSLATIONS_DIR
    folders << QStringLiteral(ORVANTA_TRANSLATIONS_DIR);
#endif
    return folders;
}

WindowTranslations::WindowTranslations(const QLocale &locale) {
    QLocale qtLocale(QLocale::Italian);
    const QLocale::Language asked = locale.language();
    if (asked != QLocale::C && asked != QLocale::Italian &&
        (loadWindowTranslation(window_, locale) || loadWindowTranslation(window_, QLocale(QLocale::English)))) {
        // The language of the file found, which may be a later one of the
        // user's list (LANGUAGE=de:en) or the English fallback.
        qtLocale = QLocale(window_.language());
        language_ = qtLocale.language();
        QCoreApplication::installTranslator(&window_);
    }
    // Qt's own texts in the window's language; English needs none.
    if (language_ != QLocale::English && qt_.load(qtLocale, QStringLiteral("qtbase"), QStringLiteral("_"),
                                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qt_);
}

WindowTranslations::~WindowTranslations() {
    QCoreApplication::removeTranslator(&qt_);
    QCoreApplication::removeTranslator(&window_);
}

} // namespace orv
