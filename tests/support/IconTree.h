// SPDX-License-Identifier: MIT
#pragma once
// A temporary folder of small Windows files for the search's tests, filled
// from relative paths: names ending in '+' hold an icon, other files none
// (four bytes of a DOS header), names ending in '/' are folders. Removed
// with the object.

#include "platform/ResourceDirectory.h"
#include "support/PeBuilder.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace orv::test {

// A PE file with one group of one 16x16 icon.
inline Bytes peWithAnIcon() {
    std::vector<PeResource> r;
    r.push_back({restype::Icon, u"", 1, 0x409, buildDib(16, 16, 4)});
    r.push_back({restype::GroupIcon, u"", 1, 0x409, buildGroup({{16, 16, 4, 1}})});
    return buildPe(r);
}

class IconTree {
public:
    IconTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-tree-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data()) != nullptr ? std::filesystem::path(pattern) : std::filesystem::path();
    }
    ~IconTree() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    IconTree(const IconTree &) = delete;
    IconTree &operator=(const IconTree &) = delete;

    void add(const std::vector<std::string> &entries) const {
        static const Bytes icons = peWithAnIcon();
        static const Bytes none = {'M', 'Z', 0, 0};
        for (std::string e : entries) {
            if (e.back() == '/') {
                std::filesystem::create_directories(root_ / e);
                continue;
            }
            const bool hasIcons = e.back() == '+';
            if (hasIcons)
                e.pop_back();
            std::filesystem::create_directories((root_ / e).parent_path());
            writeBytes(root_ / e, hasIcons ? icons : none);
        }
    }
    [[nodiscard]] const std::filesystem::path &root() const { return root_; }

private:
    std::filesystem::path root_;
};

} // namespace orv::test
