// SPDX-License-Identifier: MIT
#pragma once
// What the libFuzzer targets share: a sink that keeps results alive so the
// calls are not optimised away, and the traps that turn multiplied work into
// a finding even when it was fast this time.

#include "platform/IconLibrary.h"
#include "platform/PictureWriters.h"
#include "platform/WorkBudget.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace orv::fuzz {

// The budget of one call in a fuzz target: the command's (forInput) cut by
// kBudgetDivisor. The sanitizers and coverage make per-pixel work tens of
// times slower than the release build the command's budget is measured on, so
// the full budget would spend seconds on every input that names a large
// picture, and the run would make a few inputs a second. The smaller one
// still pays for a picture of the largest size a file may hold, and its
// running out is a path the fuzzer should reach as often as any other.
[[nodiscard]] WorkBudget budgetFor(std::uint64_t inputBytes);
constexpr std::uint64_t kBudgetDivisor = 4;

void consume(std::uint64_t n);
void consume(const RgbaImage &img);
// The picture, or the kind of reason there is none.
void consume(const Expected<RgbaImage> &img);
void consume(const std::string &s);
void consume(const std::optional<Bytes> &bytes);

// Every directory node and name is read once, so however many entries point
// at them, the reads stay within what the file can hold. More is multiplied
// work: traps, leaving the input as a reproducer.
void checkDirectoryReads(const IconLibrary &lib, std::size_t inputSize);

// Traps when a call handed out more bytes than its budget allowed it to
// write: output made without being charged.
void checkOutput(std::uint64_t handedOut, std::uint64_t allowed);

} // namespace orv::fuzz
