// SPDX-License-Identifier: MIT
#pragma once
// The program's general routines: path helpers, the check that a written file
// is there, and the Save As dialog.

#include <QString>
#include <QStringList>

namespace orv {

// The folder path with exactly one separator at its end.
[[nodiscard]] QString AggiungiBarra(const QString &path);
// True when the file can be opened for reading (it is opened and closed at once).
[[nodiscard]] bool EsisteFile(const QString &path);
// The folder part of a path, ending with its separator; a null string when the
// path holds no separator.
[[nodiscard]] QString EstraiPercorso(const QString &path);
// The name after the last separator ("" when the path ends with one); a null
// string when the path holds no separator.
[[nodiscard]] QString EstraiNomeFile(const QString &path);
// The file name cut before its first dot; the whole name when it has no dot; a
// null string when the path holds no separator.
[[nodiscard]] QString EstraiNomeBase(const QString &path);

class DialogService;

// The Save As dialog: the title, the proposed name, the described patterns
// (the first selected), the extension added to a name typed without one and
// the folder it opens in; it asks before replacing a file and wants a folder
// that exists. Returns the chosen path, or "" when the user cancels.
[[nodiscard]] QString FinestraSalva(DialogService &dialogs, const QString &title, const QString &proposedName,
                                    const QStringList &filters, const QString &defaultExtension,
                                    const QString &startFolder);

} // namespace orv
