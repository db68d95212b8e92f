// SPDX-License-Identifier: MIT
#include "platform/Error.h"

#include <cerrno>
#include <system_error>

namespace orv {

// Sorts an errno into the few kinds a caller acts on and keeps the number itself, so message() can
// still print the system's words. Anything unlisted, such as EIO, takes the fallback, which is
// ReadFailed unless the caller names another.
Error Error::fromErrno(int errnum, ErrorKind fallback) {
    switch (errnum) {
    case ENOENT:
    case ENOTDIR:
        return {ErrorKind::NotFound, errnum, {}};
    case EACCES:
    case EPERM:
        return {ErrorKind::Permission, errnum, {}};
    case EISDIR:
        return {ErrorKind::NotRegularFile, errnum, {}};
#ifdef ELOOP
    // Guarded because not every platform's errno set defines ELOOP; where it is absent, the value
    // takes the default branch.
    case ELOOP: // a link met where the walk refuses to follow one
        return {ErrorKind::NotRegularFile, errnum, {}};
#endif
    case ENOMEM:
        return {ErrorKind::OutOfMemory, errnum, {}};
    default:
        return {fallback, errnum, {}};
    }
}

// Every enumerator has its own text, so the line after the switch is reached only by a value
// outside the enum, such as an int cast from the C API.
const char *errorKindText(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::NotFound:
        return "No such file or directory";
    case ErrorKind::Permission:
        return "Permission denied";
    case ErrorKind::NotRegularFile:
        return "not a regular file";
    case ErrorKind::ReadFailed:
        return "read failed";
    case ErrorKind::NotAWindowsExecutable:
        return "not a Windows executable";
    case ErrorKind::Truncated:
        return "truncated: the file ends before its headers, sections or resources do";
    case ErrorKind::Malformed:
        return "malformed Windows executable";
    case ErrorKind::NoIconResources:
        return "no icon resources";
    case ErrorKind::NoSuchGroup:
        return "no such icon group";
    case ErrorKind::NoImage:
        return "no image to draw";
    case ErrorKind::BudgetExhausted:
        return "work budget exhausted";
    case ErrorKind::WriteFailed:
        return "write failed";
    case ErrorKind::InvalidArgument:
        return "invalid argument";
    case ErrorKind::OutOfMemory:
        return "out of memory";
    case ErrorKind::Internal:
        return "internal error of the library";
    }
    return "unknown error";
}

// Unlike errorKindText, these are short lowercase hyphenated names, one per kind, with unknown for
// a value outside the enum.
const char *errorKindName(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::NotFound:
        return "not-found";
    case ErrorKind::Permission:
        return "permission";
    case ErrorKind::NotRegularFile:
        return "not-regular-file";
    case ErrorKind::ReadFailed:
        return "read-failed";
    case ErrorKind::NotAWindowsExecutable:
        return "not-a-windows-executable";
    case ErrorKind::Truncated:
        return "truncated";
    case ErrorKind::Malformed:
        return "malformed";
    case ErrorKind::NoIconResources:
        return "no-icon-resources";
    case ErrorKind::NoSuchGroup:
        return "no-such-group";
    case ErrorKind::NoImage:
        return "no-image";
    case ErrorKind::BudgetExhausted:
        return "budget-exhausted";
    case ErrorKind::WriteFailed:
        return "write-failed";
    case ErrorKind::InvalidArgument:
        return "invalid-argument";
    case ErrorKind::OutOfMemory:
        return "out-of-memory";
    case ErrorKind::Internal:
        return "internal";
    }
    return "unknown";
}

// The member text wins outright and is returned without the detail. Otherwise the base is the
// system's message when errnum is set, or else the kind's text, and the detail follows after a
// colon, so Error{ErrorKind::Malformed, 0, "no sections"} reads "malformed Windows executable: no
// sections".
std::string Error::message() const {
    if (!text.empty())
        return text;
    // The system's text is thread-safe through system_category, unlike strerror.
    std::string text = errnum != 0 ? std::system_category().message(errnum) : std::string(errorKindText(kind));
    if (!detail.empty())
        text += ": " + detail;
    return text;
}

} // namespace orv
