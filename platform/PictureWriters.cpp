#include "PictureWriters.h"

#include <QPainter>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace orv {

namespace {

constexpr int kBmpFileHeaderBytes = 14;
constexpr int kBitmapInfoHeaderBytes = 40;
constexpr int kIcoDirBytes = 6;
constexpr int kIcoEntryBytes = 16;
constexpr int kAlphaThreshold = 128;

void put16(QByteArray &b, int at, std::uint32_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(QByteArray &b, int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void putInfoHeader(QByteArray &b, int at, int width, int height, int bits, std::uint32_t imageBytes, int coloursUsed) {
    put32(b, at, kBitmapInfoHeaderBytes);
    put32(b, at + 4, static_cast<std::uint32_t>(width));
    put32(b, at + 8, static_cast<std::uint32_t>(height));
    put16(b, at + 12, 1); // planes
    put16(b, at + 14, static_cast<std::uint32_t>(bits));
    put32(b, at + 16, 0); // BI_RGB
    put32(b, at + 20, imageBytes);
    put32(b, at + 24, 0);
    put32(b, at + 28, 0);
    put32(b, at + 32, static_cast<std::uint32_t>(coloursUsed));
    put32(b, at + 36, 0);
}

WriteResult systemError(int err) {
    return WriteResult{err != 0 ? err : EIO, QString::fromLocal8Bit(std::strerror(err != 0 ? err : EIO))};
}

#ifdef _WIN32
int sysOpen(const std::filesystem::path &p) {
    return ::_wopen(p.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
int sysWrite(int fd, const char *d, std::size_t n) { return ::_write(fd, d, static_cast<unsigned>(n)); }
int sysSync(int fd) { return ::_commit(fd); }
int sysClose(int fd) { return ::_close(fd); }
#else
int sysOpen(const std::filesystem::path &p) {
    // 0666 so the user's umask decides the mode, as for any new file.
    return ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
ssize_t sysWrite(int fd, const char *d, std::size_t n) { return ::write(fd, d, n); }
int sysSync(int fd) { return ::fsync(fd); }
int sysClose(int fd) { return ::close(fd); }
#endif

} // namespace

WriteResult writeFileAtomically(const std::filesystem::path &target, const QByteArray &bytes, bool durable) {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    const std::filesystem::path folder = target.parent_path();
    std::filesystem::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        const std::string name = ".orvanta-" + std::to_string(rd()) + "-" + std::to_string(counter++) + ".tmp";
        temp = folder.empty() ? std::filesystem::path(name) : folder / name;
        fd = sysOpen(temp);
        if (fd < 0 && errno != EEXIST)
            return systemError(errno);
    }
    if (fd < 0)
        return systemError(EEXIST);

    const char *data = bytes.constData();
    std::size_t left = static_cast<std::size_t>(bytes.size());
    int err = 0;
    while (left > 0) {
        const auto n = sysWrite(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? errno : ENOSPC;
            break;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (err == 0 && durable && sysSync(fd) != 0)
        err = errno;
    if (sysClose(fd) != 0 && err == 0)
        err = errno;
    if (err == 0) {
        std::error_code ec;
        std::filesystem::rename(temp, target, ec);
        if (!ec)
            return {};
        err = ec.value();
    }
    std::error_code ignore;
    std::filesystem::remove(temp, ignore);
    return systemError(err);
}

QByteArray encodeBmp24(const QImage &bitmap) {
    const QImage img = bitmap.convertToFormat(QImage::Format_RGB32);
    const int w = img.width();
    const int h = img.height();
    const int stride = ((w * 3) + 3) & ~3;
    const int pixelBytes = stride * h;
    const int offset = kBmpFileHeaderBytes + kBitmapInfoHeaderBytes;
    QByteArray b(offset + pixelBytes, '\0');
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    put32(b, 10, offset);
    putInfoHeader(b, kBmpFileHeaderBytes, w, h, 24, static_cast<std::uint32_t>(pixelBytes), 0);
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(h - 1 - y));
        char *row = b.data() + offset + y * stride;
        for (int x = 0; x < w; ++x) {
            row[3 * x] = static_cast<char>(qBlue(line[x]));
            row[3 * x + 1] = static_cast<char>(qGreen(line[x]));
            row[3 * x + 2] = static_cast<char>(qRed(line[x]));
        }
    }
    return b;
}

const std::array<QRgb, 16> kStandardPalette16 = {
    qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
    qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
    qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};

int nearestStandardColour(QRgb colour) {
    int best = 0;
    int bestDistance = INT32_MAX;
    for (int i = 0; i < 16; ++i) {
        const int dr = qRed(colour) - qRed(kStandardPalette16[static_cast<std::size_t>(i)]);
        const int dg = qGreen(colour) - qGreen(kStandardPalette16[static_cast<std::size_t>(i)]);
        const int db = qBlue(colour) - qBlue(kStandardPalette16[static_cast<std::size_t>(i)]);
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

QByteArray encodeIco16(const QImage &icon) {
    QImage img = icon.convertToFormat(QImage::Format_ARGB32);
    if (img.isNull())
        img = QImage(kIcoSize, kIcoSize, QImage::Format_ARGB32);
    if (img.width() != kIcoSize || img.height() != kIcoSize) {
        img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                  .scaled(kIcoSize, kIcoSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                  .convertToFormat(QImage::Format_ARGB32);
    }
    if (icon.isNull())
        img.fill(Qt::transparent);

    constexpr int xorStride = kIcoSize / 2; // two pixels a byte
    constexpr int andStride = 4;            // 32 bits, already a multiple of 4 bytes
    constexpr int paletteBytes = 16 * 4;
    constexpr int imageBytes = kBitmapInfoHeaderBytes + paletteBytes + xorStride * kIcoSize + andStride * kIcoSize;
    constexpr int imageOffset = kIcoDirBytes + kIcoEntryBytes;
    QByteArray b(imageOffset + imageBytes, '\0');
    put16(b, 0, 0);
    put16(b, 2, 1); // icon
    put16(b, 4, 1); // one image
    b[6] = static_cast<char>(kIcoSize);
    b[7] = static_cast<char>(kIcoSize);
    b[8] = 16; // colour count
    b[9] = 0;
    put16(b, 10, 1); // planes
    put16(b, 12, 4); // bits
    put32(b, 14, imageBytes);
    put32(b, 18, imageOffset);
    const int header = imageOffset;
    putInfoHeader(b, header, kIcoSize, kIcoSize * 2, 4,
                  static_cast<std::uint32_t>(xorStride * kIcoSize + andStride * kIcoSize), 16);
    const int palette = header + kBitmapInfoHeaderBytes;
    for (int i = 0; i < 16; ++i) {
        const QRgb c = kStandardPalette16[static_cast<std::size_t>(i)];
        b[palette + 4 * i] = static_cast<char>(qBlue(c));
        b[palette + 4 * i + 1] = static_cast<char>(qGreen(c));
        b[palette + 4 * i + 2] = static_cast<char>(qRed(c));
    }
    const int xorRows = palette + paletteBytes;
    const int andRows = xorRows + xorStride * kIcoSize;
    for (int y = 0; y < kIcoSize; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(kIcoSize - 1 - y));
        for (int x = 0; x < kIcoSize; ++x) {
            const bool transparent = qAlpha(line[x]) < kAlphaThreshold;
            // Under a set mask bit the colour must be black for the background to show.
            const int index = transparent ? 0 : nearestStandardColour(line[x]);
            char &px = b[xorRows + y * xorStride + x / 2];
            px = static_cast<char>(static_cast<unsigned char>(px) | (x % 2 == 0 ? index << 4 : index));
            if (transparent) {
                char &m = b[andRows + y * andStride + x / 8];
                m = static_cast<char>(static_cast<unsigned char>(m) | (0x80 >> (x % 8)));
            }
        }
    }
    return b;
}

QImage renderIconBitmap(const QImage &icon, int side, QColor background) {
    QImage bitmap(side, side, QImage::Format_RGB32);
    bitmap.fill(background);
    if (!icon.isNull()) {
        QPainter p(&bitmap);
        p.drawImage(0, 0, icon);
    }
    return bitmap;
}

} // namespace orv
