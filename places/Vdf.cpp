// SPDX-License-Identifier: MIT
#include "places/Vdf.h"

#include "platform/Text.h"

namespace orv {

namespace {

enum class Token { End, Open, Close, String, Condition, Error };

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    // Refuses text longer than VdfLimits::kMaxTextBytes before reading any of it and skips a
    // leading UTF-8 byte-order mark. The top block then runs to the end of the text. The bytes
    // examined are copied into the result even when parsing fails.
    VdfResult run() {
        VdfResult result;
        result.root.block = true;
        if (text_.size() > VdfLimits::kMaxTextBytes)
            return fail(result, VdfError::TooLarge);
        // A byte-order mark some editors leave at the start.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF")
            pos_ = 3;
        const bool ok = block(result.root, 0, /*top=*/true);
        result.examined = examined_;
        if (!ok)
            return fail(result, error_);
        return result;
    }

private:
    // Clears the tree, so a failed parse never hands back partial pairs, and reports the offset
    // that stop() recorded; for TooLarge from run() that offset is still 0.
    VdfResult fail(VdfResult &result, VdfError error) {
        result.root = VdfNode{};
        result.root.block = true;
        result.error = error;
        result.offset = errorAt_;
        return std::move(result);
    }

    // Records the error and the cursor position where it was found; it returns false so callers
    // can write return stop(...).
    bool stop(VdfError error) {
        error_ = error;
        errorAt_ = pos_;
        return false;
    }

    // The pairs of a block, up to its closing brace (or the end of the text at the top).
    bool block(VdfNode &into, std::size_t depth, bool top) {
        // Each turn reads a key and then its value. A nested block ends only at '}' and the top
        // one only at the end of the text, so "a" "1" } at the top is Malformed and a missing '}'
        // inside is Unterminated.
        for (;;) {
            std::string key;
            const Token t = next(key);
            if (t == Token::Error)
                return false;
            if (t == Token::End)
                return top ? true : stop(VdfError::Unterminated);
            if (t == Token::Close)
                return top ? stop(VdfError::Malformed) : true;
            if (t != Token::String)
                return stop(VdfError::Malformed);
            // The node is counted before it is built, so a huge flat file stops at the limit
            // rather than after allocating.
            if (++nodes_ > VdfLimits::kMaxNodes)
                return stop(VdfError::TooLarge);
            VdfNode node;
            node.key = std::move(key);
            std::string value;
            Token v = next(value);
            // A condition between key and value, as in "key" [$WIN32] "value", is skipped and the
            // value read after it.
            if (v == Token::Condition)
                v = next(value);
            if (v == Token::String) {
                node.value = std::move(value);
                // A condition may follow the value too; only a '[' is looked
                // at, so that no token is read twice.
                skipSpaceAndComments();
                if (pos_ < text_.size() && text_[pos_] == '[') {
                    std::string ignored;
                    if (next(ignored) == Token::Error)
                        return false;
                }
            } else if (v == Token::Open) {
                // The root is depth 0, so no child block is ever opened at depth kMaxDepth or
                // beyond.
                if (depth + 1 >= VdfLimits::kMaxDepth)
                    return stop(VdfError::TooDeep);
                node.block = true;
                if (!block(node, depth + 1, false))
                    return false;
            } else if (v == Token::End) {
                return stop(VdfError::Unterminated);
            } else if (v == Token::Error) {
                return false;
            } else {
                return stop(VdfError::Malformed);
            }
            // Pairs keep file order and repeated keys are all kept; child() returns the first
            // match.
            into.children.push_back(std::move(node));
        }
    }

    // Each byte passed over is added to examined_; a // comment is consumed through its newline,
    // or to the end of the text.
    void skipSpaceAndComments() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
                ++examined_;
                ++pos_;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
                const std::size_t eol = text_.find('\n', pos_);
                const std::size_t end = eol == std::string_view::npos ? text_.size() : eol + 1;
                examined_ += end - pos_;
                pos_ = end;
            } else {
                return;
            }
        }
    }

    // Braces are not added to examined_; every other token's bytes are.
    Token next(std::string &out) {
        skipSpaceAndComments();
        if (pos_ >= text_.size())
            return Token::End;
        const char c = text_[pos_];
        if (c == '{') {
            ++pos_;
            return Token::Open;
        }
        if (c == '}') {
            ++pos_;
            return Token::Close;
        }
        if (c == '[') {
            // The condition ends at the first ']' of its line: the search
            // stops there or at the line's end, never looking further, so the
            // text is read once however many conditions it holds.
            for (std::size_t at = pos_ + 1; at < text_.size() && text_[at] != '\n'; ++at) {
                ++examined_;
                if (text_[at] == ']') {
                    pos_ = at + 1;
                    return Token::Condition;
                }
            }
            // The error offset is the '[' itself, since pos_ has not moved.
            stop(VdfError::Malformed);
            return Token::Error;
        }
        if (c == '"')
            return quoted(out);
        // A bare word runs to white space, a brace or a quote.
        const std::size_t start = pos_;
        // A bare word is never empty here, because '[', braces and quotes were handled above. A
        // "//" or '[' inside it is part of the word. The byte that ends it is counted here and
        // again when it is skipped.
        while (pos_ < text_.size()) {
            const char b = text_[pos_];
            ++examined_;
            if (b == ' ' || b == '\t' || b == '\r' || b == '\n' || b == '\f' || b == '\v' || b == '{' || b == '}' ||
                b == '"')
                break;
            ++pos_;
        }
        out.assign(text_.substr(start, pos_ - start));
        return Token::String;
    }

    // On an unterminated string pos_ goes back to the opening quote, so the reported offset points
    // there. A backslash as the last byte is kept as a plain character before the loop ends.
    Token quoted(std::string &out) {
        const std::size_t start = pos_++;
        out.clear();
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            ++examined_;
            if (c == '"')
                return Token::String;
            if (c == '\\' && pos_ < text_.size()) {
                const char e = text_[pos_++];
                switch (e) {
                case 'n':
                    out.push_back('\n');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case '"':
                case '\\':
                    out.push_back(e);
                    break;
                default:
                    // Not an escape Steam writes: kept as it stands (Windows paths).
                    out.push_back('\\');
                    out.push_back(e);
                }
                continue;
            }
            out.push_back(c);
        }
        pos_ = start;
        stop(VdfError::Unterminated);
        return Token::Error;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t nodes_ = 0;
    std::size_t examined_ = 0;
    VdfError error_ = VdfError::None;
    std::size_t errorAt_ = 0;
};

} // namespace

// Matches keys ignoring ASCII case only and returns the first of duplicate keys, or null.
const VdfNode *VdfNode::child(std::string_view name) const {
    for (const VdfNode &c : children)
        if (equalsIgnoringAsciiCase(c.key, name))
            return &c;
    return nullptr;
}

// An empty view means the key is missing, the child is a block, or the value is empty: callers
// cannot tell these apart.
std::string_view VdfNode::text(std::string_view name) const {
    const VdfNode *c = child(name);
    return c && !c->block ? std::string_view(c->value) : std::string_view();
}

VdfResult parseVdf(std::string_view text) {
    return Parser(text).run();
}

// Returns a static string for each error; an out-of-range value falls through to "unknown error".
const char *vdfErrorText(VdfError error) {
    switch (error) {
    case VdfError::None:
        return "no error";
    case VdfError::Malformed:
        return "malformed";
    case VdfError::Unterminated:
        return "ends inside a string or a block";
    case VdfError::TooDeep:
        return "nested too deep";
    case VdfError::TooLarge:
        return "too large";
    }
    return "unknown error";
}

} // namespace orv
