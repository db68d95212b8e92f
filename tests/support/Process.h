// SPDX-License-Identifier: MIT
#pragma once
// Our programs (and the tools we hold them against) run as a separate
// process: the one way the tests start, feed, stop and wait for a child.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orv::test {

// Where a child reads and writes. Standard output and error are captured
// (read back with Child::out / err) unless sent elsewhere.
struct ProcessOptions {
    std::filesystem::path cwd{}; // empty: ours
    // Standard input: a pipe given these bytes first, then whatever the owner
    // writes until closeInput; none: ours.
    std::optional<std::string> input{};
    std::filesystem::path outFile{}; // created or emptied
    int outFd = -1;                  // a descriptor of ours, as is
    std::filesystem::path errFile{};
    bool errToOut = false; // 2>&1
    // For an output that may break: ignored stays ignored across exec.
    bool ignoreSigpipe = false;
    // runProgram: a child still running after this long is killed, and the
    // run's code is -1; 0: no limit.
    int timeoutMs = 0;
};

// How a run ended: the exit code, or 128 + the signal that ended it (-1 when
// it could not be started or ran out of time); what it wrote where captured;
// its peak resident size in KiB as the kernel counts it for a waited child.
struct ProcessRun {
    int code = -1;
    std::string out, err;
    long peakKib = 0;
};

namespace process_detail {

// argv[0] as execv takes it: a path, else found on PATH as a shell finds it.
inline std::string programPath(const std::string &name) {
    if (name.empty() || name.find('/') != std::string::npos)
        return name;
    const char *path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= folders.size();) {
        std::size_t end = folders.find(':', at);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = end > at ? folders.substr(at, end - at) : ".";
        const std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        at = end + 1;
    }
    return name;
}

// A file of our own that nobody else can name (unlinked at once), for
// output we read back: tests run side by side never share one.
inline int scratchFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-run-XXXXXX").string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(pattern.c_str());
    return fd;
}

inline std::string readAll(int fd) {
    std::string bytes;
    if (fd < 0)
        return bytes;
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    return bytes;
}

// A second descriptor of fd, not passed on to programs others start.
inline int duplicate(int fd) {
    return fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
}

inline void closeFd(int &fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace process_detail

class Child {
public:
    // argv[0]: the program, a path or a name on PATH.
    Child(const std::vector<std::string> &argv, const ProcessOptions &options = {}) {
        using namespace process_detail;
        // Everything the child needs is made here: between fork and exec it
        // only calls what is safe there (another thread may hold a lock).
        const std::string program = programPath(argv.at(0));
        std::vector<std::string> words = argv;
        std::vector<char *> args;
        for (std::string &w : words)
            args.push_back(w.data());
        args.push_back(nullptr);
        const std::string cwd = options.cwd.string();

        int inEnds[2] = {-1, -1};
        if (options.input && ::pipe2(inEnds, O_CLOEXEC) != 0)
            return;
        const auto openOrCapture = [](const std::filesystem::path &file, int &captured) {
            if (!file.empty())
                return ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            captured = scratchFile();
            return duplicate(captured);
        };
        int out = options.outFd >= 0 ? duplicate(options.outFd) : openOrCapture(options.outFile, out_);
        int err = options.errToOut ? duplicate(out) : openOrCapture(options.errFile, err_);
        if (out < 0 || err < 0) {
            closeFd(out);
            closeFd(err);
            closeFd(inEnds[0]);
            closeFd(inEnds[1]);
            return;
        }

        pid_ = ::fork();
        if (pid_ == 0) {
            ::signal(SIGPIPE, options.ignoreSigpipe ? SIG_IGN : SIG_DFL);
            sigset_t none;
            ::sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            if ((inEnds[0] >= 0 && ::dup2(inEnds[0], 0) < 0) || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
                (!cwd.empty() && ::chdir(cwd.c_str()) != 0))
                ::_exit(127);
            ::execv(program.c_str(), args.data());
            ::_exit(127);
        }
        closeFd(out);
        closeFd(err);
        closeFd(inEnds[0]);
        in_ = inEnds[1];
        if (pid_ < 0)
            closeFd(in_);
        else if (options.input)
            write(*options.input);
    }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child() {
        closeInput();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        process_detail::closeFd(out_);
        process_detail::closeFd(err_);
    }

    [[nodiscard]] pid_t pid() const { return pid_; }

    // False when the child no longer reads (it ended, or closed its input).
    bool write(const std::string &bytes) {
        // A child that stops reading early closes the pipe: not our failure.
        static const bool ignored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
        (void)ignored;
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    void closeInput() { process_detail::closeFd(in_); }

    // Waits for the end: the exit code, or 128 + the signal (-1 when nothing
    // was started); peakKib, the peak resident size in KiB.
    int wait(long *peakKib = nullptr) {
        if (pid_ > 0) {
            struct rusage usage {};
            pid_t got = -1;
            while ((got = ::wait4(pid_, &status_, 0, &usage)) < 0 && errno == EINTR) {
            }
            if (got != pid_)
                return -1;
            pid_ = -1;
            ended_ = true;
            peakKib_ = usage.ru_maxrss;
        }
        if (!ended_)
            return -1;
        if (peakKib != nullptr)
            *peakKib = peakKib_;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }
    // False when the child still runs after timeoutMs.
    bool endsWithin(int timeoutMs) const {
        const int fd = pid_ > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)) : -1;
        if (fd < 0)
            return true; // nothing to wait for, or no way to time it: wait() waits as long as it takes
        pollfd ready{fd, POLLIN, 0};
        int n = 0;
        while ((n = ::poll(&ready, 1, timeoutMs)) < 0 && errno == EINTR) {
        }
        ::close(fd);
        return n != 0;
    }
    // The end as waitpid tells it, once waited for.
    [[nodiscard]] int status() const { return status_; }

    void kill(int signal) const {
        if (pid_ > 0)
            ::kill(pid_, signal);
    }

    // The peak resident size of the running child's program, from /proc (the
    // rusage of a forked child would also count what it shared of ours).
    [[nodiscard]] long peakKib() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmHWM:", 0) == 0)
                return std::stol(line.substr(6));
        }
        return -1;
    }

    // What it wrote so far to a captured output.
    [[nodiscard]] std::string out() const { return process_detail::readAll(out_); }
    [[nodiscard]] std::string err() const { return process_detail::readAll(err_); }

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1, err_ = -1; // captured outputs, our ends
    int status_ = 0;
    bool ended_ = false;
    long peakKib_ = 0;
};

// argv run to its end (or its time limit), fed options.input when given.
inline ProcessRun runProgram(const std::vector<std::string> &argv, const ProcessOptions &options = {}) {
    Child child(argv, options);
    child.closeInput();
    ProcessRun r;
    const bool ended = options.timeoutMs <= 0 || child.endsWithin(options.timeoutMs);
    if (!ended)
        child.kill(SIGKILL);
    r.code = child.wait(&r.peakKib);
    if (!ended)
        r.code = -1;
    r.out = child.out();
    r.err = child.err();
    return r;
}

} // namespace orv::test
