// SPDX-License-Identifier: MIT
// Every command on every hostile file of tests/support/HostileFiles.h, each
// run as its own process, with its wall time and peak memory (the child's
// maximum resident set). Prints one line per file and command, then the worst
// time and the peak memory over the table against the budget: any input under
// 1 MiB done within 1 s and 256 MiB. Exit status 1 when a run is over budget,
// fails to start or is killed at --timeout. The time judged is the CPU time
// (user and system) of the least of --reps runs: on a machine shared with other
// work the wall time says more about the others; both are printed.
//
//   bench_hostile [--timeout S] [--reps N] [--only NAME] [--keep DIR] [--cli PATH] [--thumbnailer PATH] [--library]
//   bench_hostile --encode DIR...
//
// A grid page is judged against 100 ms of CPU, not 1 s. Then lists of names
// of hostile shapes (one name of 30 MB, 100 MB or 1 GiB, 1 GiB of empty
// names) through info, list and export, and 256 MiB on standard input from a
// pipe and from a file, judged on memory alone.
//
// --encode: every PNG under the folders (real icons: a desktop theme, the
// test fixtures) decoded, then encoded with libpng's defaults (every filter
// tried on every row, zlib level 6: the encoder before this round) and with
// the program's encoder; total time and size of each, and the worst
// 1024x1024 picture of noise.
//
// Commands: orvanta-cli info, list, list --json, export --all in each format
// (bmp, ico, png, ico-original, png --size all, png --size 48; ico also on one job),
// orvanta-thumbnailer, and a grid page as the window paints it (this program
// run again with --grid-page FILE FIRST). Then hostile cursor files built
// here (an .ani of a million steps, one naming missing frames, one of huge
// frames, .cur files of huge images) through info, list --cursors,
// cursor-theme and export --cursors in each format, and hostile install.inf
// files of cursor schemes (a value named hundreds of thousands of times, a
// megabyte of other lines, values of 900 KB, 50,000 [Strings]) through
// cursor-theme. Then the library: every
// hostile file (the icons', the cursor groups' of HostileFiles.h and the
// cursor files above) through a C program that lists and draws it through
// the C API (bench_library_calls) and through the Python module (its icon
// groups, its cursor groups, a picture of each), each on one handle;
// --library runs these rows alone.
#include "modules/IconGrid.h"
#include "platform/IconLibrary.h"
#include "platform/PictureWriters.h"
#include "platform/PngCodec.h"
#include "support/HostileFiles.h"

#include "bench/BenchProcess.h"

#include <QGuiApplication>
#include <QImage>

#include <png.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kBudgetSeconds = 1.0;
constexpr double kGridPageSeconds = 0.1;
constexpr long kBudgetKiB = 256 * 1024;
constexpr std::size_t kMaxInputBytes = 1u << 20;

struct Outcome {
    bool started = false;
    bool killed = false;
    int status = -1;       // exit status, or -signal
    double seconds = 0;    // wall time
    double cpuSeconds = 0; // user and system time of the process
    long maxRssKiB = 0;
};

// Runs argv with its output thrown away; killed after timeout seconds.
Outcome spawnAndWait(const std::vector<std::string> &argv, double timeout) {
    Outcome o;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = bench::spawnQuiet(argv);
    if (pid < 0)
        return o;
    o.started = true;
    int status = 0;
    rusage usage{};
    while (true) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed > timeout && !o.killed) {
            kill(pid, SIGKILL);
            o.killed = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    o.maxRssKiB = usage.ru_maxrss;
    o.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return o;
}

// A child's peak resident set starts at what its parent held when it was
// started (Linux keeps the larger of the two across exec), so the commands are
// started by a launcher forked before this program has built anything.
class Launcher {
public:
    Launcher() {
        int toChild[2];
        int fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            std::abort();
        pid_ = fork();
        if (pid_ == 0) {
            close(toChild[1]);
            close(fromChild[0]);
            serve(toChild[0], fromChild[1]);
            _exit(0);
        }
        close(toChild[0]);
        close(fromChild[1]);
        out_ = toChild[1];
        in_ = fromChild[0];
    }
    ~Launcher() {
        close(out_);
        close(in_);
        waitpid(pid_, nullptr, 0);
    }
    Outcome run(const std::vector<std::string> &argv, double timeout) {
        std::string request(reinterpret_cast<const char *>(&timeout), sizeof timeout);
        for (const std::string &a : argv)
            request += a + '\0';
        const auto length = static_cast<std::uint32_t>(request.size());
        writeAll(out_, &length, sizeof length);
        writeAll(out_, request.data(), request.size());
        Outcome o;
        readAll(in_, &o, sizeof o);
        return o;
    }

private:
    static void writeAll(int fd, const void *data, std::size_t n) {
        if (!orv::writeAll(fd, data, n))
            std::abort();
    }
    static bool readAll(int fd, void *data, std::size_t n) {
        char *p = static_cast<char *>(data);
        while (n > 0) {
            const ssize_t r = read(fd, p, n);
            if (r <= 0)
                return false;
            p += r;
            n -= static_cast<std::size_t>(r);
        }
        return true;
    }
    static void serve(int in, int out) {
        std::uint32_t length = 0;
        while (readAll(in, &length, sizeof length)) {
            std::string request(length, '\0');
            if (!readAll(in, request.data(), length))
                return;
            double timeout = 0;
            std::memcpy(&timeout, request.data(), sizeof timeout);
            std::vector<std::string> argv;
            std::size_t at = sizeof timeout;
            while (at < request.size()) {
                const std::size_t end = request.find('\0', at);
                argv.push_back(request.substr(at, end - at));
                at = end + 1;
            }
            const Outcome o = spawnAndWait(argv, timeout);
            writeAll(out, &o, sizeof o);
        }
    }
    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
};

// The window's page: the library opened, counted and 20 icons painted from first.
int gridPage(const char *file, int first) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "bench_hostile";
    char *argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    const orv::IconLibrary lib = orv::IconLibrary::load(file, orv::CutCopy::ShowHeld).value_or(orv::IconLibrary{});
    const auto page = orv::IconGrid::page(lib.count(), first);
    QImage image(300, 320, QImage::Format_ARGB32);
    orv::drawPage(image, lib, page.first, page.length, {}, orv::PageStyle{});
    return image.isNull() ? 1 : 0;
}

// libpng's defaults, as the encoder was before: all filters, level 6.
std::vector<std::uint8_t> encodeWithDefaults(const orv::RgbaImage &image) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep d, png_size_t n) {
            auto *v = static_cast<std::vector<std::uint8_t> *>(png_get_io_ptr(p));
            v->insert(v->end(), d, d + n);
        },
        [](png_structp) {});
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(image.width) * 4);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.row(y)[x];
            row[4 * x] = static_cast<std::uint8_t>(orv::redOf(p));
            row[4 * x + 1] = static_cast<std::uint8_t>(orv::greenOf(p));
            row[4 * x + 2] = static_cast<std::uint8_t>(orv::blueOf(p));
            row[4 * x + 3] = static_cast<std::uint8_t>(orv::alphaOf(p));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

double cpuNow() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

int encodeBench(const std::vector<fs::path> &folders) {
    std::vector<orv::RgbaImage> images;
    std::uint64_t pixels = 0;
    for (const fs::path &folder : folders) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (it->path().extension() != ".png" || !it->is_regular_file())
                continue;
            const auto bytes = orv::test::ne::readFile(it->path());
            orv::RgbaImage img = orv::decodePngBytes(bytes.data(), bytes.size(), orv::kMaxIconDimension);
            if (img.isNull())
                continue;
            pixels += img.pixels.size();
            images.push_back(std::move(img));
        }
    }
    orv::RgbaImage noise(1024, 1024);
    std::uint32_t state = 1;
    for (auto &p : noise.pixels) {
        state = state * 1664525u + 1013904223u;
        p = state;
    }
    std::printf("%zu real pictures, %.1f Mpixel\n", images.size(), static_cast<double>(pixels) / 1e6);
    std::printf("%-16s %12s %14s %22s\n", "encoder", "cpu s", "bytes", "1024x1024 noise ms/KiB");
    for (const bool before : {true, false}) {
        auto encode = [&](const orv::RgbaImage &i) {
            return before ? encodeWithDefaults(i).size() : orv::encodePngBytes(i).value_or(orv::Bytes{}).size();
        };
        std::uint64_t total = 0;
        const double t0 = cpuNow();
        for (const auto &img : images)
            total += encode(img);
        const double spent = cpuNow() - t0;
        double worst = 0;
        std::size_t noiseBytes = 0;
        for (int r = 0; r < 5; ++r) {
            const double n0 = cpuNow();
            noiseBytes = encode(noise);
            worst = std::max(worst, cpuNow() - n0);
        }
        std::printf("%-16s %12.3f %14llu %14.1f / %.0f\n", before ? "libpng defaults" : "orvanta", spent,
                    static_cast<unsigned long long>(total), worst * 1000, static_cast<double>(noiseBytes) / 1024);
    }
    return 0;
}

struct Command {
    std::string label;
    std::vector<std::string> args; // FILE and OUT are replaced
};

// ---------------------------------------------------------------------------
// Hostile cursor files, built here: RIFF chunks, .cur directories, PNG images.

using Bytes = std::vector<std::uint8_t>;

void put32(Bytes &b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
Bytes riffChunk(const char *id, const Bytes &body) {
    Bytes c(id, id + 4);
    put32(c, static_cast<std::uint32_t>(body.size()));
    c.insert(c.end(), body.begin(), body.end());
    if (body.size() % 2 != 0)
        c.push_back(0);
    return c;
}
// A .cur of count entries all naming the one image given (hotspot 0, 0).
Bytes curFile(const Bytes &image, int side, int count) {
    Bytes b = {0, 0, 2, 0, static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8)};
    const std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(count);
    for (int i = 0; i < count; ++i) {
        b.insert(b.end(),
                 {static_cast<std::uint8_t>(side % 256), static_cast<std::uint8_t>(side % 256), 0, 0, 0, 0, 0, 0});
        put32(b, static_cast<std::uint32_t>(image.size()));
        put32(b, offset);
    }
    b.insert(b.end(), image.begin(), image.end());
    return b;
}
// An .ani of the frames, steps long, with a sequence naming seqFrame(i).
Bytes aniFile(const std::vector<Bytes> &frames, std::uint32_t steps, std::uint32_t seqWords,
              std::uint32_t (*seqFrame)(std::uint32_t)) {
    Bytes header;
    for (const std::uint32_t v : {36u, static_cast<std::uint32_t>(frames.size()), steps, 0u, 0u, 0u, 0u, 2u, 3u})
        put32(header, v);
    Bytes seq;
    for (std::uint32_t i = 0; i < seqWords; ++i)
        put32(seq, seqFrame(i));
    Bytes list = {'f', 'r', 'a', 'm'};
    for (const Bytes &f : frames) {
        const Bytes icon = riffChunk("icon", f);
        list.insert(list.end(), icon.begin(), icon.end());
    }
    Bytes body = {'A', 'C', 'O', 'N'};
    for (const Bytes &c : {riffChunk("anih", header), riffChunk("seq ", seq), riffChunk("LIST", list)})
        body.insert(body.end(), c.begin(), c.end());
    Bytes file = {'R', 'I', 'F', 'F'};
    put32(file, static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}
// The file without its last byte: its image cut short, its directory whole.
Bytes cutShort(Bytes cur) {
    cur.pop_back();
    return cur;
}
// The last of entries entries of a .cur pointing past the end of the file.
Bytes pastEnd(Bytes cur, int entries) {
    const std::size_t at = 6 + 16 * static_cast<std::size_t>(entries - 1) + 12;
    for (int i = 0; i < 4; ++i)
        cur[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((cur.size() + 4096) >> (8 * i));
    return cur;
}
// A side by side picture that compresses to almost nothing.
Bytes flatPng(int side, std::uint32_t argb) {
    orv::RgbaImage image(side, side);
    std::fill(image.pixels.begin(), image.pixels.end(), argb);
    return orv::encodePngBytes(image).value_or(Bytes{});
}

struct CursorSample {
    std::string name;
    std::string file; // its name in the scheme folder: the role it plays there
    Bytes bytes;
    std::string shape;
};

std::vector<CursorSample> cursorSamples() {
    const Bytes small = curFile(flatPng(32, 0xFF336699), 32, 1);
    const Bytes huge = curFile(flatPng(1024, 0x80FF0000), 1024, 1);
    std::vector<Bytes> hugeFrames;
    for (std::uint32_t c = 0; c < 64; ++c)
        hugeFrames.push_back(curFile(flatPng(1024, 0xFF000000 | c), 1024, 1));
    return {
        {"ani-million-steps", "arrow.ani",
         aniFile({small, curFile(flatPng(32, 0xFF996633), 32, 1)}, 1000000, 16384,
                 [](std::uint32_t i) { return i % 2; }),
         "an animation of a million steps over two frames (the sequence as long as the cap)"},
        {"ani-missing-frames", "arrow.ani", aniFile({small, small}, 4096, 4096, [](std::uint32_t i) { return i; }),
         "a sequence naming frames 2 to 4095 of two"},
        {"ani-huge-frames", "arrow.ani", aniFile(hugeFrames, 16384, 16384, [](std::uint32_t i) { return i % 64; }),
         "64 frames of 1024 by 1024 (flat PNGs), 16384 steps over them"},
        {"cur-512-huge-entries", "arrow.cur", curFile(flatPng(1024, 0x80FF0000), 0, 512),
         "a .cur of 512 entries all naming one 1024 by 1024 image"},
        {"cur-huge-once", "arrow.cur", huge, "one 1024 by 1024 cursor image"},
        {"cur-512-cut-short", "arrow.cur", cutShort(curFile(flatPng(1024, 0x80FF0000), 0, 512)),
         "a .cur of 512 entries naming one 1024 by 1024 image cut short by the end of the file"},
        {"cur-512-past-end", "arrow.cur", pastEnd(curFile(flatPng(1024, 0x80FF0000), 0, 512), 512),
         "a .cur of 512 entries naming one 1024 by 1024 image, the last entry's past the end"},
        {"ani-frames-cut-short", "arrow.ani",
         aniFile(std::vector<Bytes>(64, cutShort(curFile(flatPng(1024, 0x80FF0000), 0, 8))), 16384, 16384,
                 [](std::uint32_t i) { return i % 64; }),
         "64 frames, each of 8 entries naming a 1024 by 1024 image cut short by the frame's end, 16384 steps"},
    };
}

// Hostile cursor scheme folders: an install.inf of each shape beside one
// small arrow.cur, made into a theme by cursor-theme.
struct SchemeSample {
    std::string name;
    std::string inf;
    std::string shape;
};

using orv::test::hostile::repeated;

std::vector<SchemeSample> schemeSamples() {
    const std::string key = "HKCU,\"Control Panel\\Cursors\\Schemes\"";
    const auto inf = [&](const std::string &before, const std::string &name, const std::string &files,
                         const std::string &strings) {
        return "[Version]\r\nsignature=\"$CHICAGO$\"\r\n" + before + "[Scheme.Reg]\r\n" + key + ",\"" + name +
               "\",,\"" + files + "\"\r\n[Strings]\r\n" + strings;
    };
    const std::string value4k = "v=\"" + std::string(4000, 'x') + "\"\r\n";
    std::string manyStrings;
    for (int i = 0; i < 50000; ++i)
        manyStrings += "k" + std::to_string(i) + "=\"arrow.cur\"\r\n";
    std::u16string units = u"\uFEFF";
    for (const char c : inf("", "s", repeated("%v%", 60000), value4k))
        units += static_cast<char16_t>(c);
    std::string utf16(reinterpret_cast<const char *>(units.data()), units.size() * 2);
    return {
        {"scheme-explosive-180KB", inf("", "s", repeated("%v%", 60000), value4k),
         "a value of 4000 bytes named 60,000 times in the scheme's list (240 MB once put in)"},
        {"scheme-explosive-970KB", inf("", "s", repeated("%v%", 320000), "v=\"" + std::string(12000, 'x') + "\"\r\n"),
         "a value of 12,000 bytes named 320,000 times (3.8 GB once put in)"},
        {"scheme-explosive-name", inf("", repeated("%v%", 60000), "arrow.cur", value4k),
         "a value of 4000 bytes named 60,000 times in the scheme's name"},
        {"scheme-explosive-others",
         inf("[Other]\r\n" +
                 repeated("HKCU,Software\\x,\"" + repeated("%v%", 100) + "\",,\"" + repeated("%v%", 100) + "\"\r\n",
                          500),
             "s", "arrow.cur", value4k),
         "500 lines that are not the scheme's, each naming a 4000-byte value 200 times (400 MB once put in)"},
        {"scheme-lines-1MB", inf("[Other]\r\n" + repeated("HKCR,x,y,,\"%a%,%b%\"\r\n", 47000), "s", "arrow.cur", ""),
         "1 MB of lines that are not the scheme's, its line last"},
        {"scheme-huge-value", inf("", "s", "%big%", "big=\"" + std::string(900000, 'b') + "\"\r\n"),
         "the scheme's list naming a value of 900 KB"},
        {"scheme-huge-unused-value", inf("", "s", "arrow.cur", "big=\"" + std::string(900000, 'b') + "\"\r\n"),
         "a value of 900 KB nothing names"},
        {"scheme-many-strings", inf("", "%k49999%", "%k1%", manyStrings), "50,000 [Strings], the last two named"},
        {"scheme-utf16-explosive", utf16, "UTF-16: a value of 4000 bytes named 60,000 times"},
        {"scheme-continued-1MB",
         inf("", "s\",,\"arrow.cur\" \\\r\n" + repeated(" \\\r\n", 250000) + " ;", "arrow.cur", ""),
         "the scheme's line continued over 250,000 lines (1 MB)"},
        {"scheme-commas-500KB", inf("", "s", std::string(500000, ','), ""), "a list of files of 500,000 commas"},
    };
}

// The machine may be shared: the least of reps runs of once for the times,
// the most for the memory; a run that did not start or was killed ends it.
Outcome bestOf(int reps, const std::function<Outcome()> &once) {
    Outcome o;
    for (int r = 0; r < reps; ++r) {
        const Outcome one = once();
        if (r == 0) {
            o = one;
        } else {
            o.seconds = std::min(o.seconds, one.seconds);
            o.cpuSeconds = std::min(o.cpuSeconds, one.cpuSeconds);
            o.maxRssKiB = std::max(o.maxRssKiB, one.maxRssKiB);
            o.killed = o.killed || one.killed;
            o.started = o.started && one.started;
        }
        if (!one.started || one.killed)
            break;
    }
    return o;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::strcmp(argv[1], "--grid-page") == 0)
        return gridPage(argv[2], std::atoi(argv[3]));
    if (argc >= 3 && std::strcmp(argv[1], "--encode") == 0)
        return encodeBench(std::vector<fs::path>(argv + 2, argv + argc));
    Launcher launcher;

    double timeout = 30;
    int reps = 1;
    std::string only;
    std::optional<fs::path> keep;
    bool libraryOnly = false;
    fs::path cli = ORVANTA_CLI_BIN;
    fs::path thumbnailer = ORVANTA_THUMBNAILER_BIN;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--timeout" && i + 1 < argc)
            timeout = std::atof(argv[++i]);
        else if (a == "--reps" && i + 1 < argc)
            reps = std::max(1, std::atoi(argv[++i]));
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (a == "--keep" && i + 1 < argc)
            keep = fs::path(argv[++i]);
        else if (a == "--cli" && i + 1 < argc)
            cli = fs::path(argv[++i]);
        else if (a == "--thumbnailer" && i + 1 < argc)
            thumbnailer = fs::path(argv[++i]);
        else if (a == "--library")
            libraryOnly = true;
        else {
            std::cerr << "usage: bench_hostile [--timeout S] [--reps N] [--only NAME] [--keep DIR] [--cli PATH] "
                         "[--thumbnailer PATH] [--library]\n";
            return 2;
        }
    }

    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path work = keep ? *keep : fs::temp_directory_path() / ("bench_hostile." + std::to_string(getpid()));
    fs::create_directories(work);

    const std::vector<Command> commands = {
        {"info", {cli, "info", "FILE"}},
        {"list", {cli, "list", "FILE"}},
        {"list --json", {cli, "list", "--json", "FILE"}},
        {"export bmp", {cli, "export", "FILE", "--all", "--format", "bmp", "--out", "OUT"}},
        {"export ico", {cli, "export", "FILE", "--all", "--format", "ico", "--out", "OUT"}},
        // One job beside one per core: thousands of tiny icons must not come
        // out slower on more threads.
        {"export ico --jobs 1", {cli, "export", "FILE", "--all", "--format", "ico", "--jobs", "1", "--out", "OUT"}},
        {"export png", {cli, "export", "FILE", "--all", "--format", "png", "--out", "OUT"}},
        {"export ico-original", {cli, "export", "FILE", "--all", "--format", "ico-original", "--out", "OUT"}},
        {"export png --size all", {cli, "export", "FILE", "--all", "--format", "png", "--size", "all", "--out", "OUT"}},
        {"export png --size 48", {cli, "export", "FILE", "--all", "--format", "png", "--size", "48", "--out", "OUT"}},
        {"thumbnailer", {thumbnailer, "-s", "256", "FILE", "OUT/thumb.png"}},
        {"grid page 0", {self, "--grid-page", "FILE", "0"}},
        {"grid page 200", {self, "--grid-page", "FILE", "200"}},
    };

    // What a process that does nothing shows: the floor under every figure.
    const Outcome idle = launcher.run({"/bin/true"}, timeout);
    std::printf("floor: /bin/true peaks at %.1f MiB\n\n", static_cast<double>(idle.maxRssKiB) / 1024.0);

    struct Worst {
        double value = 0;
        std::string what;
        void take(double v, const std::string &w) {
            if (v > value) {
                value = v;
                what = w;
            }
        }
    } wall, cpu, peak, gridCpu;
    bool over = false;
    // A run's line, the worst figures, and whether it was over its budget.
    const auto judge = [&](const std::string &file, const std::string &label, const Outcome &o, double seconds) {
        const double mib = static_cast<double>(o.maxRssKiB) / 1024.0;
        std::printf("%-24s %-22s %8.3f %8.3f %9.1f %6s\n", file.c_str(), label.c_str(), o.seconds, o.cpuSeconds, mib,
                    !o.started ? "spawn"
                    : o.killed ? "killed"
                               : std::to_string(o.status).c_str());
        std::fflush(stdout);
        const std::string what = file + " / " + label;
        wall.take(o.seconds, what);
        cpu.take(o.cpuSeconds, what);
        peak.take(mib, what);
        if (!o.started || o.killed || o.status < 0 || o.cpuSeconds > seconds || o.maxRssKiB > kBudgetKiB)
            over = true;
    };
    std::printf("%-24s %-22s %8s %8s %9s %6s\n", "file", "command", "wall s", "cpu s", "peak MiB", "exit");
    for (const auto &sample : orv::test::hostile::samples()) {
        if ((!only.empty() && sample.name != only) || libraryOnly)
            continue;
        const fs::path file = work / (sample.name + ".dll");
        orv::test::writeBytes(file, sample.bytes);
        std::printf("# %s (%zu bytes): %s\n", sample.name.c_str(), sample.bytes.size(), sample.shape.c_str());
        if (sample.bytes.size() >= kMaxInputBytes) {
            std::printf("  not under 1 MiB: left out\n");
            over = true;
            continue;
        }
        for (const Command &c : commands) {
            const fs::path out = work / "out";
            std::vector<std::string> args;
            for (std::string a : c.args) {
                if (a == "FILE")
                    a = file;
                else if (a == "OUT")
                    a = out;
                else if (a.rfind("OUT/", 0) == 0)
                    a = (out / a.substr(4)).string();
                args.push_back(a);
            }
            const Outcome o = bestOf(reps, [&] {
                fs::remove_all(out);
                fs::create_directories(out);
                return launcher.run(args, timeout);
            });
            const bool grid = c.label.rfind("grid page", 0) == 0;
            judge(sample.name, c.label, o, grid ? kGridPageSeconds : kBudgetSeconds);
            if (grid)
                gridCpu.take(o.cpuSeconds, sample.name + " / " + c.label);
            fs::remove_all(out);
        }
    }
    // Hostile cursor files, through every command that reads cursors: the
    // same budget as the icons.
    for (const CursorSample &sample : cursorSamples()) {
        if ((!only.empty() && sample.name != only) || libraryOnly)
            continue;
        const fs::path scheme = work / ("scheme-" + sample.name);
        fs::create_directories(scheme);
        const fs::path file = scheme / sample.file;
        orv::test::writeBytes(file, sample.bytes);
        std::printf("# %s (%zu bytes): %s\n", sample.name.c_str(), sample.bytes.size(), sample.shape.c_str());
        if (sample.bytes.size() >= kMaxInputBytes) {
            std::printf("  not under 1 MiB: left out\n");
            over = true;
            continue;
        }
        const std::vector<Command> cursorCommands = {
            {"info --json", {cli, "info", "--json", "FILE"}},
            {"list --cursors --json", {cli, "list", "--cursors", "--json", "FILE"}},
            {"cursor-theme", {cli, "cursor-theme", "--name", "t", "--out", "OUT", scheme.string()}},
            {"export --cursors original", {cli, "export", "--cursors", "-f", "original", "--all", "-o", "OUT", "FILE"}},
            {"export --cursors png", {cli, "export", "--cursors", "-f", "png", "--all", "-o", "OUT", "FILE"}},
            {"export --cursors xcursor", {cli, "export", "--cursors", "-f", "xcursor", "--all", "-o", "OUT", "FILE"}},
            {"export --cursors --to", {cli, "export", "--cursors", "-f", "original", "--to", "TO", "FILE"}},
        };
        for (const Command &c : cursorCommands) {
            const fs::path out = work / "out";
            std::vector<std::string> args;
            for (const std::string &a : c.args)
                args.push_back(a == "FILE"  ? file.string()
                               : a == "OUT" ? out.string()
                               : a == "TO"  ? (out / "to.cur").string()
                                            : a);
            fs::remove_all(out);
            fs::create_directories(out);
            const Outcome o = launcher.run(args, timeout);
            judge(sample.name, c.label, o, kBudgetSeconds);
            fs::remove_all(out);
        }
    }

    // Hostile cursor schemes: the .inf's shapes, through cursor-theme.
    for (const SchemeSample &sample : schemeSamples()) {
        if ((!only.empty() && sample.name != only) || libraryOnly)
            continue;
        const fs::path scheme = work / sample.name;
        fs::create_directories(scheme);
        orv::test::writeBytes(scheme / "install.inf", Bytes(sample.inf.begin(), sample.inf.end()));
        orv::test::writeBytes(scheme / "arrow.cur", curFile(flatPng(32, 0xFF336699), 32, 1));
        std::printf("# %s (%zu bytes): %s\n", sample.name.c_str(), sample.inf.size(), sample.shape.c_str());
        if (sample.inf.size() >= kMaxInputBytes) {
            std::printf("  not under 1 MiB: left out\n");
            over = true;
            continue;
        }
        const fs::path out = work / "out";
        fs::remove_all(out);
        fs::create_directories(out);
        const Outcome o = launcher.run({cli, "cursor-theme", "--out", out.string(), scheme.string()}, timeout);
        judge(sample.name, "cursor-theme", o, kBudgetSeconds);
        fs::remove_all(out);
    }

    // The library: one handle per run, whose budget every call is charged
    // to, as one run of the command line's; the same budget of time and memory.
    {
        struct LibraryInput {
            std::string name;
            fs::path file;
            std::size_t bytes;
        };
        std::vector<LibraryInput> inputs;
        const auto add = [&](const std::string &name, const std::string &file, const Bytes &bytes) {
            if (!only.empty() && name != only)
                return;
            const fs::path path = work / "library" / (name + "-" + file);
            fs::create_directories(path.parent_path());
            orv::test::writeBytes(path, bytes);
            inputs.push_back({name, path, bytes.size()});
        };
        for (const auto &sample : orv::test::hostile::samples())
            add(sample.name, "icons.dll", sample.bytes);
        for (const auto &sample : orv::test::hostile::cursorGroupSamples())
            add(sample.name, "cursors.dll", sample.bytes);
        for (const CursorSample &sample : cursorSamples())
            add(sample.name, sample.file, sample.bytes);
        const std::vector<std::string> python = {"/usr/bin/env",
                                                 "ORVANTA_LIBRARY=" ORVANTA_SHARED_LIBRARY,
                                                 "PYTHONPATH=" ORVANTA_PYTHON_DIR,
                                                 "PYTHONDONTWRITEBYTECODE=1",
                                                 "/usr/bin/python3",
                                                 ORVANTA_LIBRARY_CALLS_PY};
        const auto pythonRun = [&](const char *what) {
            std::vector<std::string> args = python;
            args.insert(args.end(), {what, "FILE"});
            return args;
        };
        const std::vector<Command> libraryCommands = {
            {"C API list and draw", {ORVANTA_LIBRARY_CALLS_BIN, "FILE"}},
            {"python .groups", pythonRun("groups")},
            {"python .cursors", pythonRun("cursors")},
            {"python pictures", pythonRun("pictures")},
        };
        for (const LibraryInput &input : inputs) {
            std::printf("# library: %s (%zu bytes)\n", input.name.c_str(), input.bytes);
            if (input.bytes >= kMaxInputBytes) {
                std::printf("  not under 1 MiB: left out\n");
                over = true;
                continue;
            }
            for (const Command &c : libraryCommands) {
                std::vector<std::string> args;
                for (const std::string &a : c.args)
                    args.push_back(a == "FILE" ? input.file.string() : a);
                const Outcome o = bestOf(reps, [&] { return launcher.run(args, timeout); });
                judge(input.name, c.label, o, kBudgetSeconds);
                // The programs end well whatever the file: a traceback or a crash is a fault.
                if (o.status != 0)
                    over = true;
            }
        }
    }

    // --to naming what is not a file, and a destination strewn with the build
    // folders of killed cursor-theme runs (or of live ones): refused, written
    // through or cleaned up within the same budget.
    if ((only.empty() || only == "output-targets") && !libraryOnly) {
        const fs::path place = work / "targets";
        fs::create_directories(place);
        const fs::path cur = place / "arrow.cur";
        orv::test::writeBytes(cur, curFile(flatPng(32, 0xFF336699), 32, 1));
        orv::test::writeBytes(place / "real.cur", {});
        fs::create_symlink("loop-b.cur", place / "loop-a.cur");
        fs::create_symlink("loop-a.cur", place / "loop-b.cur");
        fs::create_symlink("real.cur", place / "chain-0.cur");
        for (int i = 1; i < 39; ++i)
            fs::create_symlink("chain-" + std::to_string(i - 1) + ".cur",
                               place / ("chain-" + std::to_string(i) + ".cur"));
        fs::create_symlink("nothing.cur", place / "dangling.cur");
        fs::create_symlink(".", place / "folder.cur");
        std::printf("# output-targets: --to a loop of links, 39 links to a file, a link to nothing, to a folder\n");
        for (const char *target : {"loop-a.cur", "chain-38.cur", "dangling.cur", "folder.cur"}) {
            const Outcome o = launcher.run({cli.string(), "export", "--cursors", "-f", "original", "--to",
                                            (place / target).string(), cur.string()},
                                           timeout);
            judge("output-targets", std::string("--to ") + target, o, kBudgetSeconds);
        }
    }
    if ((only.empty() || only == "stale-builds") && !libraryOnly) {
        const fs::path scheme = work / "stale-scheme";
        fs::create_directories(scheme);
        orv::test::writeBytes(scheme / "arrow.cur", curFile(flatPng(32, 0xFF336699), 32, 1));
        // An id no process has: a child's, once it has ended.
        const pid_t gone = ::fork();
        if (gone == 0)
            ::_exit(0);
        ::waitpid(gone, nullptr, 0);
        std::printf("# stale-builds: 256 build folders of killed runs (each a cursor in it), then 256 of a live "
                    "one\n");
        for (const pid_t owner : {gone, ::getpid()}) {
            const fs::path out = work / "stale-out";
            fs::remove_all(out);
            for (int i = 0; i < 256; ++i) {
                const fs::path build =
                    out / (".orvanta-theme." + std::to_string(owner) + "." + std::to_string(100000 + i));
                fs::create_directories(build / "cursors");
                orv::test::writeBytes(build / "cursors" / "left_ptr", {1, 2, 3});
            }
            const Outcome o = launcher.run(
                {cli.string(), "cursor-theme", "--name", "t", "--out", out.string(), scheme.string()}, timeout);
            judge("stale-builds", owner == gone ? "cursor-theme, killed" : "cursor-theme, live", o, kBudgetSeconds);
            fs::remove_all(out);
        }
    }

    // Lists of names and standard input: a name longer than any path is
    // refused before it is held whole, and standard input is held once. Big
    // by nature, so judged on memory alone: a name costs none, standard
    // input its own size and no more (the cap and 32 MiB).
    struct ListShape {
        std::string name;
        std::uint64_t bytes;
        char fill;                 // 0: a sparse file of NULs
        std::vector<Command> runs; // LIST is the shape's file
        long maxKiB;
    };
    const std::string listCli = cli.string();
    const auto listCommands = [&](bool nul) {
        const std::vector<std::string> nulFlag = nul ? std::vector<std::string>{"-0"} : std::vector<std::string>{};
        std::vector<Command> runs;
        for (const char *command : {"info", "list"}) {
            Command c{std::string(command) + (nul ? " -0" : "") + " --files-from LIST", {listCli, command}};
            c.args.insert(c.args.end(), nulFlag.begin(), nulFlag.end());
            c.args.insert(c.args.end(), {"--files-from", "LIST"});
            runs.push_back(c);
        }
        Command e{std::string("export") + (nul ? " -0" : "") + " --files-from LIST",
                  {listCli, "export", "--all", "-f", "png", "-o", "OUT", "--files-from", "LIST"}};
        e.args.insert(e.args.end(), nulFlag.begin(), nulFlag.end());
        runs.push_back(e);
        return runs;
    };
    const long namesKiB = 64 * 1024;
    const long stdinKiB = 256 * 1024 + 32 * 1024;
    const std::vector<ListShape> shapes = {
        {"name of 30 MB", 30u << 20, 'x', listCommands(false), namesKiB},
        {"name of 100 MB", 100u << 20, 'x', listCommands(false), namesKiB},
        {"name of 1 GiB (NULs)", 1u << 30, 0, listCommands(false), namesKiB},
        {"1 GiB of empty names", 1u << 30, 0, listCommands(true), namesKiB},
        {"stdin 256 MiB, pipe",
         256u << 20,
         0,
         {{"info - (pipe)", {"/bin/sh", "-c", "cat \"$1\" | exec \"$0\" info -", listCli, "LIST"}}},
         stdinKiB},
        {"stdin 256 MiB, file",
         256u << 20,
         0,
         {{"info - (file)", {"/bin/sh", "-c", "exec \"$0\" info - < \"$1\"", listCli, "LIST"}}},
         stdinKiB},
    };
    for (const ListShape &shape : shapes) {
        if ((!only.empty() && shape.name != only) || libraryOnly)
            continue;
        const fs::path list = work / "list";
        {
            std::FILE *f = std::fopen(list.c_str(), "wb");
            if (f == nullptr)
                return 2;
            if (shape.fill != 0) {
                const std::string block(1u << 20, shape.fill);
                for (std::uint64_t left = shape.bytes; left > 0;) {
                    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
                    std::fwrite(block.data(), 1, n, f);
                    left -= n;
                }
                std::fputs("\n/nowhere/a.dll\n", f);
            }
            std::fclose(f);
            if (shape.fill == 0)
                fs::resize_file(list, shape.bytes);
        }
        std::printf("# %s\n", shape.name.c_str());
        for (const Command &c : shape.runs) {
            const fs::path out = work / "out";
            fs::remove_all(out);
            fs::create_directories(out);
            std::vector<std::string> args;
            for (std::string a : c.args)
                args.push_back(a == "LIST" ? list.string() : a == "OUT" ? out.string() : a);
            const Outcome o = launcher.run(args, timeout);
            const double mib = static_cast<double>(o.maxRssKiB) / 1024.0;
            std::printf("%-24s %-30s %8.3f %8.3f %9.1f %6s\n", shape.name.c_str(), c.label.c_str(), o.seconds,
                        o.cpuSeconds, mib,
                        !o.started ? "spawn"
                        : o.killed ? "killed"
                                   : std::to_string(o.status).c_str());
            std::fflush(stdout);
            if (!o.started || o.killed || o.status < 0 || o.maxRssKiB > shape.maxKiB)
                over = true;
        }
        fs::remove(list);
    }

    if (!keep)
        fs::remove_all(work);
    std::printf("\nworst wall time: %.3f s (%s)\nworst CPU time:  %.3f s (%s)\npeak memory:     %.1f MiB (%s)\n"
                "worst grid page CPU time: %.3f s (%s)\n"
                "budget: %.0f s (a grid page %.0f ms) and %ld MiB per run: %s\n",
                wall.value, wall.what.c_str(), cpu.value, cpu.what.c_str(), peak.value, peak.what.c_str(),
                gridCpu.value, gridCpu.what.c_str(), kBudgetSeconds, kGridPageSeconds * 1000, kBudgetKiB / 1024,
                over ? "OVER" : "met");
    return over ? 1 : 0;
}
