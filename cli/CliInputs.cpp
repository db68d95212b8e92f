// SPDX-License-Identifier: MIT
#include "cli/CliInputs.h"

#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <limits>
#include <string_view>

#include <ext/stdio_filebuf.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::cli {

namespace {

std::istream *currentInput = &std::cin;
bool standardInputTaken = false;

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
    // A device is never opened (that alone may act on it).
    if (struct stat named{}; ::stat(listFile_.c_str(), &named) == 0 && !S_ISREG(named.st_mode) &&
                             !S_ISFIFO(named.st_mode) && !S_ISSOCK(named.st_mode) && !S_ISDIR(named.st_mode)) {
        report(err, listFile_, Error{ErrorKind::NotRegularFile, 0, {}}.message());
        return false;
    }
    // Opened once, and read as it comes: a pipe (a process substitution's
    // /dev/fd/N, a named FIFO) gives its names only once.
    const int fd = ::open(listFile_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        report(err, listFile_, Error::fromErrno(errno).message());
        return false;
    }
    struct stat st {};
    std::optional<Error> problem;
    if (::fstat(fd, &st) != 0)
        problem = Error::fromErrno(errno);
    else if (S_ISDIR(st.st_mode))
        problem = Error::fromErrno(EISDIR);
    else if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode))
        problem = Error{ErrorKind::NotRegularFile, 0, {}};
    if (problem) {
        ::close(fd);
        report(err, listFile_, problem->message());
        return false;
    }
    ownBuffer_ = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, std::ios::in | std::ios::binary);
    ownList_ = std::make_unique<std::istream>(ownBuffer_.get());
    list_ = ownList_.get();
    return true;
}

bool InputNames::fill() {
    // What the list holds now, waiting for one byte at least: a pipe's names
    // are taken as they come, not once a buffer is full.
    pos_ = end_ = 0;
    try {
        std::streambuf *buffer = list_->rdbuf();
        if (buffer == nullptr || buffer->sgetc() == std::char_traits<char>::eof())
            return false;
        const std::streamsize ready = std::clamp<std::streamsize>(buffer->in_avail(), 1, kChunkBytes);
        end_ = static_cast<std::size_t>(buffer->sgetn(chunk_.get(), ready));
    } catch (const std::exception &) {
        failed_ = true; // the system failed a read
        return false;
    }
    return end_ > 0;
}

bool InputNames::next(std::string &name, std::optional<Error> &refused) {
    refused.reset();
    const auto refuseLong = [&] {
        refused = Error::told(ErrorKind::InvalidArgument,
                              "a name longer than " + std::to_string(kMaxNameBytes) + " bytes, which no path can be; " +
                                  "not read (shown: its first " + std::to_string(kShownNamePrefixBytes) + " bytes)");
    };
    if (nextArg_ < args_.size()) {
        const std::string &arg = args_[nextArg_++];
        fromList_ = false;
        if (arg.size() > kMaxNameBytes) {
            name = arg.substr(0, kShownNamePrefixBytes);
            refuseLong();
        } else {
            name = arg;
        }
        return true;
    }
    fromList_ = true;
    if (list_ == nullptr)
        return false;
    if (!chunk_)
        chunk_ = std::make_unique_for_overwrite<char[]>(kChunkBytes);
    name.clear();
    // Past the cap only the first bytes are kept, for the message; the rest
    // of the name is read and dropped.
    bool tooLong = false;
    for (;;) {
        if (pos_ == end_ && !fill()) {
            if (name.empty() && !tooLong)
                return false;
            break; // the last name, without a separator
        }
        if (name.empty() && !tooLong) {
            // Empty names, skipped: a run of separators costs no more than its bytes.
            while (pos_ < end_ && chunk_[pos_] == separator_)
                ++pos_;
            if (pos_ == end_)
                continue;
        }
        const char *start = chunk_.get() + pos_;
        const auto *found = static_cast<const char *>(std::memchr(start, separator_, end_ - pos_));
        const std::size_t length = found != nullptr ? static_cast<std::size_t>(found - start) : end_ - pos_;
        if (!tooLong && name.size() + length > kMaxNameBytes) {
            tooLong = true;
            name.append(start, std::min(length, kShownNamePrefixBytes - std::min(name.size(), kShownNamePrefixBytes)));
            name.resize(std::min(name.size(), kShownNamePrefixBytes));
        } else if (!tooLong) {
            name.append(start, length);
        }
        pos_ += length;
        if (found == nullptr)
            continue;
        ++pos_; // the separator
        if (name.empty() && !tooLong)
            continue; // an empty name: skipped
        break;
    }
    if (tooLong) {
        refuseLong();
    } else if (separator_ != '\0' && name.find('\0') != std::string::npos) {
        // No path holds a NUL: the bytes before it name another file.
        refused = Error::told(ErrorKind::InvalidArgument,
                              "a name holding a NUL byte, which no path can; not read (a NUL-separated list needs -0)");
    }
    return true;
}

bool InputNames::listFailed() const {
    return failed_ || (list_ != nullptr && list_->bad());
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

OpenedInput openNamedInput(const NamedInput &input, bool standardInputIsList) {
    if (!input.isStandardInput())
        return {IconLibrary::load(input.file), nullptr};
    if (standardInputIsList)
        return {Error::told(ErrorKind::InvalidArgument, "standard input holds the list of names"), nullptr};
    if (standardInputTaken)
        return {Error::told(ErrorKind::InvalidArgument, "standard input was already read"), nullptr};
    standardInputTaken = true;
    std::istream &in = standardInput();
    // Read in blocks up to one byte past the cap, then moved into one
    // buffer of the exact size block by block, each freed once copied:
    // the input is held about once, never twice as a growing buffer
    // holds it while it moves.
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks;
    std::uint64_t total = 0;
    std::size_t lastBlock = 0; // bytes in the last block
    while (in && total <= kMaxStandardInputBytes) {
        blocks.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(kBlock));
        in.read(reinterpret_cast<char *>(blocks.back().get()), static_cast<std::streamsize>(kBlock));
        lastBlock = static_cast<std::size_t>(in.gcount());
        total += lastBlock;
    }
    if (in.bad())
        return {Error::told(ErrorKind::ReadFailed, "standard input could not be read"), nullptr};
    if (total > kMaxStandardInputBytes)
        return {Error::told(ErrorKind::InvalidArgument, "standard input holds more than " +
                                                            std::to_string(kMaxStandardInputBytes >> 20) +
                                                            " MiB; give the file by name"),
                nullptr};
    auto bytes = std::make_unique<std::vector<std::uint8_t>>();
    bytes->reserve(static_cast<std::size_t>(total));
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const std::size_t n = i + 1 == blocks.size() ? lastBlock : kBlock;
        bytes->insert(bytes->end(), blocks[i].get(), blocks[i].get() + n);
        blocks[i].reset();
    }
    auto held = std::make_shared<const HeldBytes>(std::move(*bytes));
    return {IconLibrary::loadFrom(held->source), std::move(held)};
}

void reportRefusedName(RecordSink &records, std::ostream &err, const std::string &shown, const Error &failure) {
    report(err, shown, failure.message());
    records.failure(shown, failure);
}

int recordEachInput(InputNames &names, RecordSink &records, std::ostream &err, const std::string &listFile,
                    const std::function<bool(const std::string &given)> &one) {
    int status = tools::kExitOk;
    std::string given;
    std::optional<Error> refused;
    while (names.next(given, refused)) {
        if (refused) {
            reportRefusedName(records, err, given, *refused);
            status = tools::kExitFailure;
        } else if (!one(given)) {
            status = tools::kExitFailure;
        }
        if (!records.ok())
            break; // nobody reads on
    }
    if (names.listFailed()) {
        report(err, listFile, "the list could not be read to its end");
        status = tools::kExitIncomplete;
    }
    return status;
}

} // namespace orv::cli
