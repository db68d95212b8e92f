#include "Thumbnailer.h"

#include "GroupExport.h"
#include "PictureWriters.h"

#include <charconv>

namespace orv::thumb {

namespace {

const char kUsage[] = "Usage: orvanta-thumbnailer [-s SIZE] INPUT OUTPUT\n"
                      "\n"
                      "Writes the first icon of INPUT (a Windows .exe, .dll or .icl file, or an\n"
                      ".ico file) to OUTPUT as a PNG picture no larger than SIZE by SIZE pixels\n"
                      "(256 when not given): the largest image of the icon that fits, at its own\n"
                      "size; when every image is larger, the nearest one scaled down. OUTPUT is\n"
                      "written whole or not at all. INPUT is only read, never run or changed.\n"
                      "\n"
                      "Exit status: 0 on success, 1 when INPUT has no icon that can be read or\n"
                      "OUTPUT cannot be written, 2 on bad usage.\n";

constexpr int kDefaultSize = 256;

int usageError(std::ostream &err, const std::string &message) {
    err << "orvanta-thumbnailer: " << message << "\n"
        << "Try 'orvanta-thumbnailer --help'.\n";
    return kExitUsage;
}

bool parseSize(const std::string &s, int &value) {
    const char *end = s.data() + s.size();
    const auto r = std::from_chars(s.data(), end, value);
    return r.ec == std::errc() && r.ptr == end && value > 0 && value <= kMaxThumbnailSize;
}

// The side an entry hints at: 0 in the group means 256.
int hintedSide(int side) {
    return side == 0 ? 256 : side;
}

// A thumbnail is never larger than asked, whatever the group's hints said.
QImage fitInto(const QImage &img, int size) {
    if (img.width() <= size && img.height() <= size)
        return img;
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied)
        .scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

struct Picked {
    QImage image;                     // null when nothing decodes
    std::optional<ByteReader> source; // the stored image it was decoded from
    bool scaled = false;
};

// The best entry of pool for size by chooseIconEntry's rule among those that
// decode; each one found broken leaves the pool, so the loop ends, and the
// budget bounds the decoding a group of broken images can ask for.
Picked firstThatDecodes(std::vector<IconEntry> pool, int size, WorkBudget &budget) {
    while (!pool.empty()) {
        const int chosen = chooseIconEntry(pool, size);
        const auto at = pool.begin() + chosen;
        if (!budget.spendPixels(decodedPixels(*at->data)))
            return {};
        const QImage img = decodeIconImage(*at->data);
        if (!img.isNull()) {
            const QImage fitted = fitInto(img, size);
            return Picked{fitted, at->data, fitted.size() != img.size()};
        }
        pool.erase(at);
    }
    return {};
}

Picked pick(const IconLibrary &lib, int size) {
    if (size <= 0)
        return {};
    const auto g = lib.group(0);
    if (!g)
        return {};
    std::vector<IconEntry> fitting;
    std::vector<IconEntry> larger;
    for (const IconEntry &e : g->entries) {
        if (!e.data)
            continue;
        (hintedSide(e.width) <= size && hintedSide(e.height) <= size ? fitting : larger).push_back(e);
    }
    WorkBudget budget = WorkBudget::forInput(lib.fileSize());
    Picked p = firstThatDecodes(std::move(fitting), size, budget);
    if (p.image.isNull())
        p = firstThatDecodes(std::move(larger), size, budget);
    return p;
}

} // namespace

QImage thumbnailImage(const IconLibrary &lib, int size) {
    return pick(lib, size).image;
}

std::optional<QByteArray> thumbnailPng(const IconLibrary &lib, int size) {
    const Picked p = pick(lib, size);
    if (p.image.isNull())
        return std::nullopt;
    if (!p.scaled && p.source) {
        if (const auto info = probeIconImage(*p.source); info && info->encoding == ImageEncoding::Png) {
            // Encoding a 256 by 256 picture again costs several times all the
            // rest of the thumbnail's work.
            if (const auto length = iconImageLength(*p.source)) {
                if (const auto bytes = p.source->bytes(0, *length, kMaxIconImageBytes))
                    return QByteArray(reinterpret_cast<const char *>(bytes->data()),
                                      static_cast<qsizetype>(bytes->size()));
            }
        }
    }
    return encodePng(p.image);
}

int writeThumbnail(const std::filesystem::path &input, const std::filesystem::path &output, int size,
                   std::ostream &err) {
    const IconLibrary lib = IconLibrary::open(input);
    const std::string name = "orvanta-thumbnailer: " + input.native() + ": ";
    if (lib.kind() == ContainerKind::None) {
        err << name << "not a readable Windows executable, library or icon file\n";
        return kExitFailure;
    }
    if (lib.count() == 0) {
        err << name << "no icons\n";
        return kExitFailure;
    }
    const auto png = thumbnailPng(lib, size);
    if (!png) {
        err << name << "the first icon has no image that can be read\n";
        return kExitFailure;
    }
    // The file manager reads the thumbnail back at once and keeps its own
    // copy: waiting for the disk would only slow every thumbnail down.
    const WriteResult r = writeFileAtomically(output, *png, false);
    if (!r.ok()) {
        err << "orvanta-thumbnailer: " << output.native() << ": " << r.errorMessage.toStdString() << " (error "
            << r.errorNumber << ")\n";
        return kExitFailure;
    }
    return kExitOk;
}

int run(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    int size = kDefaultSize;
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (!optionsEnded && (a == "-h" || a == "--help")) {
            out << kUsage;
            return kExitOk;
        }
        if (!optionsEnded && (a == "-s" || a == "--size")) {
            if (i + 1 >= args.size())
                return usageError(err, a + " needs a value");
            if (!parseSize(args[++i], size))
                return usageError(err, "bad size '" + args[i] + "' (1 to " + std::to_string(kMaxThumbnailSize) + ")");
        } else if (!optionsEnded && a == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && a.size() > 1 && a[0] == '-') {
            return usageError(err, "unknown option '" + a + "'");
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2)
        return usageError(err, "give one INPUT and one OUTPUT");
    return writeThumbnail(files[0], files[1], size, err);
}

} // namespace orv::thumb
