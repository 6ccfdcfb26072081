// One judgement of a clip, shared by check, info and export: what is damage
// (records cut short, audio chunk headers that contradict the cadence, parts
// that cannot be read) and what is only sound not yet laid (audio headers
// whose byte count is 0, as a clip recorded pictures first has them; the
// library takes such clips and their sound comes later).
#ifndef OXM_TOOL_CLIP_JUDGEMENT_H
#define OXM_TOOL_CLIP_JUDGEMENT_H

#include <cstdint>
#include <functional>
#include <string>

#include "clip_source.h"

namespace oxmtool {

struct RecordLayout;

class Judgement {
public:
    // `onDamage` hears of each problem as it is found (check prints it,
    // export stops unless forced).
    explicit Judgement(std::function<void(const std::string&)> onDamage = nullptr) : onDamage(std::move(onDamage)) {}

    // What the header and the cadence say, before any frame is read.
    void layout(const SourceInfo& info, const RecordLayout& records);
    // One frame as it was read: parts not read whole, its audio header.
    void frame(const SourceInfo& info, uint32_t frame, const FrameBuffers& buffers);
    // A problem found elsewhere.
    void damage(const std::string& problem);

    uint64_t problems() const { return damaged; }
    uint64_t framesWithoutSound() const { return unlaid; }
    uint64_t framesWithSound() const { return laid; }
    const std::string& firstProblem() const { return first; }
    // "sound", "damaged, 3 problems", with a note of sound not yet laid.
    std::string verdict() const;

private:
    std::function<void(const std::string&)> onDamage;
    uint64_t damaged = 0;
    uint64_t unlaid = 0;
    uint64_t laid = 0;
    std::string first;
};

}  // namespace oxmtool

#endif
