// SPDX-License-Identifier: MIT
#pragma once
// How a target opens its input: a copy sized exactly to the input, so any
// read past its end is caught, and a source over that copy.

#include "platform/ByteSource.h"
#include "platform/IconLibrary.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orv::fuzz {

struct FuzzInput {
    FuzzInput(const std::uint8_t *data, std::size_t size) : bytes(data, data + size), source(bytes) {}
    // The source points into bytes: a copy would point into the original.
    FuzzInput(const FuzzInput &) = delete;
    FuzzInput &operator=(const FuzzInput &) = delete;

    // The icons as the window, the walk and the thumbnail open a file: a copy
    // cut short shows what it holds, anything that does not open shows none.
    [[nodiscard]] IconLibrary icons() const {
        return IconLibrary::loadFrom(source, CutCopy::ShowHeld).value_or(IconLibrary{});
    }

    const std::vector<std::uint8_t> bytes;
    const MemorySource source;
};

} // namespace orv::fuzz
