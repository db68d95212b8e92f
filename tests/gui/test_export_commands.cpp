// SPDX-License-Identifier: MIT
// The export commands of the main window's session, without a widget, with
// a fake dialog service and temporary folders: names, files read back,
// messages, cancels and failures.
#include "TestSupport.h"
#include "liborvanta/GroupExport.h"
#include "modules/ExportCommands.h"
#include "modules/MiniatureSession.h"
#include "modules/Translations.h"
#include "modules/WindowTexts.h"
#include "platform/IconLibrary.h"
#include "platform/ResourceDirectory.h"
#include "support/HostileFiles.h"
#include "support/Icotool.h"
#include "support/Libraries.h"
#include "support/PeBuilder.h"

#include <QClipboard>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <fstream>
#include <numeric>
#include <set>
#include <system_error>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace orv;
using namespace orv::test;

namespace {

// Icon i is a solid colour (red, green, blue in turn) with a transparent left half.
Bytes peWithIcons(int n) {
    return buildPeWithIcons(
        n,
        [](int i) {
            return std::array<std::uint32_t, 3>{0x00FF0000u, 0x0000FF00u, 0x000000FFu}[i % 3];
        },
        true);
}

// Root writes through any permission bits. While a test holds this, the thread
// gives up the capabilities that let it (and takes them back after), so a
// read-only folder refuses a write as it would for any user.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride() {
        if (syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        lowered_ = syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~WithoutPermissionOverride() {
        if (lowered_)
            syscall(SYS_capset, &header_, saved_);
    }
    WithoutPermissionOverride(const WithoutPermissionOverride &) = delete;
    WithoutPermissionOverride &operator=(const WithoutPermissionOverride &) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
};

// Files whose icons ask for far more work than their size holds. Pixels:
// eight groups, each its own 1024 by 1024 PNG, decoded (and drawn at 32) one
// by one. Stored: six groups that all name one group of 64 entries of one
// 1024 by 1024 PNG, so each icon as stored takes over a megabyte. One group:
// a single group of 512 entries of that image.
// MissingImage is no attack: a group of two images whose second is not in
// the file, which can be drawn but not saved as stored.
enum class Hostile { Pixels, Stored, OneGroup, MissingImage };

Bytes hostileFile(Hostile kind) {
    switch (kind) {
    case Hostile::Pixels:
        return hostile::distinctPngsPe(8, 1024);
    case Hostile::Stored:
        return hostile::sharedPe({.groupNames = 6,
                                  .groupEntries = 64,
                                  .iconNames = 64,
                                  .image = hostile::pngImage(1024, 1024),
                                  .groupSide = 256});
    case Hostile::OneGroup:
        break;
    case Hostile::MissingImage:
        return hostile::sharedPe({.groupEntries = 2, .iconNames = 1, .image = hostile::smallDib()});
    }
    return hostile::sharedPe({.groupNames = 1,
                              .groupEntries = 512,
                              .iconNames = 512,
                              .image = hostile::pngImage(1024, 1024),
                              .groupSide = 256});
}

// Every file of a folder, the hidden ones (a batch's temporaries) too.
QStringList everyFileIn(const QString &folder) {
    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    files.sort();
    return files;
}

const QString kTooMuchWork = QStringLiteral("Attenzione: il file richiede troppo lavoro per la sua dimensione.\r\n");

} // namespace

Q_DECLARE_METATYPE(Hostile)

class TestExport : public QObject {
    Q_OBJECT

    QTemporaryDir sandbox;
    std::shared_ptr<FakeDialogs> dialogs;
    std::unique_ptr<MiniatureSession> session;
    std::set<QString> missing; // files the check phase must not find

    QString dir(const char *name) const { return sandboxFolder(sandbox, QString::fromLatin1(name)); }

    // Shows a hostile file of the kind as the current one; its path.
    QString showHostile(Hostile kind) {
        const QString path = dir("hostile") + QStringLiteral("/Hostile.dll");
        writeBytes(path.toStdString(), hostileFile(kind));
        (void)session->setResults({path.toStdString()});
        if (!session->showFile(0, FileType::Dll))
            return {};
        session->MostraIcone(0);
        return path;
    }

private Q_SLOTS:
    void init() {
        dialogs = std::make_shared<FakeDialogs>();
        missing.clear();
        session = std::make_unique<MiniatureSession>(MiniatureSession::Seams{
            dialogs, [this](const QString &p) { return !missing.count(p) && QFile::exists(p); }, {}, {}});
        const QString src = dir("src");
        writeBytes((src + QStringLiteral("/Shell32.DLL")).toStdString(), peWithIcons(12));
        (void)session->setResults({(src + QStringLiteral("/Shell32.DLL")).toStdString()});
        QVERIFY(session->showFile(0, FileType::Dll));
        session->MostraIcone(0);
        QCOMPARE(session->NumIcone(), 12);
    }
    void cleanup() { session.reset(); }

    void copyPutsTheBitmapOnTheClipboard() {
        session->setIconaCorrente(4);
        session->setShowMessages(false);
        session->runMenuCommand(MenuCommand::CopyToClipboard);
        QVERIFY2(dialogs->messages.empty(), "no confirmation while the box is clear");
        const QImage clip = QGuiApplication::clipboard()->image();
        QCOMPARE(clip.size(), QSize(32, 32));
        QCOMPARE(clip.pixelColor(3, 3), QColor(255, 255, 255)); // transparent half: the background
        QCOMPARE(clip.pixelColor(25, 3), colourOf(4));
        session->setShowMessages(true);
        session->runMenuCommand(MenuCommand::CopyToClipboard);
        QCOMPARE(dialogs->messages.size(), std::size_t{1});
        QCOMPARE(dialogs->messages[0].text, QStringLiteral("Icona copiata nella clipboard"));
        QCOMPARE(dialogs->messages[0].title, QStringLiteral("Orvanta"));
        QVERIFY(dialogs->messages[0].icon == MessageIcon::Information);
    }

    void singleSavesProposeTheNameAndWriteTheFile() {
        const QString out = dir("single");
        session->setIconaCorrente(3);
        dialogs->saveAnswers = {out + QStringLiteral("/shell323.bmp"), out + QStringLiteral("/x.ico")};
        session->runMenuCommand(MenuCommand::SaveBitmap);
        QCOMPARE(dialogs->saveRequests.size(), std::size_t{1});
        const auto &bmpRequest = dialogs->saveRequests[0];
        QCOMPARE(bmpRequest.title, QStringLiteral(" - Salva come bitmap"));
        QCOMPARE(bmpRequest.proposedName, QStringLiteral("shell323"));
        QCOMPARE(bmpRequest.defaultSuffix, QStringLiteral("bmp"));
        QCOMPARE(bmpRequest.filters.front(), QStringLiteral("File (*.bmp)"));
        QCOMPARE(dialogs->messages.size(), std::size_t{1});
        QCOMPARE(dialogs->messages[0].text,
                 QStringLiteral("shell323.bmp\r\nSalvato correttamente in.......\r\n\r\n") + out + QStringLiteral("/"));
        const QImage bmp(out + QStringLiteral("/shell323.bmp"));
        QCOMPARE(bmp.size(), QSize(32, 32));
        QCOMPARE(bmp.pixelColor(3, 3), QColor(255, 255, 255));
        QCOMPARE(bmp.pixelColor(25, 20), colourOf(3));
        QCOMPARE(QGuiApplication::clipboard()->image().pixelColor(25, 20), colourOf(3));

        session->setShowMessages(false);
        session->runMenuCommand(MenuCommand::SaveIcon);
        QCOMPARE(dialogs->saveRequests[1].title, QStringLiteral(" - Salva come icona"));
        QCOMPARE(dialogs->saveRequests[1].defaultSuffix, QStringLiteral("ico"));
        QCOMPARE(dialogs->messages.size(), std::size_t{1}); // no confirmation while the box is clear
        const QImage ico(out + QStringLiteral("/x.ico"), "ICO");
        QCOMPARE(ico.size(), QSize(32, 32));
        QCOMPARE(qAlpha(ico.pixel(3, 3)), 0);
        QCOMPARE(ico.pixelColor(25, 20), colourOf(3)); // pure colours survive the 16-colour palette
    }

    void cancelledDialogsWriteAndShowNothing() {
        session->setIconaCorrente(1);
        session->setSelezione({1, 2});
        for (MenuCommand command :
             {MenuCommand::SaveBitmap, MenuCommand::SaveIcon, MenuCommand::SaveAllBitmaps, MenuCommand::SaveAllIcons,
              MenuCommand::SaveSelectionBitmaps, MenuCommand::SaveSelectionIcons})
            session->runMenuCommand(command);
        QVERIFY(dialogs->messages.empty());
        QCOMPARE(dialogs->saveRequests.size(), std::size_t{2});
        QCOMPARE(dialogs->folderTitles.size(), std::size_t{4});
        QCOMPARE(dialogs->folderTitles[0], QStringLiteral("Seleziona la directory di destinazione:"));
        QVERIFY(filesIn(sandbox.path()).isEmpty());
    }

    void anIconIndexPastTheLastDoesNothingButBatchesStillRun() {
        session->setIconaCorrente(40); // left from a file with more icons
        dialogs->saveAnswers = {sandbox.filePath(QStringLiteral("never.bmp"))};
        session->runMenuCommand(MenuCommand::SaveBitmap);
        QVERIFY(dialogs->saveRequests.empty());
        const QString out = dir("stale");
        dialogs->folderAnswers = {out};
        session->runMenuCommand(MenuCommand::SaveAllIcons);
        QCOMPARE(filesIn(out).size(), 12);
    }

    void batchesNameByIndexOrBySelection() {
        const QString all = dir("all");
        const QString sel = dir("sel");
        const QString selIco = dir("selico");
        session->setSelezione({5, 2, 9});
        dialogs->folderAnswers = {all, sel + QStringLiteral("/"), selIco};
        session->setShowMessages(true);
        session->runMenuCommand(MenuCommand::SaveAllBitmaps);
        QStringList expected;
        for (int i = 0; i < 12; ++i)
            expected << QStringLiteral("shell32%1.bmp").arg(i);
        expected.sort();
        QCOMPARE(filesIn(all), expected);
        QCOMPARE(dialogs->messages.back().text,
                 QStringLiteral("Tutte le 12 bitmap, sono state salvate correttamente in:\r\n") + all +
                     QStringLiteral("/"));
        QCOMPARE(QGuiApplication::clipboard()->image().pixelColor(25, 3), colourOf(11)); // the last icon's bitmap

        session->runMenuCommand(MenuCommand::SaveSelectionBitmaps); // the folder already ends with its separator
        QCOMPARE(filesIn(sel), (QStringList{"shell321.bmp", "shell322.bmp", "shell323.bmp"}));
        QCOMPARE(QImage(sel + QStringLiteral("/shell321.bmp")).pixelColor(25, 3), colourOf(5));
        QCOMPARE(QImage(sel + QStringLiteral("/shell323.bmp")).pixelColor(25, 3), colourOf(9));
        QVERIFY(dialogs->messages.back().text.endsWith(sel + QStringLiteral("/")));
        QVERIFY(!dialogs->messages.back().text.endsWith(QStringLiteral("//")));

        session->setShowMessages(false);
        const std::size_t shown = dialogs->messages.size();
        session->runMenuCommand(MenuCommand::SaveSelectionIcons);
        QCOMPARE(filesIn(selIco), (QStringList{"shell320.ico", "shell321.ico", "shell322.ico"}));
        QCOMPARE(QImage(selIco + QStringLiteral("/shell322.ico"), "ICO").pixelColor(25, 3), colourOf(9));
        QCOMPARE(dialogs->messages.size(), shown); // no summary while the box is clear
    }

    void icotoolReadsTheBatch() {
        const QString out = dir("icotool");
        dialogs->folderAnswers = {out};
        session->runMenuCommand(MenuCommand::SaveAllIcons);
        const IcotoolListing listed = icotoolList((out + QStringLiteral("/shell327.ico")).toStdString());
        QVERIFY2(listed.code == 0, listed.err.c_str());
        QCOMPARE(listed.entries.size(), std::size_t{1});
        QCOMPARE(listed.entries[0].line, "--icon --index=1 --width=32 --height=32 --bit-depth=4 --palette-size=16");
    }

    void aMissingFileGivesTheWarningSummaryWithTheWholeCount() {
        const QString out = dir("missing");
        missing.insert(out + QStringLiteral("/shell325.ico"));
        dialogs->folderAnswers = {out};
        session->runMenuCommand(MenuCommand::SaveAllIcons);
        QCOMPARE(dialogs->messages.size(), std::size_t{1});
        QCOMPARE(dialogs->messages[0].text,
                 QStringLiteral("Attenzione:\r\nnon tutte le 12 iconasono state salvate correttamente in:\r\n") + out +
                     QStringLiteral("/"));
        QVERIFY(dialogs->messages[0].icon == MessageIcon::Critical);

        missing.insert(sandbox.filePath(QStringLiteral("one.bmp")));
        dialogs->saveAnswers = {sandbox.filePath(QStringLiteral("one.bmp"))};
        session->runMenuCommand(MenuCommand::SaveBitmap);
        QCOMPARE(dialogs->messages.back().text, QStringLiteral("Attenzione: Il file NON è stato salvato!"));
        QVERIFY(dialogs->messages.back().icon == MessageIcon::Exclamation);
    }

    // Each batch has one work budget, as one call of the command line: it
    // stops where that runs out, says so with how many icons it saved, and
    // keeps the files of those icons whole, no temporary left beside them.
    void batchesStopAtTheWorkBudgetKeepingWholeFiles_data() {
        QTest::addColumn<MenuCommand>("command");
        QTest::addColumn<Hostile>("kind");
        QTest::addColumn<bool>("selectAll");
        QTest::addColumn<int>("firstNumber");
        QTest::addColumn<QString>("suffix");    // after each file's number
        QTest::addColumn<QByteArray>("format"); // as Qt reads it; empty: the icon as stored
        QTest::addColumn<QSize>("size");
        QTest::newRow("all bitmaps") << MenuCommand::SaveAllBitmaps << Hostile::Pixels << false << 0
                                     << QStringLiteral(".bmp") << QByteArray("BMP") << QSize(32, 32);
        QTest::newRow("all icons") << MenuCommand::SaveAllIcons << Hostile::Pixels << false << 0
                                   << QStringLiteral(".ico") << QByteArray("ICO") << QSize(32, 32);
        QTest::newRow("selected bitmaps") << MenuCommand::SaveSelectionBitmaps << Hostile::Pixels << true << 1
                                          << QStringLiteral(".bmp") << QByteArray("BMP") << QSize(32, 32);
        QTest::newRow("selected icons") << MenuCommand::SaveSelectionIcons << Hostile::Pixels << true << 0
                                        << QStringLiteral(".ico") << QByteArray("ICO") << QSize(32, 32);
        QTest::newRow("selected as PNG") << MenuCommand::SavePng << Hostile::Pixels << true << 1
                                         << QStringLiteral("-1024x1024-32.png") << QByteArray("PNG")
                                         << QSize(1024, 1024);
        QTest::newRow("all as PNG") << MenuCommand::SaveAllPng << Hostile::Pixels << false << 0
                                    << QStringLiteral("-1024x1024-32.png") << QByteArray("PNG") << QSize(1024, 1024);
        QTest::newRow("selected as stored") << MenuCommand::SaveOriginal << Hostile::Stored << true << 0
                                            << QStringLiteral(".ico") << QByteArray() << QSize();
    }
    void batchesStopAtTheWorkBudgetKeepingWholeFiles() {
        QFETCH(MenuCommand, command);
        QFETCH(Hostile, kind);
        QFETCH(bool, selectAll);
        QFETCH(int, firstNumber);
        QFETCH(QString, suffix);
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);
        QVERIFY(!showHostile(kind).isEmpty());
        const int total = session->NumIcone();
        if (selectAll) {
            std::vector<int> every(static_cast<std::size_t>(total));
            std::iota(every.begin(), every.end(), 0);
            session->setSelezione(every);
        }
        const QString out = dir(QTest::currentDataTag());
        dialogs->folderAnswers = {out};
        dialogs->choiceAnswers = {0}; // every icon as PNG: every size
        session->runMenuCommand(command);

        // One file for each icon saved, the first ones of the batch.
        const QStringList written = everyFileIn(out);
        const int saved = static_cast<int>(written.size());
        QVERIFY2(saved > 0 && saved < total, qPrintable(QStringLiteral("%1 of %2 saved").arg(saved).arg(total)));
        QStringList expected;
        for (int n = 0; n < saved; ++n)
            expected << QStringLiteral("hostile%1").arg(firstNumber + n) + suffix;
        expected.sort();
        QCOMPARE(written, expected);
        QCOMPARE(dialogs->messages.size(), std::size_t{1});
        QCOMPARE(dialogs->messages[0].text,
                 kTooMuchWork + QStringLiteral("Esportazione interrotta: salvate %1 icone su %2 in:\r\n%3/")
                                    .arg(saved)
                                    .arg(total)
                                    .arg(out));
        QVERIFY(dialogs->messages[0].icon == MessageIcon::Exclamation);

        for (const QString &name : written) {
            const QString path = out + QLatin1Char('/') + name;
            if (format.isEmpty()) {
                // Every icon of this file is the one stored group, byte for byte.
                const IconLibrary lib = test::shownLibrary(showHostile(kind).toStdString());
                const auto ico = encodeOriginalIco(*lib.group(0), lib.kind());
                QVERIFY(ico);
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadOnly));
                QCOMPARE(file.readAll(),
                         QByteArray(reinterpret_cast<const char *>(ico->data()), static_cast<qsizetype>(ico->size())));
            } else {
                QCOMPARE(QImage(path, format.constData()).size(), size);
            }
        }
    }

    // A single save that its budget cannot pay for writes nothing and says so.
    void aSingleSavePastTheWorkBudgetWritesNothing() {
        QVERIFY(!showHostile(Hostile::OneGroup).isEmpty());
        session->setIconaCorrente(0);
        const QString out = dir("pastTheBudget");
        // Every stored size and the icon as stored: 512 copies of the image.
        dialogs->saveAnswers = {out + QStringLiteral("/every.png"), out + QStringLiteral("/stored.ico")};
        session->runMenuCommand(MenuCommand::SavePng);
        session->runMenuCommand(MenuCommand::SaveOriginal);
        QCOMPARE(dialogs->saveRequests.size(), std::size_t{2});
        QCOMPARE(dialogs->messages.size(), std::size_t{2});
        for (const auto &message : dialogs->messages) {
            QCOMPARE(message.text, kTooMuchWork + QStringLiteral("Il file NON è stato salvato."));
            QVERIFY(message.icon == MessageIcon::Exclamation);
        }
        QCOMPARE(everyFileIn(out), QStringList());
    }

    // A drag of every icon makes them under one budget too: it carries the
    // first ones, each a whole PNG, and stops there.
    void aDragStopsAtTheWorkBudget() {
        QVERIFY(!showHostile(Hostile::Pixels).isEmpty());
        std::vector<int> every(static_cast<std::size_t>(session->NumIcone()));
        std::iota(every.begin(), every.end(), 0);
        const auto mime = session->dragMimeData(every);
        const QList<QUrl> urls = mime->urls();
        QVERIFY2(!urls.isEmpty() && urls.size() < session->NumIcone(), qPrintable(QString::number(urls.size())));
        for (int k = 0; k < urls.size(); ++k) {
            QCOMPARE(urls[k].fileName(), QStringLiteral("hostile%1.png").arg(k));
            QCOMPARE(QImage(urls[k].toLocalFile(), "PNG").size(), QSize(1024, 1024));
        }
        QVERIFY(QImage::fromData(mime->data(QStringLiteral("image/png")), "PNG").size() == QSize(1024, 1024));
    }

    void aFolderThatCannotBeWrittenShowsTheErrorInItalian() {
        auto error = [](const char *text, int number) {
            return QStringLiteral("Il salvataggio dell'immagine dell'icona non è stato\r\n"
                                  "possibile perchè si è verificato il seguente errore:\r\n") +
                   QString::fromUtf8(text) + QStringLiteral("\r\nErrore nunero : ") + QString::number(number);
        };
        dialogs->saveAnswers = {sandbox.filePath(QStringLiteral("no/such/folder/a.bmp"))};
        session->runMenuCommand(MenuCommand::SaveBitmap);
        QCOMPARE(dialogs->messages.size(), std::size_t{1});
        QCOMPARE(dialogs->messages[0].text, error("Il file o la cartella non esiste", ENOENT));
        QVERIFY(dialogs->messages[0].icon == MessageIcon::Critical);
        // A batch into a folder that is a file stops at its first error, without a summary.
        QFile blocker(sandbox.filePath(QStringLiteral("afile")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        dialogs->folderAnswers = {blocker.fileName()};
        session->runMenuCommand(MenuCommand::SaveAllBitmaps);
        QCOMPARE(dialogs->messages.size(), std::size_t{2});
        QCOMPARE(dialogs->messages[1].text, error("Non è una cartella", ENOTDIR));

        // A folder without write permission, for a single save and for a batch.
        const QString locked = dir("locked");
        QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const WithoutPermissionOverride asAUser;
        dialogs->saveAnswers = {locked + QStringLiteral("/a.bmp")};
        session->runMenuCommand(MenuCommand::SaveBitmap);
        dialogs->folderAnswers = {locked};
        session->runMenuCommand(MenuCommand::SaveAllIcons);
        QCOMPARE(dialogs->messages.size(), std::size_t{4});
        QCOMPARE(dialogs->messages[2].text, error("Permesso negato", EACCES));
        QCOMPARE(dialogs->messages[3].text, error("Permesso negato", EACCES));
        QVERIFY(filesIn(locked).isEmpty());
    }

    // A failure the system did not explain (the icon's second image is not
    // in the file, so it cannot be saved as stored) is told in the window's
    // words for its kind, with no error number, in either language.
    void aFailureWithoutASystemNumberShowsNone() {
        QVERIFY(!showHostile(Hostile::MissingImage).isEmpty());
        session->setIconaCorrente(0);
        const QString out = dir("missingImage");
        dialogs->saveAnswers = {out + QStringLiteral("/stored.ico"), out + QStringLiteral("/stored.ico")};
        session->runMenuCommand(MenuCommand::SaveOriginal);
        {
            const WindowTranslations english(QLocale(QLocale::English, QLocale::UnitedStates));
            session->runMenuCommand(MenuCommand::SaveOriginal);
        }
        QCOMPARE(dialogs->messages.size(), std::size_t{2});
        QCOMPARE(dialogs->messages[0].text, QStringLiteral("Il salvataggio dell'immagine dell'icona non è stato\r\n"
                                                           "possibile perchè si è verificato il seguente errore:\r\n"
                                                           "L'icona non ha un'immagine leggibile"));
        QCOMPARE(dialogs->messages[1].text, QStringLiteral("The image of the icon could not be saved\r\n"
                                                           "because of the following error:\r\n"
                                                           "The icon has no image that can be read"));
        QVERIFY(dialogs->messages[0].icon == MessageIcon::Critical);
        QCOMPARE(everyFileIn(out), QStringList());
    }

    // Every kind of failure has words of its own in both languages; the
    // number shown is the system's, and only when it gave one.
    void everyKindOfFailureHasItsOwnWords() {
        std::set<QString> italian, english;
        for (int k = 1; k <= kLastErrorKind; ++k) {
            const Error error(static_cast<ErrorKind>(k));
            QVERIFY(!texts::shownErrorNumber(error));
            const QString words = texts::reasonText(error);
            QCOMPARE(words, texts::kindReasonText(error.kind));
            QVERIFY2(italian.insert(words).second, qPrintable(words));
            const WindowTranslations translation(QLocale(QLocale::English, QLocale::UnitedStates));
            const QString translated = texts::kindReasonText(error.kind);
            QVERIFY2(translated != words && english.insert(translated).second, qPrintable(translated));
        }
        // A command on cursors says "cursor" where one on icons says "icon";
        // every other reason is the same.
        for (int k = 1; k <= kLastErrorKind; ++k) {
            const Error error(static_cast<ErrorKind>(k));
            const bool own = error.kind == ErrorKind::NoImage || error.kind == ErrorKind::NoSuchGroup;
            QCOMPARE(texts::cursorReasonText(error) != texts::reasonText(error), own);
        }
        QCOMPARE(texts::cursorReasonText(Error(ErrorKind::NoImage)),
                 QStringLiteral("Il cursore non ha un'immagine leggibile"));
        {
            const WindowTranslations translation(QLocale(QLocale::English, QLocale::UnitedStates));
            QCOMPARE(texts::cursorReasonText(Error(ErrorKind::NoSuchGroup)),
                     QStringLiteral("The cursor is no longer in the file"));
        }
        const Error refused = Error::fromErrno(EACCES, ErrorKind::WriteFailed);
        QVERIFY(texts::shownErrorNumber(refused) == std::optional<int>(EACCES));
        QCOMPARE(texts::reasonText(refused), QStringLiteral("Permesso negato"));
        QVERIFY(texts::errorText(QStringLiteral("x"), std::nullopt).endsWith(QStringLiteral(":\r\nx")));
    }

    // A folder, or something else that is not a file, where the file is to
    // go: the box says what is in the way, not that a file exists; in
    // English the whole box is English, the system's reasons too.
    void whatStandsWhereTheFileIsToGoIsNamed() {
        auto error = [](const QString &reason, int number) {
            return QStringLiteral("Il salvataggio dell'immagine dell'icona non è stato\r\n"
                                  "possibile perchè si è verificato il seguente errore:\r\n") +
                   reason + QStringLiteral("\r\nErrore nunero : ") + QString::number(number);
        };
        auto englishError = [](const QString &reason, int number) {
            return QStringLiteral("The image of the icon could not be saved\r\nbecause of the following error:\r\n") +
                   reason + QStringLiteral("\r\nError number: ") + QString::number(number);
        };
        const QString out = dir("obstacles");
        QVERIFY(QDir(out).mkpath(QStringLiteral("shell323.bmp")));
        QVERIFY(QDir(out).mkpath(QStringLiteral("shell321.bmp")));
        QCOMPARE(mkfifo(QFile::encodeName(out + QStringLiteral("/x.ico")).constData(), 0600), 0);
        session->setIconaCorrente(3);
        dialogs->saveAnswers = {out + QStringLiteral("/shell323.bmp"), out + QStringLiteral("/x.ico")};
        session->runMenuCommand(MenuCommand::SaveBitmap);
        session->runMenuCommand(MenuCommand::SaveIcon);
        dialogs->folderAnswers = {out};
        session->runMenuCommand(MenuCommand::SaveAllBitmaps);
        QCOMPARE(dialogs->messages.size(), std::size_t{3});
        QCOMPARE(dialogs->messages[0].text, error(QStringLiteral("Esiste già una cartella con questo nome"), EEXIST));
        QCOMPARE(dialogs->messages[1].text,
                 error(QStringLiteral("Esiste già con questo nome qualcosa che non è un file"), EEXIST));
        QCOMPARE(dialogs->messages[2].text, error(QStringLiteral("Esiste già una cartella con questo nome"), EEXIST));
        QVERIFY(QFileInfo(out + QStringLiteral("/shell323.bmp")).isDir());

        {
            const WindowTranslations english(QLocale(QLocale::English, QLocale::UnitedStates));
            dialogs->saveAnswers = {out + QStringLiteral("/shell323.bmp"),
                                    sandbox.filePath(QStringLiteral("no/such/folder/a.bmp"))};
            session->runMenuCommand(MenuCommand::SaveBitmap);
            session->runMenuCommand(MenuCommand::SaveBitmap);
            QCOMPARE(dialogs->messages.size(), std::size_t{5});
            QCOMPARE(dialogs->messages[3].text,
                     englishError(QStringLiteral("A folder with this name already exists"), EEXIST));
            QCOMPARE(dialogs->messages[4].text, englishError(QStringLiteral("No such file or folder"), ENOENT));
            // A number the window has no words for keeps the system's message.
            QCOMPARE(texts::systemReasonText(EHOSTUNREACH),
                     QString::fromStdString(std::system_category().message(EHOSTUNREACH)));
        }
        // Without the translation, the Italian texts again.
        QCOMPARE(texts::systemReasonText(ENOENT), QStringLiteral("Il file o la cartella non esiste"));
        QCOMPARE(texts::systemReasonText(EEXIST), QStringLiteral("Il file esiste già"));
    }
};

QTEST_MAIN(TestExport)
#include "test_export_commands.moc"
