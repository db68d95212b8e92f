// SPDX-License-Identifier: MIT
// How fast the folder search can ask a file for its icon count, set against the
// least any probe must pay: opening the file, reading its first page, closing it.
// The corpus mixes copies of real Windows PE files with files that only look
// like candidates by name (ELF programs, text, empty, short and random files),
// because a real folder walk meets both and pays for both.
//
// Usage: bench_probe [--files N] [--rounds N] [--pe-fraction F] [--extra DIR]...
//                    [--no-system] [--page-rounds N] [--keep] [--corpus DIR]

#include "platform/BinaryLayout.h"
#include "platform/IconLibrary.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Folders that Debian packages fill with real PE files: libwine (the PE side
// of wine64), nsis-common (installer stubs and plug-ins, PE32 and PE32+),
// win32-loader and linux-perf's test file.
const char *const kSystemRoots[] = {
    "/usr/lib/x86_64-linux-gnu/wine",
    "/usr/lib/i386-linux-gnu/wine",
    "/usr/lib/wine",
    "/usr/share/nsis",
    "/usr/share/win32",
    "/usr/lib/perf-core/tests",
};
// Where copies of real ELF programs come from.
const char *const kElfRoots[] = {"/usr/bin", "/usr/lib/x86_64-linux-gnu"};

// One read of this many bytes is the whole of the floor pass's work per file, the first page that
// any probe must pay for.
constexpr std::size_t kFloorReadBytes = 4096;
// The generated corpus puts files in folders d0, d1, ... of this many each, so file 257 lands in
// d2.
constexpr std::size_t kFilesPerFolder = 100;
// A page draw asks for this many icons, at this square size in pixels.
constexpr int kPageIcons = 20;
constexpr int kPageIconSize = 32;
// 4u << 20 is 4 MiB: larger ELF programs are not used as sources, and at most kMaxElfSources are
// gathered in all.
constexpr std::uintmax_t kMaxElfBytes = 4u << 20;
constexpr std::size_t kMaxElfSources = 150;
// The median per-round ratio of probe time to floor time over all files is reported as within the
// goal when it is at most this.
constexpr double kGoalRatio = 1.5;

// Settings read from the command line; maxRealBytes is 64 MiB unless --max-real-mb N sets it to N
// << 20 bytes.
struct Options {
    std::size_t files = 2000;
    int rounds = 9;
    double peFraction = 0.5;
    std::vector<fs::path> extra;
    bool system = true;
    int pageRounds = 15;
    bool keep = false;
    fs::path corpus; // an existing tree to measure instead of a generated one
    std::uintmax_t maxRealBytes = 64u << 20;
};

// Help text goes to standard output when code is 0 (asked for with --help) and to standard error
// otherwise; the process always exits here.
[[noreturn]] void usage(int code) {
    std::fprintf(code == 0 ? stdout : stderr,
                 "usage: bench_probe [options]\n"
                 "  --files N        corpus size (default 2000, at least 2000 recommended)\n"
                 "  --rounds N       timed rounds of each pass, after one warm-up (default 9)\n"
                 "  --pe-fraction F  share of the corpus that is real PE copies (default 0.5)\n"
                 "  --extra DIR      also take real PE/NE/.ico files from DIR (repeatable)\n"
                 "  --no-system      do not look in the Debian package folders\n"
                 "  --max-real-mb N  skip real files larger than N MiB (default 64)\n"
                 "  --page-rounds N  timed rounds of the page draw (default 15)\n"
                 "  --keep           keep the generated corpus and print its path\n"
                 "  --corpus DIR     measure the files under DIR instead of generating a corpus\n");
    std::exit(code);
}

// Options are taken in any order, each later one overriding an earlier one of the same name;
// anything unknown exits with code 2.
Options parseArgs(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the next argument as this option's value, so the loop skips it; an option given
        // last with no value exits with code 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage(2);
            return argv[++i];
        };
        if (a == "--files")
            o.files = std::stoul(value());
        else if (a == "--rounds")
            o.rounds = std::max(1, std::stoi(value()));
        else if (a == "--pe-fraction")
            o.peFraction = std::clamp(std::stod(value()), 0.0, 1.0);
        else if (a == "--extra")
            o.extra.emplace_back(value());
        else if (a == "--no-system")
            o.system = false;
        else if (a == "--max-real-mb")
            o.maxRealBytes = std::stoull(value()) << 20;
        else if (a == "--page-rounds")
            o.pageRounds = std::max(1, std::stoi(value()));
        else if (a == "--keep")
            o.keep = true;
        else if (a == "--corpus")
            o.corpus = value();
        else if (a == "--help" || a == "-h")
            usage(0);
        else
            usage(2);
    }
    return o;
}

// Returns at most n bytes: the vector is shrunk to what was actually read, so a 10-byte file asked
// for 64 gives 10, and a file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> readHead(const fs::path &p, std::size_t n) {
    std::vector<std::uint8_t> b(n);
    std::ifstream in(p, std::ios::binary);
    in.read(reinterpret_cast<char *>(b.data()), static_cast<std::streamsize>(n));
    b.resize(static_cast<std::size_t>(in.gcount()));
    return b;
}

// A real input: an MZ file whose new header is PE or NE, or an icon file.
bool isRealInput(const fs::path &p) {
    const auto head = readHead(p, 64);
    // Icon files are told by their first four bytes (a zero reserved word, then type 1) alone,
    // needing only 6 bytes in all.
    if (head.size() >= 6 && head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] == 0)
        return true; // .ico
    // An MZ file shorter than 64 bytes cannot hold the offset at 0x3C, so the short MZ files the
    // corpus writes are never real inputs.
    if (head.size() < 64 || head[0] != 'M' || head[1] != 'Z')
        return false;
    const std::uint32_t lfanew = orv::loadLe32(head.data() + 0x3C);
    std::ifstream in(p, std::ios::binary);
    in.seekg(lfanew);
    char sig[4] = {};
    in.read(sig, 4);
    // An offset past the end of the file reads nothing and lands here; NE needs only two signature
    // bytes, PE all four.
    if (in.gcount() < 2)
        return false;
    return (in.gcount() == 4 && std::memcmp(sig, "PE\0\0", 4) == 0) || (sig[0] == 'N' && sig[1] == 'E');
}

bool isElf(const fs::path &p) {
    const auto head = readHead(p, 4);
    constexpr std::uint8_t kElfMagic[4] = {0x7F, 'E', 'L', 'F'};
    return head.size() == 4 && std::memcmp(head.data(), kElfMagic, 4) == 0;
}

// Regular files under root, links not followed, in name order for a stable corpus.
std::vector<fs::path> filesUnder(const fs::path &root, std::uintmax_t maxBytes, bool withEmpty = false) {
    std::vector<fs::path> out;
    std::error_code ec;
    if (!fs::is_directory(root, ec))
        return out;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        // symlink_status keeps links out, since a link is not a regular file by its own status.
        const auto st = it->symlink_status(e2);
        if (e2 || !fs::is_regular_file(st))
            continue;
        const auto size = it->file_size(e2);
        // Empty files are left out unless withEmpty, and anything above maxBytes always is.
        if (e2 || (size == 0 && !withEmpty) || size > maxBytes)
            continue;
        out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Any write failure ends the process with code 1, as a corpus with missing files would skew every
// pass.
void writeFile(const fs::path &p, const std::vector<std::uint8_t> &bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", p.c_str());
        std::exit(1);
    }
}

// Each byte takes the low 8 bits of one 64-bit draw.
std::vector<std::uint8_t> randomBytes(std::mt19937_64 &rng, std::size_t n) {
    std::vector<std::uint8_t> b(n);
    for (auto &x : b)
        x = static_cast<std::uint8_t>(rng());
    return b;
}

// Words are separated by a space, or by a newline about once in 12; the text is cut to exactly n
// bytes, possibly mid-word.
std::vector<std::uint8_t> textBytes(std::mt19937_64 &rng, std::size_t n) {
    static const char *const words[] = {"icon", "group",  "resource", "folder", "library", "version", "image",
                                        "page", "search", "file",     "the",    "of",      "and"};
    std::string s;
    while (s.size() < n) {
        s += words[rng() % std::size(words)];
        s += (rng() % 12 == 0) ? '\n' : ' ';
    }
    s.resize(n);
    return {s.begin(), s.end()};
}

// The order matters: main prints counts for every value from 0 to CutPe, and the first letter of
// kindName goes into generated file names.
enum class Kind { RealPe, Elf, Text, Empty, Short, Random, DosStub, CutPe };
const char *kindName(Kind k) {
    switch (k) {
    case Kind::RealPe:
        return "real PE/NE/ico";
    case Kind::Elf:
        return "ELF";
    case Kind::Text:
        return "text";
    case Kind::Empty:
        return "empty";
    case Kind::Short:
        return "short (<64 B)";
    case Kind::Random:
        return "random";
    case Kind::DosStub:
        return "MZ, bad new header";
    case Kind::CutPe:
        return "real PE cut short";
    }
    return "?";
}

struct CorpusFile {
    fs::path path;
    Kind kind;
    // The source file for RealPe, Elf and CutPe entries; empty for generated content.
    fs::path origin; // for copies
};

// Builds o.files entries in folders of kFilesPerFolder; the fixed seed gives the same corpus for
// the same options and sources, and a copy that fails is left out, so the corpus can be smaller
// than o.files.
std::vector<CorpusFile> makeCorpus(const fs::path &root, const Options &o, const std::vector<fs::path> &real,
                                   const std::vector<fs::path> &elves) {
    std::mt19937_64 rng(20240613);
    std::vector<CorpusFile> corpus;
    // With 2000 files and a fraction of 0.5 this is 1000; with no real sources there are no real
    // copies, whatever the fraction.
    const std::size_t realCount = real.empty() ? 0 : static_cast<std::size_t>(o.files * o.peFraction);
    const Kind others[] = {Kind::Elf, Kind::Text, Kind::Empty, Kind::Short, Kind::Random, Kind::DosStub, Kind::CutPe};
    std::size_t otherIndex = 0;
    for (std::size_t i = 0; i < o.files; ++i) {
        const fs::path folder = root / ("d" + std::to_string(i / kFilesPerFolder));
        if (i % kFilesPerFolder == 0)
            fs::create_directories(folder);
        const std::string stem = std::to_string(i) + "_";
        const char *ext = (i % 2 == 0) ? ".exe" : ".dll";
        // Spread real files over the whole tree, as a real folder would.
        const bool isReal = realCount > 0 && (i * realCount) / o.files != ((i + 1) * realCount) / o.files;
        if (isReal) {
            // Real sources are taken in turn by that same running count, wrapping around when
            // there are fewer sources than real slots.
            const fs::path &src = real[(i * realCount / o.files) % real.size()];
            const fs::path dst = folder / (stem + src.filename().string());
            std::error_code ec;
            if (fs::copy_file(src, dst, fs::copy_options::overwrite_existing, ec))
                corpus.push_back({dst, Kind::RealPe, src});
            continue;
        }
        // The other kinds come round in a fixed cycle; ELF and cut-PE slots turn into random files
        // when there is nothing to copy from, and the counter still advances.
        Kind k = others[otherIndex++ % std::size(others)];
        if ((k == Kind::Elf && elves.empty()) || (k == Kind::CutPe && real.empty()))
            k = Kind::Random;
        // Name is index, underscore, the kind's first letter and .exe or .dll by index parity, so
        // every file looks like a candidate by name.
        const fs::path dst = folder / (stem + kindName(k)[0] + std::string(ext));
        switch (k) {
        case Kind::Elf: {
            // otherIndex was already incremented above, so the ELF source is picked by the next
            // cycle position.
            const fs::path &src = elves[otherIndex % elves.size()];
            std::error_code ec;
            if (fs::copy_file(src, dst, fs::copy_options::overwrite_existing, ec))
                corpus.push_back({dst, k, src});
            continue;
        }
        case Kind::Text:
            writeFile(dst, textBytes(rng, 200 + rng() % 20000));
            break;
        case Kind::Empty:
            writeFile(dst, {});
            break;
        case Kind::Short: {
            // 1 to 63 bytes, half of them starting with MZ: too short for the new-header offset.
            auto b = randomBytes(rng, 1 + rng() % 63);
            if (b.size() >= 2 && rng() % 2 == 0) {
                b[0] = 'M';
                b[1] = 'Z';
            }
            writeFile(dst, b);
            break;
        }
        case Kind::Random:
            writeFile(dst, randomBytes(rng, 512 + rng() % 65536));
            break;
        case Kind::DosStub: {
            // At least 128 bytes, so writing the offset at 0x3C and the bytes at 0x40 stays inside
            // the buffer.
            auto b = randomBytes(rng, 128 + rng() % 4096);
            b[0] = 'M';
            b[1] = 'Z';
            // The new header lies past the end, or points at bytes that are neither PE nor NE.
            const std::uint32_t lfanew = (rng() % 2 == 0) ? 0x7FFFFFF0u : 0x40u;
            std::memcpy(b.data() + 0x3C, &lfanew, 4);
            b[0x40] = 'L';
            b[0x41] = 'E';
            writeFile(dst, b);
            break;
        }
        case Kind::CutPe: {
            const fs::path &src = real[rng() % real.size()];
            // The first 64 to 2111 bytes of a real source, fewer if the source itself is shorter.
            writeFile(dst, readHead(src, 64 + rng() % 2048));
            corpus.push_back({dst, k, src});
            continue;
        }
        case Kind::RealPe:
            break;
        }
        corpus.push_back({dst, k, {}});
    }
    return corpus;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Takes a copy to sort; an even count averages the middle two, so {3, 1, 2, 4} gives 2.5, and an
// empty vector gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0.0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

// The floor: plain POSIX open, one read of the first page, close.
double floorPass(const std::vector<fs::path> &paths, std::uint64_t &sink) {
    char buf[kFloorReadBytes];
    const auto t0 = Clock::now();
    for (const fs::path &p : paths) {
        const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0)
            sink += static_cast<unsigned char>(buf[0]);
        ::close(fd);
    }
    return seconds(Clock::now() - t0);
}

// The probe, the same call the folder search makes for each candidate.
double probePass(const std::vector<fs::path> &paths, std::uint64_t &total) {
    const auto t0 = Clock::now();
    for (const fs::path &p : paths)
        total += static_cast<std::uint64_t>(
            orv::IconLibrary::load(p, orv::CutCopy::ShowHeld).value_or(orv::IconLibrary{}).count());
    return seconds(Clock::now() - t0);
}

long peakRssKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // ru_maxrss is the process's peak so far, never a current figure, so it only grows between
    // calls.
    return u.ru_maxrss; // KiB on Linux
}

// Leaves an image already at size by size untouched, so the split timing in main skips scaling in
// the same cases.
orv::RgbaImage scaledLikeImage(const orv::RgbaImage &img, int size) {
    if (img.width == size && img.height == size)
        return img;
    return orv::scaleImage(img, size, size);
}

} // namespace

int main(int argc, char **argv) {
    const Options o = parseArgs(argc, argv);

    // Real inputs, and ELF programs to pass for candidates; not needed for a given corpus.
    std::vector<fs::path> real;
    std::vector<fs::path> elves;
    // Sources are gathered only when no --corpus is given: the Debian folders unless --no-system,
    // the fixtures folder, then each --extra folder, each capped at maxRealBytes per file.
    if (o.corpus.empty()) {
        std::vector<fs::path> roots;
        if (o.system)
            roots.insert(roots.end(), std::begin(kSystemRoots), std::end(kSystemRoots));
        roots.emplace_back(ORVANTA_FIXTURES_DIR);
        roots.insert(roots.end(), o.extra.begin(), o.extra.end());
        for (const fs::path &r : roots) {
            std::size_t found = 0;
            for (const fs::path &p : filesUnder(r, o.maxRealBytes)) {
                if (isRealInput(p)) {
                    real.push_back(p);
                    ++found;
                }
            }
            if (found > 0)
                std::printf("real inputs: %5zu from %s\n", found, r.c_str());
        }
        if (real.empty())
            std::printf("no real PE files found: install libwine, nsis-common or pass --extra DIR\n");
        // The break leaves only the current root's loop, so once 150 ELF files are found each
        // later root is still listed but adds none.
        for (const char *r : kElfRoots) {
            for (const fs::path &p : filesUnder(r, kMaxElfBytes)) {
                if (elves.size() >= kMaxElfSources)
                    break;
                if (isElf(p))
                    elves.push_back(p);
            }
        }
    }

    // The temporary folder is made even with --corpus, where it stays unused; --keep leaves it on
    // disk.
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/orvanta-bench-XXXXXX"));
    if (!tmp.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    tmp.setAutoRemove(!o.keep);
    const fs::path root = tmp.path().toStdString();
    const auto g0 = Clock::now();
    std::vector<CorpusFile> corpus;
    if (o.corpus.empty()) {
        corpus = makeCorpus(root, o, real, elves);
    } else {
        // A given corpus keeps empty files and has no size cap; each file is only sorted into real
        // or other, shown as random.
        for (const fs::path &p : filesUnder(o.corpus, UINTMAX_MAX, true))
            corpus.push_back({p, isRealInput(p) ? Kind::RealPe : Kind::Random, {}});
    }
    // Write the new files back before timing: the kernel's writeback of
    // hundreds of MiB would otherwise run during the first rounds.
    ::sync();
    std::uintmax_t corpusBytes = 0;
    for (const CorpusFile &f : corpus)
        corpusBytes += fs::file_size(f.path);
    std::printf("corpus: %zu files, %.1f MiB in %s (made in %.1f s)%s\n", corpus.size(),
                static_cast<double>(corpusBytes) / (1 << 20), o.corpus.empty() ? root.c_str() : o.corpus.c_str(),
                seconds(Clock::now() - g0), o.keep ? ", kept" : "");

    // Sets measured apart, so that a slow class shows.
    std::vector<fs::path> all, realSet, otherSet;
    for (const CorpusFile &f : corpus) {
        all.push_back(f.path);
        (f.kind == Kind::RealPe ? realSet : otherSet).push_back(f.path);
    }
    // Per-kind counts print only for a generated corpus; a given one gets the two-line summary
    // below.
    for (int k = 0; k <= static_cast<int>(Kind::CutPe) && o.corpus.empty(); ++k) {
        const auto n = std::count_if(corpus.begin(), corpus.end(),
                                     [&](const CorpusFile &f) { return static_cast<int>(f.kind) == k; });
        std::printf("  %-20s %5zd\n", kindName(static_cast<Kind>(k)), static_cast<std::ptrdiff_t>(n));
    }

    if (!o.corpus.empty())
        std::printf("  %-20s %5zu\n  %-20s %5zu\n", "real PE/NE/ico", realSet.size(), "other", otherSet.size());

    // Warm-up: fills the page cache and records each file's count.
    std::uint64_t sink = 0;
    std::uint64_t expectedIcons = 0;
    (void)floorPass(all, sink);
    (void)probePass(all, expectedIcons);
    std::size_t withIcons = 0;
    fs::path richest;
    int richestCount = 0;
    // A third, untimed load of each file counts files with icons and finds the one with most
    // groups; on a tie the first seen is kept.
    for (const CorpusFile &f : corpus) {
        const int n = orv::IconLibrary::load(f.path, orv::CutCopy::ShowHeld).value_or(orv::IconLibrary{}).count();
        withIcons += n > 0;
        if (n > richestCount) {
            richestCount = n;
            richest = f.path;
        }
    }
    std::printf("files with icons: %zu, icon groups in all: %llu\n", withIcons,
                static_cast<unsigned long long>(expectedIcons));

    struct Sample {
        std::vector<double> floorAll, probeAll, floorReal, probeReal, floorOther, probeOther;
    } s;
    bool stable = true;
    // Rounds alternate which pass goes first: on even rounds the floor, on odd rounds the probe.
    for (int r = 0; r < o.rounds; ++r) {
        // Alternate the order so neither pass always runs on a cache the other warmed.
        for (int half = 0; half < 2; ++half) {
            if ((half == 0) == (r % 2 == 0)) {
                s.floorAll.push_back(floorPass(all, sink));
                s.floorReal.push_back(floorPass(realSet, sink));
                s.floorOther.push_back(floorPass(otherSet, sink));
            } else {
                std::uint64_t icons = 0, unused = 0;
                s.probeAll.push_back(probePass(all, icons));
                s.probeReal.push_back(probePass(realSet, unused));
                s.probeOther.push_back(probePass(otherSet, unused));
                // Only the all-files total is checked; the per-set totals go to a discarded
                // counter.
                stable = stable && icons == expectedIcons;
            }
        }
    }
    const long rssAfterProbe = peakRssKiB();

    // Each round times both passes back to back, so the ratio is taken per
    // round and its median reported: a busy machine moves both alike.
    auto ratioOf = [](const std::vector<double> &pr, const std::vector<double> &fl) {
        std::vector<double> r;
        for (std::size_t i = 0; i < pr.size() && i < fl.size(); ++i)
            r.push_back(pr[i] / fl[i]);
        return median(r);
    };
    // Prints files per second as n / median and microseconds per file as 1e6 · median / n, so 2000
    // files in 0.02 s give 100000/s and 10 us; an empty set prints nothing.
    auto line = [&](const char *what, std::size_t n, const std::vector<double> &fl, const std::vector<double> &pr) {
        const double f = median(fl), p = median(pr);
        if (n == 0)
            return;
        std::printf("%-7s %5zu files  probe %9.0f/s (%6.2f us)  floor %9.0f/s (%6.2f us)  ratio %.2f\n", what, n, n / p,
                    1e6 * p / n, n / f, 1e6 * f / n, ratioOf(pr, fl));
    };
    std::printf("\nmedian of %d rounds, warm cache:\n", o.rounds);
    line("all", all.size(), s.floorAll, s.probeAll);
    line("real", realSet.size(), s.floorReal, s.probeReal);
    line("other", otherSet.size(), s.floorOther, s.probeOther);
    const double ratio = ratioOf(s.probeAll, s.floorAll);
    std::printf("probe/floor ratio %.2f: %s the goal of %.1f\n", ratio, ratio <= kGoalRatio ? "within" : "ABOVE",
                kGoalRatio);
    if (!stable)
        std::printf("WARNING: icon counts changed between rounds\n");
    std::printf("peak memory after probing: %.1f MiB\n", rssAfterProbe / 1024.0);

    // One page of the file with the most icons.
    if (richestCount > 0) {
        const orv::IconLibrary lib =
            orv::IconLibrary::load(richest, orv::CutCopy::ShowHeld).value_or(orv::IconLibrary{});
        // Whole pages only: 45 groups give 2 pages of 20, leaving groups 40 to 44 undrawn; 7
        // groups give one page of 7.
        const int pageCount = std::max(1, richestCount / kPageIcons);
        const int perPage = std::min(kPageIcons, richestCount);
        std::vector<double> page, locate, decode, scale, reopen;
        int drawn = 0;
        bool same = true;
        for (int r = 0; r < o.pageRounds; ++r) {
            for (int p = 0; p < pageCount; ++p) {
                const int first = p * perPage;
                auto t0 = Clock::now();
                for (int i = first; i < first + perPage; ++i)
                    drawn += lib.image(i, kPageIconSize).has_value();
                page.push_back(seconds(Clock::now() - t0));

                // The same work split: locate (group and choice), read and decode, scale.
                double lo = 0, d = 0, sc = 0;
                for (int i = first; i < first + perPage; ++i) {
                    const auto a = Clock::now();
                    std::optional<orv::ByteReader> chosen;
                    if (const auto g = lib.group(i)) {
                        const int c = orv::chooseIconEntry(g->entries, kPageIconSize);
                        if (c >= 0)
                            chosen = g->entries[static_cast<std::size_t>(c)].data;
                    }
                    const auto b = Clock::now();
                    orv::RgbaImage img;
                    if (chosen)
                        img = orv::decodeIconImage(*chosen);
                    const auto c = Clock::now();
                    if (!img.isNull())
                        img = scaledLikeImage(img, kPageIconSize);
                    const auto e = Clock::now();
                    lo += seconds(b - a);
                    d += seconds(c - b);
                    sc += seconds(e - c);
                    // Only the first round compares the split's image with image()'s, clearing
                    // same on any difference.
                    if (r == 0 && img != lib.image(i, kPageIconSize).value_or(orv::RgbaImage{}))
                        same = false;
                }
                locate.push_back(lo);
                decode.push_back(d);
                scale.push_back(sc);

                // As a caller that opens the file for each icon would draw it.
                t0 = Clock::now();
                for (int i = first; i < first + perPage; ++i)
                    drawn += !orv::ExtractIconImage(richest, i).isNull();
                reopen.push_back(seconds(Clock::now() - t0));
            }
        }
        std::printf("\npage of %d icons at %dx%d from %s (%d groups, %d pages x %d rounds):\n", perPage, kPageIconSize,
                    kPageIconSize, richest.filename().c_str(), richestCount, pageCount, o.pageRounds);
        std::printf("  image() on one open library: median %.3f ms (max %.3f ms)\n", 1e3 * median(page),
                    1e3 * *std::max_element(page.begin(), page.end()));
        std::printf("    of which locate (group, choice) %.3f ms, read+decode %.3f ms, scale %.3f ms%s\n",
                    1e3 * median(locate), 1e3 * median(decode), 1e3 * median(scale),
                    same ? "" : " (WARNING: split result differs from image())");
        std::printf("  ExtractIconImage() per icon (reopens): median %.3f ms\n", 1e3 * median(reopen));
        // image() and ExtractIconImage each ask perPage icons per page per round, hence the factor
        // 2; the split part adds nothing to drawn.
        std::printf("  images drawn: %d of %zu asked\n", drawn, 2 * page.size() * static_cast<std::size_t>(perPage));
    }
    std::printf("peak memory at the end: %.1f MiB\n", peakRssKiB() / 1024.0);
    // Printing sink keeps the floor reads in use; only its low 16 bits are shown.
    std::printf("(checksum %llu)\n", static_cast<unsigned long long>(sink & 0xFFFF));
    return 0;
}
