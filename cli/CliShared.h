// SPDX-License-Identifier: MIT
#pragma once
// What orvanta-cli's commands share: how a record is printed, how a problem is
// reported, how an input is opened, and how a command joins the command line.

#include "liborvanta/ExportEngine.h"
#include "liborvanta/IconLocation.h"
#include "platform/Error.h"
#include "platform/IconLibrary.h"
#include "tools_common/ToolCommon.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include <sys/types.h>

namespace orv::cli {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

inline constexpr char kProgram[] = "orvanta-cli";
// The exit codes of every command.
using tools::kExitFailure;
using tools::kExitIncomplete;
using tools::kExitOk;
using tools::kExitUsage;
// The most threads --jobs gives a command: more only wait on one another.
inline constexpr unsigned kMaxJobs = 256;

// ---------------------------------------------------------------------------
// Output

// What the command line's options ask of the output.
struct OutputStyle {
    bool json = false;
    bool jsonLines = false;
    bool null = false;
    bool quiet = false;
};

// A path as a plain record shows it: raw with -0, escaped otherwise.
std::string shownPath(const fs::path &p, const OutputStyle &style);
void endRecord(std::ostream &out, const OutputStyle &style);
Json pathJson(const fs::path &p);
// The serializer's text with C1 and bidirectional controls escaped too
// (escapeJsonControls); indent -1: one line.
std::string jsonText(const Json &j, int indent);
void printJson(std::ostream &out, const Json &j);
// One object on one line, written and flushed at once: a reader sees each
// record as it is done, and a run stopped between two records leaves whole lines.
void printJsonLine(std::ostream &out, const Json &j);

// "orvanta-cli: PATH: reason" on standard error.
void report(std::ostream &err, const fs::path &p, const std::string &reason);
// Says so when the file's resource directories held more entries than are read.
void reportCapped(std::ostream &err, const fs::path &p, const IconLibrary &lib);

// A line of progress rewritten in place on a terminal, at most ten times a second.
class Progress {
public:
    explicit Progress(std::ostream &err, bool enabled) : err_(err), enabled_(enabled) {}
    ~Progress() { clear(); }
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    void show(const std::string &text);
    void clear();
    // False when nothing is ever shown: callers need not make the text.
    [[nodiscard]] bool enabled() const { return enabled_; }

private:
    std::ostream &err_;
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_;
};

// ---------------------------------------------------------------------------
// Inputs

// Why a file named by the caller gave no record, as its JSON shows it:
// {"path", "path_bytes", "error": {"kind", "message"}}, the kind by its stable
// name ("not-found", "not-a-windows-executable", "no-such-group"...:
// errorKindName) and the message standard error shows.
Json failureJson(const fs::path &p, const Error &failure);

// Where a command's records go, in the one form its options ask for: text
// records (a line each, or each ended by a NUL with -0), JSON Lines (an
// object a line, written and flushed as each is done), or one JSON document
// (--json) that finish() prints. A command makes a record's JSON only when
// json() says so, and its text otherwise.
class RecordSink {
public:
    // How --json's array is written: whole and indented at the end, or one
    // record a line as each comes (a consumer of search --unsorted sees each
    // file at once).
    enum class JsonArray { Whole, Streamed };
    RecordSink(std::ostream &out, const OutputStyle &style, JsonArray array = JsonArray::Whole)
        : out_(out), style_(style), streamed_(array == JsonArray::Streamed) {}

    [[nodiscard]] const OutputStyle &style() const { return style_; }
    // Whether records are JSON (--json or --json-lines).
    [[nodiscard]] bool json() const { return style_.json || style_.jsonLines; }
    // False once a write failed: nobody reads on.
    [[nodiscard]] bool ok() const { return static_cast<bool>(out_); }

    // A record as JSON.
    void add(Json record);
    // A file's own record: {"path", "path_bytes"}, or the path alone as text.
    void addPath(const fs::path &p);
    // A record as text: written to text(), then ended by end().
    [[nodiscard]] std::ostream &text() { return out_; }
    void end();
    // Why a named input gave no record: a record of its own with
    // --json-lines ({"path", "path_bytes", "error"}); standard error alone
    // tells it in the other forms.
    void failure(const fs::path &p, const Error &failure);
    // The items listed of one input (list's icons or cursors) under key: with
    // --json-lines one record {"path", "path_bytes", key}, with "error" too
    // when stopped says the listing was cut short; with --json a record of
    // that input in the document, or, when it is the only input, the items
    // alone as the document.
    void addItems(const fs::path &p, const char *key, Json items, bool manyInputs, const std::optional<Error> &stopped);
    // Ends the output: --json's document (an empty array when nothing came).
    void finish();

private:
    std::ostream &out_;
    const OutputStyle &style_;
    bool streamed_;
    bool first_ = true;
    Json document_ = Json::array();
};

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
    std::optional<IconLibrary> lib;
    std::optional<Error> failure; // set when lib is not
    // Standard input's bytes, which lib reads.
    std::shared_ptr<const HeldBytes> held;
};
// Opens a named input. Standard input is read whole, up to
// kMaxStandardInputBytes, and only once per run: a second "-" is refused, as
// is "-" when standard input holds the list of names (standardInputIsList).
OpenedInput openNamedInput(const NamedInput &input, bool standardInputIsList = false);

struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator<(const FileId &o) const { return device != o.device ? device < o.device : inode < o.inode; }
};

std::optional<FileId> fileId(const fs::path &p);

// Opens a file named on the command line, or reports why it is not one of ours.
std::optional<IconLibrary> openInput(const fs::path &p, std::ostream &err);

// An export's one file of --to: its bytes on standard output ("-"), else
// written at to (writeNamedOutput: replaced whole, or written through a
// descriptor, device, FIFO or socket) and its path printed as a record,
// unless they went to our own standard output. The exit status;
// why it failed, on err.
[[nodiscard]] int writeToTarget(const std::string &to, const Bytes &bytes, std::ostream &out, std::ostream &err,
                                const OutputStyle &style);
// Puts a batch's files in place: each path printed once it is there, each
// failure told on err. False when one failed.
[[nodiscard]] bool commitTargets(ExportTargets &targets, RecordSink &records, std::ostream &err);

// Why a folder cannot be listed or written into, or nullopt when it can be opened.
[[nodiscard]] std::optional<Error> folderProblem(const fs::path &p);

// ---------------------------------------------------------------------------
// Commands

void addOutputOptions(CLI::App *cmd, OutputStyle &style, bool json, bool jsonLines = false, bool lists = false);
// --files-from FILE, read with -0 as NUL-separated names.
void addFilesFromOption(CLI::App *cmd, std::string &listFile);
// -0 with --json is a usage error unless there is a list, whose separator it
// then gives: the exit code of that error, or nullopt.
[[nodiscard]] std::optional<int> usageOfNull(const OutputStyle &style, const std::string &listFile, std::ostream &err,
                                             const std::string &command);
// A name of a list that cannot name a file: on err, and as a record with --json-lines.
void reportRefusedName(RecordSink &records, std::ostream &err, const std::string &shown, const Error &failure);
// Gives each name of an opened list to one (false: that input gave no full
// record), telling the names refused, until the names end or nobody reads on.
// The exit status: kExitIncomplete when the list could not be read to its
// end, kExitFailure when an input failed, else kExitOk.
[[nodiscard]] int recordEachInput(InputNames &names, RecordSink &records, std::ostream &err,
                                  const std::string &listFile,
                                  const std::function<bool(const std::string &given)> &one);

// A subcommand, and what runs it once the command line is parsed: out, err,
// and whether progress may be shown. It holds the options it was given.
struct Command {
    CLI::App *app = nullptr;
    std::function<int(std::ostream &out, std::ostream &err, bool showProgress)> run;
};

// Each adds its subcommand and its options to app, in the order of the help.
Command addSearchCommand(CLI::App &app);
Command addInfoCommand(CLI::App &app);
Command addListCommand(CLI::App &app);
Command addExportCommand(CLI::App &app);
Command addCursorThemeCommand(CLI::App &app);
Command addPlacesCommand(CLI::App &app);

} // namespace orv::cli
