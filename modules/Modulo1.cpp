// SPDX-License-Identifier: MIT
#include "modules/Modulo1.h"

#include "modules/DialogService.h"
#include "platform/ByteSource.h"
#include "qt_adapter/QtAdapter.h"

#include <QDir>

namespace orv {

namespace {
// The platform's native separator, which every helper below splits and joins on; a path written
// with the other separator is not split by them.
QChar separator() {
    return QDir::separator();
}
} // namespace

// An empty path becomes the separator alone, since it does not end with one.
QString AggiungiBarra(const QString &path) {
    if (path.endsWith(separator()))
        return path;
    return path + separator();
}

// An empty path is answered false without trying to open anything.
bool EsisteFile(const QString &path) {
    if (path.isEmpty())
        return false;
    // A read-open that succeeds, closed again at once; never blocks on a FIFO.
    return FileSource::open(nativePath(path)).has_value();
}

// Keeps everything up to and including the last separator: "/home/a/b.ico" has its last separator
// at index 7, so left(8) gives "/home/a/".
QString EstraiPercorso(const QString &path) {
    const qsizetype p = path.lastIndexOf(separator());
    if (p < 0)
        return QString();
    return path.left(p + 1);
}

// For "/home/a/b.ico" the last separator is at 7 and mid(8) gives "b.ico"; a path ending with a
// separator gives an empty, non-null string.
QString EstraiNomeFile(const QString &path) {
    const qsizetype p = path.lastIndexOf(separator());
    if (p < 0)
        return QString();
    return path.mid(p + 1);
}

// isNull separates "no separator in the path" from an empty name; the cut is at the first dot, so
// "a.tar.gz" gives "a" and ".bashrc" gives "".
QString EstraiNomeBase(const QString &path) {
    const QString name = EstraiNomeFile(path);
    if (name.isNull())
        return QString();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

// Every argument is passed on unchanged in the request; the dialog service alone decides what is
// shown and returned.
QString FinestraSalva(DialogService &dialogs, const QString &title, const QString &proposedName,
                      const QStringList &filters, const QString &defaultExtension, const QString &startFolder) {
    return dialogs.saveFileName(
        DialogService::SaveRequest{title, proposedName, filters, defaultExtension, nullptr, startFolder});
}

} // namespace orv
