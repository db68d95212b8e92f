#pragma once

#include "DialogService.h"

namespace orv {

// The real dialogs: Qt's message box, file dialog and folder picker.
class QtDialogService : public DialogService {
public:
    MessageResult messageBox(QWidget *parent, const QString &text, MessageButtons buttons, MessageIcon icon,
                             const QString &title) override;
    QString saveFileName(QWidget *parent, const SaveRequest &request) override;
    QString browseFolder(QWidget *parent, const QString &title) override;
    void beep() override;
};

} // namespace orv
