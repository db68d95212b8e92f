// SPDX-License-Identifier: MIT
#pragma once
// Every message box and system dialog of the program goes through one
// service owned by the main window, so tests can answer for the user. The
// window a dialog opens over is the service's own business: the real one is
// made with it (main_window/QtDialogService).

#include <QString>
#include <QStringList>

#include <optional>

namespace orv {

enum class MessageIcon { None, Information, Exclamation, Critical };
enum class MessageButtons { Ok, YesNo };
enum class MessageResult { Ok, Yes, No };

class DialogService {
public:
    virtual ~DialogService() = default;
    // Lines are separated by "\r\n", as the program writes its messages.
    virtual MessageResult messageBox(const QString &text, MessageButtons buttons, MessageIcon icon,
                                     const QString &title) = 0;

    struct SaveRequest {
        QString title;
        QString proposedName;
        QStringList filters; // "description (pattern)" strings, the first selected
        QString defaultSuffix;
        int *chosenFilter = nullptr; // when set, receives the index of the filter chosen
        QString startFolder;         // the folder the dialog opens in
    };
    // The chosen path, or "" when the user cancels.
    virtual QString saveFileName(const SaveRequest &request) = 0;
    // The chosen folder, starting at startFolder; "" when the user cancels.
    virtual QString browseFolder(const QString &title, const QString &startFolder) = 0;

    struct ChoiceRequest {
        QString title;
        QString label;
        QStringList choices; // the first selected
    };
    // The index of the choice taken, or nullopt when the user cancels.
    virtual std::optional<int> choose(const ChoiceRequest &request) = 0;
    // The system beep.
    virtual void beep() = 0;
};

} // namespace orv
