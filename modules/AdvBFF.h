// SPDX-License-Identifier: MIT
#pragma once
// The folder picker.

#include <QString>

namespace orv {

class DialogService;

// The chosen folder from a tree that opens at startFolder and accepts
// file-system folders only; "" when the user cancels.
[[nodiscard]] QString SfogliaCartelle(DialogService &dialogs, const QString &title, const QString &startFolder);

} // namespace orv
