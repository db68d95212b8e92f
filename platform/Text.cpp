// SPDX-License-Identifier: MIT
#include "platform/Text.h"

#include <algorithm>

#include <cwctype>
#include <vector>

#include <iconv.h>
#include <locale.h>

namespace orv {

namespace {

// Returned by nextCodePoint for a byte that starts no well-formed sequence, and written by
// utf16ToUtf8 for an unpaired surrogate.
constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 for 0x80..0x9F; the rest is Latin-1.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The one code page that decodeCodePage maps through kCp1252High instead of the C library's
// converters.
constexpr std::uint16_t kCodePage1252 = 1252;

// One code point from UTF-8 at text[i]; advances i. U+FFFD for a byte that
// does not start a well-formed sequence (one byte consumed).
char32_t nextCodePoint(std::string_view text, std::size_t &i) {
    char32_t c = 0;
    const std::size_t len = utf8SequenceAt(text, i, c);
    // On failure exactly one byte is consumed, so every loop over the text advances, and the next
    // byte gets its own chance to start a sequence.
    i += len == 0 ? 1 : len;
    return len == 0 ? kReplacement : c;
}

} // namespace

// The output length follows the code point's range: below 0x80 one byte, below 0x800 two, below
// 0x10000 three, else four. For example, U+20AC gives E2 82 AC. Callers pass decoded code points,
// so c is at most U+10FFFF.
void appendUtf8(std::string &out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The caller keeps i below bytes.size(). The lead byte gives the length and its payload bits, and
// each continuation byte adds six more. For E2 82 AC the lead gives 0x2, then 0x82, then 0x20AC,
// length 3.
std::size_t utf8SequenceAt(std::string_view bytes, std::size_t i, char32_t &cp) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    std::size_t len = 0;
    char32_t min = 0;
    // Continuation bytes 0x80..0xBF and the bytes 0xF8..0xFF match none of these masks, so they
    // fail at once.
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
        min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text fails here, before any byte past the end is read.
    if (bytes.size() - i < len)
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // min rejects overlong forms: C0 80 decodes to 0, below 0x80. Leads F5..F7 pass the mask but
    // land above U+10FFFF.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

bool isValidUtf8(std::string_view bytes) {
    char32_t cp = 0;
    // Stops at the first byte that starts no sequence; an empty text is valid.
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t len = utf8SequenceAt(bytes, i, cp);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

std::string utf16ToUtf8(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        // A high surrogate followed by a low one joins into one code point: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (char32_t{units[i + 1]} - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = nextCodePoint(text, i);
        // Only code points from U+10000 up split into a pair. BMP values, U+FFFD included, stay
        // one unit, so there are never more units than input bytes and the reserve suffices.
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string validUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();)
        appendUtf8(out, nextCodePoint(bytes, i));
    return out;
}

std::string decodeCodePage(const std::uint8_t *data, std::size_t len, std::uint16_t codePage) {
    std::string out;
    out.reserve(len);
    // Windows-1252 differs from Latin-1 only in 0x80..0x9F, so those bytes come from the table and
    // every other byte is its own code point.
    if (codePage == kCodePage1252) {
        for (std::size_t i = 0; i < len; ++i) {
            const std::uint8_t b = data[i];
            appendUtf8(out, b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char32_t{b});
        }
        return out;
    }
    // Code page 0 skips the converters and goes straight to the Latin-1 loop below.
    if (codePage != 0) {
        // The converter is named "CP" plus the number, e.g. "CP932". Whether it exists depends on
        // the C library; a failed open falls through to Latin-1.
        const std::string name = "CP" + std::to_string(codePage);
        iconv_t cd = ::iconv_open("UTF-8", name.c_str());
        if (cd != reinterpret_cast<iconv_t>(-1)) {
            // iconv takes a non-const input pointer, so the bytes are copied first.
            std::vector<char> in(data, data + len);
            // Allows four output bytes per input byte plus four spare. If the room runs out, iconv
            // stops with input left over and the Latin-1 path is taken.
            std::string converted(len * 4 + 4, '\0');
            char *inPtr = in.data();
            std::size_t inLeft = in.size();
            char *outPtr = converted.data();
            std::size_t outLeft = converted.size();
            const std::size_t r = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
            ::iconv_close(cd);
            // Only a complete, clean conversion counts; otherwise Latin-1.
            if (r != static_cast<std::size_t>(-1) && inLeft == 0) {
                // outLeft is the unused room, so this trims the buffer to what was written.
                converted.resize(converted.size() - outLeft);
                return converted;
            }
        }
    }
    // out is still empty here: the 1252 branch returned, and the converter path writes only to its
    // own buffer.
    for (std::size_t i = 0; i < len; ++i)
        appendUtf8(out, data[i]);
    return out;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // The four-iterator std::equal returns false when the lengths differ, so "ab" and "ABC" are
    // unequal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

bool lessIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // Bytes are compared as unsigned, so 0x80 and above sort after all ASCII. A prefix sorts
    // first: "ab" comes before "ABc".
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(asciiLower(x)) < static_cast<unsigned char>(asciiLower(y));
    });
}

std::string toLowerUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Made once on the first call and kept. If the C.UTF-8 locale cannot be made, it stays null
    // and non-ASCII letters pass through unchanged.
    static const locale_t utf8Locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out.push_back(asciiLower(static_cast<char>(b)));
            ++i;
            continue;
        }
        const std::size_t start = i;
        char32_t c = nextCodePoint(text, i);
        // nextCodePoint returns U+FFFD both for a real EF BF BD and for a bad byte. Only a bad
        // byte consumes one byte, so length and bytes tell the two apart, and a bad byte is copied
        // unchanged.
        if (c == kReplacement && !(i - start == 3 && text.substr(start, 3) == "\xEF\xBF\xBD")) {
            out.append(text.substr(start, i - start)); // not UTF-8: the byte as it is
            continue;
        }
        if (utf8Locale != static_cast<locale_t>(nullptr))
            c = static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), utf8Locale));
        appendUtf8(out, c);
    }
    return out;
}

namespace {

// Always three octal digits, high bits first: 0xE2 gives \342 and 0x01 gives \001.
void appendOctal(std::string &out, unsigned char byte) {
    out += '\\';
    out += static_cast<char>('0' + ((byte >> 6) & 7));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
}

} // namespace

bool isBidiControl(char32_t cp) {
    return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

std::string escapeJsonControls(std::string json) {
    // C1 controls are C2 80..C2 9F; the bidirectional ones start D8 9C or E2 80/81.
    const auto suspect = [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b == 0xC2 || b == 0xD8 || b == 0xE2;
    };
    // Text with none of these lead bytes cannot hold any character that is escaped here, so it is
    // returned as passed.
    if (std::none_of(json.begin(), json.end(), suspect))
        return json;
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(json.size() + 16);
    char32_t cp = 0;
    for (std::size_t i = 0; i < json.size();) {
        const std::size_t len = utf8SequenceAt(json, i, cp);
        // A byte that starts no sequence is copied as it is, and the scan moves on by one byte.
        if (len == 0) {
            out += json[i++];
            continue;
        }
        if ((cp >= 0x80 && cp <= 0x9F) || isBidiControl(cp)) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHex[(cp >> shift) & 15];
        } else {
            out.append(json, i, len);
        }
        i += len;
    }
    return out;
}

std::string escapeText(std::string_view bytes) {
    // Printable ASCII without a backslash, most names and paths, stays as it is.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '\\'; }))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    char32_t cp = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t len = utf8SequenceAt(bytes, i, cp);
        if (len == 0) { // not UTF-8: the byte itself, in octal
            appendOctal(out, static_cast<unsigned char>(bytes[i]));
            ++i;
            continue;
        }
        // The backslash is doubled, so an escape in the output can always be told from the same
        // characters in the input.
        switch (cp) {
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\v':
            out += "\\v";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            // Written byte by byte: DEL gives \177, NUL \000, U+0085 \302\205 and U+202E
            // \342\200\256.
            if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || isBidiControl(cp)) {
                for (std::size_t k = 0; k < len; ++k)
                    appendOctal(out, static_cast<unsigned char>(bytes[i + k]));
            } else {
                out.append(bytes.substr(i, len));
            }
        }
        i += len;
    }
    return out;
}

} // namespace orv
