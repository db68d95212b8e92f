// SPDX-License-Identifier: MIT
#pragma once
// Where the thumbnail goes. File managers differ: GNOME's factory and Nemo
// name a new file and read it once the program ends, tumbler creates the file
// first, keeps it open and reads the thumbnail back through that descriptor.
// So an existing file is written in place (a rename would leave tumbler
// reading the empty file it holds), and a new one appears whole or not at all.

#include "platform/Error.h"

#include <cstdint>
#include <filesystem>
#include <span>

namespace orv::thumb {

// True when both paths name one existing file (same device and inode, links
// followed), so writing one would change the other.
[[nodiscard]] bool sameFile(const std::filesystem::path &a, const std::filesystem::path &b);

// Writes bytes at output. An existing regular file is truncated and written
// through (its inode, permissions and open descriptors stay); a missing file
// is made by a rename of a finished temporary file. Anything else that exists
// (a symbolic link, a folder, a device, a FIFO) is left alone (NotRegularFile). An output that is the input, by a hard
// or a symbolic link, is refused before anything is written (InvalidArgument).
[[nodiscard]] Expected<void> writeThumbnailOutput(const std::filesystem::path &input,
                                                  const std::filesystem::path &output,
                                                  std::span<const std::uint8_t> bytes);

} // namespace orv::thumb
