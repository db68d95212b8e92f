// SPDX-License-Identifier: MIT
#include "cli/CliShared.h"

#include "platform/Text.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::cli {

std::string shownPath(const fs::path &p, const OutputStyle &style) {
    return style.null ? p.native() : tools::escapeText(p.native());
}

void endRecord(std::ostream &out, const OutputStyle &style) {
    if (style.null)
        out.put('\0');
    else
        out.put('\n');
}

Json pathJson(const fs::path &p) {
    Json o;
    o["path"] = validUtf8(p.native());
    o["path_bytes"] = tools::escapeBytes(p.native());
    return o;
}

void printJson(std::ostream &out, const Json &j) {
    out << j.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
}

void printJsonLine(std::ostream &out, const Json &j) {
    std::string line = j.dump(-1, ' ', false, Json::error_handler_t::replace);
    line += '\n';
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    out.flush();
}

void report(std::ostream &err, const fs::path &p, const std::string &reason) {
    err << kProgram << ": " << tools::escapeText(p.native()) << ": " << reason << "\n";
}

void reportCapped(std::ostream &err, const fs::path &p, const IconLibrary &lib) {
    if (lib.resources().entriesCapped())
        report(err, p,
               "a resource directory holds more than " + std::to_string(ResourceDirectory::kMaxEntriesPerDirectory) +
                   " entries; only the first " + std::to_string(ResourceDirectory::kMaxEntriesPerDirectory) +
                   " are read");
}

void Progress::show(const std::string &text) {
    if (!enabled_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && now - last_ < std::chrono::milliseconds(100))
        return;
    last_ = now;
    shown_ = true;
    err_ << "\r" << text << "\x1b[K" << std::flush;
}

void Progress::clear() {
    if (shown_)
        err_ << "\r\x1b[K" << std::flush;
    shown_ = false;
}

Failure failureFrom(const Error &error) {
    return {errorKindName(error.kind), error.message()};
}

Failure failureOf(ErrorKind kind, std::string message) {
    return {errorKindName(kind), std::move(message)};
}

Failure failureFromErrno(int errnum) {
    return failureFrom(Error::fromErrno(errnum));
}

Json failureJson(const fs::path &p, const Failure &failure) {
    Json o = pathJson(p);
    o["error"] = {{"kind", failure.kind}, {"message", failure.message}};
    return o;
}

namespace {

std::istream *currentInput = &std::cin;
bool standardInputTaken = false;

// Why a file cannot be read as ours, as a Failure; nullopt for a regular file.
std::optional<Failure> unopenableFailure(const fs::path &p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return failureFromErrno(errno);
    struct stat st {};
    const int statError = ::fstat(fd, &st) == 0 ? 0 : errno;
    ::close(fd);
    if (statError != 0)
        return failureFromErrno(statError);
    if (S_ISDIR(st.st_mode))
        return failureFromErrno(EISDIR);
    if (!S_ISREG(st.st_mode))
        return failureFrom(Error{ErrorKind::NotRegularFile, 0, {}});
    return std::nullopt;
}

} // namespace

std::istream &standardInput() {
    return *currentInput;
}

std::shared_ptr<void> useStandardInput(std::istream &in) {
    std::istream *const before = currentInput;
    currentInput = &in;
    standardInputTaken = false;
    return std::shared_ptr<void>(nullptr, [before](void *) {
        currentInput = before;
        standardInputTaken = false;
    });
}

bool InputNames::open(std::ostream &err) {
    if (listFile_.empty())
        return true;
    if (listFile_ == "-") {
        list_ = &standardInput();
        return true;
    }
    if (const auto problem = unopenableFailure(listFile_)) {
        report(err, listFile_, problem->message);
        return false;
    }
    ownList_ = std::make_unique<std::ifstream>(listFile_, std::ios::binary);
    if (!*ownList_) {
        report(err, listFile_, std::strerror(errno));
        return false;
    }
    list_ = ownList_.get();
    return true;
}

bool InputNames::next(std::string &name) {
    if (nextArg_ < args_.size()) {
        name = args_[nextArg_++];
        fromList_ = false;
        return true;
    }
    fromList_ = true;
    while (list_ != nullptr && std::getline(*list_, name, separator_)) {
        if (!name.empty())
            return true;
    }
    return false;
}

bool InputNames::listFailed() const {
    return list_ != nullptr && list_->bad();
}

NamedInput InputNames::named(const std::string &given) const {
    if (!fromList_)
        return readNamedInput(given);
    // "./-": the file of that name, not standard input.
    return {given, given == "-" ? fs::path("./-") : fs::path(given), std::nullopt};
}

NamedInput readNamedInput(const std::string &given) {
    // "-" is standard input, never a location or a file of that name.
    if (given == "-")
        return {given, "-", std::nullopt};
    NamedInput input{given, {}, std::nullopt};
    const NamedIcon named = readIconName(given, [](const fs::path &p) {
        std::error_code ec;
        return fs::exists(fs::symlink_status(p, ec)) || fs::exists(p, ec);
    });
    input.file = named.file;
    input.location = named.location;
    return input;
}

OpenedInput openNamedInput(const NamedInput &input) {
    OpenedInput opened;
    if (input.isStandardInput()) {
        if (standardInputTaken) {
            opened.failure = failureOf(ErrorKind::InvalidArgument, "standard input was already read");
            return opened;
        }
        standardInputTaken = true;
        std::istream &in = standardInput();
        auto bytes = std::make_unique<std::vector<std::uint8_t>>();
        // Read in slices up to one byte past the cap: a larger input is
        // refused without holding more than that.
        constexpr std::size_t kSlice = 1 << 16;
        while (in && bytes->size() <= kMaxStandardInputBytes) {
            const std::size_t had = bytes->size();
            bytes->resize(had + kSlice);
            in.read(reinterpret_cast<char *>(bytes->data() + had), static_cast<std::streamsize>(kSlice));
            bytes->resize(had + static_cast<std::size_t>(in.gcount()));
        }
        if (in.bad()) {
            opened.failure = failureOf(ErrorKind::ReadFailed, "standard input could not be read");
            return opened;
        }
        if (bytes->size() > kMaxStandardInputBytes) {
            opened.failure = failureOf(ErrorKind::InvalidArgument, "standard input holds more than " +
                                                                       std::to_string(kMaxStandardInputBytes >> 20) +
                                                                       " MiB; give the file by name");
            return opened;
        }
        opened.held = std::make_shared<const HeldBytes>(std::move(*bytes));
        auto lib = IconLibrary::loadFrom(opened.held->source);
        if (lib)
            opened.lib = std::move(*lib);
        else
            opened.failure = failureFrom(lib.error());
        return opened;
    }
    auto lib = IconLibrary::load(input.file);
    if (lib)
        opened.lib = std::move(*lib);
    else
        opened.failure = failureFrom(lib.error());
    return opened;
}

std::optional<FileId> fileId(const fs::path &p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0)
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

std::optional<IconLibrary> openInput(const fs::path &p, std::ostream &err) {
    auto lib = IconLibrary::load(p);
    if (lib)
        return std::move(*lib);
    report(err, p, lib.error().message());
    return std::nullopt;
}

std::optional<std::string> folderProblem(const fs::path &p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::string(std::strerror(errno));
    ::close(fd);
    return std::nullopt;
}

void addOutputOptions(CLI::App *cmd, OutputStyle &style, bool json, bool jsonLines, bool lists) {
    CLI::Option *null = cmd->add_flag("-0,--null", style.null,
                                      lists ? "End each record with a NUL byte; raw paths; --files-from's "
                                              "names are NUL-separated"
                                            : "End each record with a NUL byte; raw paths");
    CLI::Option *whole = nullptr;
    if (json)
        whole = cmd->add_flag("--json", style.json, "Print JSON")->excludes(null);
    if (jsonLines) {
        CLI::Option *lines =
            cmd->add_flag("--json-lines", style.jsonLines, "Print one JSON object per line and file, as each is done");
        if (whole)
            lines->excludes(whole);
    }
}

void addFilesFromOption(CLI::App *cmd, std::string &listFile) {
    cmd->add_option("--files-from", listFile,
                    "Also read the files' names from LIST (- for standard input), "
                    "one per line, or NUL-separated with -0; each names a file, never a location")
        ->type_name("LIST");
}

} // namespace orv::cli
