// SPDX-License-Identifier: MIT
#pragma once
// How orvanta-cli's commands print: records in the form the options ask for
// (RecordSink), problems on standard error, progress; the program's name and
// exit codes.

#include "platform/Error.h"
#include "tools_common/ToolCommon.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace orv {
class IconLibrary;
}

namespace orv::cli {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

inline constexpr char kProgram[] = "orvanta-cli";
// The exit codes of every command.
using tools::kExitFailure;
using tools::kExitIncomplete;
using tools::kExitOk;
using tools::kExitUsage;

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

} // namespace orv::cli
