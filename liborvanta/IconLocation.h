// SPDX-License-Identifier: MIT
#pragma once
// Icon locations as the system's registry, shortcuts and desktop entries write
// them: "FILE,N" names the Nth icon group of FILE (0 first), "FILE,-ID" the
// group whose resource ID is ID. Also the other ways a caller can choose a
// group: by resource name, by language.

#include "platform/IconLibrary.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

struct IconLocation {
    enum class By { Index, Id };
    std::string file;
    By by = By::Index;
    int value = 0; // the index, or the resource ID (0 to 65535)
    friend bool operator==(const IconLocation &, const IconLocation &) = default;
};

// Splits text at its last comma when what follows is a whole decimal number
// (an index from 0, or "-" and a resource ID up to 65535) and something comes
// before it; nullopt otherwise ("a,b", "x,", ",3", "x,+3", "x,3 ").
[[nodiscard]] std::optional<IconLocation> parseIconLocation(std::string_view text);

// What a name given by a user means: the file itself when the whole text names
// an existing file (commas and all), else the location it spells, else the
// file (which will then fail to open with its own reason). exists is asked
// about the whole text only.
struct NamedIcon {
    std::string file;
    std::optional<IconLocation> location; // set when text was read as a location
};
[[nodiscard]] NamedIcon readIconName(std::string_view text,
                                     const std::function<bool(const std::filesystem::path &)> &exists);

// Which groups a caller chose: by index, resource ID or name (compared without
// regard to ASCII case, as the system compares resource names), and/or by the
// language of the group (its first language). Unset fields choose everything.
struct GroupChoice {
    std::optional<int> index;
    std::optional<std::uint16_t> id;
    std::optional<std::string> name;
    std::optional<std::uint16_t> language;
    [[nodiscard]] bool any() const { return index || id || name || language; }
};

[[nodiscard]] GroupChoice choiceFor(const IconLocation &location);

// The indices of lib's groups that match, in stored order. An index past the
// last group matches nothing.
[[nodiscard]] std::vector<int> chooseGroups(const IconLibrary &lib, const GroupChoice &choice);
// The same over the count groups of resource type `type` of a directory (the
// cursor groups, 12, as well as the icon groups, 14).
[[nodiscard]] std::vector<int> chooseResourceGroups(const ResourceDirectory &dir, std::uint16_t type, int count,
                                                    const GroupChoice &choice);

} // namespace orv
