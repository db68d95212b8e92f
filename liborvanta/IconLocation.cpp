// SPDX-License-Identifier: MIT
#include "liborvanta/IconLocation.h"

#include "platform/Text.h"

#include <cstddef>

namespace orv {

namespace {

// A whole decimal number of at most max, no sign, no spaces.
std::optional<long> wholeNumber(std::string_view digits, long max) {
    // Rejects empty text, so "x," and "x,-" give nullopt. The check inside the loop stops at the
    // first digit that takes the value past max: with max 65535, "65536" fails at its last digit.
    if (digits.empty() || digits.size() > 10)
        return std::nullopt;
    long value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Builds the value left to right: "42" gives 0*10+4 = 4, then 4*10+2 = 42. Any byte
        // outside '0'..'9' (a sign, a space) has already returned nullopt.
        value = value * 10 + (c - '0');
        if (value > max)
            return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<IconLocation> parseIconLocation(std::string_view text) {
    // The last comma splits the text, so "a,b,3" gives file "a,b" and index 3.
    const std::size_t comma = text.rfind(',');
    // A comma at position 0 would leave an empty file name, so ",3" is refused.
    if (comma == std::string_view::npos || comma == 0)
        return std::nullopt;
    std::string_view tail = text.substr(comma + 1);
    IconLocation location;
    location.file = std::string(text.substr(0, comma));
    // Only a leading '-' switches to an ID. "+3" fails later because '+' is not a digit.
    if (!tail.empty() && tail[0] == '-') {
        location.by = IconLocation::By::Id;
        tail.remove_prefix(1);
    }
    // The index limit is the largest int, so the cast below keeps the value; IDs are held to 16
    // bits.
    const long max = location.by == IconLocation::By::Id ? 65535 : 2147483647;
    const auto value = wholeNumber(tail, max);
    if (!value)
        return std::nullopt;
    location.value = static_cast<int>(*value);
    return location;
}

NamedIcon readIconName(std::string_view text, const std::function<bool(const std::filesystem::path &)> &exists) {
    const std::string whole(text);
    // The whole text is tried before any split, so an existing file named "icons,3" opens as
    // itself.
    if (exists(whole))
        return {whole, std::nullopt};
    if (auto location = parseIconLocation(text))
        return {location->file, std::move(location)};
    return {whole, std::nullopt};
}

GroupChoice choiceFor(const IconLocation &location) {
    GroupChoice choice;
    // Exactly one of index or id is set, so an ID location filters by resource ID alone.
    if (location.by == IconLocation::By::Index)
        choice.index = location.value;
    else
        choice.id = static_cast<std::uint16_t>(location.value);
    return choice;
}

std::vector<int> chooseGroups(const IconLibrary &lib, const GroupChoice &choice) {
    // An .ico file is one group without a name or a language.
    if (lib.kind() == ContainerKind::Ico && (choice.id || choice.name || choice.language))
        return {};
    return chooseResourceGroups(lib.resources(), restype::GroupIcon, lib.count(), choice);
}

std::vector<int> chooseResourceGroups(const ResourceDirectory &dir, std::uint16_t type, int count,
                                      const GroupChoice &choice) {
    std::vector<int> chosen;
    // With no id, name or language, the directory is never read: an in-range index picks that one
    // group, and no fields at all pick 0..count-1.
    if (!choice.id && !choice.name && !choice.language) {
        if (choice.index) {
            // A negative index, or one at or past count, gives an empty list.
            if (*choice.index >= 0 && *choice.index < count)
                chosen.push_back(*choice.index);
            return chosen;
        }
        for (int i = 0; i < count; ++i)
            chosen.push_back(i);
        return chosen;
    }
    // By position, as count() and group() number them.
    for (int i = 0; i < count; ++i) {
        // An index together with other fields checks only that one position against them.
        if (choice.index && *choice.index != i)
            continue;
        const auto found = dir.itemAt(type, static_cast<std::size_t>(i));
        if (!found)
            continue;
        const ResourceItem &item = *found;
        if (choice.id && !(item.name.isId && item.name.id == *choice.id))
            continue;
        // A name filter never matches a group whose name is a numeric ID.
        if (choice.name && (item.name.isId || !equalsIgnoringAsciiCase(item.name.text, *choice.name)))
            continue;
        if (choice.language && item.language != *choice.language)
            continue;
        chosen.push_back(i);
    }
    return chosen;
}

} // namespace orv
