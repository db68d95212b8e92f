// SPDX-License-Identifier: MIT
#pragma once
// The window's language: its own translation for the user's locale, and Qt's
// (the standard buttons and dialogs of qtbase) for the same language.

#include <QLocale>
#include <QTranslator>

namespace orv {

class WindowTranslations {
public:
    // Italian and the C/POSIX locale keep the classic texts (the sources);
    // a language with a translation gets it; any other falls back to English,
    // the one complete translation, rather than to Italian. Installs the
    // translators into the running application.
    explicit WindowTranslations(const QLocale &locale = QLocale());
    ~WindowTranslations();
    WindowTranslations(const WindowTranslations &) = delete;
    WindowTranslations &operator=(const WindowTranslations &) = delete;

    // The language the window speaks: Italian for the classic texts.
    [[nodiscard]] QLocale::Language language() const { return language_; }

private:
    QTranslator window_;
    QTranslator qt_;
    QLocale::Language language_ = QLocale::Italian;
};

// The folders searched for orvanta_LANG.qm, first to last: the translations
// built into the program, then the installed ones.
[[nodiscard]] QStringList translationFolders();

} // namespace orv
