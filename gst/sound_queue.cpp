/*
 * Sound samples of 8 bytes are kept in bytes_, and front_ holds the number of the first sample.
 * place compares each buffer's position with end(): near it, the buffer joins; ahead, silence
 * fills the gap; behind, the overlap is skipped. take pops a frame's worth of samples into frame_.
 */
#include "sound_queue.h"

#include <algorithm>
#include <cstring>

namespace oxmgst {

// Example: with end 1000, position 1010 adds 10 silent samples. Position 990 with count 4 skips
// all 4, and positions 998 to 1002 join as they are.
bool SoundQueue::place(int64_t position, size_t count, size_t* skip) {
    const int64_t end = static_cast<int64_t>(this->end());
    *skip = 0;
    bool gap = false;
    if (position > end + kJoinTolerance) {
        bytes_.resize(bytes_.size() + static_cast<size_t>(position - end) * kBytes, 0);
        gap = true;
    } else if (position < end - kJoinTolerance) {
        *skip = static_cast<size_t>(std::min<int64_t>(end - position, static_cast<int64_t>(count)));
    }
    return gap;
}

bool SoundQueue::add(int64_t position, const uint8_t* samples, size_t count) {
    size_t skip = 0;
    const bool gap = place(position, count, &skip);
    bytes_.insert(bytes_.end(), samples + skip * kBytes, samples + count * kBytes);
    return gap;
}

bool SoundQueue::add16(int64_t position, const uint8_t* samples, size_t count) {
    size_t skip = 0;
    const bool gap = place(position, count, &skip);
    const size_t at = bytes_.size();
    bytes_.resize(at + (count - skip) * kBytes);
    // i counts 16-bit values from the first one kept. Each value's two bytes fill the upper half
    // of a 4-byte value, and out advances 4 bytes per value.
    for (size_t i = 2 * skip, out = at; i < 2 * count; ++i, out += 4) {
        // The clip keeps a 16-bit value in the upper half of 32 bits.
        bytes_[out] = 0;
        bytes_[out + 1] = 0;
        bytes_[out + 2] = samples[2 * i];
        bytes_[out + 3] = samples[2 * i + 1];
    }
    return gap;
}

const uint8_t* SoundQueue::take(uint32_t count) {
    const size_t want = static_cast<size_t>(count) * kBytes;
    frame_.assign(want, 0);
    const size_t have = std::min(want, bytes_.size());
    std::memcpy(frame_.data(), bytes_.data(), have);
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(have));
    // front_ advances by the full count even when silence padded it, so end() stays front_ plus
    // queued().
    front_ += count;
    return frame_.data();
}

}  // namespace oxmgst
