// SPDX-License-Identifier: MIT
#pragma once
// Why something could not be done: a closed set of reasons, the system's
// error number where the system gave one, and a plain English message. Carried
// from the reader to the command line, the C API and the Python module, so that
// nobody has to reopen a file to explain a failure.

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace orv {

// The values are the C API's error codes (ORVANTA_E_*): never renumber one.
enum class ErrorKind : int {
    NotFound = 1,       // no such file or folder (ENOENT, ENOTDIR)
    Permission = 2,     // EACCES, EPERM
    NotRegularFile = 3, // a folder (EISDIR), FIFO, device, socket
    ReadFailed = 4,     // the system failed a read (EIO, ...)
    NotAWindowsExecutable = 5,
    Truncated = 6,        // the file ends inside the headers that say what it is
    Malformed = 7,        // headers that contradict themselves
    NoIconResources = 8,  // a Windows executable without a single icon group
    NoSuchGroup = 9,      // an icon group index past the last one
    NoImage = 10,         // the group holds no image that can be drawn
    BudgetExhausted = 11, // the call's work budget cannot pay for the work
    WriteFailed = 12,     // an output could not be written
    InvalidArgument = 13, // a caller's mistake (a null pointer, a bad size)
    OutOfMemory = 14,
    Internal = 15, // a fault of the program itself, not of the file or the caller
};

constexpr int kLastErrorKind = static_cast<int>(ErrorKind::Internal);

struct Error {
    ErrorKind kind = ErrorKind::NotAWindowsExecutable;
    int errnum = 0;     // the system's errno when the system said why, else 0
    std::string detail; // more than the kind says, or empty
    // The whole line, when the place that failed says it better than the
    // system or the kind ("the icon has no images"); else empty.
    std::string text;

    Error() = default;
    Error(ErrorKind kind, int errnum = 0, std::string detail = {})
        : kind(kind), errnum(errnum), detail(std::move(detail)) {}

    // The kind for errnum (NotFound, Permission, NotRegularFile or fallback).
    [[nodiscard]] static Error fromErrno(int errnum, ErrorKind fallback = ErrorKind::ReadFailed);
    // A failure of a kind told in words of its own (and the errno, if any).
    [[nodiscard]] static Error told(ErrorKind kind, std::string text, int errnum = 0) {
        Error told(kind, errnum);
        told.text = std::move(text);
        return told;
    }

    // One line for a person: text when there is one; else the system's own
    // text when there is an errno ("No such file or directory", "Is a
    // directory"), else the kind's text, then the detail after ": ".
    [[nodiscard]] std::string message() const;

    friend bool operator==(const Error &a, const Error &b) = default;
};

// The text of a kind alone ("not a Windows executable").
[[nodiscard]] const char *errorKindText(ErrorKind kind);
// A short stable name ("not-a-windows-executable"), for JSON and tests.
[[nodiscard]] const char *errorKindName(ErrorKind kind);

// A value or the reason there is none (std::expected's shape, in C++20).
template <class T>
class Expected {
public:
    Expected(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Expected(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

    [[nodiscard]] bool has_value() const { return v_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    [[nodiscard]] T &value() & {
        assert(has_value());
        return std::get<0>(v_);
    }
    [[nodiscard]] const T &value() const & {
        assert(has_value());
        return std::get<0>(v_);
    }
    [[nodiscard]] T &&value() && {
        assert(has_value());
        return std::get<0>(std::move(v_));
    }
    [[nodiscard]] T &operator*() & { return value(); }
    [[nodiscard]] const T &operator*() const & { return value(); }
    [[nodiscard]] T &&operator*() && { return std::move(*this).value(); }
    [[nodiscard]] T *operator->() { return &value(); }
    [[nodiscard]] const T *operator->() const { return &value(); }

    [[nodiscard]] const Error &error() const {
        assert(!has_value());
        return std::get<1>(v_);
    }
    // The value, or otherwise for a caller to whom the reason does not matter.
    [[nodiscard]] T value_or(T otherwise) && { return has_value() ? std::get<0>(std::move(v_)) : std::move(otherwise); }
    [[nodiscard]] T value_or(T otherwise) const & { return has_value() ? std::get<0>(v_) : std::move(otherwise); }

private:
    std::variant<T, Error> v_;
};

// Done, or the reason it was not.
template <>
class Expected<void> {
public:
    Expected() = default;
    Expected(Error error) : error_(std::move(error)) {}

    [[nodiscard]] bool has_value() const { return !error_.has_value(); }
    explicit operator bool() const { return has_value(); }
    [[nodiscard]] const Error &error() const {
        assert(!has_value());
        return *error_;
    }

private:
    std::optional<Error> error_;
};

} // namespace orv
