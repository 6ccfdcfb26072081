// Where a playing element takes a clip's frames from: the clip file through
// the library (oxmsrc), or the bytes an upstream element hands over
// (oxmdemux). Either gives woven pictures and keys and each frame's sound as
// bare samples, so that the element above them is one piece of code.
#ifndef OXM_GST_FRAME_READER_H
#define OXM_GST_FRAME_READER_H

#include <cstddef>
#include <cstdint>
#include <string>

#include <OxmFile.h>
#include <gst/gst.h>

namespace oxmgst {

// One frame's destinations; null for a stream the clip lacks.
struct FrameTargets {
    uint8_t* picture = nullptr;  // frameLines rows of width x 2 bytes, UYVY
    size_t pictureStride = 0;
    uint8_t* key = nullptr;      // frameLines rows of width bytes
    size_t keyStride = 0;
    uint8_t* samples = nullptr;  // exactly the frame's samples, 8 bytes each
    uint32_t sampleCount = 0;
};

class FrameReader {
public:
    virtual ~FrameReader() = default;
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    const OxmClipFormat& format() const { return format_; }
    bool hasVideo() const { return format_.frameLines != 0; }
    bool hasKey() const { return format_.hasKey != 0; }
    bool hasSound() const { return format_.audioChannels != 0; }
    // Bytes after the last whole frame record: a clip cut short.
    uint64_t trailingBytes() const { return trailingBytes_; }

    // The first sound sample of `frame`; `frame` == frames() gives the total.
    virtual uint64_t firstSample(uint64_t frame) = 0;
    // Fills every target given. A frame whose sound was never laid down
    // (a header of 0 bytes) plays as silence. False with the reason in `why`.
    virtual bool read(uint32_t frame, const FrameTargets& targets, std::string* why) = 0;
    // After a failed read: what upstream answered, where frames come from
    // another element (FLUSHING while it stops is no failure to report).
    virtual GstFlowReturn upstreamFlow() const { return GST_FLOW_OK; }

protected:
    FrameReader() { format_.size = sizeof(format_); }
    OxmClipFormat format_{};
    uint64_t trailingBytes_ = 0;
};

// The text of the calling thread's last library failure, or `fallback` when
// the library gave none.
std::string libraryReason(const char* fallback);

}  // namespace oxmgst

#endif
