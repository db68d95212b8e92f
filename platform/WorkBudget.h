// SPDX-License-Identifier: MIT
#pragma once
// What one call (a command, a grid page, a thumbnail) may spend on a file:
// pixels decoded, scaled and encoded, bytes inflated and bytes put out. A
// file's entries can name the same images and groups thousands of times, so
// the work they claim is not bounded by the file's size; the budget is, and a
// call stops when it runs out.
//
// Both allowances grow with the input, at rates no real icon file reaches (a
// 1-bit image holds 4 pixels a byte with its mask; a PNG icon a few; an export
// writes a few times the bytes it reads), from a floor that covers any small
// file. Work is charged before it is done, on what the headers claim.
//
// One budget may be charged from several threads at once: the allowances are
// atomic counters taken with compare-and-swap, so two threads never both take
// the last of them, and the pictures kept for reuse sit behind a mutex.
//
// The pictures kept are the latest ones made, up to a few MiB: an image named
// by many entries is asked for again at once (and the latest picture is kept
// whatever its size, so even a 1024 by 1024 one is decoded once), while a
// batch of distinct images, which never reuses one, holds little.

#include "platform/Error.h"
#include "platform/RgbaImage.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

namespace orv {

// A picture decoded once in a call, handed to every entry, group or cell
// that names it. sound: a stored PNG that may be copied as it is stored.
struct DecodedPicture {
    std::shared_ptr<const RgbaImage> image; // null when the image does not decode
    bool sound = false;
};

class WorkBudget {
public:
    static constexpr std::uint64_t kBasePixels = 8u << 20;
    static constexpr std::uint64_t kPixelsPerInputByte = 8;
    static constexpr std::uint64_t kBaseOutputBytes = 4u << 20;
    static constexpr std::uint64_t kOutputBytesPerInputByte = 16;
    // A file costs its system calls and a block of the file system whatever
    // its length, so each file written is charged this much more.
    static constexpr std::uint64_t kBytesPerFile = 4096;
    // Inflating costs about what handling a pixel does per 4 bytes made.
    static constexpr std::uint64_t kInflatedBytesPerPixel = 4;
    // Decoded pictures kept for reuse, at most, beside the latest one: the
    // oldest give way, and one asked for again is decoded (and charged) again.
    static constexpr std::uint64_t kKeptPixels = 256u << 10;

    WorkBudget(std::uint64_t pixels, std::uint64_t outputBytes) : pixels_(pixels), output_(outputBytes) {}
    WorkBudget(const WorkBudget &) = delete;
    WorkBudget &operator=(const WorkBudget &) = delete;

    // The budget of one call over an input of inputBytes.
    [[nodiscard]] static WorkBudget forInput(std::uint64_t inputBytes) {
        return WorkBudget(kBasePixels + scaled(inputBytes, kPixelsPerInputByte),
                          kBaseOutputBytes + scaled(inputBytes, kOutputBytesPerInputByte));
    }

    // Takes n from what is left; false, taking nothing, when n is more than
    // that. After a refusal the budget counts as exhausted.
    [[nodiscard]] bool spendPixels(std::uint64_t n) { return spend(pixels_, n); }
    [[nodiscard]] bool spendOutput(std::uint64_t n) { return spend(output_, n); }
    // Bytes a decoder may inflate, charged as pixels.
    [[nodiscard]] bool spendInflated(std::uint64_t bytes) {
        return spendPixels(bytes / kInflatedBytesPerPixel + (bytes % kInflatedBytesPerPixel != 0));
    }
    // Scaling src to width by height: every source pixel is read (shrinking
    // averages them all) and every pixel made is written (growing a one-pixel
    // image to 1024 by 1024 costs as much as shrinking a large one).
    [[nodiscard]] bool spendScaling(const RgbaImage &src, int width, int height) {
        if (width <= 0 || height <= 0)
            return false;
        return spendPixels(src.pixels.size() + static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height));
    }
    // Charges a file of n bytes.
    [[nodiscard]] bool spendFile(std::uint64_t n) {
        return n <= UINT64_MAX - kBytesPerFile && spend(output_, n + kBytesPerFile);
    }
    // Gives back what a reservation took beyond what was used (an encoder's
    // bound on its output, once the output is known).
    void refundOutput(std::uint64_t n) { output_.fetch_add(n, std::memory_order_relaxed); }

    [[nodiscard]] bool exhausted() const { return exhausted_.load(std::memory_order_relaxed); }
    [[nodiscard]] std::uint64_t pixelsLeft() const { return pixels_.load(std::memory_order_relaxed); }
    [[nodiscard]] std::uint64_t outputLeft() const { return output_.load(std::memory_order_relaxed); }

    // The picture decoded earlier in this call from the image at (offset,
    // size) of the file, if it was kept; drawn at side by side when side is
    // not 0 (a grid draws one picture in many cells).
    [[nodiscard]] std::optional<DecodedPicture> keptPicture(std::uint64_t offset, std::uint64_t size,
                                                            int side = 0) const {
        const std::lock_guard lock(keptMutex_);
        const auto it = kept_.find({offset, size, side});
        if (it == kept_.end())
            return std::nullopt;
        touch(it);
        return it->second.picture;
    }
    void keepPicture(std::uint64_t offset, std::uint64_t size, DecodedPicture picture, int side = 0) {
        const std::uint64_t pixels = picture.image ? picture.image->pixels.size() : 0;
        const std::lock_guard lock(keptMutex_);
        const auto [it, added] = kept_.try_emplace(std::make_tuple(offset, size, side), Kept{std::move(picture), {}});
        if (!added)
            return;
        keptPixels_ += pixels;
        it->second.age = order_.insert(order_.end(), it->first);
        while (keptPixels_ > kKeptPixels && order_.size() > 1) {
            const auto oldest = kept_.find(order_.front());
            order_.pop_front();
            keptPixels_ -= oldest->second.pixels();
            kept_.erase(oldest);
        }
    }
    // keptPicture for a caller that decodes the image itself when it gets
    // nothing: it then holds the image's decoding until endDecoding, and
    // another thread asking for the same image meanwhile waits for that
    // picture rather than decoding (and paying for) it a second time.
    [[nodiscard]] std::optional<DecodedPicture> keptOrDecodeHere(std::uint64_t offset, std::uint64_t size) {
        const auto key = std::make_tuple(offset, size, 0);
        std::unique_lock lock(keptMutex_);
        decodingEnded_.wait(lock, [&] { return decoding_.count(key) == 0; });
        if (const auto it = kept_.find(key); it != kept_.end()) {
            touch(it);
            return it->second.picture;
        }
        decoding_.insert(key);
        return std::nullopt;
    }
    // After keepPicture, or when the picture was not made.
    void endDecoding(std::uint64_t offset, std::uint64_t size) {
        {
            const std::lock_guard lock(keptMutex_);
            decoding_.erase(std::make_tuple(offset, size, 0));
        }
        decodingEnded_.notify_all();
    }

private:
    static std::uint64_t scaled(std::uint64_t bytes, std::uint64_t rate) {
        return bytes > UINT64_MAX / rate ? UINT64_MAX / 2 : bytes * rate;
    }
    bool spend(std::atomic<std::uint64_t> &left, std::uint64_t n) {
        std::uint64_t now = left.load(std::memory_order_relaxed);
        do {
            if (n > now) {
                exhausted_.store(true, std::memory_order_relaxed);
                return false;
            }
        } while (!left.compare_exchange_weak(now, now - n, std::memory_order_relaxed));
        return true;
    }

    std::atomic<std::uint64_t> pixels_;
    std::atomic<std::uint64_t> output_;
    std::atomic<bool> exhausted_{false};
    mutable std::mutex keptMutex_;
    using Key = std::tuple<std::uint64_t, std::uint64_t, int>;
    struct Kept {
        DecodedPicture picture;
        std::list<Key>::iterator age; // its place in order_
        [[nodiscard]] std::uint64_t pixels() const { return picture.image ? picture.image->pixels.size() : 0; }
    };
    // The latest used goes last.
    void touch(std::map<Key, Kept>::const_iterator it) const { order_.splice(order_.end(), order_, it->second.age); }
    std::map<Key, Kept> kept_;
    mutable std::list<Key> order_; // the least recently used first
    std::uint64_t keptPixels_ = 0;
    std::set<std::tuple<std::uint64_t, std::uint64_t, int>> decoding_; // images a thread is decoding
    std::condition_variable decodingEnded_;
};

// The failure of work a budget could not pay for.
[[nodiscard]] inline Error budgetExhausted() {
    return Error::told(ErrorKind::BudgetExhausted, "the file asks for far more work than its size holds");
}

} // namespace orv
