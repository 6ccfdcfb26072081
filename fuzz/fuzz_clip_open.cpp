// Opens arbitrary bytes as a clip, asks every query, reads frame 0 and a few
// audio samples. Clip objects may refuse with their messages; nothing else
// may go wrong.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "OxmFile.h"
#include "clip/clip_format.h"

namespace {

constexpr uint64_t kLargestChunkRead = 8u << 20;

std::string scratchPath() {
    const char* dir = std::getenv("OXM_FUZZ_DIR");
    return std::string(dir != nullptr ? dir : "/dev/shm") + "/oxm-fuzz-clip-" + std::to_string(::getpid()) + ".oxm";
}

// The largest accepted chunk, worked out independently of the clip object, so
// the harness can hand ReadData buffers of the size it is entitled to expect.
uint64_t largestChunk(const uint8_t* data, size_t size) {
    if (size < oxm::kFileHeaderSize) return 0;
    const oxm::FileHeader h = oxm::decodeFileHeader(data);
    if (!oxm::headerIsReadable(h)) return 0;
    const uint64_t count = static_cast<uint32_t>(h.streamCount);
    if (oxm::kFileHeaderSize + count * oxm::kDescriptorSize > size) return 0;
    std::unique_ptr<oxm::StreamDescriptor[]> table(new oxm::StreamDescriptor[count]);
    for (uint64_t i = 0; i < count; ++i) {
        table[i] = oxm::decodeDescriptor(data + oxm::kFileHeaderSize + i * oxm::kDescriptorSize);
    }
    oxm::ClipLayout layout;
    if (!oxm::layOutStreams(h, table.get(), static_cast<uint32_t>(count), &layout)) return 0;
    uint64_t largest = 0;
    for (const oxm::RoleLayout& r : layout.roles) {
        if (r.present && r.chunkSize > largest) largest = r.chunkSize;
    }
    return largest;
}

void exercise(OxmFile& clip, uint64_t chunk) {
    uint32_t w = 0, h = 0, bytes = 0;
    clip.GetRAWVideoDataResolution(w, h);
    (void)clip.GetFramesPerSecond();
    (void)clip.HasVideoChannel();
    (void)clip.HasAlphaChannel();
    (void)clip.IsFielded();
    const uint64_t frames = clip.GetNoFrames();
    if (clip.HasAudioChannel()) clip.GetRAWMaxAudioSampleSize(bytes);
    if (chunk > 0 && chunk <= kLargestChunkRead) {
        void* raw = nullptr;
        if (::posix_memalign(&raw, 4096, 5 * chunk) == 0) {
            auto* b = static_cast<unsigned char*>(raw);
            bool d[5];
            clip.ReadData(0, b, &d[0], b + chunk, &d[1], b + 2 * chunk, &d[2], b + 3 * chunk, &d[3], b + 4 * chunk,
                          &d[4]);
            std::free(raw);
        }
    }
    (void)clip.GetNoSamples();
    for (uint32_t f = 0; f < 6; ++f) (void)clip.GetNoSamples(f);
    const int64_t samples[] = {0, 1, 1601, 8007, 8008, static_cast<int64_t>(frames) * 1602, -1, INT64_MAX};
    for (int64_t s : samples) {
        uint32_t frame = 0, inFrame = 0, offset = 0;
        try {
            clip.ComputeFrameNumber(s, frame, inFrame, offset);
        } catch (const char*) {
        }
    }
    static int32_t audio[2 * 4000];
    const int64_t firsts[] = {0, 1590, static_cast<int64_t>(clip.GetNoSamples()) - 10};
    for (int64_t first : firsts) {
        try {
            clip.ReadAudioSamples_32(first, 2000, reinterpret_cast<unsigned char*>(audio));
            clip.ReadAudioSamples_16(first, 4000, reinterpret_cast<unsigned char*>(audio));
        } catch (const char*) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = scratchPath();
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    const bool written = ::write(fd, data, size) == static_cast<ssize_t>(size);
    ::close(fd);
    if (!written) return 0;
    const uint64_t chunk = largestChunk(data, size);
    try {
        OxmFile clip(path.c_str());
        exercise(clip, chunk);
        OxmFile copy(clip);
        (void)copy.GetNoFrames();
    } catch (const char*) {
    }
    return 0;
}
