// SPDX-License-Identifier: MIT
#pragma once
// What the window and session tests share without a widget: a dialog
// service that stands in for the user (it records what was shown and answers
// from a script), sandbox folders and the colours of the generated icons.

#include "modules/DialogService.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <deque>
#include <filesystem>
#include <optional>
#include <vector>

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
    std::vector<QString> folderTitles, folderStarts;
    std::vector<ChoiceRequest> choiceRequests;
    std::deque<std::optional<int>> choiceAnswers; // cancelled when empty
    int beeps = 0;
    void beep() override { ++beeps; }
    std::optional<int> choose(const ChoiceRequest &request) override {
        choiceRequests.push_back(request);
        if (choiceAnswers.empty())
            return std::nullopt;
        const std::optional<int> r = choiceAnswers.front();
        choiceAnswers.pop_front();
        return r;
    }

    MessageResult messageBox(const QString &text, MessageButtons buttons, MessageIcon icon,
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
    QString saveFileName(const SaveRequest &request) override {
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
    QString browseFolder(const QString &title, const QString &startFolder) override {
        folderTitles.push_back(title);
        folderStarts.push_back(startFolder);
        if (folderAnswers.empty())
            return QString(QLatin1String(""));
        const QString r = folderAnswers.front();
        folderAnswers.pop_front();
        return r;
    }
};

// An environment variable set (or, with nullopt, unset) for as long as this
// lives, then as it was: XDG folders pointed into a test's own sandbox.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char *name, const std::optional<QByteArray> &value)
        : name_(name), before_(qgetenv(name)), was_(qEnvironmentVariableIsSet(name)) {
        if (value)
            qputenv(name_, *value);
        else
            qunsetenv(name_);
    }
    ~ScopedEnvironment() {
        if (was_)
            qputenv(name_, before_);
        else
            qunsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    const char *name_;
    QByteArray before_;
    bool was_;
};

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

// A file's bytes; empty when it cannot be read.
inline QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The local files a drag's data names, in its order.
inline QStringList localFiles(const QMimeData &mime) {
    QStringList out;
    for (const QUrl &u : mime.urls())
        out << u.toLocalFile();
    return out;
}

// The colour of icon i of the generated test files: red, green, blue in turn.
inline QColor colourOf(int index) {
    const QColor c[3] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
    return c[index % 3];
}

// The image of side by side in a .cur file, as Qt's own reader decodes it:
// an independent reading of the cursors the program writes.
inline QImage curImage(const std::filesystem::path &file, int side) {
    QImageReader reader(QString::fromStdString(file.native()), "cur");
    for (int i = 0; i < reader.imageCount(); ++i) {
        reader.jumpToImage(i);
        const QImage image = reader.read();
        if (image.width() == side)
            return image;
    }
    return {};
}

} // namespace orv::test
