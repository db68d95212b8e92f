// SPDX-License-Identifier: MIT
#pragma once

#include "modules/DialogService.h"

#include <memory>

namespace orv {

class WindowSettings;

// The real dialogs: Qt's message box, file dialog and folder picker. The Save
// dialog opens on the folder last saved into; both remember the one chosen.
class QtDialogService : public DialogService {
public:
    explicit QtDialogService(std::shared_ptr<WindowSettings> settings = nullptr) : settings_(std::move(settings)) {}
    MessageResult messageBox(QWidget *parent, const QString &text, MessageButtons buttons, MessageIcon icon,
                             const QString &title) override;
    QString saveFileName(QWidget *parent, const SaveRequest &request) override;
    QString browseFolder(QWidget *parent, const QString &title) override;
    void beep() override;

private:
    [[nodiscard]] QString lastSaveFolder() const;
    void rememberSaveFolder(const QString &folder);

    std::shared_ptr<WindowSettings> settings_;
};

} // namespace orv
