// A recorder's sound on the clip's sample timeline: buffers are placed by
// their first sample; a gap becomes silence, an overlap is dropped, and a
// frame takes its samples from the front.
#ifndef OXM_GST_SOUND_QUEUE_H
#define OXM_GST_SOUND_QUEUE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace oxmgst {

class SoundQueue {
public:
    // Timestamps of neighbouring buffers that come out this many samples
    // apart after rounding still join without a gap or an overlap.
    static constexpr int64_t kJoinTolerance = 2;

    // Places `count` 32-bit stereo samples that start at sample `position`
    // (negative: before the recording began). True when it had to fill a
    // gap before them with silence.
    bool add(int64_t position, const uint8_t* samples, size_t count);
    // The same for 16-bit samples, widened as the clip stores them.
    bool add16(int64_t position, const uint8_t* samples, size_t count);

    uint64_t front() const { return front_; }  // the next sample take() gives
    uint64_t end() const { return front_ + queued(); }  // the sample after the last one held
    size_t queued() const { return bytes_.size() / kBytes; }
    // The next `count` samples, silence where none came, removed from the
    // queue. Valid until the next call.
    const uint8_t* take(uint32_t count);

private:
    static constexpr size_t kBytes = 8;
    // Where the samples at `position` go; how many leading ones to skip.
    bool place(int64_t position, size_t count, size_t* skip);

    uint64_t front_ = 0;  // the sample at the front of the queue
    std::vector<uint8_t> bytes_;
    std::vector<uint8_t> frame_;
};

}  // namespace oxmgst

#endif
