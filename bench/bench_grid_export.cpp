// SPDX-License-Identifier: MIT
// Painting a page of the icon grid, and saving all icons of a file, through
// the window's own code. A plain program: nothing here passes or fails.
//
//   bench_grid_export [FILE...]   (default: the largest fixture and wine's shell32.dll)
#include "modules/DialogService.h"
#include "modules/IconGrid.h"
#include "modules/MiniatureSession.h"
#include "platform/IconLibrary.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

// Answers the folder picker with a fixed folder and shows nothing.
class BenchDialogs : public orv::DialogService {
public:
    // The folder handed back by browseFolder, so the batch saves write into the temporary folder
    // set for each file.
    QString folder;
    orv::MessageResult messageBox(const QString &, orv::MessageButtons, orv::MessageIcon, const QString &) override {
        return orv::MessageResult::Ok;
    }
    QString saveFileName(const SaveRequest &) override { return {}; }
    QString browseFolder(const QString &, const QString &) override { return folder; }
    std::optional<int> choose(const ChoiceRequest &) override { return std::nullopt; }
    void beep() override {}
};

// Takes its own copy to sort; for an even count it picks the upper middle value, e.g. of 4 times
// it returns the third smallest, and 0 when there are none.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// ru_maxrss is the peak resident set of the whole process so far (in KiB on Linux), so it never
// falls: a reading taken after a command shows whether that command raised the peak.
long peakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    std::vector<std::string> files(argv + 1, argv + argc);
    if (files.empty())
        files = {ORVANTA_FIXTURES_DIR "/pe32_icons.dll", "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/shell32.dll"};
    for (const std::string &f : files) {
        // A file that fails to load falls back to a default-built library; a count of zero skips
        // the file.
        const orv::IconLibrary probe = orv::IconLibrary::load(f, orv::CutCopy::ShowHeld).value_or(orv::IconLibrary{});
        const int count = probe.count();
        if (count == 0) {
            std::printf("%s: no icons, skipped\n", f.c_str());
            continue;
        }
        // A page as the window paints it: open, count, 20 images, draw into the backing image.
        const int length = std::min(count, 20);
        std::vector<double> total, reading;
        QImage page(185, 298, QImage::Format_RGB32);
        const orv::PageStyle style;
        for (int round = 0; round < 50; ++round) {
            // Pages step by 20 and wrap so that first + length never passes count: with 50 icons
            // the bound is 31, giving 0, 20, 9, 29 and so on; with 20 or fewer icons first stays
            // 0.
            const int first = (round * 20) % std::max(1, count - length + 1);
            QElapsedTimer t;
            t.start();
            const orv::IconLibrary file =
                orv::IconLibrary::load(f, orv::CutCopy::ShowHeld).value_or(orv::IconLibrary{});
            (void)file.count();
            orv::drawPage(page, file, first, length, {first + 1}, style);
            total.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            // The second pass repeats the load and the image reads without drawing, so painting is
            // estimated as the median total less the median reading time.
            t.restart();
            const orv::IconLibrary again =
                orv::IconLibrary::load(f, orv::CutCopy::ShowHeld).value_or(orv::IconLibrary{});
            (void)again.count();
            for (int i = first; i < first + length; ++i)
                (void)again.image(i, orv::kLargeIconSize);
            reading.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        }
        const double all = median(total), read = median(reading);
        std::printf("%s: %d icons; one page of %d: median %.2f ms (reading and decoding %.2f ms, %.0f%%; "
                    "painting %.2f ms); goal: well inside 16 ms\n",
                    f.c_str(), count, length, all, read, 100.0 * read / all, all - read);

        // Save all icons through the window's batch commands, run by its session.
        auto dialogs = std::make_shared<BenchDialogs>();
        // Removed with its contents when it goes out of scope at the end of this file's turn.
        QTemporaryDir out;
        dialogs->folder = out.path();
        QTemporaryDir src;
        const QString copy = src.filePath(QStringLiteral("lib.dll"));
        QFile::copy(QString::fromStdString(f), copy);
        orv::MiniatureSession session(orv::MiniatureSession::Seams{dialogs, {}, {}, {}});
        (void)session.setResults({copy.toStdString()});
        (void)session.showFile(0, orv::FileType::Dll);
        // The session is given the copy as its only result and shown as a Dll before the menu
        // commands run.
        session.MostraIcone(0);
        using orv::MenuCommand;
        for (const MenuCommand command : {MenuCommand::SaveAllIcons, MenuCommand::SaveAllBitmaps}) {
            const long before = peakKiB();
            QElapsedTimer t;
            t.start();
            session.runMenuCommand(command);
            const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
            // The output folder is not cleared between the two commands, so the .bmp line's file
            // count also includes the .ico files written before it.
            std::printf(
                "  save all %d as %s: %.1f ms, %.3f ms per icon, %lld files; peak memory %ld KiB (before %ld)\n", count,
                command == MenuCommand::SaveAllIcons ? ".ico" : ".bmp", ms, ms / count,
                static_cast<long long>(QDir(out.path()).entryList(QDir::Files).size()), peakKiB(), before);
        }
    }
    return 0;
}
