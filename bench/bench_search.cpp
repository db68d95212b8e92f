// SPDX-License-Identifier: MIT
// The folder search against its floor, and the window's responsiveness while
// it runs. A plain program: speed depends on the machine, nothing here passes
// or fails.
//
//   bench_search [--files N] [--with-icons N] [--source FILE]
//
// Builds a tree of N files in 200 folders (a share of them real PE files with
// icons, the rest .exe files without icons, ELF binaries named .exe and files
// of other types), then, in one run and with a warm cache:
//   - the search the window and orvanta-cli run (walk, probe, sort);
//   - the floor: the same walk opening each *.exe file and reading 4 KB of it;
//   - the window searching the tree, with the longest gap between two turns
//     of its event loop.
#include "controls/FolderList.h"
#include "controls/WrappingCheckBox.h"
#include "liborvanta/IconFileSearch.h"
#include "main_window/frmMiniature.h"
#include "platform/FileFinder.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace {

std::vector<char> readAll(const char *path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// The floor: the same directory walk, and for each matching file an open, a
// 4 KB read and a close.
std::size_t floorWalk(const std::filesystem::path &folder) {
    std::size_t n = 0;
    orv::FileFinder files(folder, "*.exe");
    while (auto e = files.next()) {
        if (e->isDirectory)
            continue;
        char buf[4096];
        const int fd = ::open(e->path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            n += ::read(fd, buf, sizeof buf) > 0;
            ::close(fd);
        }
    }
    orv::FileFinder all(folder, "*");
    while (auto e = all.next())
        if (e->isDirectory && e->path.filename().native()[0] != '.')
            n += floorWalk(e->path);
    return n;
}

template <typename F>
double medianMs(int rounds, F &&f) {
    std::vector<double> t;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        t.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    int files = 20000, withIcons = 3000, rounds = 5;
    std::string source = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/shell32.dll";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--files")
            files = std::atoi(argv[i + 1]);
        else if (a == "--with-icons")
            withIcons = std::atoi(argv[i + 1]);
        else if (a == "--source")
            source = argv[i + 1];
        else if (a == "--rounds")
            rounds = std::atoi(argv[i + 1]);
    }
    std::vector<char> pe = readAll(source.c_str());
    if (pe.empty())
        pe = readAll(ORVANTA_FIXTURES_DIR "/pe32_icons.dll");
    const std::vector<char> elf = readAll("/proc/self/exe");
    const std::vector<char> noIcons = {'M', 'Z', 0, 0, 'n', 'o'};
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    for (int i = 0; i < files; ++i) {
        const auto folder = root / ("d" + std::to_string(i % 200)) / ("s" + std::to_string(i % 7));
        std::filesystem::create_directories(folder);
        std::string name = "f" + std::to_string(i);
        const std::vector<char> *bytes = &noIcons;
        if (i < withIcons) {
            bytes = &pe;
            name += ".exe";
        } else if (i % 3 == 0) {
            name += ".txt";
        } else if (i % 3 == 1) {
            bytes = &elf;
            name += ".exe";
        } else {
            name += ".exe";
        }
        // Hard links to one copy: every path is probed, the disk holds one file.
        if (bytes == &pe && i > 0) {
            std::error_code ec;
            std::filesystem::create_hard_link(root / "d0" / "s0" / "f0.exe", folder / name, ec);
            if (!ec)
                continue;
        }
        std::ofstream(folder / name, std::ios::binary).write(bytes->data(), static_cast<long>(bytes->size()));
    }
    std::printf("tree: %d files in %s (%d PE files of %zu bytes with icons)\n", files, dir.path().toUtf8().constData(),
                withIcons, pe.size());

    orv::ParametriRicerca p{true, root, "*.exe"};
    std::size_t found = 0, floorCount = 0;
    floorWalk(root); // warm the cache
    const double searchMs = medianMs(rounds, [&] {
        const std::atomic<bool> stop{false};
        orv::IconFileSearch r(stop);
        auto results = r.CercaCartella(p);
        orv::OrdinaRisultati(results);
        found = results.size();
    });
    const double floorMs = medianMs(rounds, [&] { floorCount = floorWalk(root); });
    std::printf("search: %.1f ms median (%zu files with icons of %zu probed)\n", searchMs, found, floorCount);
    std::printf("floor : %.1f ms median (open, read 4 KB, close each *.exe)\n", floorMs);
    std::printf("ratio : %.2f (goal: at most 1.5)\n", searchMs / floorMs);

    // The window: longest gap between two turns of its event loop during a search.
    orv::frmMiniature w;
    w.show();
    // Its controls, by their classic names.
    w.findChild<orv::WrappingCheckBox *>(QStringLiteral("Check1"))->setChecked(true);
    w.findChild<orv::FolderList *>(QStringLiteral("Dir1"))->setPath(root);
    QElapsedTimer clock;
    qint64 last = 0, worst = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    QSignalSpy done(&w, &orv::frmMiniature::searchFinished);
    clock.start();
    tick.start();
    w.findChild<QPushButton *>(QStringLiteral("cmdSearch"))->click();
    last = clock.nsecsElapsed();
    done.wait(120000);
    tick.stop();
    std::printf("window: search of %d files took %.1f ms; longest event-loop gap %.2f ms (goal: under 50 ms)\n", files,
                static_cast<double>(clock.nsecsElapsed()) / 1e6, static_cast<double>(worst) / 1e6);
    return 0;
}
