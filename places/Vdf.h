// SPDX-License-Identifier: MIT
#pragma once
// Steam's text key-value files (libraryfolders.vdf, appmanifest_<id>.acf):
//
//   "AppState"
//   {
//       "appid"   "220"
//       "name"    "Half-Life 2"
//   }
//
// A key is followed by a string value or by a block in braces. Keys and values
// are quoted (with \" \\ \n \t escapes) or bare words; "//" starts a comment;
// a "[$WIN32]"-style condition after a pair is skipped. The files come from
// other programs and are never trusted: the reader is bounded in depth, in
// nodes and in the length of what it is given, and a broken text is refused
// whole with the reason and where it was met.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

struct VdfNode {
    std::string key;
    std::string value;             // a string pair's value; empty for a block
    std::vector<VdfNode> children; // a block's pairs, in file order
    bool block = false;

    // The first child whose key matches, ASCII letters compared without
    // regard to case (Steam writes "AppState" and "appstate" alike); null when none.
    [[nodiscard]] const VdfNode *child(std::string_view name) const;
    // That child's value when it is a string pair; empty otherwise.
    [[nodiscard]] std::string_view text(std::string_view name) const;
};

enum class VdfError {
    None,
    Malformed,    // a token where another was expected, or an unmatched brace
    Unterminated, // a quoted string or a block that the text ends inside
    TooDeep,      // blocks nested past kMaxDepth
    TooLarge,     // more than kMaxNodes pairs, or a text longer than kMaxTextBytes
};

struct VdfResult {
    VdfNode root; // a block holding the top-level pairs
    VdfError error = VdfError::None;
    std::size_t offset = 0; // where the error was met
    // How many times a byte of the text was looked at: at most twice its
    // length (a bare word's end is looked at again as the next token's start),
    // however the text is made.
    std::size_t examined = 0;
    [[nodiscard]] bool ok() const { return error == VdfError::None; }
};

struct VdfLimits {
    static constexpr std::size_t kMaxDepth = 32;
    static constexpr std::size_t kMaxNodes = 200000;
    static constexpr std::size_t kMaxTextBytes = 8 * 1024 * 1024;
};

[[nodiscard]] VdfResult parseVdf(std::string_view text);
[[nodiscard]] const char *vdfErrorText(VdfError error);

} // namespace orv
