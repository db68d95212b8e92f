// SPDX-License-Identifier: MIT
#pragma once
// What orvanta-cli and orvanta-thumbnailer share as command-line programs:
// exit codes, option parsing with CLI11 (help, --version and usage errors the
// same way in both), number parsing, text made safe for a terminal, paths
// as reversible ASCII, and a standard output that remembers why a write
// failed. No Qt. (Text as valid UTF-8, for JSON, is platform/Text's validUtf8.)

#include "platform/Error.h"
#include "platform/Text.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace orv::tools {

// 1 says some inputs gave no record (each is reported); 3 says the run did not
// finish its work (output not written, names not all read): a pipeline must
// tell a junk file from a lost block.
enum ExitCode { kExitOk = 0, kExitFailure = 1, kExitUsage = 2, kExitIncomplete = 3 };

// "orvanta-cli 2.0.0": the program's name and the project's one version.
[[nodiscard]] std::string versionText(std::string_view program);

// Parses args (without the program name) into app. Returns nullopt when the
// program should go on; otherwise the exit code, after printing the help or
// the version on out, or a one-line reason and the usage hint on err
// ("orvanta-cli: REASON" then "Try 'orvanta-cli export --help'.").
[[nodiscard]] std::optional<int> parseCommandLine(CLI::App &app, const std::vector<std::string> &args,
                                                  std::ostream &out, std::ostream &err);

// A usage error found after parsing: the same two lines, exit code 2.
int usageError(std::ostream &err, std::string_view program, std::string_view reason, std::string_view helpCommand = {});

// A whole decimal integer in [min, max]; nullopt for anything else ("", "+1",
// "1x", " 1", out of range).
[[nodiscard]] std::optional<long long> parseInteger(std::string_view text, long long min, long long max);

// Text for a terminal or a line-based record: platform/Text's escapeText,
// the rule the window's lists follow too.
using ::orv::escapeText;

// A path's raw bytes as ASCII text: printable ASCII other than the backslash
// as it is, every other byte \xHH (two lower-case hex digits). Reversible
// (Python: codecs.escape_decode(s.encode())[0]); see unescapeBytes.
[[nodiscard]] std::string escapeBytes(std::string_view bytes);
// The inverse of escapeBytes; nullopt for text escapeBytes cannot produce.
[[nodiscard]] std::optional<std::string> unescapeBytes(std::string_view text);

// A stream buffer over a file descriptor (standard output) that keeps the
// system's error number of the first write that failed, so the program can
// say why ("No space left on device") and exit 3. A closed pipe still ends
// the program by SIGPIPE unless the caller ignores that signal.
class FdOutputBuffer final : public std::streambuf {
public:
    explicit FdOutputBuffer(int fd);
    ~FdOutputBuffer() override;
    FdOutputBuffer(const FdOutputBuffer &) = delete;
    FdOutputBuffer &operator=(const FdOutputBuffer &) = delete;

    // Nothing while every write succeeded, else why the first one failed.
    [[nodiscard]] const std::optional<orv::Error> &failure() const { return failure_; }

protected:
    int_type overflow(int_type ch) override;
    int sync() override;
    std::streamsize xsputn(const char *s, std::streamsize n) override;

private:
    bool flushBuffer();
    bool writeAll(const char *data, std::size_t size);

    static constexpr std::size_t kBufferBytes = 64 * 1024;
    int fd_;
    std::optional<orv::Error> failure_;
    std::unique_ptr<char[]> buffer_;
};

// Whether a file descriptor is a terminal (progress goes only there).
[[nodiscard]] bool isTerminal(int fd);

} // namespace orv::tools
