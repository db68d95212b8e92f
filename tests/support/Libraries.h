// SPDX-License-Identifier: MIT
#pragma once
// A file's icons as the window and the walk see them: what a copy cut short
// holds before the cut, and no icons at all for a file that is not ours.

#include "platform/IconLibrary.h"

#include <filesystem>

namespace orv::test {

[[nodiscard]] inline IconLibrary shownLibrary(const std::filesystem::path &path) {
    return IconLibrary::load(path, CutCopy::ShowHeld).value_or(IconLibrary{});
}
[[nodiscard]] inline IconLibrary shownLibrary(const ByteSource &source) {
    return IconLibrary::loadFrom(source, CutCopy::ShowHeld).value_or(IconLibrary{});
}

} // namespace orv::test
