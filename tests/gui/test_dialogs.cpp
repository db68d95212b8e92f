// SPDX-License-Identifier: MIT
// The real dialogs of the dialog service, driven as a user would: the Save As
// dialog's title, patterns, proposed name and added extension, the folder it
// insists on, the question before replacing, and the folder picker.
#include "main_window/QtDialogService.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using namespace orv;

namespace {

// Runs step on the next modal window that opens, once the event loop turns.
void onModal(std::function<void(QWidget *)> step, int tries = 200) {
    // Polls every 10 ms instead of waiting on a signal, so the step also runs on dialogs opened by
    // a blocking call made right after this one; each miss schedules a fresh attempt with one try
    // fewer, so after about 200 misses (roughly two seconds) it gives up silently and step never
    // runs.
    QTimer::singleShot(10, [step, tries] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            step(modal);
        } else if (tries > 0) {
            onModal(step, tries - 1);
        }
    });
}

// QVERIFY returns from this function on failure, so a missing dialog or edit leaves the dialog
// open rather than accepting it; the edit is found by its object name "fileNameEdit", so this only
// works on the widget-based file dialog.
void typeAndAccept(QWidget *modal, const QString &name) {
    auto *dialog = qobject_cast<QFileDialog *>(modal);
    QVERIFY(dialog);
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit);
    edit->setText(name);
    // Queued so the accept runs from the dialog's own event loop after the calling step has
    // returned, not in the middle of the timer callback.
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
}

// The fields follow the order of SaveRequest: title, proposed name, the filters with the first one
// expected selected, the extension to add without its dot, then the two remaining fields left
// empty.
DialogService::SaveRequest bitmapRequest() {
    return {QStringLiteral(" - Salva come bitmap"),
            QStringLiteral("shell323"),
            {QStringLiteral("File (*.bmp)"), QStringLiteral("File*.bmp (*.bmp)")},
            QStringLiteral("bmp"),
            nullptr,
            QString()};
}

} // namespace

class TestDialogs : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Made without a window, so its dialogs have no parent; dir is removed with its contents when
    // the test object goes.
    QtDialogService service;

private Q_SLOTS:
    void saveDialogShowsWhatItIsGiven() {
        QString title, proposed, filter;
        // Starts true so that the last check fails if the step never read the option.
        bool readOnlyOption = true;
        onModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            title = dialog->windowTitle();
            proposed = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
            filter = dialog->selectedNameFilter();
            readOnlyOption = dialog->testOption(QFileDialog::ReadOnly);
            // Points the dialog at the temporary folder so the accepted name resolves inside it
            // and not in the working directory.
            dialog->setDirectory(dir.path());
            typeAndAccept(modal, proposed);
        });
        const QString chosen = service.saveFileName(bitmapRequest());
        QCOMPARE(title, QStringLiteral(" - Salva come bitmap"));
        QCOMPARE(proposed, QStringLiteral("shell323"));
        QCOMPARE(filter, QStringLiteral("File (*.bmp)"));
        QVERIFY(!readOnlyOption);
        // Only "shell323" was typed, so the trailing ".bmp" comes from the request's extension.
        QCOMPARE(chosen, dir.filePath(QStringLiteral("shell323.bmp"))); // the extension is added
    }

    void aFolderThatDoesNotExistIsRefused() {
        bool warned = false;
        onModal([&](QWidget *modal) {
            // The subfolder "nowhere" is never created, so the dialog must refuse this name.
            typeAndAccept(modal, dir.filePath(QStringLiteral("nowhere/x.bmp")));
            onModal([&](QWidget *box) {
                warned = qobject_cast<QMessageBox *>(box) != nullptr;
                QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
                // Back in the dialog, which stayed open: cancel it.
                onModal([](QWidget *again) { QMetaObject::invokeMethod(again, "reject", Qt::QueuedConnection); });
            });
        });
        // The only way out is the final reject, so the call returns an empty string.
        QCOMPARE(service.saveFileName(bitmapRequest()), QString());
        QVERIFY(warned);
    }

    void replacingAFileIsAsked() {
        const QString existing = dir.filePath(QStringLiteral("old.bmp"));
        // An empty file is enough for the name to count as existing and trigger the question.
        QFile f(existing);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        bool asked = false;
        onModal([&](QWidget *modal) {
            typeAndAccept(modal, existing);
            onModal([&](QWidget *box) {
                auto *question = qobject_cast<QMessageBox *>(box);
                asked = question != nullptr;
                if (question)
                    question->button(QMessageBox::Yes)->click();
            });
        });
        // Answering Yes returns the existing path unchanged.
        QCOMPARE(service.saveFileName(bitmapRequest()), existing);
        QVERIFY(asked);
    }

    void namesInAMessageShowAsText() {
        // The markup must reach the user as literal characters, and the CRLF pair must come back
        // as a single newline.
        const QString text =
            QStringLiteral("<b>x</b><img src=\"/etc/hostname\">.bmp\r\nSalvato correttamente in.......");
        Qt::TextFormat format = Qt::AutoText;
        QString shown;
        onModal([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            format = box->textFormat();
            shown = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        service.messageBox(text, MessageButtons::Ok, MessageIcon::Information, QStringLiteral("Orvanta"));
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(shown, QStringLiteral("<b>x</b><img src=\"/etc/hostname\">.bmp\nSalvato correttamente in......."));

        // The warning about a folder that does not exist names the folder as it is.
        format = Qt::AutoText;
        onModal([&](QWidget *modal) {
            // The folder name carries markup and does not exist, so the warning must quote it
            // verbatim as plain text.
            typeAndAccept(modal, dir.filePath(QStringLiteral("<i>nowhere</i>/x.bmp")));
            onModal([&](QWidget *box) {
                auto *warning = qobject_cast<QMessageBox *>(box);
                QVERIFY(warning);
                format = warning->textFormat();
                shown = warning->text();
                QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
                onModal([](QWidget *again) { QMetaObject::invokeMethod(again, "reject", Qt::QueuedConnection); });
            });
        });
        QCOMPARE(service.saveFileName(bitmapRequest()), QString());
        QCOMPARE(format, Qt::PlainText);
        QVERIFY(shown.contains(QStringLiteral("<i>nowhere</i>")));
    }

    // The folder picker and the Save dialog open in the folder asked for, or
    // at home when it is not a folder, never where the program was started;
    // the picker takes folders only, and a cancel gives nothing.
    void dialogsOpenInTheFolderAskedForElseAtHome() {
        // Absolute form so it compares equal to what the dialog's directory() reports.
        const QString asked = QDir(dir.path()).absolutePath();
        const QString gone = dir.filePath(QStringLiteral("gone"));
        // Moving the working directory to the root lets the checks tell "opened at home" apart
        // from "opened where the program runs".
        QVERIFY(QDir::setCurrent(QDir::rootPath()));
        // start is captured by reference; that is sound only because each blocking dialog call
        // made right after startOf returns before the loop variable goes away. dirsOnly is
        // optional, so the Save dialog check skips the folder-only test.
        const auto startOf = [](QString &start, bool *dirsOnly = nullptr) {
            onModal([&start, dirsOnly](QWidget *modal) {
                auto *dialog = qobject_cast<QFileDialog *>(modal);
                QVERIFY(dialog);
                start = dialog->directory().absolutePath();
                if (dirsOnly)
                    *dirsOnly =
                        dialog->fileMode() == QFileDialog::Directory && dialog->testOption(QFileDialog::ShowDirsOnly);
                QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
            });
        };
        const QString title = QStringLiteral("Seleziona la directory di destinazione:");
        // Three cases: an existing folder, a path never created under the temporary folder, and an
        // empty string; the last two must both fall back to home.
        for (const auto &[folder, expected] :
             {std::pair{asked, asked}, std::pair{gone, QDir::homePath()}, std::pair{QString(), QDir::homePath()}}) {
            QString start;
            bool dirsOnly = false;
            startOf(start, &dirsOnly);
            // The step always rejects, so a cancelled picker must yield an empty string.
            QCOMPARE(service.browseFolder(title, folder), QString());
            QCOMPARE(start, expected);
            QVERIFY(dirsOnly);
            DialogService::SaveRequest request = bitmapRequest();
            request.startFolder = folder;
            startOf(start);
            // The same start rule is checked for the Save dialog through the request's
            // startFolder.
            QCOMPARE(service.saveFileName(request), QString());
            QCOMPARE(start, expected);
        }
    }

    // The size of every icon saved as PNG: the choices in order, the first
    // selected; the one taken, or nothing when cancelled.
    void aChoiceGivesItsIndex() {
        const DialogService::ChoiceRequest request{
            QStringLiteral(" - Salva tutte come PNG"),
            QStringLiteral("Dimensione delle immagini:"),
            {QStringLiteral("Tutte le dimensioni"), QStringLiteral("48x48"), QStringLiteral("16x16")}};
        QString title, first;
        QStringList shown;
        onModal([&](QWidget *modal) {
            // Takes the first combo box under the modal; the dialog is assumed to hold just one.
            auto *combo = modal->findChild<QComboBox *>();
            QVERIFY(combo);
            title = modal->windowTitle();
            first = combo->currentText();
            for (int i = 0; i < combo->count(); ++i)
                shown << combo->itemText(i);
            // Index 2 is "16x16", the last choice, which differs from the default at index 0.
            combo->setCurrentIndex(2);
            QMetaObject::invokeMethod(modal, "accept", Qt::QueuedConnection);
        });
        // The result is the index in the order of request.choices, not the text.
        QCOMPARE(service.choose(request), std::optional<int>(2));
        QCOMPARE(title, request.title);
        QCOMPARE(first, request.choices.front());
        QCOMPARE(shown, request.choices);
        // A second run with a reject checks that cancelling gives an empty optional, not an index.
        onModal([](QWidget *modal) { QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection); });
        QCOMPARE(service.choose(request), std::nullopt);
    }

    // The window a service is made with is the one every dialog of it opens over,
    // and a service whose window is gone opens them over none.
    void dialogsOpenOverTheServicesWindow() {
        // The window is never shown; it is only needed as the dialogs' parent.
        auto window = std::make_unique<QWidget>();
        QtDialogService over(window.get());
        QList<QWidget *> parents;
        // Stores each modal's parent and closes it; reject also serves the message box here.
        const auto recordAndClose = [&](QWidget *modal) {
            parents.append(modal->parentWidget());
            QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
        };
        onModal(recordAndClose);
        over.messageBox(QStringLiteral("x"), MessageButtons::Ok, MessageIcon::None, QStringLiteral("Orvanta"));
        onModal(recordAndClose);
        (void)over.saveFileName(bitmapRequest());
        onModal(recordAndClose);
        (void)over.browseFolder(QStringLiteral("Seleziona la directory di destinazione:"), QString());
        // One entry for each of the three dialog kinds, each parented to the same window.
        QCOMPARE(parents, (QList<QWidget *>{window.get(), window.get(), window.get()}));

        // Destroying the window while the service lives on: its next dialog must get no parent
        // rather than a dangling one.
        window.reset();
        parents.clear();
        onModal(recordAndClose);
        over.messageBox(QStringLiteral("x"), MessageButtons::Ok, MessageIcon::None, QStringLiteral("Orvanta"));
        QCOMPARE(parents, (QList<QWidget *>{nullptr}));
    }
};

// Builds the application object and runs each private slot as a test in declaration order; the moc
// include that follows is needed because the Q_OBJECT class lives in this source file.
QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
