// SPDX-License-Identifier: MIT
#include "cli/CliShared.h"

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

// Raw bytes with -0, whose NUL ending is the record's end; otherwise tools::escapeText's form,
// since the record ends with a newline.
std::string shownPath(const fs::path &p, const OutputStyle &style) {
    return style.null ? p.native() : tools::escapeText(p.native());
}

void endRecord(std::ostream &out, const OutputStyle &style) {
    if (style.null)
        out.put('\0');
    else
        out.put('\n');
}

// path goes through validUtf8 for JSON text, and path_bytes through tools::escapeBytes, keeping
// the exact bytes.
Json pathJson(const fs::path &p) {
    Json o;
    o["path"] = validUtf8(p.native());
    o["path_bytes"] = tools::escapeBytes(p.native());
    return o;
}

// replace gives U+FFFD for invalid UTF-8 instead of an exception; ensure_ascii false leaves the
// remaining escapes to escapeJsonControls.
std::string jsonText(const Json &j, int indent) {
    return escapeJsonControls(j.dump(indent, ' ', false, Json::error_handler_t::replace));
}

void printJson(std::ostream &out, const Json &j) {
    out << jsonText(j, 2) << '\n';
}

void printJsonLine(std::ostream &out, const Json &j) {
    std::string line = jsonText(j, -1);
    line += '\n';
    // A single write and a flush, so each record leaves the buffer whole.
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
    // Drops any call within 100 ms of the last shown text; the first call after clear() always
    // shows.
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

Json failureJson(const fs::path &p, const Error &failure) {
    Json o = pathJson(p);
    o["error"] = {{"kind", errorKindName(failure.kind)}, {"message", failure.message()}};
    return o;
}

// JSON Lines prints now; streamed --json opens the array before the first record and puts a comma
// before each later one; otherwise the record waits in document_. first_ is cleared in every
// branch for finish().
void RecordSink::add(Json record) {
    if (style_.jsonLines) {
        printJsonLine(out_, record);
    } else if (streamed_) {
        out_ << (first_ ? "[\n  " : ",\n  ") << jsonText(record, -1);
    } else {
        document_.push_back(std::move(record));
    }
    first_ = false;
}

void RecordSink::addPath(const fs::path &p) {
    if (json()) {
        add(pathJson(p));
    } else {
        out_ << shownPath(p, style_);
        end();
    }
}

void RecordSink::end() {
    endRecord(out_, style_);
}

void RecordSink::failure(const fs::path &p, const Error &failure) {
    if (style_.jsonLines)
        printJsonLine(out_, failureJson(p, failure));
}

void RecordSink::addItems(const fs::path &p, const char *key, Json items, bool manyInputs,
                          const std::optional<Error> &stopped) {
    // One input and no --json-lines: its items become the document itself, replacing what
    // document_ held.
    if (!manyInputs && !style_.jsonLines) {
        document_ = std::move(items);
        return;
    }
    Json o = stopped && style_.jsonLines ? failureJson(p, *stopped) : pathJson(p);
    o[key] = std::move(items);
    add(std::move(o));
}

// Text and JSON Lines are already out. Streamed --json prints "[]" if nothing came, else "\n]";
// whole --json prints document_ indented by 2.
void RecordSink::finish() {
    if (!style_.json)
        return;
    if (streamed_)
        out_ << (first_ ? "[]\n" : "\n]\n");
    else
        printJson(out_, document_);
}

namespace {

// Process-wide state: standardInput() returns currentInput, and standardInputTaken lets
// openNamedInput read standard input at most once until a guard changes the stream.
std::istream *currentInput = &std::cin;
bool standardInputTaken = false;

} // namespace

std::istream &standardInput() {
    return *currentInput;
}

// The returned shared_ptr owns no object, only a deleter that restores the earlier stream and
// clears the flag again when the last copy goes. Because each guard restores what it replaced,
// nested guards have to end in reverse order.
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
    // No --files-from: list_ stays null, and next() gives the arguments alone.
    if (listFile_.empty())
        return true;
    if (listFile_ == "-") {
        // "-" reads whatever standardInput() returns now, without owning it.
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
    // fstat checks what was actually opened, since the name may have changed after stat. A
    // directory gives EISDIR, and anything but a regular file, FIFO or socket gives
    // NotRegularFile. The descriptor is closed by hand, as no buffer owns it yet.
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
    // libstdc++'s stdio_filebuf built from a descriptor closes it when destroyed. ownList_ is
    // declared after ownBuffer_, so the stream goes before the buffer it reads.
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
        // sgetc waits until one byte is there or the stream ends; end of file means the list is
        // done.
        if (buffer == nullptr || buffer->sgetc() == std::char_traits<char>::eof())
            return false;
        // in_avail is what can be read without waiting, clamped to at least the one byte sgetc saw
        // and at most a chunk. For example, 200000 available gives 65536, and 0 or -1 gives 1.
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
        // A too-long argument is still given, as its first kShownNamePrefixBytes bytes with
        // refused set, so the caller reports it instead of using it as a name.
        if (arg.size() > kMaxNameBytes) {
            name = arg.substr(0, kShownNamePrefixBytes);
            refuseLong();
        } else {
            name = arg;
        }
        return true;
    }
    // Set before the end check, so named() treats every name after the arguments as one from the
    // list.
    fromList_ = true;
    if (list_ == nullptr)
        return false;
    // The chunk is made on the first list read only; it is left uninitialized because fill()
    // writes before any byte is read.
    if (!chunk_)
        chunk_ = std::make_unique_for_overwrite<char[]>(kChunkBytes);
    name.clear();
    // Past the cap only the first bytes are kept, for the message; the rest
    // of the name is read and dropped.
    bool tooLong = false;
    // Each pass takes one piece of the current chunk, up to a separator or the chunk's end, so one
    // name may span several chunks. The loop ends after a separator that closes a name, or at the
    // list's end.
    for (;;) {
        if (pos_ == end_ && !fill()) {
            // End of list with nothing gathered means no more names; gathered bytes are a last
            // name without a separator.
            if (name.empty() && !tooLong)
                return false;
            break; // the last name, without a separator
        }
        // Separators are skipped only at a name's start; if they fill the rest of the chunk,
        // continue refills it.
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
        // name.size() counts the bytes kept so far across chunks. Example: 30 bytes kept, then a
        // piece that passes the cap gives min(piece, 64 − 30) = 34 more bytes, so 64 are shown. If
        // 64 or more were kept already, nothing is appended and resize trims to 64.
        if (!tooLong && name.size() + length > kMaxNameBytes) {
            tooLong = true;
            name.append(start, std::min(length, kShownNamePrefixBytes - std::min(name.size(), kShownNamePrefixBytes)));
            name.resize(std::min(name.size(), kShownNamePrefixBytes));
        } else if (!tooLong) {
            name.append(start, length);
        }
        // The piece is consumed whether it was kept or not, so a too-long name's remaining bytes
        // are dropped chunk by chunk.
        pos_ += length;
        if (found == nullptr)
            continue;
        ++pos_; // the separator
        if (name.empty() && !tooLong)
            continue; // an empty name: skipped
        break;
    }
    // Checked once the name is whole: too long wins; otherwise, in a list of lines, any NUL
    // refuses the name.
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
    // failed_ covers a read that threw, and bad() a read error the stream recorded; reaching end
    // of file sets neither.
    return failed_ || (list_ != nullptr && list_->bad());
}

NamedInput InputNames::named(const std::string &given) const {
    // Arguments go through readNamedInput, which may take "FILE,N" as an icon location.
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
    // The predicate readIconName gets counts a path as present when the link itself or its target
    // exists; the error_code overloads make a failed check count as absent instead of throwing.
    const NamedIcon named = readIconName(given, [](const fs::path &p) {
        std::error_code ec;
        return fs::exists(fs::symlink_status(p, ec)) || fs::exists(p, ec);
    });
    input.file = named.file;
    input.location = named.location;
    return input;
}

OpenedInput openNamedInput(const NamedInput &input, bool standardInputIsList) {
    OpenedInput opened;
    if (input.isStandardInput()) {
        // Both refusals happen before any byte is read, and the flag is set before reading, so
        // even a failed read uses standard input up.
        if (standardInputIsList) {
            opened.failure = Error::told(ErrorKind::InvalidArgument, "standard input holds the list of names");
            return opened;
        }
        if (standardInputTaken) {
            opened.failure = Error::told(ErrorKind::InvalidArgument, "standard input was already read");
            return opened;
        }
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
        // Reads 1 MiB blocks while the stream is good and the total is within the cap. For
        // example, 3 MiB exactly gives three full reads, then a fourth that gets 0 bytes and sets
        // end of file, so lastBlock is 0. 256 MiB exactly stops the same way and is not refused.
        while (in && total <= kMaxStandardInputBytes) {
            blocks.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(kBlock));
            in.read(reinterpret_cast<char *>(blocks.back().get()), static_cast<std::streamsize>(kBlock));
            lastBlock = static_cast<std::size_t>(in.gcount());
            total += lastBlock;
        }
        // Only bad() is a read error; the eof and fail bits from a short read are the normal end.
        if (in.bad()) {
            opened.failure = Error::told(ErrorKind::ReadFailed, "standard input could not be read");
            return opened;
        }
        if (total > kMaxStandardInputBytes) {
            opened.failure = Error::told(ErrorKind::InvalidArgument, "standard input holds more than " +
                                                                         std::to_string(kMaxStandardInputBytes >> 20) +
                                                                         " MiB; give the file by name");
            return opened;
        }
        auto bytes = std::make_unique<std::vector<std::uint8_t>>();
        bytes->reserve(static_cast<std::size_t>(total));
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            // Every block but the last holds kBlock bytes, and the last holds lastBlock bytes,
            // which may be 0.
            const std::size_t n = i + 1 == blocks.size() ? lastBlock : kBlock;
            bytes->insert(bytes->end(), blocks[i].get(), blocks[i].get() + n);
            blocks[i].reset();
        }
        // held is shared so the bytes outlive whoever still reads them through source, which is
        // built over the bytes member.
        opened.held = std::make_shared<const HeldBytes>(std::move(*bytes));
        auto lib = IconLibrary::loadFrom(opened.held->source);
        if (lib)
            opened.lib = std::move(*lib);
        else
            opened.failure = lib.error();
        return opened;
    }
    // A named file goes to IconLibrary::load by path, with no size cap here.
    auto lib = IconLibrary::load(input.file);
    if (lib)
        opened.lib = std::move(*lib);
    else
        opened.failure = lib.error();
    return opened;
}

std::optional<FileId> fileId(const fs::path &p) {
    struct stat st {};
    // stat follows symbolic links, so a link and its target give the same device and inode pair; a
    // failed stat gives nullopt.
    if (::stat(p.c_str(), &st) != 0)
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

std::optional<IconLibrary> openInput(const fs::path &p, std::ostream &err) {
    auto lib = IconLibrary::load(p);
    // On failure the reason goes to err, and the caller gets only nullopt.
    if (lib)
        return std::move(*lib);
    report(err, p, lib.error().message());
    return std::nullopt;
}

int writeToTarget(const std::string &to, const Bytes &bytes, std::ostream &out, std::ostream &err,
                  const OutputStyle &style) {
    // "-" writes the raw bytes to out; a failed write or flush is reported and gives kExitFailure.
    if (to == "-") {
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            report(err, "-", "standard output could not be written");
            return kExitFailure;
        }
        return kExitOk;
    }
    // What is already said goes before bytes that may go to the same place.
    out.flush();
    const Expected<WriteTarget> written = writeNamedOutput(to, bytes);
    if (!written) {
        report(err, to, written.error().message());
        return kExitFailure;
    }
    // Bytes sent to our own standard output (/dev/stdout) are all it holds, as with "-".
    if (written->descriptor != STDOUT_FILENO)
        RecordSink(out, style).addPath(to);
    return kExitOk;
}

bool commitTargets(ExportTargets &targets, RecordSink &records, std::ostream &err) {
    bool all = true;
    // Each target is handled on its own: a failed one is reported and the others are still
    // recorded; the result is true only when all succeeded.
    for (const auto &[target, result] : targets.commit()) {
        if (!result) {
            report(err, target, result.error().message());
            all = false;
            continue;
        }
        records.addPath(target);
    }
    return all;
}

std::optional<Error> folderProblem(const fs::path &p) {
    // O_DIRECTORY makes open fail for a path that is not a directory; the descriptor is closed at
    // once, since only the error matters.
    const int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Error::fromErrno(errno);
    ::close(fd);
    return std::nullopt;
}

void addOutputOptions(CLI::App *cmd, OutputStyle &style, bool json, bool jsonLines, bool lists) {
    CLI::Option *null = cmd->add_flag("-0,--null", style.null,
                                      lists ? "End each record with a NUL byte; raw paths; --files-from's "
                                              "names are NUL-separated"
                                            : "End each record with a NUL byte; raw paths");
    CLI::Option *whole = nullptr;
    // With a list, -0 may only say how the list's names are separated
    // (checked once the list is known: usageOfNull).
    if (json)
        whole = cmd->add_flag("--json", style.json, "Print JSON");
    // -0 excludes --json at parse time only without lists; with lists usageOfNull decides later.
    if (whole && !lists)
        whole->excludes(null);
    if (jsonLines) {
        CLI::Option *lines =
            cmd->add_flag("--json-lines", style.jsonLines, "Print one JSON object per line and file, as each is done");
        if (whole)
            lines->excludes(whole);
    }
}

std::optional<int> usageOfNull(const OutputStyle &style, const std::string &listFile, std::ostream &err,
                               const std::string &command) {
    // Only without a list is -0 with --json an error; with --files-from, -0 sets the list's
    // separator.
    if (style.null && style.json && listFile.empty())
        return tools::usageError(err, kProgram,
                                 "--null excludes --json (with --files-from it says how the list is separated)",
                                 std::string(kProgram) + " " + command);
    return std::nullopt;
}

void reportRefusedName(RecordSink &records, std::ostream &err, const std::string &shown, const Error &failure) {
    // The message goes to err, and with --json-lines there is also a failure record.
    report(err, shown, failure.message());
    records.failure(shown, failure);
}

int recordEachInput(InputNames &names, RecordSink &records, std::ostream &err, const std::string &listFile,
                    const std::function<bool(const std::string &given)> &one) {
    int status = tools::kExitOk;
    std::string given;
    std::optional<Error> refused;
    // Any refused name or failed input sets kExitFailure, but the loop goes on to the next name;
    // it stops early only when the output stream failed.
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
    // A list that failed mid-read outranks any earlier failure: the status becomes
    // kExitIncomplete.
    if (names.listFailed()) {
        report(err, listFile, "the list could not be read to its end");
        status = tools::kExitIncomplete;
    }
    return status;
}

void addFilesFromOption(CLI::App *cmd, std::string &listFile) {
    // Only stores the list's name; InputNames::open opens and checks it.
    cmd->add_option("--files-from", listFile,
                    "Also read the files' names from LIST (a file, a pipe, or - for standard "
                    "input), one per line, or NUL-separated with -0; each names a file, never a location")
        ->type_name("LIST");
}

} // namespace orv::cli
