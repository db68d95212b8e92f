// SPDX-License-Identifier: MIT
#include "main_window/QtDialogService.h"

#include "main_window/WindowSettings.h"
#include "modules/WindowTexts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

#include <algorithm>

namespace orv {

namespace {

// The folder a dialog is asked to open in, or the home folder when that is
// not one (never the process's working folder).
QString existingFolderOr(const QString &folder) {
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    return QDir::homePath();
}

} // namespace

MessageResult QtDialogService::messageBox(const QString &text, MessageButtons buttons, MessageIcon icon,
                                          const QString &title) {
    QMessageBox box(parent_);
    box.setWindowTitle(title);
    // The texts carry file and folder names: shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    QString shown = text;
    box.setText(shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    switch (icon) {
    case MessageIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case MessageIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MessageIcon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case MessageIcon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    if (buttons == MessageButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes ? MessageResult::Yes : MessageResult::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MessageResult::Ok;
}

QString QtDialogService::saveFileName(const SaveRequest &request) {
    QFileDialog dialog(parent_, request.title);
    // Qt's own dialog everywhere: the same questions and the same Italian texts
    // on every desktop, and no read-only option.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(request.filters);
    if (!request.filters.isEmpty())
        dialog.selectNameFilter(request.filters.front());
    dialog.setDefaultSuffix(request.defaultSuffix);
    dialog.setDirectory(existingFolderOr(request.startFolder));
    dialog.selectFile(request.proposedName);
    // Qt asks before replacing an existing file unless told not to.
    dialog.setOption(QFileDialog::ReadOnly, false);
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString(QLatin1String(""));
        const QString chosen = dialog.selectedFiles().front();
        // A name typed into a folder that does not exist is refused and the dialog stays open.
        if (QFileInfo(chosen).dir().exists()) {
            rememberSaveFolder(QFileInfo(chosen).absolutePath());
            if (request.chosenFilter)
                *request.chosenFilter =
                    std::max(0, static_cast<int>(request.filters.indexOf(dialog.selectedNameFilter())));
            return chosen;
        }
        QMessageBox warning(QMessageBox::Warning, request.title,
                            texts::folderMissingText(QFileInfo(chosen).absolutePath()), QMessageBox::Ok, &dialog);
        warning.setTextFormat(Qt::PlainText);
        warning.exec();
    }
}

QString QtDialogService::browseFolder(const QString &title, const QString &startFolder) {
    QFileDialog dialog(parent_, title);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // The folder chosen is remembered for the next run's saves.
    dialog.setDirectory(existingFolderOr(startFolder));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString(QLatin1String(""));
    rememberSaveFolder(dialog.selectedFiles().front());
    return dialog.selectedFiles().front();
}

std::optional<int> QtDialogService::choose(const ChoiceRequest &request) {
    QInputDialog dialog(parent_);
    dialog.setWindowTitle(request.title);
    dialog.setLabelText(request.label);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setComboBoxItems(request.choices);
    dialog.setComboBoxEditable(false);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const qsizetype chosen = request.choices.indexOf(dialog.textValue());
    return chosen < 0 ? std::nullopt : std::optional<int>(static_cast<int>(chosen));
}

void QtDialogService::rememberSaveFolder(const QString &folder) {
    if (settings_)
        settings_->setLastSaveFolder(std::filesystem::path(QFile::encodeName(folder).toStdString()));
}

} // namespace orv

namespace orv {

void QtDialogService::beep() {
    QApplication::beep();
}

} // namespace orv
