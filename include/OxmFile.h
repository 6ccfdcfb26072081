// OxmLib2: uncompressed SD clip files, their audio, still images as one-frame
// clips, YUV field conversion and a page-aligned buffer pool.
//
// Errors raised by clip objects are thrown as `const char*` pointing at a
// constant message text.
#ifndef OXMLIB2_OXMFILE_H
#define OXMLIB2_OXMFILE_H

#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#endif

#if defined(_WIN32)
#if defined(OXMLIB2_BUILDING)
// The DLL's export list is a module-definition file: exporting the class
// whole would export its private operations as well.
#define OXMLIB_API
#else
#define OXMLIB_API __declspec(dllimport)
#endif
#define OXMLIB_INTERNAL
#else
#define OXMLIB_API __attribute__((visibility("default")))
#define OXMLIB_INTERNAL __attribute__((visibility("hidden")))
#endif

#if defined(_WIN32)
typedef void* OxmHandle;            // a Win32 HANDLE
#define OXM_NO_HANDLE ((OxmHandle)0)
#else
typedef int OxmHandle;              // a POSIX file descriptor
#define OXM_NO_HANDLE (-1)
#endif

enum OXMLIB_TYPE : int32_t { OXMLIB_TYPE_NONE = 0, OXMLIB_TYPE_CLIP = 1, OXMLIB_TYPE_STILL = 2 };
enum OXMLIB_FRAMETYPE : int32_t {
    OXMLIB_FRAMETYPE_FRAME = 0, OXMLIB_FRAMETYPE_FIELD1 = 1, OXMLIB_FRAMETYPE_FIELD2 = 2,
    OXMLIB_FRAMETYPE_FIELD1_243 = 3, OXMLIB_FRAMETYPE_FIELD2_243 = 4 };
enum OXMLIB_HLSTYPE : int32_t { OXMLIB_HLSTYPE_FIELD1_TO_FIELD2 = 0, OXMLIB_HLSTYPE_FIELD2_TO_FIELD1 = 1 };
enum OXMLIB_ZORVANEMODE : int32_t { OXMLIB_ZORVANEMODE_STANDARD = 1 };

namespace oxm {
struct ClipShare;
}

// One open clip file. Not safe for concurrent use: callers serialise calls.
// Copies share the source's files; the files close when the last of them goes.
class OXMLIB_API OxmFile {
public:
    OxmFile();
    explicit OxmFile(OxmHandle handle);
    explicit OxmFile(const char* fileName);
    OxmFile(const OxmFile& other);
    OxmFile& operator=(const OxmFile& other);

    // virtual operations, in this slot order
    virtual double   GetFramesPerSecond();
    virtual void     GetRAWVideoDataResolution(uint32_t& width, uint32_t& lines);
    virtual void     GetRAWMaxAudioSampleSize(uint32_t& bytes);
    virtual void     ReadData(uint32_t frame,
                              void* video1, bool* video1Done, void* video2, bool* video2Done,
                              void* key1, bool* key1Done, void* key2, bool* key2Done,
                              void* audio, bool* audioDone);
    virtual void     WriteData(uint32_t frame,
                               const void* video1, bool* video1Done, const void* video2, bool* video2Done,
                               const void* key1, bool* key1Done, const void* key2, bool* key2Done,
                               const void* audio, bool* audioDone);
    virtual void     ComputeFrameNumber(int64_t sample, uint32_t& frame,
                                        uint32_t& samplesInFrame, uint32_t& offset);
    virtual bool     CutOxm(uint32_t frames);
    virtual uint64_t GetNoSamples();
    virtual uint32_t GetNoSamples(uint32_t frame);
    virtual bool     HasAudioChannel();
    virtual bool     HasVideoChannel();
    virtual bool     HasAlphaChannel();
    virtual bool     IsFielded();
    virtual bool     ReadAudioSamples_32(int64_t firstSample, uint32_t count, unsigned char* buffer);
    virtual bool     ReadAudioSamples_16(int64_t firstSample, uint32_t count, unsigned char* buffer);
    virtual bool     WriteAudioSamples_32(int64_t firstSample, uint32_t count, const unsigned char* buffer);
    virtual bool     WriteAudioSamples_16(int64_t firstSample, uint32_t count, const unsigned char* buffer);
    virtual uint64_t GetNoFrames(OxmHandle handle = OXM_NO_HANDLE);
    virtual ~OxmFile();

private:
    // One stream role: where its chunk lies in frame record 0 and how far apart records are.
    struct StreamSlot {
        bool     present;
        uint32_t chunkSize;
        uint32_t offset;
        uint32_t stride;
        uint32_t width;   // pictures: 720; audio: the chunk size
        uint32_t lines;   // pictures: lines per field; audio: the sample rate
    };

    OXMLIB_INTERNAL void Initialise();
    OXMLIB_INTERNAL void Free();
    OXMLIB_INTERNAL bool OpenFile(OxmHandle handle);
    OXMLIB_INTERNAL void OpenStreamingHandle(const char* fileName);
    OXMLIB_INTERNAL void RaiseFrameCount(uint32_t frame);
    OXMLIB_INTERNAL bool KeepRecord(uint32_t frame, const char* call);
    OXMLIB_INTERNAL unsigned char* Staging(const char* call);
    OXMLIB_INTERNAL bool AudioCallMayRun(const char* call, uint32_t count, const void* buffer);

    OxmHandle       streamHandle;
    OxmHandle       unalignedHandle;
    bool            ownsHandles;
    uint32_t        sectorSize;
    oxm::ClipShare* share;          // header, descriptor table, name and owned handles, shared with copies
    uint32_t        frameCount;     // all bits set: not yet known
    uint32_t        audioSamples[5];
    StreamSlot      videoField1;
    StreamSlot      videoField2;
    StreamSlot      keyField1;
    StreamSlot      keyField2;
    StreamSlot      audio;
    double          framesPerSecond;
    // Memory alignment the streaming handle's transfers need; 0 when it is
    // buffered and takes any buffer.
    uint32_t        directAlignment;
    // Each object's own (copies may run on other threads): made at the first
    // frame transfer of a buffer the streaming handle cannot take, then reused.
    unsigned char*  staging;
    uint32_t        stagingBytes;
};

OXMLIB_API bool        BuildOxmFile(OxmHandle handle, int32_t width, int32_t lines,
                                    bool withVideo, bool withKey, bool withAudio);
OXMLIB_API bool        BuildOxmFile(const char* fileName, int32_t width, int32_t lines,
                                    bool withVideo, bool withKey, bool withAudio);
OXMLIB_API OXMLIB_TYPE IsOxm(const char* path);

OXMLIB_API bool     ReadOxmFile(const char* fileName, uint32_t frame, void* video1, void* video2,
                                void* key1, void* key2, void* audio, bool reserved);
OXMLIB_API bool     WriteOxmFile(const char* fileName, uint32_t frame, const void* video1, const void* video2,
                                 const void* key1, const void* key2, const void* audio, bool reserved);
OXMLIB_API uint64_t ReadOxmNumberOfSamples(const char* fileName);
OXMLIB_API uint32_t ReadOxmNumberOfFrames(const char* fileName);
OXMLIB_API bool     CutOxmFile(const char* fileName, uint32_t framesToKeep);
OXMLIB_API bool     GetOxmResolution(const char* fileName, int32_t* width, int32_t* height);
OXMLIB_API bool     GetOxmProperties(const char* fileName, bool* hasVideo, uint32_t* width, uint32_t* height,
                                     double* framesPerSecond, bool* fielded, bool* hasKey, bool* hasAudio,
                                     uint32_t* sampleRate);
OXMLIB_API bool     ReadOxmAudio_16(const char* fileName, uint64_t firstSample, uint32_t count, int16_t* buffer);
OXMLIB_API bool     ReadOxmAudio_32(const char* fileName, uint64_t firstSample, uint32_t count, int32_t* buffer);
OXMLIB_API bool     WriteOxmAudio_16(const char* fileName, uint64_t firstSample, uint32_t count,
                                     const int16_t* buffer);
OXMLIB_API bool     WriteOxmAudio_32(const char* fileName, uint64_t firstSample, uint32_t count,
                                     const int32_t* buffer);
OXMLIB_API bool     CloseOxmFile(const char* fileName);

OXMLIB_API void*    OxmLib_Malloc(uint32_t size);
OXMLIB_API void     OxmLib_Free(void* address);
// The most recent failure of a library call on the calling thread: the call,
// the file and the reason. "" before the first failure; not cleared by calls
// that succeed. Valid until the thread's next library call.
OXMLIB_API const char* OxmLib_LastError();

OXMLIB_API void     OxmFieldConvertorYUV(unsigned char* srcYuv, unsigned char* srcKey,
                                         unsigned srcWidth, unsigned srcHeight, OXMLIB_FRAMETYPE srcType,
                                         unsigned char* dstYuv, unsigned char* dstKey,
                                         unsigned dstWidth, unsigned dstHeight, OXMLIB_FRAMETYPE dstType,
                                         bool interpolate);
OXMLIB_API void     OxmHalfLineShift(unsigned width, unsigned height, unsigned char* yuvPlane,
                                     unsigned char* keyPlane, OXMLIB_HLSTYPE hlsType);
OXMLIB_API OXMLIB_ZORVANEMODE OxmGetZorvaneMode();

#endif
