#pragma once
// Stand-ins for the user and the machine: a dialog service that records what
// was shown and answers from a script, and a fixed list of volumes; and what
// the window tests share to set a window up over them.

#include "controls/DriveList.h"
#include "main_window/frmMiniature.h"
#include "modules/DialogService.h"

#include <QColor>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

namespace orv::test {

class FakeDialogs : public DialogService {
public:
    struct Shown {
        QString text, title;
        MessageButtons buttons;
        MessageIcon icon;
    };
    std::vector<Shown> messages;
    std::deque<MessageResult> answers; // for Yes/No questions; No when empty
    std::deque<QString> saveAnswers, folderAnswers;
    std::deque<int> filterAnswers; // the filter chosen in the save dialog; the first when empty
    std::vector<SaveRequest> saveRequests;
    std::vector<QString> folderTitles;
    int beeps = 0;
    void beep() override { ++beeps; }

    MessageResult messageBox(QWidget *, const QString &text, MessageButtons buttons, MessageIcon icon,
                             const QString &title) override {
        messages.push_back({text, title, buttons, icon});
        if (buttons == MessageButtons::Ok)
            return MessageResult::Ok;
        if (answers.empty())
            return MessageResult::No;
        const MessageResult r = answers.front();
        answers.pop_front();
        return r;
    }
    QString saveFileName(QWidget *, const SaveRequest &request) override {
        saveRequests.push_back(request);
        if (request.chosenFilter) {
            *request.chosenFilter = filterAnswers.empty() ? 0 : filterAnswers.front();
            if (!filterAnswers.empty())
                filterAnswers.pop_front();
        }
        if (saveAnswers.empty())
            return QString(QLatin1String(""));
        const QString r = saveAnswers.front();
        saveAnswers.pop_front();
        return r;
    }
    QString browseFolder(QWidget *, const QString &title) override {
        folderTitles.push_back(title);
        if (folderAnswers.empty())
            return QString(QLatin1String(""));
        const QString r = folderAnswers.front();
        folderAnswers.pop_front();
        return r;
    }
};

class FakeVolumes : public VolumeProvider {
public:
    std::vector<Volume> list;
    std::set<std::filesystem::path> notReady;
    // The places of this made-up home, found again at each call; none when not set.
    std::optional<PlaceEnvironment> placesOf;
    [[nodiscard]] std::vector<Volume> volumes() const override { return list; }
    [[nodiscard]] std::vector<Place> places() const override {
        return placesOf ? findPlaces(*placesOf) : std::vector<Place>{};
    }
    [[nodiscard]] bool isReady(const std::filesystem::path &root) const override {
        return !notReady.count(root) && VolumeProvider::isReady(root);
    }
};

// A main window's options over fakes: these dialogs, the one volume "/", and
// the program's folder.
inline frmMiniature::Options fakeWindowOptions(std::shared_ptr<FakeDialogs> dialogs,
                                               const std::filesystem::path &programFolder) {
    auto volumes = std::make_shared<FakeVolumes>();
    volumes->list = {{"/", QStringLiteral("/")}};
    frmMiniature::Options o;
    o.dialogs = std::move(dialogs);
    o.volumes = std::move(volumes);
    o.programFolder = programFolder;
    return o;
}

// Runs the search of the folder list's folder; true when its results are
// shown within 10 s.
[[nodiscard]] inline bool searchAndWait(frmMiniature &w) {
    QSignalSpy done(&w, &frmMiniature::searchFinished);
    w.cmdSearch_Click();
    return done.wait(10000);
}

// A folder of the sandbox, made when missing.
inline QString sandboxFolder(const QTemporaryDir &sandbox, const QString &name) {
    const QString d = sandbox.filePath(name);
    QDir().mkpath(d);
    return d;
}

// The files of a folder, by name.
inline QStringList filesIn(const QString &folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// The colour of icon i of the generated test files: red, green, blue in turn.
inline QColor colourOf(int index) {
    const QColor c[3] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
    return c[index % 3];
}

} // namespace orv::test
