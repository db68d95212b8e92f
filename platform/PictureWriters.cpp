// SPDX-License-Identifier: MIT
#include "platform/PictureWriters.h"

#include "platform/BinaryLayout.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <utility>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#endif

namespace orv {

namespace {

constexpr int kBmpFileHeaderBytes = 14;
constexpr std::uint32_t kAlphaThreshold = 128;
// Only the permission bits travel to a replacement: set-user-ID and the like
// are not carried onto a file the program made.
constexpr unsigned kPermissionBits = 0777;

void putInfoHeader(Bytes &b, std::size_t at, int width, int height, int bits, std::uint32_t imageBytes,
                   int coloursUsed) {
    namespace bih = bitmapinfoheader;
    storeLe32(b, at + bih::kSize, bih::kBytes);
    storeLe32(b, at + bih::kWidth, static_cast<std::uint32_t>(width));
    storeLe32(b, at + bih::kHeight, static_cast<std::uint32_t>(height));
    storeLe16(b, at + bih::kPlanes, 1);
    storeLe16(b, at + bih::kBitCount, static_cast<std::uint16_t>(bits));
    storeLe32(b, at + bih::kCompression, bih::kBiRgb);
    storeLe32(b, at + bih::kSizeImage, imageBytes);
    storeLe32(b, at + bih::kXPelsPerMeter, 0);
    storeLe32(b, at + bih::kYPelsPerMeter, 0);
    storeLe32(b, at + bih::kClrUsed, static_cast<std::uint32_t>(coloursUsed));
    storeLe32(b, at + bih::kClrImportant, 0);
}

// ---------------------------------------------------------------------------
// The temporary files of writes in progress, for the signal handlers. Writers
// add and remove records under a lock; a handler only walks the list, reading
// words that are stored atomically, and unlinks the paths still live.

struct TempRecord {
    std::atomic<TempRecord *> next{nullptr};
    std::uint64_t id = 0;
    std::string path;    // not changed once the record is in the list
    bool folder = false; // a folder removed with all it holds, not a file
};

std::mutex gRegistryLock;
std::atomic<TempRecord *> gRegistryHead{nullptr};
std::uint64_t gNextRecordId = 1;

std::uint64_t registerTemp(const std::filesystem::path &p, bool folder = false) {
    auto *r = new TempRecord;
    r->path = p.string();
    r->folder = folder;
    std::lock_guard<std::mutex> lock(gRegistryLock);
    r->id = gNextRecordId++;
    r->next.store(gRegistryHead.load());
    gRegistryHead.store(r);
    return r->id;
}

void unregisterTemp(std::uint64_t id) {
    TempRecord *found = nullptr;
    {
        std::lock_guard<std::mutex> lock(gRegistryLock);
        std::atomic<TempRecord *> *link = &gRegistryHead;
        for (TempRecord *r = link->load(); r != nullptr; r = link->load()) {
            if (r->id == id) {
                link->store(r->next.load());
                found = r;
                break;
            }
            link = &r->next;
        }
    }
    delete found;
}

// How deep removeTreeAt goes: a temporary folder holds a folder or two.
constexpr int kMaxTemporaryFolderDepth = 4;

// Removes name in the folder dirFd, and when it is a folder all it holds
// (links are removed, never followed), with nothing but calls a signal
// handler may make: no allocation, no library state. Whether name is gone.
bool removeTreeAt(int dirFd, const char *name, int depth) {
    if (::unlinkat(dirFd, name, 0) == 0)
        return true; // a file or a link
    if (errno != EISDIR)
        return false;
#ifdef __linux__
    if (depth > 0) {
        const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            // linux_dirent64: d_ino (8 bytes), d_off (8), d_reclen (2), d_type (1), d_name.
            constexpr std::size_t kRecordLengthAt = 16;
            constexpr std::size_t kNameAt = 19;
            alignas(8) char entries[2048];
            // Each pass reads the folder to its end, removing what it meets;
            // another pass follows while one removes something (a read after
            // removals may pass an entry over), and an entry that cannot be
            // removed ends the passes instead of holding them.
            for (int pass = 0; pass < 64; ++pass) {
                if (::lseek(fd, 0, SEEK_SET) != 0)
                    break;
                bool removedAny = false;
                for (long got; (got = ::syscall(SYS_getdents64, fd, entries, sizeof entries)) > 0;) {
                    for (long at = 0; at + static_cast<long>(kNameAt) < got;) {
                        std::uint16_t length = 0;
                        std::memcpy(&length, entries + at + kRecordLengthAt, sizeof length);
                        if (length == 0 || at + length > got)
                            break;
                        const char *entry = entries + at + kNameAt;
                        const bool dots =
                            entry[0] == '.' && (entry[1] == '\0' || (entry[1] == '.' && entry[2] == '\0'));
                        if (!dots && removeTreeAt(fd, entry, depth - 1))
                            removedAny = true;
                        at += length;
                    }
                }
                if (!removedAny)
                    break;
            }
            ::close(fd);
        }
    }
#else
    (void)depth;
#endif
    return ::unlinkat(dirFd, name, AT_REMOVEDIR) == 0;
}

extern "C" void removeTemporariesAndReraise(int sig) {
    for (TempRecord *r = gRegistryHead.load(); r != nullptr; r = r->next.load()) {
        if (r->folder)
            (void)removeTreeAt(AT_FDCWD, r->path.c_str(), kMaxTemporaryFolderDepth);
        else
            ::unlink(r->path.c_str());
    }
    std::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(sig);
    // Still here: the first process of a PID namespace, which the default
    // disposition does not end. It ends as a shell reports a signal's death.
    ::_exit(128 + sig);
}

// Blocks SIGINT and SIGTERM between creating a temporary file and recording
// it, so that an interruption never finds it unrecorded.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        ::pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;

private:
    sigset_t old_;
};

// ---------------------------------------------------------------------------

int sysOpen(const std::filesystem::path &p) {
    // 0666 so the user's umask decides the mode, as for any new file.
    return ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
ssize_t sysWrite(int fd, const std::uint8_t *d, std::size_t n) {
    return ::write(fd, d, n);
}
int sysSync(int fd) {
    return ::fsync(fd);
}
int sysClose(int fd) {
    return ::close(fd);
}
// A replacement keeps the permission bits of the file it replaces, and its
// owner and group where the process may set them (root; or a group the user
// is in): a failure there leaves the new file the writer's own.
void keepMode(int fd, const std::filesystem::path &target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
        // Failing too, it leaves the file the writer's: nothing to do either way.
        [[maybe_unused]] const int groupKept = ::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    }
    // After the owner: changing it clears the set-ID bits.
    (void)::fchmod(fd, st.st_mode & kPermissionBits);
}

struct Temp {
    int fd = -1;
    std::filesystem::path path; // empty for a file that has no name yet
    std::uint64_t record = 0;
    [[nodiscard]] bool anonymous() const { return path.empty(); }
};

// Anonymous temporaries a batch keeps open at most: each holds a descriptor
// until the commit. Past this, a batch falls back to named ones.
std::size_t maxOpenTemps() {
#ifdef __linux__
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 512;
    constexpr rlim_t kKeptFree = 64; // for everything else the process opens
    return limit.rlim_cur > kKeptFree ? static_cast<std::size_t>((limit.rlim_cur - kKeptFree) / 2) : 0;
#else
    return 0;
#endif
}

// A new, empty, recorded temporary file beside the target, named; or the
// system's refusal.
Expected<Temp> createNamedTemp(const std::filesystem::path &target) {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 rng{std::random_device{}()};
    const std::filesystem::path folder = target.parent_path();
    Temp t;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string name = ".orvanta-" + std::to_string(rng()) + "-" + std::to_string(counter++) + ".tmp";
        t.path = folder.empty() ? std::filesystem::path(name) : folder / name;
        const SignalsHeld held;
        t.fd = sysOpen(t.path);
        if (t.fd >= 0) {
            t.record = registerTemp(t.path);
            keepMode(t.fd, target);
            return t;
        }
        if (errno != EEXIST)
            return systemWriteError(errno);
    }
    return systemWriteError(EEXIST);
}

// A new temporary file beside the target with no name at all, where the file
// system allows it: a process killed before the commit leaves nothing behind.
// Named (and removed by the signal handlers) where it does not.
Expected<Temp> createTemp(const std::filesystem::path &target, bool anonymousAllowed = true) {
#ifdef O_TMPFILE
    if (anonymousAllowed) {
        const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
        Temp t;
        t.fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (t.fd >= 0) {
            keepMode(t.fd, target);
            return t;
        }
        // Refused by the file system (or the kernel): a named one. Any other
        // error is the folder's, and the named attempt reports it.
    }
#else
    (void)anonymousAllowed;
#endif
    return createNamedTemp(target);
}

void discardTemp(const Temp &t) {
    if (t.anonymous())
        return; // closed, it is gone
    std::error_code ignore;
    std::filesystem::remove(t.path, ignore);
    unregisterTemp(t.record);
}

Expected<void> renameOver(const std::filesystem::path &from, const std::filesystem::path &to) {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (ec)
        return systemWriteError(ec.value());
    return {};
}

// A step's failure (errno as the step left it), unless an earlier step
// already failed: the first failure is the one a writer reports.
void keepFirstFailure(Expected<void> &result, bool failed) {
    if (failed && result)
        result = systemWriteError(errno);
}

#ifdef O_TMPFILE
// Gives an anonymous file the name name: through /proc (any user), or by its
// descriptor (where the process may); the error carries linkat's errno
// (EEXIST: the name is taken).
Expected<void> linkAnonymous(int fd, const std::filesystem::path &name) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return {};
    if (errno != EEXIST && ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0)
        return {};
    return systemWriteError(errno);
}

// Copies an anonymous file's bytes into a named temporary, for when it cannot
// be linked; returns that temporary (fd closed), or the system's refusal with
// the temporary already removed.
Expected<Temp> copyToNamed(int fd, const std::filesystem::path &target) {
    auto made = createNamedTemp(target);
    if (!made)
        return made.error();
    Temp named = std::move(*made);
    std::array<std::uint8_t, 65536> buffer;
    off_t at = 0;
    Expected<void> copied;
    while (copied) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        keepFirstFailure(copied, n < 0);
        if (n <= 0)
            break;
        copied = writeAll(named.fd, buffer.data(), static_cast<std::size_t>(n));
        at += n;
    }
    keepFirstFailure(copied, ::close(named.fd) != 0);
    named.fd = -1;
    if (!copied) {
        discardTemp(named);
        return copied.error();
    }
    return named;
}
#endif

// Puts a finished temporary in place of the target. A named one is renamed
// over it. An anonymous one is linked straight to the target when there is
// none yet (it never had another name); to replace a file it is linked to a
// new temporary name and renamed over it at once, so at most that one name
// lives for a moment.
Expected<void> commitTemp(const Temp &t, const std::filesystem::path &target) {
    if (!t.anonymous())
        return renameOver(t.path, target);
#ifdef O_TMPFILE
    if (linkAnonymous(t.fd, target))
        return {};
    thread_local std::mt19937 rng{std::random_device{}()};
    const std::filesystem::path folder = target.parent_path();
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string name = ".orvanta-" + std::to_string(rng()) + ".tmp";
        const std::filesystem::path path = folder.empty() ? std::filesystem::path(name) : folder / name;
        Temp named;
        Expected<void> linked;
        {
            const SignalsHeld held;
            linked = linkAnonymous(t.fd, path);
            if (linked) {
                named.path = path;
                named.record = registerTemp(path);
            }
        }
        if (!linked && linked.error().errnum == EEXIST)
            continue;
        if (!linked) {
            // Neither link works here: the bytes are copied to a named file.
            auto copied = copyToNamed(t.fd, target);
            if (!copied)
                return copied.error();
            named = std::move(*copied);
        }
        auto renamed = renameOver(named.path, target);
        if (renamed)
            unregisterTemp(named.record);
        else
            discardTemp(named);
        return renamed;
    }
    return systemWriteError(EEXIST);
#else
    return systemWriteError(EINVAL);
#endif
}

} // namespace

Expected<void> writeAll(int fd, const void *bytes, std::size_t left) {
    const auto *data = static_cast<const std::uint8_t *>(bytes);
    while (left > 0) {
        const auto n = sysWrite(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return systemWriteError(n < 0 ? errno : ENOSPC);
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return {};
}

Error systemWriteError(int err) {
    if (err == 0)
        err = EIO;
    return Error::fromErrno(err, ErrorKind::WriteFailed);
}

bool isNonRegularRefusal(const Error &error) {
    return error.kind == ErrorKind::NotRegularFile && error.text == kNotRegularMessage;
}

namespace {

Error notRegular() {
    return Error::told(ErrorKind::NotRegularFile, kNotRegularMessage, EEXIST);
}

// Whether the link at p lies in /proc, where links are a process's open
// descriptors (and its folders), not names of files to follow by name.
bool inProc(const std::filesystem::path &p) {
#ifdef __linux__
    const std::filesystem::path folder = p.parent_path().empty() ? "." : p.parent_path();
    struct statfs fs {};
    return ::statfs(folder.c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
#else
    (void)p;
    return false;
#endif
}

// The descriptor of this process that a link in /proc names (/proc/self/fd/N
// by any spelling), or -1 for another process's.
int ownDescriptor(const std::filesystem::path &link) {
    const std::string name = link.filename().string();
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    struct stat folder {};
    if (::stat((link.parent_path().empty() ? "." : link.parent_path()).c_str(), &folder) != 0)
        return -1;
    for (const char *own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
        struct stat st {};
        if (::stat(own, &st) == 0 && st.st_dev == folder.st_dev && st.st_ino == folder.st_ino)
            return std::stoi(name);
    }
    return -1;
}

// The path a writer that puts files in place may replace: target, or the
// regular file a link leads to; anything written through is refused here.
Expected<std::filesystem::path> replaceablePath(const std::filesystem::path &target) {
    auto resolved = resolveWriteTarget(target);
    if (!resolved)
        return resolved.error();
    if (resolved->kind != WriteTarget::Kind::Replace)
        return notRegular();
    return std::move(resolved->path);
}

// Bytes written through a Stream target, or the system's refusal.
Expected<void> writeThrough(const WriteTarget &t, const Bytes &bytes) {
    if (t.descriptor >= 0)
        return writeAll(t.descriptor, bytes.data(), bytes.size());
    struct stat st {};
    int fd = -1;
    if (::stat(t.path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
        // A socket is not opened but connected to, as a stream or, refused
        // as that, as datagrams.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = t.path.string();
        if (name.size() >= sizeof address.sun_path)
            return systemWriteError(ENAMETOOLONG);
        std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
        for (const int type : {SOCK_STREAM, SOCK_SEQPACKET, SOCK_DGRAM}) {
            fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return systemWriteError(errno);
            if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
                break;
            const int err = errno;
            ::close(fd);
            fd = -1;
            if (err != EPROTOTYPE)
                return systemWriteError(err);
        }
        if (fd < 0)
            return systemWriteError(EPROTOTYPE);
    } else {
        // O_TRUNC for a regular file reached through another process's
        // descriptor; a device or FIFO ignores it.
        fd = ::open(t.path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return systemWriteError(errno);
    }
    Expected<void> written = writeAll(fd, bytes.data(), bytes.size());
    keepFirstFailure(written, ::close(fd) != 0);
    return written;
}

} // namespace

Expected<WriteTarget> resolveWriteTarget(const std::filesystem::path &given) {
    struct stat st {};
    if (::lstat(given.c_str(), &st) != 0)
        return WriteTarget{WriteTarget::Kind::Replace, given, -1}; // new, or the write tells why not
    if (S_ISREG(st.st_mode))
        return WriteTarget{WriteTarget::Kind::Replace, given, -1};
    if (S_ISLNK(st.st_mode)) {
        // Each link of the chain read in turn: one in /proc names a descriptor.
        std::filesystem::path at = given;
        for (int hop = 0; hop < 40 && ::lstat(at.c_str(), &st) == 0 && S_ISLNK(st.st_mode); ++hop) {
            if (inProc(at))
                return WriteTarget{WriteTarget::Kind::Stream, given, ownDescriptor(at)};
            std::error_code ec;
            const std::filesystem::path next = std::filesystem::read_symlink(at, ec);
            if (ec)
                break;
            at = next.is_absolute() ? next : at.parent_path() / next;
        }
        // What the link leads to, as the system follows it (with its
        // protections of shared folders).
        if (::stat(given.c_str(), &st) != 0) {
            const int err = errno;
            if (err == ENOENT)
                return Error::told(ErrorKind::NotFound, "is a link to nothing; not written through", ENOENT);
            if (err == ELOOP)
                return Error::told(ErrorKind::InvalidArgument, "is a loop of links", ELOOP);
            return Error::fromErrno(err, ErrorKind::WriteFailed);
        }
        if (S_ISREG(st.st_mode)) {
            std::error_code ec;
            std::filesystem::path file = std::filesystem::canonical(given, ec);
            struct stat again {};
            if (ec || ::stat(file.c_str(), &again) != 0 || again.st_dev != st.st_dev || again.st_ino != st.st_ino)
                return Error::told(ErrorKind::WriteFailed, "is a link that changed while it was followed", EAGAIN);
            return WriteTarget{WriteTarget::Kind::Replace, std::move(file), -1};
        }
    }
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
        return WriteTarget{WriteTarget::Kind::Stream, given, -1};
    return notRegular(); // a folder, a block device
}

Expected<WriteTarget> writeNamedOutput(const std::filesystem::path &given, const Bytes &bytes) {
    auto target = resolveWriteTarget(given);
    if (!target)
        return target.error();
    if (target->kind == WriteTarget::Kind::Replace) {
        if (auto written = writeFileAtomically(target->path, bytes); !written)
            return written.error();
        return target;
    }
    if (auto written = writeThrough(*target, bytes); !written)
        return written.error();
    return target;
}

Expected<void> writeFileAtomically(const std::filesystem::path &target, const std::uint8_t *data, std::size_t size,
                                   bool durable) {
    const std::span<const std::uint8_t> whole(data, size);
    return writePiecesAtomically(target, std::span(&whole, 1), durable);
}

Expected<void> writePiecesAtomically(const std::filesystem::path &given,
                                     std::span<const std::span<const std::uint8_t>> pieces, bool durable,
                                     unsigned newFileMode) {
    const auto replaceable = replaceablePath(given);
    if (!replaceable)
        return replaceable.error();
    const std::filesystem::path &target = *replaceable;
    struct stat before {};
    const bool replacing = ::stat(target.c_str(), &before) == 0;
    const auto made = createTemp(target);
    if (!made)
        return made.error();
    const Temp &temp = *made;
    Expected<void> written;
    keepFirstFailure(written, !replacing && newFileMode != 0666 &&
                                  ::fchmod(temp.fd, static_cast<mode_t>(newFileMode & kPermissionBits)) != 0);
    for (const auto &piece : pieces) {
        if (written)
            written = writeAll(temp.fd, piece.data(), piece.size());
    }
    keepFirstFailure(written, written && durable && sysSync(temp.fd) != 0);
    if (temp.anonymous()) {
        // Linked while its descriptor is still open: that is how it is named.
        if (written)
            written = commitTemp(temp, target);
        keepFirstFailure(written, sysClose(temp.fd) != 0);
        return written;
    }
    keepFirstFailure(written, sysClose(temp.fd) != 0);
    if (written)
        written = renameOver(temp.path, target);
    if (written) {
        unregisterTemp(temp.record);
        return {};
    }
    discardTemp(temp);
    return written;
}

// ---------------------------------------------------------------------------

BatchWriter::~BatchWriter() {
    for (const Pending &p : pending_) {
        if (p.fd >= 0)
            (void)sysClose(p.fd);
        discardTemp(Temp{-1, p.temp, p.record});
    }
}

Expected<void> BatchWriter::add(const std::filesystem::path &given, const std::uint8_t *data, std::size_t size) {
    const auto replaceable = replaceablePath(given);
    if (!replaceable)
        return replaceable.error();
    const std::filesystem::path &target = *replaceable;
    if (openTemps_ == 0 && pending_.empty())
        maxOpenTemps_ = maxOpenTemps();
    const auto made = createTemp(target, openTemps_ < maxOpenTemps_);
    if (!made)
        return made.error();
    const Temp &temp = *made;
    Expected<void> written = writeAll(temp.fd, data, size);
    if (temp.anonymous()) {
        // Kept open until the commit names it; nothing to clean up otherwise.
        if (!written) {
            (void)sysClose(temp.fd);
            return written;
        }
        pending_.push_back(Pending{{}, target, 0, temp.fd});
        ++openTemps_;
        return {};
    }
    keepFirstFailure(written, sysClose(temp.fd) != 0);
    if (!written) {
        discardTemp(temp);
        return written;
    }
    pending_.push_back(Pending{temp.path, target, temp.record, -1});
    return {};
}

std::vector<Expected<void>> BatchWriter::commit() {
    std::vector<Expected<void>> results(pending_.size());
    // The folders of the batch, each opened once: one sync of the data of each
    // file system before any rename, and one sync of each folder after them.
    std::map<std::filesystem::path, int> folders;
    if (durable_) {
        for (const Pending &p : pending_) {
            std::filesystem::path folder = p.target.parent_path();
            if (folder.empty())
                folder = ".";
            if (folders.count(folder) == 0)
                folders[folder] = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        std::set<dev_t> synced;
        for (const auto &[folder, fd] : folders) {
            struct stat st {};
            if (fd < 0 || ::fstat(fd, &st) != 0 || !synced.insert(st.st_dev).second)
                continue;
#ifdef __linux__
            if (::syncfs(fd) != 0) {
                for (std::size_t i = 0; i < pending_.size(); ++i)
                    results[i] = systemWriteError(errno);
            }
#endif
        }
#ifndef __linux__
        for (std::size_t i = 0; i < pending_.size(); ++i) {
            if (pending_[i].fd >= 0) {
                if (::fsync(pending_[i].fd) != 0)
                    results[i] = systemWriteError(errno);
                continue;
            }
            const int fd = ::open(pending_[i].temp.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::fsync(fd) != 0)
                results[i] = systemWriteError(errno);
            if (fd >= 0)
                ::close(fd);
        }
#endif
    }
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        const Pending &p = pending_[i];
        Expected<void> &result = results[i];
        const Temp temp{p.fd, p.temp, p.record};
        if (result)
            result = commitTemp(temp, p.target);
        keepFirstFailure(result, p.fd >= 0 && sysClose(p.fd) != 0);
        if (result) {
            if (!temp.anonymous())
                unregisterTemp(p.record);
        } else {
            discardTemp(temp);
        }
    }
    for (const auto &[folder, fd] : folders) {
        if (fd < 0)
            continue;
        if (::fsync(fd) != 0) {
            const int err = errno;
            for (std::size_t i = 0; i < pending_.size(); ++i) {
                std::filesystem::path f = pending_[i].target.parent_path();
                if ((f.empty() ? std::filesystem::path(".") : f) == folder && results[i])
                    results[i] = systemWriteError(err);
            }
        }
        ::close(fd);
    }
    pending_.clear();
    openTemps_ = 0;
    return results;
}

Expected<TemporaryFolder> TemporaryFolder::make(const std::filesystem::path &pattern) {
    std::string name = pattern.string();
    TemporaryFolder made;
    // Made and recorded with the signals held: an interruption never finds it unrecorded.
    const SignalsHeld held;
    if (::mkdtemp(name.data()) == nullptr)
        return systemWriteError(errno);
    made.path_ = name;
    made.record_ = registerTemp(made.path_, true);
    return made;
}

TemporaryFolder::TemporaryFolder(TemporaryFolder &&other) noexcept
    : path_(std::move(other.path_)), record_(std::exchange(other.record_, 0)) {}

TemporaryFolder &TemporaryFolder::operator=(TemporaryFolder &&other) noexcept {
    if (this != &other) {
        release();
        path_ = std::move(other.path_);
        record_ = std::exchange(other.record_, 0);
    }
    return *this;
}

TemporaryFolder::~TemporaryFolder() {
    release();
}

void TemporaryFolder::release() {
    if (record_ != 0)
        unregisterTemp(std::exchange(record_, 0));
}

void installInterruptCleanup() {
    struct sigaction sa {};
    sa.sa_handler = removeTemporariesAndReraise;
    sigemptyset(&sa.sa_mask);
    sigaddset(&sa.sa_mask, SIGINT);
    sigaddset(&sa.sa_mask, SIGTERM);
    sa.sa_flags = SA_RESETHAND;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
#ifdef __linux__
    // A batch keeps its anonymous temporaries open until the commit: the
    // descriptors the system lets a process have, not the 1024 a shell starts
    // it with, bound how many of them can be.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 65536);
        (void)::setrlimit(RLIMIT_NOFILE, &limit);
    }
#endif
}

// ---------------------------------------------------------------------------

Bytes encodeBmp24(const RgbaImage &bitmap) {
    const int w = bitmap.width;
    const int h = bitmap.height;
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t{3};
    const std::size_t pixelBytes = stride * static_cast<std::size_t>(h);
    const std::size_t offset = kBmpFileHeaderBytes + bitmapinfoheader::kBytes;
    Bytes b(offset + pixelBytes, 0);
    b[0] = 'B';
    b[1] = 'M';
    storeLe32(b, 2, static_cast<std::uint32_t>(b.size()));
    storeLe32(b, 10, static_cast<std::uint32_t>(offset));
    putInfoHeader(b, kBmpFileHeaderBytes, w, h, 24, static_cast<std::uint32_t>(pixelBytes), 0);
    for (int y = 0; y < h; ++y) {
        const std::uint32_t *line = bitmap.row(h - 1 - y);
        std::uint8_t *row = b.data() + offset + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < w; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(blueOf(line[x]));
            row[3 * x + 1] = static_cast<std::uint8_t>(greenOf(line[x]));
            row[3 * x + 2] = static_cast<std::uint8_t>(redOf(line[x]));
        }
    }
    return b;
}

const std::array<std::uint32_t, 16> kStandardPalette16 = {
    makeArgb(255, 0, 0, 0),       makeArgb(255, 128, 0, 0),   makeArgb(255, 0, 128, 0),   makeArgb(255, 128, 128, 0),
    makeArgb(255, 0, 0, 128),     makeArgb(255, 128, 0, 128), makeArgb(255, 0, 128, 128), makeArgb(255, 192, 192, 192),
    makeArgb(255, 128, 128, 128), makeArgb(255, 255, 0, 0),   makeArgb(255, 0, 255, 0),   makeArgb(255, 255, 255, 0),
    makeArgb(255, 0, 0, 255),     makeArgb(255, 255, 0, 255), makeArgb(255, 0, 255, 255), makeArgb(255, 255, 255, 255)};

int nearestStandardColour(std::uint32_t colour) {
    int best = 0;
    int bestDistance = INT32_MAX;
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t c = kStandardPalette16[static_cast<std::size_t>(i)];
        const int dr = static_cast<int>(redOf(colour)) - static_cast<int>(redOf(c));
        const int dg = static_cast<int>(greenOf(colour)) - static_cast<int>(greenOf(c));
        const int db = static_cast<int>(blueOf(colour)) - static_cast<int>(blueOf(c));
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

Bytes encodeIco16(const RgbaImage &icon) {
    RgbaImage img = icon;
    if (img.isNull())
        img = RgbaImage(kIcoSize, kIcoSize); // all transparent
    else if (img.width != kIcoSize || img.height != kIcoSize)
        img = scaleImage(img, kIcoSize, kIcoSize);

    constexpr std::size_t xorStride = kIcoSize / 2; // two pixels a byte
    constexpr std::size_t andStride = 4;            // 32 bits, already a multiple of 4 bytes
    constexpr std::size_t paletteBytes = 16 * 4;
    constexpr std::size_t imageBytes =
        bitmapinfoheader::kBytes + paletteBytes + xorStride * kIcoSize + andStride * kIcoSize;
    constexpr std::size_t entry = icondir::kBytes;
    constexpr std::size_t imageOffset = icondir::kBytes + icondirentry::kBytes;
    Bytes b(imageOffset + imageBytes, 0);
    storeLe16(b, icondir::kReserved, 0);
    storeLe16(b, icondir::kType, icondir::kTypeIcon);
    storeLe16(b, icondir::kCount, 1);
    b[entry + icondirentry::kWidth] = static_cast<std::uint8_t>(kIcoSize);
    b[entry + icondirentry::kHeight] = static_cast<std::uint8_t>(kIcoSize);
    b[entry + icondirentry::kColorCount] = 16;
    b[entry + icondirentry::kReserved] = 0;
    storeLe16(b, entry + icondirentry::kPlanes, 1);
    storeLe16(b, entry + icondirentry::kBitCount, 4);
    storeLe32(b, entry + icondirentry::kBytesInRes, static_cast<std::uint32_t>(imageBytes));
    storeLe32(b, entry + icondirentry::kImageOffset, static_cast<std::uint32_t>(imageOffset));
    const std::size_t header = imageOffset;
    putInfoHeader(b, header, kIcoSize, kIcoSize * 2, 4,
                  static_cast<std::uint32_t>(xorStride * kIcoSize + andStride * kIcoSize), 16);
    const std::size_t palette = header + bitmapinfoheader::kBytes;
    for (std::size_t i = 0; i < 16; ++i) {
        const std::uint32_t c = kStandardPalette16[i];
        b[palette + 4 * i] = static_cast<std::uint8_t>(blueOf(c));
        b[palette + 4 * i + 1] = static_cast<std::uint8_t>(greenOf(c));
        b[palette + 4 * i + 2] = static_cast<std::uint8_t>(redOf(c));
    }
    const std::size_t xorRows = palette + paletteBytes;
    const std::size_t andRows = xorRows + xorStride * kIcoSize;
    for (int y = 0; y < kIcoSize; ++y) {
        const std::uint32_t *line = img.row(kIcoSize - 1 - y);
        for (int x = 0; x < kIcoSize; ++x) {
            const bool transparent = alphaOf(line[x]) < kAlphaThreshold;
            // Under a set mask bit the colour must be black for the background to show.
            const int index = transparent ? 0 : nearestStandardColour(line[x]);
            std::uint8_t &px = b[xorRows + static_cast<std::size_t>(y) * xorStride + static_cast<std::size_t>(x / 2)];
            px = static_cast<std::uint8_t>(px | (x % 2 == 0 ? index << 4 : index));
            if (transparent) {
                std::uint8_t &m =
                    b[andRows + static_cast<std::size_t>(y) * andStride + static_cast<std::size_t>(x / 8)];
                m = static_cast<std::uint8_t>(m | (0x80 >> (x % 8)));
            }
        }
    }
    return b;
}

namespace {

// x * a / 255 on the four bytes of x at once, rounded as raster engines
// commonly do it ((t + t / 256 + 128) / 256 for each byte).
inline std::uint32_t byteMul(std::uint32_t x, std::uint32_t a) {
    std::uint32_t t = (x & 0xFF00FFu) * a;
    t = (t + ((t >> 8) & 0xFF00FFu) + 0x800080u) >> 8;
    t &= 0xFF00FFu;
    x = ((x >> 8) & 0xFF00FFu) * a;
    x = (x + ((x >> 8) & 0xFF00FFu) + 0x800080u);
    x &= 0xFF00FF00u;
    return x | t;
}

inline std::uint32_t premultiply(std::uint32_t p) {
    const std::uint32_t a = alphaOf(p);
    if (a == 255)
        return p;
    if (a == 0)
        return 0;
    return (byteMul(p, a) & 0x00FFFFFFu) | (a << 24);
}

} // namespace

RgbaImage renderIconBitmap(const RgbaImage &icon, int side, std::uint32_t background) {
    RgbaImage bitmap(side, side);
    std::fill(bitmap.pixels.begin(), bitmap.pixels.end(), 0xFF000000u | (background & 0xFFFFFFu));
    const int w = std::min(side, icon.width);
    const int h = std::min(side, icon.height);
    for (int y = 0; y < h; ++y) {
        const std::uint32_t *src = icon.row(y);
        std::uint32_t *dst = bitmap.row(y);
        for (int x = 0; x < w; ++x) {
            // Source over an opaque background, premultiplied.
            const std::uint32_t s = premultiply(src[x]);
            dst[x] = s + byteMul(dst[x], 255 - alphaOf(s));
            dst[x] |= 0xFF000000u;
        }
    }
    return bitmap;
}

} // namespace orv
