// SPDX-License-Identifier: MIT
// The window's languages: the English translation is complete and matches the
// sources of today, it is loaded for an English locale (and for a language
// with no translation), and Italian and the C locale keep the classic texts;
// checked through the accessibility tree, as a screen reader reads the window.
//
// ctest also runs environmentLocale alone with LANG set (en_US.UTF-8,
// it_IT.UTF-8, C) and ORVANTA_EXPECTED_LANGUAGE naming what the window must
// then speak.
#include "FakeServices.h"
#include "about/frmAbout.h"
#include "main_window/frmMiniature.h"
#include "modules/Translations.h"
#include "modules/WindowTexts.h"

#include "controls/WrappingCheckBox.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QFile>
#include <QKeySequence>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <map>
#include <set>

using namespace orv;
using namespace orv::test;

namespace {

struct Message {
    QString source;
    QString comment;
    QString translation;
    bool finished = false;
};

// The messages of a .ts file, as Qt Linguist's tools write it.
std::vector<Message> readTs(const QString &path) {
    std::vector<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    Message m;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == u"message") {
            m = Message{};
        } else if (name == u"source" || name == u"comment" || name == u"translation") {
            const bool unfinished = xml.attributes().value(QStringLiteral("type")) == u"unfinished";
            QString text;
            // <byte value="xd"/> stands for a carriage return.
            while (!(xml.isEndElement() && xml.name() == name) && !xml.atEnd()) {
                xml.readNext();
                if (xml.isCharacters())
                    text += xml.text();
                else if (xml.isStartElement() && xml.name() == u"byte")
                    text +=
                        QChar(xml.attributes().value(QStringLiteral("value")).toString().mid(1).toUShort(nullptr, 16));
            }
            if (name == u"source") {
                m.source = text;
            } else if (name == u"comment") {
                m.comment = text;
            } else {
                m.translation = text;
                m.finished = !unfinished;
                messages.push_back(m);
            }
        }
    }
    return xml.hasError() ? std::vector<Message>{} : messages;
}

// What a screen reader hears of every button, check box and option button.
std::map<QString, QString> buttonNames(QWidget *window) {
    std::map<QString, QString> names;
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(b);
        if (a && !b->objectName().isEmpty())
            names[b->objectName()] = a->text(QAccessible::Name);
    }
    return names;
}

const QString kTsFile = QStringLiteral(ORVANTA_SOURCE_DIR "/translations/orvanta_en.ts");

} // namespace

class TestTranslations : public QObject {
    Q_OBJECT

    std::unique_ptr<frmMiniature> openWindow() {
        auto w = std::make_unique<frmMiniature>(
            fakeWindowOptions(std::make_shared<FakeDialogs>(), QDir::tempPath().toStdString()));
        w->show();
        return w;
    }

private Q_SLOTS:
    // Every message of the English file is translated, and the file holds
    // exactly the texts the sources mark today (lupdate run afresh).
    void englishFileIsCompleteAndCurrent() {
        const std::vector<Message> messages = readTs(kTsFile);
        QVERIFY2(messages.size() > 70, qPrintable(kTsFile));
        for (const Message &m : messages) {
            QVERIFY2(m.finished && !m.translation.isEmpty(), qPrintable(m.source));
            QCOMPARE(m.translation.count(QLatin1Char('%')), m.source.count(QLatin1Char('%')));
            QCOMPARE(m.translation.count(QLatin1Char('&')), m.source.count(QLatin1Char('&')));
        }

        QTemporaryDir dir;
        const QString fresh = dir.filePath(QStringLiteral("fresh_en.ts"));
        QProcess lupdate;
        lupdate.start(QStringLiteral(ORVANTA_LUPDATE),
                      {QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
                       QStringLiteral(ORVANTA_SOURCE_DIR "/modules/WindowTexts.h"),
                       QStringLiteral(ORVANTA_SOURCE_DIR "/modules/WindowTexts.cpp"), QStringLiteral("-ts"), fresh});
        QVERIFY(lupdate.waitForFinished(60000));
        QCOMPARE(lupdate.exitCode(), 0);
        std::set<std::pair<QString, QString>> marked, translated;
        for (const Message &m : readTs(fresh))
            marked.insert({m.source, m.comment});
        for (const Message &m : messages)
            translated.insert({m.source, m.comment});
        QVERIFY(!marked.empty());
        QVERIFY2(marked == translated, "translations/orvanta_en.ts is behind the sources: "
                                       "cmake --build build --target orvanta_modules_lupdate");
    }

    // The translation built into the program gives the file's texts, each
    // source through the same call the window makes; the C locale, the sources.
    void builtInTranslationMatchesTheFile() {
        const std::vector<Message> messages = readTs(kTsFile);
        QVERIFY(!messages.empty());
        {
            const WindowTranslations english(QLocale(QLocale::English, QLocale::UnitedStates));
            QCOMPARE(english.language(), QLocale::English);
            for (const Message &m : messages) {
                const QByteArray source = m.source.toUtf8(), comment = m.comment.toUtf8();
                QCOMPARE(QCoreApplication::translate(texts::kContext, source.constData(),
                                                     m.comment.isEmpty() ? nullptr : comment.constData()),
                         m.translation);
            }
            QCOMPARE(texts::kCmdSearch.toString(), QStringLiteral("&Search Icons"));
            QCOMPARE(texts::countText(0), QStringLiteral("The selected file holds  0  icons"));
            QCOMPARE(texts::countText(1), QStringLiteral("The selected file holds  1  icon"));
            QCOMPARE(texts::kCellName.arg(7), QStringLiteral("Icon 7"));
        }
        const WindowTranslations classic(QLocale::c());
        QCOMPARE(classic.language(), QLocale::Italian);
        for (const Message &m : messages) {
            const QByteArray source = m.source.toUtf8();
            QCOMPARE(QCoreApplication::translate(texts::kContext, source.constData()), m.source);
        }
        QCOMPARE(texts::countText(0), QStringLiteral("Il file selezionato contiene  0  Icona"));
        QCOMPARE(texts::savedText(QStringLiteral("/tmp/a.bmp")),
                 QStringLiteral("a.bmp\r\nSalvato correttamente in.......\r\n\r\n/tmp/"));
    }

    // Which language each locale gets: a language with no translation of its
    // own falls back to English, not to Italian.
    void languageOfEachLocale_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QLocale::Language>("language");
        QTest::newRow("C") << QLocale::c() << QLocale::Italian;
        QTest::newRow("it_IT") << QLocale(QLocale::Italian, QLocale::Italy) << QLocale::Italian;
        QTest::newRow("it_CH") << QLocale(QLocale::Italian, QLocale::Switzerland) << QLocale::Italian;
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << QLocale::English;
        QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom) << QLocale::English;
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << QLocale::English;
        QTest::newRow("zh_CN") << QLocale(QLocale::Chinese, QLocale::China) << QLocale::English;
    }
    void languageOfEachLocale() {
        QFETCH(QLocale, locale);
        QFETCH(QLocale::Language, language);
        const WindowTranslations translations(locale);
        QCOMPARE(translations.language(), language);
        QCOMPARE(texts::kFrame1.toString(),
                 language == QLocale::Italian ? QStringLiteral("Tipo file") : QStringLiteral("File type"));
    }

    // The window built under each translation, read through QAccessible:
    // buttons, check boxes and option buttons, and the grid's menu.
    void windowReadsInEachLanguage_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QStringList>("names"); // cmdSearch, cmdChiudi, Check1, chkRicAutom, chkVisMessaggi
        QTest::addColumn<QString>("firstMenuEntry");
        const QStringList italian{QStringLiteral("Cerca Icone"), QStringLiteral("Esci"),
                                  QStringLiteral("Ricerca anche nelle  sottocartelle"),
                                  QStringLiteral("Ricerca automaticamente"), QStringLiteral("messaggi di conferma")};
        const QStringList english{QStringLiteral("Search Icons"), QStringLiteral("Quit"),
                                  QStringLiteral("Also search in subfolders"), QStringLiteral("Search automatically"),
                                  QStringLiteral("confirmation messages")};
        QTest::newRow("C") << QLocale::c() << italian << QStringLiteral("Copia nella clipboard");
        QTest::newRow("it_IT") << QLocale(QLocale::Italian, QLocale::Italy) << italian
                               << QStringLiteral("Copia nella clipboard");
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << english
                               << QStringLiteral("Copy to the clipboard");
    }
    void windowReadsInEachLanguage() {
        QFETCH(QLocale, locale);
        QFETCH(QStringList, names);
        QFETCH(QString, firstMenuEntry);
        const WindowTranslations translations(locale);
        auto w = openWindow();
        controlsOf(*w).cmdSearch->setObjectName(QStringLiteral("cmdSearch"));
        controlsOf(*w).cmdChiudi->setObjectName(QStringLiteral("cmdChiudi"));
        controlsOf(*w).Check1->setObjectName(QStringLiteral("Check1"));
        controlsOf(*w).chkRicAutom->setObjectName(QStringLiteral("chkRicAutom"));
        controlsOf(*w).chkVisMessaggi->setObjectName(QStringLiteral("chkVisMessaggi"));
        const auto heard = buttonNames(w.get());
        const QStringList order{QStringLiteral("cmdSearch"), QStringLiteral("cmdChiudi"), QStringLiteral("Check1"),
                                QStringLiteral("chkRicAutom"), QStringLiteral("chkVisMessaggi")};
        for (qsizetype i = 0; i < order.size(); ++i) {
            const auto it = heard.find(order[i]);
            QVERIFY2(it != heard.end(), qPrintable(order[i]));
            QCOMPARE(it->second, names[i]);
        }
        QCOMPARE(controlsOf(*w).menu[0]->text(), firstMenuEntry);
        // The option buttons keep their patterns in every language; their tips do not.
        QCOMPARE(QAccessible::queryAccessibleInterface(controlsOf(*w).optTipoFile[1])->text(QAccessible::Name),
                 QStringLiteral("*.dll"));
        QCOMPARE(controlsOf(*w).optTipoFile[0]->toolTip(), texts::kOptTipoFile[0].tip.toString());
        frmAbout about;
        QCOMPARE(about.windowTitle(), texts::kAboutTitle.toString());
    }

    // Each control's access key (Alt and its underlined letter) is its own in
    // either language: the project's Cursori (Alt+U) and *.cur, *.ani
    // (Alt+N) take none of the classic ones, whose keys stay as they were.
    void accessKeysAreDistinct_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("keys"); // Check1, chkRicAutom, chkVisMessaggi, cmdSearch, cmdChiudi
        QTest::newRow("it_IT") << QLocale(QLocale::Italian, QLocale::Italy) << QStringLiteral("RAMCE");
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << QStringLiteral("BAMSQ");
    }
    void accessKeysAreDistinct() {
        QFETCH(QLocale, locale);
        QFETCH(QString, keys);
        const WindowTranslations translations(locale);
        auto w = openWindow();
        std::map<QString, QString> owners; // key, control
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
            const QString key = QKeySequence::mnemonic(b->text()).toString();
            if (key.isEmpty())
                continue;
            const auto [it, added] = owners.emplace(key, b->objectName());
            QVERIFY2(added,
                     qPrintable(key + QStringLiteral(": ") + it->second + QStringLiteral(", ") + b->objectName()));
        }
        std::map<QString, QString> expected{{QStringLiteral("Alt+X"), QStringLiteral("optTipoFile0")},
                                            {QStringLiteral("Alt+D"), QStringLiteral("optTipoFile1")},
                                            {QStringLiteral("Alt+I"), QStringLiteral("optTipoFile2")},
                                            {QStringLiteral("Alt+N"), QStringLiteral("optCursorFiles")},
                                            {QStringLiteral("Alt+U"), QStringLiteral("cmdCursors")}};
        const char *classic[] = {"Check1", "chkRicAutom", "chkVisMessaggi", "cmdSearch", "cmdChiudi"};
        for (qsizetype i = 0; i < keys.size(); ++i)
            expected.emplace(QStringLiteral("Alt+") + keys[i], QLatin1String(classic[i]));
        QCOMPARE(owners, expected);
    }

    // The locale of the environment (LANG...), as the program reads it at
    // start. ctest names the language expected; without it, the rule above.
    void environmentLocale() {
        QByteArray expected = qgetenv("ORVANTA_EXPECTED_LANGUAGE");
        if (expected.isEmpty()) {
            const QLocale::Language system = QLocale::system().language();
            expected = system == QLocale::C || system == QLocale::Italian ? "it" : "en";
        }
        const WindowTranslations translations; // the system's locale
        auto w = openWindow();
        const QString name = QAccessible::queryAccessibleInterface(controlsOf(*w).cmdSearch)->text(QAccessible::Name);
        const QString option =
            QAccessible::queryAccessibleInterface(controlsOf(*w).chkRicAutom)->text(QAccessible::Name);
        if (expected == "en") {
            QCOMPARE(translations.language(), QLocale::English);
            QCOMPARE(name, QStringLiteral("Search Icons"));
            QCOMPARE(option, QStringLiteral("Search automatically"));
        } else {
            QCOMPARE(expected, QByteArray("it"));
            QCOMPARE(translations.language(), QLocale::Italian);
            QCOMPARE(name, QStringLiteral("Cerca Icone"));
            QCOMPARE(option, QStringLiteral("Ricerca automaticamente"));
        }
    }
};

QTEST_MAIN(TestTranslations)
#include "test_translations.moc"
