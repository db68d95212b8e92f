// SPDX-License-Identifier: MIT
#pragma once

#include "modules/DialogService.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace orv {

class WindowSettings;

// The real dialogs: Qt's message box, file dialog and folder picker, over the
// window given when the service is made (none: over no window). The Save
// dialog and the folder picker open on the folder they are asked for (the
// home folder when it is gone); both remember the one chosen.
class QtDialogService : public DialogService {
public:
    explicit QtDialogService(QWidget *parent = nullptr, std::shared_ptr<WindowSettings> settings = nullptr)
        : parent_(parent), settings_(std::move(settings)) {}
    MessageResult messageBox(const QString &text, MessageButtons buttons, MessageIcon icon,
                             const QString &title) override;
    QString saveFileName(const SaveRequest &request) override;
    QString browseFolder(const QString &title, const QString &startFolder) override;
    std::optional<int> choose(const ChoiceRequest &request) override;
    void beep() override;

private:
    void rememberSaveFolder(const QString &folder);

    // The window may go before the last copy of the service does.
    QPointer<QWidget> parent_;
    std::shared_ptr<WindowSettings> settings_;
};

} // namespace orv
