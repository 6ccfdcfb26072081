// Opens arbitrary bytes as a clip, by name and by handle, asks every query,
// reads frame 0 into buffers of exactly each role's chunk size, writes it
// back, moves a few runs of audio both ways and cuts the clip. Clip objects
// may refuse with their messages; nothing else may go wrong, and no transfer
// may write past the chunk it was given a buffer for.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "OxmFile.h"
#include "clip/clip_format.h"
#include "guarded_buffer.h"
#include "scratch_file.h"

namespace {

// Chunks larger than this are not read: the clip is still opened and asked.
constexpr uint64_t kLargestChunkRead = 8u << 20;
constexpr size_t kRoles = static_cast<size_t>(oxm::Role::Count);

struct Chunks {
    uint64_t size[kRoles] = {};
};

// Each role's chunk, worked out independently of the clip object, so the
// harness can hand ReadData buffers of the size their roles entitle them to.
Chunks chunkSizes(const uint8_t* data, size_t size) {
    Chunks chunks;
    if (size < oxm::kFileHeaderSize) return chunks;
    const oxm::FileHeader h = oxm::decodeFileHeader(data);
    if (!oxm::headerIsReadable(h)) return chunks;
    const uint64_t count = static_cast<uint32_t>(h.streamCount);
    if (oxm::kFileHeaderSize + count * oxm::kDescriptorSize > size) return chunks;
    std::unique_ptr<oxm::StreamDescriptor[]> table(new oxm::StreamDescriptor[count]);
    for (uint64_t i = 0; i < count; ++i) {
        table[i] = oxm::decodeDescriptor(data + oxm::kFileHeaderSize + i * oxm::kDescriptorSize);
    }
    oxm::ClipLayout layout;
    if (!oxm::layOutStreams(h, table.get(), static_cast<uint32_t>(count), &layout)) return chunks;
    for (size_t r = 0; r < kRoles; ++r) {
        if (layout.roles[r].present && layout.roles[r].chunkSize <= kLargestChunkRead) {
            chunks.size[r] = layout.roles[r].chunkSize;
        }
    }
    return chunks;
}

struct FrameBuffers {
    explicit FrameBuffers(const Chunks& c)
        : video1(c.size[0]), video2(c.size[1]), key1(c.size[2]), key2(c.size[3]), audio(c.size[4]) {}
    void check() const {
        video1.checkGuard("video field 1");
        video2.checkGuard("video field 2");
        key1.checkGuard("key field 1");
        key2.checkGuard("key field 2");
        audio.checkGuard("audio chunk");
    }
    oxmfuzz::GuardedBuffer video1, video2, key1, key2, audio;
};

void transferFrame(OxmFile& clip, const Chunks& chunks) {
    FrameBuffers b(chunks);
    bool d[5];
    clip.ReadData(0, b.video1.data(), &d[0], b.video2.data(), &d[1], b.key1.data(), &d[2], b.key2.data(), &d[3],
                  b.audio.data(), &d[4]);
    b.check();
    clip.WriteData(0, b.video1.data(), &d[0], b.video2.data(), &d[1], b.key1.data(), &d[2], b.key2.data(), &d[3],
                   b.audio.data(), &d[4]);
}

void transferAudio(OxmFile& clip) {
    const uint64_t total = clip.GetNoSamples();
    const int64_t firsts[] = {0, 1590, static_cast<int64_t>(total) - 10, -5};
    oxmfuzz::GuardedBuffer wide(8 * 2000), narrow(4 * 2000);
    for (int64_t first : firsts) {
        try {
            if (clip.ReadAudioSamples_32(first, 2000, wide.data())) {
                (void)clip.WriteAudioSamples_32(first, 2000, wide.data());
            }
            wide.checkGuard("32-bit samples");
            if (clip.ReadAudioSamples_16(first, 2000, narrow.data())) {
                (void)clip.WriteAudioSamples_16(first, 2000, narrow.data());
            }
            narrow.checkGuard("16-bit samples");
        } catch (const char*) {
        }
    }
}

void exercise(OxmFile& clip, const Chunks& chunks) {
    uint32_t w = 0, h = 0, bytes = 0;
    clip.GetRAWVideoDataResolution(w, h);
    (void)clip.GetFramesPerSecond();
    (void)clip.HasVideoChannel();
    (void)clip.HasAlphaChannel();
    (void)clip.IsFielded();
    const uint64_t frames = clip.GetNoFrames();
    try {
        clip.GetRAWMaxAudioSampleSize(bytes);
    } catch (const char*) {
    }
    transferFrame(clip, chunks);
    (void)clip.GetNoSamples();
    for (uint32_t f = 0; f < 6; ++f) (void)clip.GetNoSamples(f);
    const int64_t samples[] = {0, 1, 1601, 8007, 8008, static_cast<int64_t>(frames) * 1602, -1, INT64_MAX, INT64_MIN};
    for (int64_t s : samples) {
        uint32_t frame = 0, inFrame = 0, offset = 0;
        try {
            clip.ComputeFrameNumber(s, frame, inFrame, offset);
        } catch (const char*) {
        }
    }
    transferAudio(clip);
    (void)clip.CutOxm(1);
    (void)clip.GetNoFrames();
}

// A target that cannot lay its input down as a file would test nothing at
// all: that stops the run instead of passing every input.
void rewriteOrStop(oxmfuzz::ScratchFile& scratch, const uint8_t* data, size_t size) {
    if (scratch.rewrite(data, size)) return;
    std::fprintf(stderr, "oxm_fuzz_clip_open: cannot write the scratch file \"%s\": %s\n", scratch.path().c_str(),
                 std::strerror(errno));
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static oxmfuzz::ScratchFile scratch("clip", "oxm");
    const std::string& path = scratch.path();
    rewriteOrStop(scratch, data, size);
    const Chunks chunks = chunkSizes(data, size);
    try {
        OxmFile clip(path.c_str());
        exercise(clip, chunks);
        OxmFile copy(clip);
        (void)copy.GetNoFrames();
    } catch (const char*) {
    }
    // The handle form reads the same bytes through a handle it does not own.
    rewriteOrStop(scratch, data, size);
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return 0;
    try {
        OxmFile clip(fd);
        exercise(clip, chunks);
    } catch (const char*) {
    }
    ::close(fd);
    return 0;
}
