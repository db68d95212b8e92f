// SPDX-License-Identifier: MIT
#pragma once
// What orvanta-cli's commands read: the names of their files (arguments and
// --files-from lists), icon locations, standard input, each input opened.

#include "cli/CliOutput.h"
#include "liborvanta/IconLocation.h"
#include "platform/ByteSource.h"
#include "platform/IconLibrary.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <streambuf>
#include <vector>

namespace orv::cli {

// What the commands read from standard input: a list of names, or the bytes
// of an executable. The binary's is std::cin; tests hand their own.
std::istream &standardInput();
// Sets what standardInput() returns until the returned guard goes.
[[nodiscard]] std::shared_ptr<void> useStandardInput(std::istream &in);

// An executable read from standard input is held in memory up to this size.
inline constexpr std::uint64_t kMaxStandardInputBytes = 256ull << 20;

struct NamedInput;
// The longest name a list or an argument may give: the system refuses
// longer paths (ENAMETOOLONG), so one is refused before it is held whole.
inline constexpr std::size_t kMaxNameBytes = PATH_MAX - 1;
// How much of a refused name its message shows.
inline constexpr std::size_t kShownNamePrefixBytes = 64;

// The names of a command's files: its arguments first, then, with
// --files-from, the names of a list (a file, a pipe such as a process
// substitution's, or "-" for standard input), one per line or, with -0, ended
// by NUL bytes; empty names are skipped. The list is read one name at a time
// and a name is held only up to kMaxNameBytes, so neither the list's length
// nor a name's costs memory.
class InputNames {
public:
    InputNames(std::vector<std::string> args, std::string listFile, bool nulSeparated)
        : args_(std::move(args)), listFile_(std::move(listFile)), separator_(nulSeparated ? '\0' : '\n') {}
    // Opens the list; false (and the reason on err) when it cannot be.
    bool open(std::ostream &err);
    // The next name; false at the end. A name that cannot name a file (longer
    // than kMaxNameBytes, or holding a NUL byte in a list of lines) sets
    // refused, and name is then its first kShownNamePrefixBytes bytes.
    bool next(std::string &name, std::optional<Error> &refused);
    // Whether the list is standard input (then "-" cannot also be data).
    [[nodiscard]] bool listIsStandardInput() const { return listFile_ == "-"; }
    [[nodiscard]] bool hasList() const { return !listFile_.empty(); }
    // Whether reading the list failed before its end.
    [[nodiscard]] bool listFailed() const;
    // The name next() gave, as an input: an argument may be an icon location,
    // a name from the list is always a file (a list names files, and a file
    // named "x.dll,0" that vanished must not report icon 0 of x.dll).
    [[nodiscard]] NamedInput named(const std::string &given) const;

private:
    std::vector<std::string> args_;
    std::size_t nextArg_ = 0;
    std::string listFile_;
    char separator_;
    std::unique_ptr<std::streambuf> ownBuffer_;
    std::unique_ptr<std::istream> ownList_;
    std::istream *list_ = nullptr;
    bool fromList_ = false;
    // The list's bytes as they were read, taken name by name.
    static constexpr std::streamsize kChunkBytes = 1 << 16;
    bool fill();
    std::unique_ptr<char[]> chunk_;
    std::size_t pos_ = 0, end_ = 0;
    bool failed_ = false;
};

// A name as the caller gave it, read as a file or an icon location.
struct NamedInput {
    std::string given;
    fs::path file;                        // "-": standard input
    std::optional<IconLocation> location; // FILE,N or FILE,-ID
    [[nodiscard]] bool isStandardInput() const { return file == "-"; }
};
NamedInput readNamedInput(const std::string &given);

// Bytes read whole into memory (standard input's) and a source over them,
// which any number of libraries may read, on any threads.
struct HeldBytes {
    explicit HeldBytes(std::vector<std::uint8_t> b) : bytes(std::move(b)), source(bytes) {}
    HeldBytes(const HeldBytes &) = delete;
    HeldBytes &operator=(const HeldBytes &) = delete;
    const std::vector<std::uint8_t> bytes;
    const MemorySource source;
};

// An opened input: a file, or the bytes of standard input.
struct OpenedInput {
    Expected<IconLibrary> lib; // its icons, or why the input gives none
    // Standard input's bytes, which lib reads.
    std::shared_ptr<const HeldBytes> held;
};
// Opens a named input. Standard input is read whole, up to
// kMaxStandardInputBytes, and only once per run: a second "-" is refused, as
// is "-" when standard input holds the list of names (standardInputIsList).
OpenedInput openNamedInput(const NamedInput &input, bool standardInputIsList = false);

// A name of a list that cannot name a file: on err, and as a record with --json-lines.
void reportRefusedName(RecordSink &records, std::ostream &err, const std::string &shown, const Error &failure);
// Gives each name of an opened list to one (false: that input gave no full
// record), telling the names refused, until the names end or nobody reads on.
// The exit status: kExitIncomplete when the list could not be read to its
// end, kExitFailure when an input failed, else kExitOk.
[[nodiscard]] int recordEachInput(InputNames &names, RecordSink &records, std::ostream &err,
                                  const std::string &listFile,
                                  const std::function<bool(const std::string &given)> &one);

} // namespace orv::cli
