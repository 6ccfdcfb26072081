/*
 * Implements FrameReader over a sink pad in pull mode. open parses the clip header from pulled
 * bytes, takes the frame count from the byte size upstream reports, derives the format from the
 * field geometry, and reads the sound cadence from the first five chunk headers. read pulls one
 * whole frame record and weaves its fields into the caller's pictures. It then copies the record's
 * sound as bare samples, padding them with zeros. PulledBytes keeps each pulled buffer mapped only
 * for its scope.
 */
#include "pulled_frame_reader.h"

#include <cstring>

#include "clip_timing.h"

namespace oxmgst {

namespace {

constexpr uint32_t kCadenceLength = 5;
// The size of the first pull; a header longer than this is fetched whole by a second pull.
constexpr uint32_t kHeaderPull = 512;
constexpr uint32_t kSoundHeaderBytes = 16;
// The 625-line sound chunk size, which decides the standard of a clip that has no video.
constexpr uint32_t kSoundChunk625 = 15872;
// Indexes layout_.streams in the library's stream order.
enum Role { kVideo1, kVideo2, kKey1, kKey2, kSound };

// A pulled buffer, mapped for reading while it lives.
class PulledBytes {
public:
    PulledBytes() = default;
    PulledBytes(const PulledBytes&) = delete;
    PulledBytes& operator=(const PulledBytes&) = delete;
    ~PulledBytes() {
        if (buffer_) {
            gst_buffer_unmap(buffer_, &map_);
            gst_buffer_unref(buffer_);
        }
    }
    // Call at most once per object. On failure buffer_ stays null, so the destructor does nothing.
    // A successful pull may hold fewer bytes than asked near the end, so callers check size().
    GstFlowReturn pull(GstPad* pad, uint64_t offset, uint32_t size) {
        GstBuffer* buffer = nullptr;
        const GstFlowReturn flow = gst_pad_pull_range(pad, offset, size, &buffer);
        if (flow != GST_FLOW_OK) return flow;
        if (!gst_buffer_map(buffer, &map_, GST_MAP_READ)) {
            gst_buffer_unref(buffer);
            return GST_FLOW_ERROR;
        }
        buffer_ = buffer;
        return GST_FLOW_OK;
    }
    const uint8_t* data() const { return map_.data; }
    size_t size() const { return map_.size; }

private:
    GstBuffer* buffer_ = nullptr;
    GstMapInfo map_{};
};

class PulledFrameReader final : public FrameReader {
public:
    // Holds its own reference on the pad for the reader's lifetime.
    explicit PulledFrameReader(GstPad* pad) : pad_(GST_PAD(gst_object_ref(pad))) {}
    ~PulledFrameReader() override { gst_object_unref(pad_); }

    // Upstream failures come back as the flow. A clip that cannot be used returns GST_FLOW_OK with
    // why set, and openPulledClip tells the two cases apart.
    GstFlowReturn open(std::string* why) {
        PulledBytes head;
        GstFlowReturn flow = head.pull(pad_, 0, kHeaderPull);
        if (flow != GST_FLOW_OK) return flow;
        layout_.size = sizeof(layout_);
        if (!OxmParseLayout(head.data(), head.size(), &layout_)) {
            // Only OXMLIB_ERROR_END, with a dataStart beyond what was pulled, means the header is
            // longer; for example, dataStart 4096 leads to a second pull of 4096 bytes. Any other
            // failure is not a clip.
            if (OxmLib_LastErrorCode() != OXMLIB_ERROR_END || layout_.dataStart <= head.size()) {
                *why = libraryReason("not a clip");
                return GST_FLOW_OK;
            }
            PulledBytes whole;
            flow = whole.pull(pad_, 0, static_cast<uint32_t>(layout_.dataStart));
            if (flow != GST_FLOW_OK) return flow;
            // The library needs the size set before every parse call.
            layout_.size = sizeof(layout_);
            if (!OxmParseLayout(whole.data(), whole.size(), &layout_)) {
                *why = libraryReason("not a clip");
                return GST_FLOW_OK;
            }
        }
        // A zero record size would divide by zero below.
        if (layout_.recordBytes == 0) {
            *why = "the bytes hold no frame records";
            return GST_FLOW_OK;
        }
        gint64 size = 0;
        if (!gst_pad_peer_query_duration(pad_, GST_FORMAT_BYTES, &size) || size < 0) {
            *why = "upstream does not tell the size of the clip";
            return GST_FLOW_OK;
        }
        const uint64_t bytes = static_cast<uint64_t>(size);
        // Example: dataStart 4096, recordBytes 1000000 and 2504096 bytes give 2 frames, with
        // 500000 trailing bytes of a partial record that does not count.
        const uint64_t frames = bytes > layout_.dataStart ? (bytes - layout_.dataStart) / layout_.recordBytes : 0;
        trailingBytes_ = bytes > layout_.dataStart ? (bytes - layout_.dataStart) % layout_.recordBytes : 0;
        describe(frames);
        if (hasSound()) return readCadence();
        return GST_FLOW_OK;
    }

    // Whole cadences before the frame, plus the cadence entries of the frames before it within its
    // group. Example: cadence 1601, 1601, 1602, 1602, 1602 and frame 7 give 8008 + 1601 + 1601 =
    // 11210. Without sound the cadence stays zero, so this gives 0.
    uint64_t firstSample(uint64_t frame) override {
        uint64_t total = 0;
        for (uint32_t k = 0; k < kCadenceLength; ++k) total += cadence_[k];
        uint64_t first = frame / kCadenceLength * total;
        for (uint32_t k = 0; k < frame % kCadenceLength; ++k) first += cadence_[k];
        return first;
    }

    bool read(uint32_t frame, const FrameTargets& t, std::string* why) override {
        // Reset on every call so that a failure from an earlier frame is not reported again; a
        // short pull leaves it at OK.
        lastFlow_ = GST_FLOW_OK;
        PulledBytes record;
        const uint64_t offset = layout_.dataStart + static_cast<uint64_t>(frame) * layout_.recordBytes;
        const GstFlowReturn flow = record.pull(pad_, offset, layout_.recordBytes);
        if (flow != GST_FLOW_OK || record.size() < layout_.recordBytes) {
            *why = "frame " + std::to_string(frame) + ": upstream gave " +
                   (flow == GST_FLOW_OK ? std::to_string(record.size()) + " of its bytes" : gst_flow_get_name(flow));
            lastFlow_ = flow;
            return false;
        }
        const uint8_t* bytes = record.data();
        // Field 1 is the first in time; it holds the top line unless the
        // order says the bottom field comes first.
        const uint32_t field1Row = format_.fieldOrder == OXMLIB_FIELD_ORDER_BOTTOM_FIRST ? 1 : 0;
        if (t.picture) {
            const OxmStreamLayout& f1 = layout_.streams[kVideo1];
            const OxmStreamLayout& f2 = layout_.streams[kVideo2];
            weaveField(bytes + f1.offsetInRecord, f1.bytesPerLine, f1.lines, t.picture, t.pictureStride, field1Row);
            weaveField(bytes + f2.offsetInRecord, f2.bytesPerLine, f2.lines, t.picture, t.pictureStride,
                       1 - field1Row);
        }
        if (t.key) {
            const OxmStreamLayout& k1 = layout_.streams[kKey1];
            const OxmStreamLayout& k2 = layout_.streams[kKey2];
            weaveField(bytes + k1.offsetInRecord, k1.bytesPerLine, k1.lines, t.key, t.keyStride, field1Row);
            weaveField(bytes + k2.offsetInRecord, k2.bytesPerLine, k2.lines, t.key, t.keyStride, 1 - field1Row);
        }
        // Sound comes last; when it fails, the whole read fails after the pictures were already
        // written.
        if (t.samples) return readSound(frame, bytes + layout_.streams[kSound].offsetInRecord, t, why);
        return true;
    }

    GstFlowReturn upstreamFlow() const override { return lastFlow_; }

private:
    // Works from the geometry rather than a library format call. 288-line fields give 25/1 and
    // 12/11; other fields give 30000/1001 and 10/11. Only 243-line fields are bottom first.
    // Without video, the sound chunk size decides the standard.
    void describe(uint64_t frames) {
        const OxmStreamLayout& video = layout_.streams[kVideo1];
        const OxmStreamLayout& sound = layout_.streams[kSound];
        const uint32_t fieldLines = video.present ? video.lines : 0;
        const bool is625 = video.present ? fieldLines == 288 : sound.chunkBytes == kSoundChunk625;
        format_.width = video.present ? 720 : 0;
        format_.frameLines = 2 * fieldLines;
        format_.fieldOrder = fieldLines == 243 ? OXMLIB_FIELD_ORDER_BOTTOM_FIRST : OXMLIB_FIELD_ORDER_TOP_FIRST;
        format_.rateNum = is625 ? 25 : 30000;
        format_.rateDen = is625 ? 1 : 1001;
        format_.aspectNum = is625 ? 12 : 10;
        format_.aspectDen = 11;
        format_.hasKey = layout_.streams[kKey1].present && layout_.streams[kKey2].present && video.present;
        format_.audioChannels = sound.present ? kSoundChannels : 0;
        format_.audioSampleRate = sound.present ? kSoundRate : 0;
        format_.audioBits = sound.present ? 32 : 0;
        format_.frames = frames;
    }

    // The samples of the first five records, as their headers give them; a
    // header of 0 bytes (sound not yet laid down), and a record the clip
    // lacks, share out what is left of the five-record total.
    GstFlowReturn readCadence() {
        // Five frames' worth of samples: 9600 (5 x 1920) for 625-line clips, 8008 otherwise.
        const uint32_t total = format_.rateDen == 1 ? 9600 : 8008;
        uint32_t left = total, open = kCadenceLength;
        bool known[kCadenceLength] = {};
        for (uint32_t k = 0; k < kCadenceLength && k < format_.frames; ++k) {
            PulledBytes header;
            const GstFlowReturn flow = header.pull(pad_, chunkStart(k, kSound), kSoundHeaderBytes);
            if (flow != GST_FLOW_OK) return flow;
            uint32_t samples = 0, first = 0;
            // A count above what remains is treated as unknown, so left can never go below zero.
            if (!OxmParseAudioChunk(header.data(), header.size(), &samples, &first) || samples == 0 ||
                samples > left)
                continue;
            cadence_[k] = samples;
            known[k] = true;
            left -= samples;
            --open;
        }
        // The unknown places share what is left. With all five unknown, 8008 gives 1601, 1601,
        // 1602, 1602, 1602. open reaches zero only once every place is known, and then this loop
        // never divides.
        for (uint32_t k = 0; k < kCadenceLength; ++k) {
            if (known[k]) continue;
            cadence_[k] = left / open;
            left -= cadence_[k];
            --open;
        }
        return GST_FLOW_OK;
    }

    bool readSound(uint32_t frame, const uint8_t* chunk, const FrameTargets& t, std::string* why) {
        const uint32_t chunkBytes = layout_.streams[kSound].chunkBytes;
        uint32_t samples = 0, first = 0;
        if (!OxmParseAudioChunk(chunk, chunkBytes, &samples, &first)) {
            *why = "frame " + std::to_string(frame) + ": " + libraryReason("a broken sound header");
            return false;
        }
        // A first sample that lies beyond the chunk leaves no room, so nothing is copied.
        const uint32_t room = first <= chunkBytes ? (chunkBytes - first) / kSampleBytes : 0;
        uint32_t copied = samples < t.sampleCount ? samples : t.sampleCount;
        if (copied > room) copied = room;
        std::memcpy(t.samples, chunk + first, static_cast<size_t>(copied) * kSampleBytes);
        // The rest of the caller's count is zeroed; a zero header, for instance, yields a silent
        // frame.
        std::memset(t.samples + static_cast<size_t>(copied) * kSampleBytes, 0,
                    static_cast<size_t>(t.sampleCount - copied) * kSampleBytes);
        return true;
    }

    uint64_t chunkStart(uint64_t frame, int role) const {
        // The byte offset in the file of a role's chunk within a frame record.
        return layout_.dataStart + frame * layout_.recordBytes + layout_.streams[role].offsetInRecord;
    }

    GstPad* pad_;
    OxmClipLayout layout_{};
    uint32_t cadence_[kCadenceLength] = {};
    GstFlowReturn lastFlow_ = GST_FLOW_OK;
};

}  // namespace

// Copies only lineBytes per row, so stride padding and the chunk bytes after the last line are
// left alone. The picture needs firstRow + 2 x lines - 1 rows.
void weaveField(const uint8_t* field, size_t lineBytes, uint32_t lines, uint8_t* picture, size_t stride,
                uint32_t firstRow) {
    for (uint32_t line = 0; line < lines; ++line)
        std::memcpy(picture + (firstRow + 2 * static_cast<size_t>(line)) * stride, field + line * lineBytes,
                    lineBytes);
}

std::unique_ptr<FrameReader> openPulledClip(GstPad* sinkPad, std::string* why, GstFlowReturn* flow) {
    auto reader = std::make_unique<PulledFrameReader>(sinkPad);
    *flow = reader->open(why);
    // A why that is already non-empty on entry also yields null, so callers pass an empty string.
    if (*flow != GST_FLOW_OK || !why->empty()) return nullptr;
    return reader;
}

}  // namespace oxmgst
