// SPDX-License-Identifier: MIT
#include "modules/AdvBFF.h"

#include "modules/DialogService.h"

namespace orv {

// Forwards to the dialog service, so a test's own service can answer this picker in place of the
// user.
QString SfogliaCartelle(DialogService &dialogs, const QString &title, const QString &startFolder) {
    return dialogs.browseFolder(title, startFolder);
}

} // namespace orv
