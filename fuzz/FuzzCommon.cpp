// SPDX-License-Identifier: MIT
#include "fuzz/FuzzCommon.h"

#include "platform/ResourceDirectory.h"

namespace orv::fuzz {

namespace {

// The root, the type folders and NE type blocks, read once per type asked for.
constexpr std::uint64_t kReadsAllowance = 1024;

volatile std::uint64_t gSink = 0;

} // namespace

WorkBudget budgetFor(std::uint64_t inputBytes) {
    const WorkBudget full = WorkBudget::forInput(inputBytes);
    return WorkBudget(full.pixelsLeft() / kBudgetDivisor, full.outputLeft() / kBudgetDivisor);
}

void consume(std::uint64_t n) {
    gSink = gSink + n;
}

void consume(const RgbaImage &img) {
    if (!img.isNull())
        consume(static_cast<std::uint64_t>(img.width) + img.pixel(0, 0));
}

void consume(const Expected<RgbaImage> &img) {
    if (img)
        consume(*img);
    else
        consume(static_cast<std::uint64_t>(img.error().kind));
}

void consume(const std::string &s) {
    consume(static_cast<std::uint64_t>(s.size()));
}

void consume(const std::optional<Bytes> &bytes) {
    if (bytes)
        consume(static_cast<std::uint64_t>(bytes->size()));
}

void checkDirectoryReads(const IconLibrary &lib, std::size_t inputSize) {
    const ResourceReadCounts &reads = lib.resources().readCounts();
    if (reads.directories > kReadsAllowance + inputSize || reads.names > kReadsAllowance + inputSize)
        __builtin_trap();
}

void checkOutput(std::uint64_t handedOut, std::uint64_t allowed) {
    if (handedOut > allowed)
        __builtin_trap();
}

} // namespace orv::fuzz

// Sanitizer reports must stop the run, so that each finding leaves a reproducer.
extern "C" const char *__ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}
