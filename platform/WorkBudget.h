#pragma once
// What one call (a command, a grid page, a thumbnail) may spend on a file:
// pixels decoded and bytes put out. A file's entries can name the same images
// and groups thousands of times, so the work they claim is not bounded by the
// file's size; the budget is, and a call stops when it runs out.
//
// Both allowances grow with the input, at rates no real icon file reaches (a
// 1-bit image holds 4 pixels a byte with its mask; a PNG icon a few; an export
// writes a few times the bytes it reads), from a floor that covers any small
// file. Work is charged before it is done, on what the headers claim.

#include <cstdint>

namespace orv {

class WorkBudget {
public:
    static constexpr std::uint64_t kBasePixels = 8u << 20;
    static constexpr std::uint64_t kPixelsPerInputByte = 8;
    static constexpr std::uint64_t kBaseOutputBytes = 4u << 20;
    static constexpr std::uint64_t kOutputBytesPerInputByte = 16;
    // A file costs its system calls and a block of the file system whatever
    // its length, so each file written is charged this much more.
    static constexpr std::uint64_t kBytesPerFile = 4096;

    WorkBudget(std::uint64_t pixels, std::uint64_t outputBytes) : pixels_(pixels), output_(outputBytes) {}

    // The budget of one call over an input of inputBytes.
    [[nodiscard]] static WorkBudget forInput(std::uint64_t inputBytes) {
        return WorkBudget(kBasePixels + scaled(inputBytes, kPixelsPerInputByte),
                          kBaseOutputBytes + scaled(inputBytes, kOutputBytesPerInputByte));
    }

    // Takes n from what is left; false, taking nothing, when n is more than
    // that. After a refusal the budget counts as exhausted.
    [[nodiscard]] bool spendPixels(std::uint64_t n) { return spend(pixels_, n); }
    [[nodiscard]] bool spendOutput(std::uint64_t n) { return spend(output_, n); }
    // Charges a file of n bytes.
    [[nodiscard]] bool spendFile(std::uint64_t n) {
        return n <= UINT64_MAX - kBytesPerFile && spend(output_, n + kBytesPerFile);
    }

    [[nodiscard]] bool exhausted() const { return exhausted_; }
    [[nodiscard]] std::uint64_t pixelsLeft() const { return pixels_; }
    [[nodiscard]] std::uint64_t outputLeft() const { return output_; }

private:
    static std::uint64_t scaled(std::uint64_t bytes, std::uint64_t rate) {
        return bytes > UINT64_MAX / rate ? UINT64_MAX / 2 : bytes * rate;
    }
    bool spend(std::uint64_t &left, std::uint64_t n) {
        if (n > left) {
            exhausted_ = true;
            return false;
        }
        left -= n;
        return true;
    }

    std::uint64_t pixels_;
    std::uint64_t output_;
    bool exhausted_ = false;
};

} // namespace orv
