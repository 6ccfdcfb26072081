// A still image standing in for a clip of exactly one frame: not fielded, one
// frame a second, video always, a key only for images that carry alpha, no
// audio. Nothing is read at construction; the size is read on the first query
// that needs it and the picture on the first frame read, and each of the two
// loads is tried once only, and the format the first one decides is kept.
// Every failed load is recorded as the thread's last failure with its
// decoder's reason and class. Writing, cutting and audio are refused.
//
// A still made with a budget (still_budget.h: the open-file cache's) lists
// its picture there while it holds one; when the budget gives the picture
// up, the next frame read decodes it again (a file that reads at another
// size by then delivers nothing, as for any load).
#ifndef OXMLIB2_STILL_OXM_FILE_STILL_H
#define OXMLIB2_STILL_OXM_FILE_STILL_H

#include <cstdint>
#include <memory>

#include "OxmFile.h"
#include "base/failure.h"
#include "base/pool_buffer.h"
#include "image_kit.h"
#include "still/still_budget.h"
#include "still/still_convert.h"
#include "still/still_pixel_format.h"
#include "sync.h"

class OxmFile_Still final : public OxmFile, private oxm::HeldPicture {
public:
    // Where the loads take the picture's bytes from, each time they open it:
    // the file of the path, unless the still was made with another opener
    // (a fuzz target hands over bytes in memory). Null with the reason when
    // there are none.
    using SourceOpener = std::unique_ptr<oxm::kit::Source> (*)(const char* path, const void* context,
                                                                oxm::Failure* result);

    // Throws oxm::kMsgNoFilenameMemory when the path cannot be copied.
    explicit OxmFile_Still(const char* path, oxm::StillBudget* budget = nullptr);
    OxmFile_Still(const char* path, SourceOpener opener, const void* context, oxm::StillBudget* budget = nullptr);
    ~OxmFile_Still() override;
    OxmFile_Still(const OxmFile_Still&) = delete;
    OxmFile_Still& operator=(const OxmFile_Still&) = delete;

    double   GetFramesPerSecond() override;
    void     GetRAWVideoDataResolution(uint32_t& width, uint32_t& lines) override;
    void     GetRAWMaxAudioSampleSize(uint32_t& bytes) override;
    void     ReadData(uint32_t frame,
                      void* video1, bool* video1Done, void* video2, bool* video2Done,
                      void* key1, bool* key1Done, void* key2, bool* key2Done,
                      void* audio, bool* audioDone) override;
    void     WriteData(uint32_t frame,
                       const void* video1, bool* video1Done, const void* video2, bool* video2Done,
                       const void* key1, bool* key1Done, const void* key2, bool* key2Done,
                       const void* audio, bool* audioDone) override;
    void     ComputeFrameNumber(int64_t sample, uint32_t& frame,
                                uint32_t& samplesInFrame, uint32_t& offset) override;
    bool     CutOxm(uint32_t frames) override;
    uint64_t GetNoSamples() override;
    uint32_t GetNoSamples(uint32_t frame) override;
    bool     HasAudioChannel() override;
    bool     HasVideoChannel() override;
    bool     HasAlphaChannel() override;
    bool     IsFielded() override;
    bool     ReadAudioSamples_32(int64_t firstSample, uint32_t count, unsigned char* buffer) override;
    bool     ReadAudioSamples_16(int64_t firstSample, uint32_t count, unsigned char* buffer) override;
    bool     WriteAudioSamples_32(int64_t firstSample, uint32_t count, const unsigned char* buffer) override;
    bool     WriteAudioSamples_16(int64_t firstSample, uint32_t count, const unsigned char* buffer) override;
    uint64_t GetNoFrames(OxmHandle handle = OXM_NO_HANDLE) override;

private:
    bool tryGiveUp() override;
    void GiveUpPicture();
    // The bytes the held picture takes (0 when none is held).
    uint64_t PictureBytes() const;

    // Both throw the still's messages, having recorded why.
    void LoadHeader();
    void LoadHeaderOnce();
    // False, with `why`, for a load that failed without a message; `why` is
    // also set when a load gave no picture for want of memory.
    bool LoadImage(oxm::Failure* why);
    // The file, opened, with the format decided (on the first call).
    std::unique_ptr<oxm::kit::Source> OpenAndDecide();
    bool LoadJpegImage(oxm::kit::Source& source, oxm::Failure* why);
    bool LoadKitImage(oxm::kit::Source& source, oxm::Failure* why);
    void DeliverPicture(uint8_t* video) const;
    // ReadData's work under the picture's lock.
    void ReadHeldPicture(void* video1, bool* video1Done, void* video2, bool* video2Done, void* key1, bool* key1Done,
                         void* key2, bool* key2Done, void* audio, bool* audioDone);

    bool imageLoaded = false;
    bool headerLoaded = false;
    bool formatDecided = false;
    oxm::kit::Format format = oxm::kit::kNoFormat;
    oxm::Failure loadFailure;  // why the image load gave no picture, when it did not
    std::unique_ptr<char[]> imagePath;
    SourceOpener openSource;
    const void* openerContext = nullptr;
    bool hasAlpha = false;
    oxm::StillPixelFormat pixelFormat = oxm::StillPixelFormat::None;
    uint32_t imageWidth = 0;
    uint32_t imageHeight = 0;
    uint32_t yuvPalette[256] = {};
    oxm::PaletteReads paletteReads;  // made from yuvPalette when an indexed picture is held
    oxm::PoolBuffer picture;
    oxm::PoolBuffer alphaPlane;
    oxm::StillBudget* const budget = nullptr;
    // Held while a frame read uses the picture, so that the budget takes
    // no picture from under a read.
    oxm::platform::CriticalSection pictureLock;
};

#endif
