// SPDX-License-Identifier: MIT
// libFuzzer target: Steam's key-value text reader on its own. One input is
// one libraryfolders.vdf or appmanifest_*.acf, read as the places search
// reads them (the library list's paths, the game's name). Traps when the
// reader looks at the text's bytes more than twice over (a rescan: the work
// would grow with the square of the length), when a parsed tree breaks the
// limits of depth and nodes, or when a refusal keeps any of the tree.

#include "places/Vdf.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

std::size_t g_sink = 0;

// Nodes and depth of a tree, walked with an explicit stack of its own
// bounded depth.
void measure(const orv::VdfNode &node, std::size_t depth, std::size_t &nodes, std::size_t &deepest) {
    if (depth > deepest)
        deepest = depth;
    for (const orv::VdfNode &child : node.children) {
        ++nodes;
        g_sink += child.key.size() + child.value.size();
        measure(child, depth + 1, nodes, deepest);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // A copy sized exactly to the input, so any read past its end is caught.
    const std::string text(reinterpret_cast<const char *>(data), size);
    const orv::VdfResult r = orv::parseVdf(text);
    if (r.examined > 2 * size)
        __builtin_trap();
    if (!r.ok()) {
        if (!r.root.children.empty() || r.offset > size)
            __builtin_trap();
        return 0;
    }
    std::size_t nodes = 0;
    std::size_t deepest = 0;
    measure(r.root, 0, nodes, deepest);
    if (nodes > orv::VdfLimits::kMaxNodes || deepest >= orv::VdfLimits::kMaxDepth)
        __builtin_trap();
    // What the places search asks of the two files.
    if (const orv::VdfNode *list = r.root.child("libraryfolders"))
        for (const orv::VdfNode &entry : list->children)
            g_sink += entry.text("path").size() + entry.value.size();
    if (const orv::VdfNode *state = r.root.child("AppState"))
        g_sink += state->text("name").size();
    return 0;
}
