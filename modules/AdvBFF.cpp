// SPDX-License-Identifier: MIT
#include "modules/AdvBFF.h"

#include "modules/DialogService.h"

namespace orv {

QString SfogliaCartelle(DialogService &dialogs, QWidget *owner, const QString &title) {
    return dialogs.browseFolder(owner, title);
}

} // namespace orv
