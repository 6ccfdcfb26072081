/*
 * Collects the problems found while a clip is checked, counts the frames whose sound is laid and
 * those whose sound is not, and words the result. layout judges the record layout and cadence
 * once, before any frame is read. frame judges each frame's read flags and its audio header. Every
 * problem passes through damage, which counts it, keeps the first one and passes each one to the
 * caller's callback.
 */
#include "clip_judgement.h"

#include <cstring>

#include "base/byte_order.h"
#include "record_layout.h"
#include "wording.h"

namespace oxmtool {

void Judgement::damage(const std::string& problem) {
    // The post-increment tests the count before it rises, so only the very first problem is kept
    // as `first`.
    if (damaged++ == 0) first = problem;
    if (onDamage) onDamage(problem);
}

void Judgement::layout(const SourceInfo& info, const RecordLayout& records) {
    // A still has no frame records and no cadence to judge.
    if (info.isStill) return;
    if (records.known && records.partialBytes > 0) {
        damage(counted(records.partialBytes, "trailing byte") + " after the last whole frame record (a record cut short)");
    }
    if (!info.hasAudio) return;
    uint64_t five = 0;
    for (uint32_t c : info.cadence) {
        five += c;
        // A frame's samples and the chunk header must fit in one chunk: for example, 1602 samples
        // of 2 channels of 32 bits need 12816 bytes plus the header.
        if (uint64_t{c} * info.sound.sampleBytes() + kAudioHeaderBytes > info.audioChunkBytes) {
            damage("the cadence gives a frame " + counted(c, "sample") + ", more than an audio chunk of " +
                   counted(info.audioChunkBytes, "byte") + " holds");
        }
    }
    // Five frames hold a whole number of samples at every rate a clip has:
    // 48000 x 5 x 1001 / 30000 is 8008.
    const uint64_t expected = info.rateNumerator == 0 ? 0
                                                      : uint64_t{info.sound.sampleRate} * 5 * info.rateDenominator /
                                                            info.rateNumerator;
    // Only a clip whose reported field rate is twice its described rate is held to the five-frame
    // sum; for other clips nothing fixes the cadence.
    if (info.standardRate && five != expected) {
        damage("the first five audio chunks hold " + counted(five, "sample") + "; at this rate they hold " +
               std::to_string(expected));
    }
}

void Judgement::frame(const SourceInfo& info, uint32_t frame, const FrameBuffers& buffers) {
    const std::string missing = missingRoles(buffers);
    if (!missing.empty()) damage("frame " + std::to_string(frame) + ": " + missing + " could not be read whole");
    if (!info.hasAudio || !buffers.audioDone) return;
    const uint8_t* chunk = buffers.audio.data();
    // Bytes 4 to 7 of the header hold the byte count of the samples, little-endian. It is read
    // before the tag is checked, so that a count of 0 marks the frame as unlaid whatever the tag
    // says.
    const int32_t byteCount = static_cast<int32_t>(oxm::loadLe32(chunk + 4));
    if (byteCount == 0) {
        ++unlaid;  // recorded without its sound: the library lays it later
        return;
    }
    ++laid;
    const std::string where = "frame " + std::to_string(frame) + ": audio chunk ";
    const int64_t expected = int64_t{info.samplesInFrame(frame)} * info.sound.sampleBytes();
    if (std::memcmp(chunk, "AS48", 4) != 0) {
        damage(where + "does not start with AS48");
    } else if (byteCount != expected) {
        damage(where + "header says " + counted(static_cast<uint64_t>(byteCount < 0 ? 0 : byteCount), "byte") +
               " of samples, the cadence " + std::to_string(expected));
    }
}

std::string Judgement::verdict() const {
    std::string text = damaged == 0 ? "sound" : "damaged, " + counted(damaged, "problem");
    if (unlaid > 0) {
        text += laid == 0 ? " (sound not yet laid)"
                          : " (sound not yet laid in " + counted(unlaid, "frame") + ")";
    }
    return text;
}

}  // namespace oxmtool
