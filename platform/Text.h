// SPDX-License-Identifier: MIT
#pragma once
// Text without a toolkit: everything the core hands out is UTF-8 in a
// std::string. Windows text comes in UTF-16 (PE names and version strings) or
// in an 8-bit code page (NE); paths are bytes that need not be UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// The code point as UTF-8, appended to out.
void appendUtf8(std::string &out, char32_t c);
// The length of the well-formed UTF-8 sequence at bytes[i] (i < size), its
// code point in cp; 0 when the bytes there are not one (RFC 3629: no overlong
// forms, no surrogates, at most U+10FFFF).
[[nodiscard]] std::size_t utf8SequenceAt(std::string_view bytes, std::size_t i, char32_t &cp);
// True when bytes are well-formed UTF-8.
[[nodiscard]] bool isValidUtf8(std::string_view bytes);

// UTF-16 code units as UTF-8; an unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string utf16ToUtf8(std::u16string_view units);
// UTF-8 as UTF-16 code units; bytes that are not UTF-8 become U+FFFD.
[[nodiscard]] std::u16string utf8ToUtf16(std::string_view text);
// Bytes as UTF-8 text: valid sequences kept, every other byte U+FFFD.
[[nodiscard]] std::string validUtf8(std::string_view bytes);

// Text in a Windows code page: 1252 by table, other code pages through the C
// library's converters where it has them, Latin-1 otherwise.
[[nodiscard]] std::string decodeCodePage(const std::uint8_t *data, std::size_t len, std::uint16_t codePage);

// A..Z as a..z, every other byte as it is, whatever the locale: names,
// patterns and keys compared without regard to case.
[[nodiscard]] constexpr char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
// Whether two texts are the same but for the case of ASCII letters.
[[nodiscard]] bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);
// Whether a sorts before b byte by byte (as unsigned), ASCII letters compared
// without regard to case.
[[nodiscard]] bool lessIgnoringAsciiCase(std::string_view a, std::string_view b);

// Lower case, letter by letter, for all of Unicode (simple case mapping);
// bytes that are not UTF-8 are kept as they are, so a path stays a path.
[[nodiscard]] std::string toLowerUtf8(std::string_view text);

// Whether the character reorders the text around it when shown: the
// bidirectional embeddings, overrides and isolates (U+202A-U+202E,
// U+2066-U+2069) and the direction marks (U+200E, U+200F, U+061C). A name
// holding U+202E shows its end backwards ("evil\u202Efdp.exe" looks like
// "evilexe.pdf").
[[nodiscard]] bool isBidiControl(char32_t cp);

// Text for a terminal, a line-based record or a list a person reads, escaped
// C-style as `ls -b` does: \a \b \t \n \v \f \r \\ for those, \ooo (three
// octal digits) for the other control characters (C0, DEL, C1), for each byte
// of a bidirectional control (isBidiControl) and for each byte that is not
// part of valid UTF-8. Printable characters, spaces included, stay as they
// are, so a name never spans lines, nothing reaches a terminal raw, and two
// different names never look alike.
[[nodiscard]] std::string escapeText(std::string_view bytes);

// JSON text (valid UTF-8, as a serializer writes it without escaping
// non-ASCII) with every C1 control and bidirectional control written \uXXXX:
// the serializer escapes C0 controls only, and a JSON string shown on a
// terminal must not reach it raw either. Outside strings JSON holds no such
// characters, so the text means what it meant.
[[nodiscard]] std::string escapeJsonControls(std::string json);

} // namespace orv
