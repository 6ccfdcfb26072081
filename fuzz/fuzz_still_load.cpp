// Arbitrary bytes as a still image: the first byte picks the file name's
// extension (one of each format of the imaging kit, or "jpg"), the rest is the
// file, handed to the still's loads from memory. The still is asked its size and alpha, then read into buffers of
// exactly the size it reported, twice, for two frame numbers. The still may
// refuse with its messages; it may not write past what it reported, change
// its story between the first read and the second, or set a flag for a buffer
// it did not fill.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "guarded_buffer.h"
#include "image_kit.h"
#include "still/oxm_file_still.h"
#include "still_extensions.h"

namespace {

// Larger pictures are read without buffers: the load still runs, only the
// delivery is skipped, so the target stays fast.
constexpr uint64_t kLargestDeliveredPixels = 4u << 20;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "still fuzz: %s\n", what);
    std::abort();
}

struct Reported {
    uint32_t width = 0, height = 0;
    bool alpha = false;
};

Reported askHeader(OxmFile& still) {
    Reported r;
    try {
        still.GetRAWVideoDataResolution(r.width, r.height);
    } catch (const char*) {
    }
    try {
        r.alpha = still.HasAlphaChannel();
    } catch (const char*) {
    }
    return r;
}

// One ReadData with guarded buffers of the reported sizes; false when the
// load threw.
bool readInto(OxmFile& still, uint32_t frame, bool* videoDone, bool* keyDone, oxmfuzz::GuardedBuffer& video,
              oxmfuzz::GuardedBuffer& key) {
    bool field2Done = true, key2Done = true, audioDone = true;
    uint8_t spare[64];
    std::memset(spare, 0x3C, sizeof spare);
    *videoDone = true;
    *keyDone = true;
    try {
        still.ReadData(frame, video.data(), videoDone, spare, &field2Done, key.data(), keyDone, spare, &key2Done,
                       spare, &audioDone);
    } catch (const char*) {
        return false;
    }
    video.checkGuard("video buffer");
    key.checkGuard("key buffer");
    for (uint8_t b : spare) {
        if (b != 0x3C) fail("a buffer a still never fills was written");
    }
    if (field2Done || key2Done || audioDone) fail("a flag of a role a still lacks came back true");
    if (*videoDone && video.data() == nullptr) fail("video flag true without a buffer");
    if (*keyDone && key.data() == nullptr) fail("key flag true without a buffer");
    return true;
}

struct Input {
    const uint8_t* bytes;
    size_t size;
};

// Every open of the still's file gives the input's bytes (and no companion).
std::unique_ptr<oxm::kit::Source> openInput(const char*, const void* context, oxm::Failure* result) {
    const auto* input = static_cast<const Input*>(context);
    std::unique_ptr<oxm::kit::Source> source = oxm::kit::memorySource(input->bytes, input->size);
    if (!source) *result = oxm::makeFailure(OXMLIB_ERROR_NO_MEMORY, 0, "no memory");
    return source;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string path = std::string("still.") + oxmfuzz::stillExtension(data[0]);
    const Input input{data + 1, size - 1};
    OxmFile_Still still(path.c_str(), openInput, &input);
    OxmFile& clip = still;  // every call through the clip interface, as the cache makes them
    const Reported r = askHeader(clip);
    const uint64_t pixels = static_cast<uint64_t>(r.width) * r.height;
    const bool deliver = pixels > 0 && pixels <= kLargestDeliveredPixels;
    oxmfuzz::GuardedBuffer video(deliver ? 2 * pixels : 0);
    oxmfuzz::GuardedBuffer key(deliver ? pixels : 0);

    bool videoDone = false, keyDone = false;
    if (!readInto(clip, 0, &videoDone, &keyDone, video, key)) {
        // A thrown load is final: the next read delivers nothing and does not throw.
        bool again = false, againKey = false;
        if (!readInto(clip, 7, &again, &againKey, video, key)) fail("a second read threw");
        if (again || againKey) fail("a read after a thrown load delivered");
        return 0;
    }
    Reported after = askHeader(clip);
    if (videoDone && (after.width != r.width || after.height != r.height)) {
        fail("the picture delivered is not of the size reported before the read");
    }
    if (keyDone && !after.alpha) fail("a key plane delivered for an image without alpha");
    if (!deliver) return 0;

    // A second read, of another frame, is served from memory and is the same.
    oxmfuzz::GuardedBuffer video2(video.size());
    oxmfuzz::GuardedBuffer key2(key.size());
    bool videoDone2 = false, keyDone2 = false;
    if (!readInto(clip, 1000, &videoDone2, &keyDone2, video2, key2)) fail("a second read threw");
    if (videoDone2 != videoDone || keyDone2 != keyDone) fail("the second read reports otherwise");
    if (videoDone && std::memcmp(video.data(), video2.data(), video.size()) != 0) fail("frames differ");
    if (keyDone && std::memcmp(key.data(), key2.data(), key.size()) != 0) fail("key planes differ");
    return 0;
}
