// SPDX-License-Identifier: MIT
#include "cli/CliOutput.h"

#include "platform/IconLibrary.h"
#include "platform/Text.h"

#include <iostream>

#include <unistd.h>

namespace orv::cli {

std::string shownPath(const fs::path &p, const OutputStyle &style) {
    // With -0 the record ends with a NUL, so the path's bytes go out unchanged; otherwise the
    // record ends with a newline and the path goes through tools::escapeText.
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
    // Both forms are kept: path goes through validUtf8 for JSON text, and path_bytes goes through
    // tools::escapeBytes, so the record also carries the name's exact bytes.
    o["path"] = validUtf8(p.native());
    o["path_bytes"] = tools::escapeBytes(p.native());
    return o;
}

std::string jsonText(const Json &j, int indent) {
    // error_handler_t::replace makes dump put U+FFFD for invalid UTF-8 instead of throwing, and
    // ensure_ascii false leaves other characters as they are, so the remaining escaping is
    // escapeJsonControls'.
    return escapeJsonControls(j.dump(indent, ' ', false, Json::error_handler_t::replace));
}

void printJson(std::ostream &out, const Json &j) {
    out << jsonText(j, 2) << '\n';
}

void printJsonLine(std::ostream &out, const Json &j) {
    std::string line = jsonText(j, -1);
    line += '\n';
    // One write of the whole line and then a flush, so no record is left half in the buffer.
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
    // Calls within 100 ms of the last shown text are dropped, not queued, and the first call after
    // construction or clear() always shows.
    if (shown_ && now - last_ < std::chrono::milliseconds(100))
        return;
    last_ = now;
    shown_ = true;
    // The carriage return goes back to the line's start, and the erase sequence removes what a
    // longer earlier text left behind.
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

void RecordSink::add(Json record) {
    // With JSON Lines the record goes out at once. With streamed --json, "[" comes before the
    // first record and a comma before each later one. Otherwise the record waits in document_.
    // first_ is cleared in every branch so finish() knows whether anything came.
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
    // A single input without --json-lines gets its items array as the whole document, replacing
    // whatever document_ held.
    if (!manyInputs && !style_.jsonLines) {
        document_ = std::move(items);
        return;
    }
    // stopped adds "error" only under --json-lines; under --json the items that were listed appear
    // without it.
    Json o = stopped && style_.jsonLines ? failureJson(p, *stopped) : pathJson(p);
    o[key] = std::move(items);
    add(std::move(o));
}

void RecordSink::finish() {
    // Text and JSON Lines output is already written, so only --json has anything to end. Streamed
    // with no records prints "[]"; with some it closes the array opened by add().
    if (!style_.json)
        return;
    if (streamed_)
        out_ << (first_ ? "[]\n" : "\n]\n");
    else
        printJson(out_, document_);
}

} // namespace orv::cli
