// SPDX-License-Identifier: MIT
#include "tools_common/ToolCommon.h"

#include "platform/PictureWriters.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

#include <unistd.h>

namespace orv::tools {

std::string versionText(std::string_view program) {
    // ORVANTA_VERSION must expand to a string literal, because it is joined to " " by literal
    // concatenation at compile time.
    return std::string(program) + " " ORVANTA_VERSION;
}

namespace {
// Trailing newlines and spaces are removed first, so a reason ending in "\n" does not end in a
// space. Inner newlines then become spaces, which keeps the reason on one line.
std::string oneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    std::replace(text.begin(), text.end(), '\n', ' ');
    return escapeText(text);
}
} // namespace

int usageError(std::ostream &err, std::string_view program, std::string_view reason, std::string_view helpCommand) {
    // When helpCommand is empty, the program name is used instead, giving "Try
    // 'orvanta-thumbnailer --help'."
    err << program << ": " << oneLine(std::string(reason)) << "\n"
        << "Try '" << (helpCommand.empty() ? program : helpCommand) << " --help'.\n";
    return kExitUsage;
}

std::optional<int> parseCommandLine(CLI::App &app, const std::vector<std::string> &args, std::ostream &out,
                                    std::ostream &err) {
    // CLI11 takes its arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        // nullopt means parsing succeeded and the bound options are filled; the caller carries on.
        app.parse(reversed);
        return std::nullopt;
    } catch (const CLI::CallForHelp &) {
        out << app.help();
        return kExitOk;
    } catch (const CLI::CallForAllHelp &) {
        out << app.help("", CLI::AppFormatMode::All);
        return kExitOk;
    } catch (const CLI::CallForVersion &e) {
        out << e.what() << "\n";
        return kExitOk;
    } catch (const CLI::ParseError &e) {
        // The hint names the chosen subcommand too, so "Try 'prog sub --help'" leads to that
        // subcommand's own help.
        std::string command = app.get_name();
        const auto selected = app.get_subcommands();
        if (!selected.empty())
            command += " " + selected.front()->get_name();
        // No command chosen: CLI11 would only say that one is required. The
        // first word is what the user got wrong; name it.
        const bool hasCommands = !app.get_subcommands([](const CLI::App *) { return true; }).empty();
        // The filter accepts every subcommand, so hasCommands says whether any are defined at all,
        // not whether one was chosen. A program without subcommands, like the thumbnailer, never
        // takes this branch.
        if (selected.empty() && hasCommands && !args.empty() && args.front() != "--") {
            const std::string &word = args.front();
            const std::string reason =
                (word.size() > 1 && word.front() == '-' ? "unknown option '" : "unknown command '") + word + "'";
            return usageError(err, app.get_name(), reason, command);
        }
        return usageError(err, app.get_name(), e.what(), command);
    }
}

std::optional<long long> parseInteger(std::string_view text, long long min, long long max) {
    // Empty text and a leading '+' are refused. from_chars reads base 10 with an optional '-'.
    // "12a" fails because ptr must reach the end, and an out-of-range value gives a nonzero ec.
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    long long value = 0;
    const char *end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    if (r.ec != std::errc() || r.ptr != end || value < min || value > max)
        return std::nullopt;
    return value;
}

std::string escapeBytes(std::string_view bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // Printable ASCII is kept, except backslash. Every other byte becomes \x plus two
        // lowercase hex digits: 0xE9 becomes "\xe9" and '\' becomes "\x5c". That way unescapeBytes
        // can read every backslash as the start of an escape.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += ch;
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::optional<std::string> unescapeBytes(std::string_view text) {
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // The size check keeps the reads inside text, so a trailing "\x4" fails. Uppercase digits
        // are refused, matching escapeBytes' lowercase output.
        if (text.size() - i < 4 || text[i + 1] != 'x' || hex(text[i + 2]) < 0 || hex(text[i + 3]) < 0)
            return std::nullopt;
        out += static_cast<char>(hex(text[i + 2]) * 16 + hex(text[i + 3]));
        // This skips 'x' and both digits; the loop's ++i then moves past the last one.
        i += 3;
    }
    return out;
}

// Not zeroed: a short output touches only the pages it writes.
FdOutputBuffer::FdOutputBuffer(int fd) : fd_(fd), buffer_(std::make_unique_for_overwrite<char[]>(kBufferBytes)) {
    // The whole buffer becomes the put area, starting empty at its beginning.
    setp(buffer_.get(), buffer_.get() + kBufferBytes);
}

FdOutputBuffer::~FdOutputBuffer() {
    // The destructor has no way to report an error. Callers that need to know should flush the
    // stream (sync) first.
    flushBuffer();
}

bool FdOutputBuffer::writeAll(const char *data, std::size_t size) {
    // After the first failure nothing more is written, and failure_ keeps that first error.
    if (failure_)
        return false;
    if (auto written = orv::writeAll(fd_, data, size); !written)
        failure_ = written.error();
    return !failure_;
}

bool FdOutputBuffer::flushBuffer() {
    const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
    const bool ok = writeAll(pbase(), pending);
    // The put area is reset even on failure, so later characters still have room; failure_ blocks
    // them from being written.
    setp(buffer_.get(), buffer_.get() + kBufferBytes);
    return ok;
}

FdOutputBuffer::int_type FdOutputBuffer::overflow(int_type ch) {
    if (!flushBuffer())
        return traits_type::eof();
    // overflow(eof) only flushes, and not_eof reports success.
    if (traits_type::eq_int_type(ch, traits_type::eof()))
        return traits_type::not_eof(ch);
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
    return ch;
}

int FdOutputBuffer::sync() {
    return flushBuffer() ? 0 : -1;
}

std::streamsize FdOutputBuffer::xsputn(const char *s, std::streamsize n) {
    if (failure_)
        return 0;
    const auto room = epptr() - pptr();
    // If the bytes fit in the remaining room, they are copied with no system call. If not, the
    // pending bytes are written first to keep the order, then s is written directly without
    // passing through the buffer.
    if (n <= room) {
        std::copy(s, s + n, pptr());
        pbump(static_cast<int>(n));
        return n;
    }
    if (!flushBuffer() || !writeAll(s, static_cast<std::size_t>(n)))
        return 0;
    return n;
}

bool isTerminal(int fd) {
    // isatty returns 1 only for a terminal, so any other result counts as false.
    return ::isatty(fd) == 1;
}

} // namespace orv::tools
