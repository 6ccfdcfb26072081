// OxmLib2: clip files of uncompressed standard-definition video, their
// audio, still images as one-frame clips, YUV field conversion and a
// page-aligned buffer pool.
//
// A clip file holds interlaced 525-line or 625-line video as separate fields
// of 8-bit 4:2:2 YUV, an optional key (alpha) plane per field and 48 kHz
// two-channel audio, in frame records of fixed size whose every part is a
// whole number of 512-byte sectors.
//
// Pictures. Every clip field is 720 pixels wide: 240 or 243 lines (525-line
// clips, 60000/1001 fields per second) or 288 lines (625-line clips, 50
// fields per second). A video field is UYVY: each pair of pixels is the four
// bytes Cb, Y0, Cr, Y1 (the pair's chroma belongs to its left pixel); 1440
// bytes a line, top line first, lines back to back; video black is
// 0x80 0x10 0x80 0x10 per pair. A key field is one unsigned byte per pixel,
// 720 bytes a line, same line order. Field 1 is the first field of a frame in
// time. In the raster of a whole frame, field 1 holds the top line of 480-
// and 576-line frames; in 486-line frames (243-line fields) field 2 holds the
// top line.
//
// Chunks. A frame transfer moves whole chunks, and every buffer must hold
// the whole chunk of its stream: a field's bytes raised to the next multiple
// of 512. Video field: 345600 (240 lines), 350208 (243), 414720 (288) bytes.
// Key field: 173056, 175104, 207360 bytes. Audio: 13312 bytes (525-line) or
// 15872 bytes (625-line). Bytes after a field's data carry no meaning.
// OxmFile_GetLayout and GetOxmLayout give every stream's chunk size (a
// still's too): size buffers from them, never from lines x bytes a line.
//
// Audio chunks. An audio chunk starts with a 16-byte header: the characters
// "AS48", then the number of bytes of samples that follow as a signed 32-bit
// little-endian value (samples in the frame x 8), then two 32-bit zeros. The
// samples follow at byte 16: each sample is two signed 32-bit little-endian
// values, channel 1 then channel 2. 16-bit sound is kept in the upper half of
// each value with the lower half zero. A frame transfer moves the chunk with
// its header; the writer of a chunk supplies the header.
//
// A header that breaks the format (another tag, a negative count, or a count
// that is no whole number of samples or more than its chunk holds) gives no
// count to trust. When one of the five that give the cadence does, that
// place of the cadence holds no samples: the frame and every fifth after it
// count 0 samples (GetNoSamples, ReadOxmNumberOfSamples), and a sample
// transfer across one of them fails with OXMLIB_ERROR_DAMAGED naming it,
// moving nothing. Their pictures read as ever.
//
// Cadence. 48000 samples a second do not divide evenly among 525-line
// frames: five frames hold 8008 samples between them, 1601, 1601, 1602, 1602,
// 1602 in a new clip; every 625-line frame holds 1920. A clip takes its
// cadence from the headers of its first five frames when it is opened, and
// frame n holds cadence[n mod 5] samples. A sample number counts samples
// (pairs of channel values) from the first sample of frame 0.
//
// Buffers. Frame transfers take buffers at any address. A buffer aligned to
// 4096 bytes (every OxmLib_Malloc buffer is) moves straight between the file
// and the caller with no copy; any other buffer goes through an aligned
// staging buffer.
//
// Errors. Clip objects throw `const char*` pointing at a constant message
// text, caught with `catch (const char* message)` (or `catch (const void*)`).
// The messages are fixed strings, quoted where each call raises them.
// Transfers never throw: they report with bool results. The flat functions
// report failure by their result (false, or 0 for counts) and throw only
// where a function says so. After a failure, OxmLib_LastError() tells the
// calling thread which call failed, on which file, and why, and
// OxmLib_LastErrorCode() and OxmLib_LastSystemError() give its class and
// the system's own code, for a program to act on without reading the text.
//
// Two ways in: the class OxmFile, which the caller constructs, owns and
// uses from one thread at a time; and the flat functions, which name a clip
// by its file name, keep it open in a process-wide cache and may be called
// from any thread. Still images open only through the flat functions.
#ifndef OXMLIB2_OXMFILE_H
#define OXMLIB2_OXMFILE_H

#include <cstddef>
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

// What IsOxm finds at a path: neither a clip nor a still (also a missing
// file, a folder or a drive root), a clip file (its first four bytes are
// "FMTR"), or a still image (a file name extension of a known image format,
// or a JPEG file with a JFIF header).
enum OXMLIB_TYPE : int32_t { OXMLIB_TYPE_NONE = 0, OXMLIB_TYPE_CLIP = 1, OXMLIB_TYPE_STILL = 2 };
// Where a picture's lines sit vertically, for OxmFieldConvertorYUV.
// FRAME: a picture with no field placement. FIELD1: field 1. FIELD2: field 2,
// whose lines sit half a line below those of field 1 (half a line above in
// the 243-line raster). FIELD1_243 and FIELD2_243: the fields of a 243-line
// raster, whose 240 picture lines are lines 0 to 239 (field 1) or 1 to 240
// (field 2); FIELD1 and FIELD2 with a height of 243 are taken as these.
enum OXMLIB_FRAMETYPE : int32_t {
    OXMLIB_FRAMETYPE_FRAME = 0, OXMLIB_FRAMETYPE_FIELD1 = 1, OXMLIB_FRAMETYPE_FIELD2 = 2,
    OXMLIB_FRAMETYPE_FIELD1_243 = 3, OXMLIB_FRAMETYPE_FIELD2_243 = 4 };
// Direction of OxmHalfLineShift: the picture takes field 2 line positions
// (FIELD1_TO_FIELD2) or field 1 line positions (FIELD2_TO_FIELD1).
enum OXMLIB_HLSTYPE : int32_t { OXMLIB_HLSTYPE_FIELD1_TO_FIELD2 = 0, OXMLIB_HLSTYPE_FIELD2_TO_FIELD1 = 1 };
// The mode OxmGetZorvaneMode reports; the library has only the standard mode.
enum OXMLIB_ZORVANEMODE : int32_t { OXMLIB_ZORVANEMODE_STANDARD = 1 };

// How OxmFile(name, mode) opens a clip: for reading and writing (as the
// one-argument constructor), or for reading only, never creating, writing,
// cutting or changing the file.
enum OXMLIB_OPEN : int32_t { OXMLIB_OPEN_READ_WRITE = 0, OXMLIB_OPEN_READ = 1 };

namespace oxm {
struct ClipShare;
struct Failure;
struct LayoutReader;
struct ClipRefresh;
}

// One open clip file. Not safe for concurrent use: callers serialise calls
// on one object; objects on the same file may be used on different threads.
// Copies share the source's files; the files close when the last of them goes.
//
// A clip has at most five streams: video field 1 and 2, key field 1 and 2,
// audio. Every frame transfer takes five buffers in that order. The rate is
// per field (GetFramesPerSecond); frames come at half of it. The file stores
// no frame count: it is the number of whole frame records in the file, asked
// once and cached, then raised by this object's own writes.
//
// Still images are not opened by this class: name them to the flat functions.
class OXMLIB_API OxmFile {
public:
    // A clip object with no file and no stream: every transfer on it reports
    // false. For derived classes.
    OxmFile();
    // Opens the clip through a handle the caller opened and keeps open for the
    // object's lifetime; the object never closes it. The handle must be an
    // ordinary buffered handle with read access (and write access for writes):
    // the header is read through it in small pieces, and every transfer, frame
    // or sample, goes through it.
    // Throws "Could not open the file." when the header or stream table cannot
    // be read or is not a clip's.
    explicit OxmFile(OxmHandle handle);
    // Opens the clip by name, with two handles of its own: a buffered one for
    // the header and the sample-accurate audio calls, and an unbuffered one
    // (where the file system allows) for whole-chunk frame transfers that bypass
    // the system's file cache. Falls back to read-only handles when the file
    // cannot be written; writes then fail (OXMLIB_ERROR_ACCESS). A name that
    // does not exist fails to open (OXMLIB_ERROR_NOT_FOUND) without anything
    // being created: its folder is never touched. Throws:
    //   "Could not open unaligned file handle."       the file cannot be opened;
    //   "Could not open the file."                    it is not a readable clip;
    //   "Could not open the file for Win32 streaming." the transfer handle cannot be opened.
    explicit OxmFile(const char* fileName);
    // Opens the clip by name as above (OXMLIB_OPEN_READ_WRITE), or for reading
    // only (OXMLIB_OPEN_READ): the file is never created, written, cut or
    // changed, and every write operation on the object fails with
    // OXMLIB_ERROR_ACCESS. A file the process may not write opens either way.
    // Throws as the one-argument constructor.
    OxmFile(const char* fileName, OXMLIB_OPEN mode);
    // A copy that shares the source's handles and reads the same file.
    OxmFile(const OxmFile& other);
    // Shares the other object's handles; this object's own files close when
    // the last object sharing them goes.
    OxmFile& operator=(const OxmFile& other);

    // virtual operations, in this slot order

    // The rate in fields per second: 60000/1001 (59.94005994005994) for
    // 525-line clips, 50.0 for 625-line clips; frames come at half this rate.
    // A clip whose streams fix no rate reports 59.940059661865234. Taken from
    // the field geometry, or from the audio chunk size of a clip without video.
    virtual double   GetFramesPerSecond();
    // The size of one field: width 720 and lines 240, 243 or 288, from the
    // first of video field 1, video field 2, key field 1, key field 2 that the
    // clip has; 0 and 0 for a clip with no picture stream.
    virtual void     GetRAWVideoDataResolution(uint32_t& width, uint32_t& lines);
    // The size in bytes of one audio chunk, header included (13312 or 15872):
    // the size of the audio buffer a frame transfer needs. Throws "No valud
    // audio types in the stream." for a clip without audio, leaving `bytes`.
    virtual void     GetRAWMaxAudioSampleSize(uint32_t& bytes);
    // Reads frame `frame` (counted from 0) into the buffers given: one whole
    // chunk per video and key buffer, and the whole audio chunk, header
    // included, into the audio buffer. Each buffer must hold its stream's
    // chunkBytes (OxmFile_GetLayout): a 243-line video field moves 350208
    // bytes, more than its 243 x 1440 of picture. Each result
    // pointer that is not null receives true when its buffer was filled
    // completely, false when its buffer is null, the clip lacks the stream, or
    // the read failed or came up short (a frame beyond the end of the file).
    // One stream's failure does not stop the others. Never throws.
    virtual void     ReadData(uint32_t frame,
                              void* video1, bool* video1Done, void* video2, bool* video2Done,
                              void* key1, bool* key1Done, void* key2, bool* key2Done,
                              void* audio, bool* audioDone);
    // Writes frame `frame` from the buffers given, as ReadData reads it: each
    // buffer holds its stream's chunkBytes (OxmFile_GetLayout), all of which
    // are written; the audio buffer is written as it stands, so it carries
    // its chunk header. A header that would break the clip's sound is refused
    // and nothing of that chunk is written (its result false,
    // OXMLIB_ERROR_ARGUMENT naming the frame): a tag other than "AS48", or a
    // count other than 0 and the cadence's GetNoSamples(frame) x 8. A header
    // of zeros (sound not laid yet) is written. OxmFile_WriteFrame writes
    // sound as bare samples and builds the header itself.
    // Writing beyond the end of the file extends it. The cached frame count is
    // raised to cover the frame first, whatever the writes do. Each result
    // pointer that is not null receives true when its whole chunk was written.
    // Never throws.
    virtual void     WriteData(uint32_t frame,
                               const void* video1, bool* video1Done, const void* video2, bool* video2Done,
                               const void* key1, bool* key1Done, const void* key2, bool* key2Done,
                               const void* audio, bool* audioDone);
    // Maps sample number `sample` to the frame that holds it, that frame's
    // number of samples, and the sample's place within the frame (0 for a
    // frame's first sample). Throws "Error finding sample number !" for a clip
    // without audio and for a sample number the cadence cannot place (negative).
    virtual void     ComputeFrameNumber(int64_t sample, uint32_t& frame,
                                        uint32_t& samplesInFrame, uint32_t& offset);
    // Shortens the file to its first `frames` frame records. The cached frame
    // count does not change: open the clip again to count anew. False for a
    // clip with no stream or when the file cannot be cut.
    virtual bool     CutOxm(uint32_t frames);
    // Samples in the whole clip: the cadence summed over GetNoFrames() frames;
    // 0 for a clip without audio.
    virtual uint64_t GetNoSamples();
    // Samples in frame `frame`: cadence[frame mod 5], whether or not the clip
    // has that frame; 0 for a clip without audio.
    virtual uint32_t GetNoSamples(uint32_t frame);
    // The clip has an audio stream.
    virtual bool     HasAudioChannel();
    // The clip has a video field 1 stream.
    virtual bool     HasVideoChannel();
    // The clip has a key (alpha) field 1 stream.
    virtual bool     HasAlphaChannel();
    // True: a clip holds separate fields.
    virtual bool     IsFielded();
    // Reads `count` samples from sample `firstSample` on, across frame
    // boundaries, into `buffer`, which holds count x 8 bytes (whatever the
    // layout's chunk sizes): two signed 32-bit values per
    // sample as the file holds them. Only the requested samples are read.
    // True when all of them were read (also for a count of 0); false for a clip
    // without audio, a negative first sample, no buffer for a count above 0,
    // or a read that came up short (beyond the end of the file), with the
    // samples before the failing frame already in the buffer. Throws what
    // ComputeFrameNumber throws (a sample no frame number reaches).
    virtual bool     ReadAudioSamples_32(int64_t firstSample, uint32_t count, unsigned char* buffer);
    // As ReadAudioSamples_32, into count x 4 bytes: two signed 16-bit values
    // per sample, the upper half of each file value (the lower half dropped).
    virtual bool     ReadAudioSamples_16(int64_t firstSample, uint32_t count, unsigned char* buffer);
    // Writes `count` samples of 8 bytes from `buffer` from sample
    // `firstSample` on. Every frame whose first sample is written gets its chunk
    // header written anew (with the frame's full sample count); other bytes of
    // the file keep their values. Raises the cached frame count to cover the
    // frames written. False for a clip without audio, a negative first
    // sample, no buffer for a count above 0, or a short write. Throws what
    // ComputeFrameNumber throws (a sample no frame number reaches).
    virtual bool     WriteAudioSamples_32(int64_t firstSample, uint32_t count, const unsigned char* buffer);
    // As WriteAudioSamples_32, from count x 4 bytes of 16-bit values, each
    // stored as value x 65536; it raises the cached frame count alike.
    virtual bool     WriteAudioSamples_16(int64_t firstSample, uint32_t count, const unsigned char* buffer);
    // The number of whole frame records; a record cut short at the end of the
    // file does not count. Counted from the file size (through `handle`, or the
    // clip's own handle when none is given) the first time it is asked, then
    // cached: growth of the file by another writer is not seen until
    // OxmFile_Refresh, this object's own writes raise it, and CutOxm does not
    // lower it.
    virtual uint64_t GetNoFrames(OxmHandle handle = OXM_NO_HANDLE);
    // Closes the files the object opened (when no copy still shares them).
    virtual ~OxmFile();

private:
    // Reads the roles' places and sizes for OxmFile_GetLayout.
    friend struct oxm::LayoutReader;
    // Counts the frames and reads the cadence again for OxmFile_Refresh.
    friend struct oxm::ClipRefresh;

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
    OXMLIB_INTERNAL bool OpenFile(OxmHandle handle, oxm::Failure* why);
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

// Writes the 512-byte header block of a new, empty clip (no frame records)
// at the start of the file behind `handle`, which stays open. `lines` is
// the lines of a field (240, 243, 288) or of a frame (480, 486, 576), which
// is halved. `withVideo` adds the two video field streams and needs width
// 720 and 240, 243 or 288 field lines; `withKey` beside `withVideo` adds the
// two key field streams, laid as BuildOxmClip lays them; `withAudio` adds the
// audio stream (625-line chunks for 288 lines, else 525-line ones). Key
// fields come only with video: without it, `withKey` lays nothing but keeps
// the given line count for the audio's standard (else an audio-only clip is
// 525-line). Descriptors come in the order video field 1, video field 2, key
// field 1, key field 2, audio. Frames are then written through a clip
// object. False for a null handle, another width or line count with video,
// or a header block that cannot be written whole. Never throws.
OXMLIB_API bool        BuildOxmFile(OxmHandle handle, int32_t width, int32_t lines,
                                    bool withVideo, bool withKey, bool withAudio);
// As above on a file it creates, or empties when it exists. False also
// when the file cannot be created.
OXMLIB_API bool        BuildOxmFile(const char* fileName, int32_t width, int32_t lines,
                                    bool withVideo, bool withKey, bool withAudio);
// Classifies a path from its name and its first ten bytes, without opening
// it as a clip: OXMLIB_TYPE_CLIP, OXMLIB_TYPE_STILL, or OXMLIB_TYPE_NONE for
// anything else, a missing file, a folder or a null path. Never throws.
OXMLIB_API OXMLIB_TYPE IsOxm(const char* path);

// The flat functions. Each names a clip or a still image by its file name;
// the first call opens it into a process-wide cache of 16 open files and
// later calls with the same name find it there. Names compare as the file
// system compares them: exactly on POSIX ("take.oxm" and "TAKE.oxm" are two
// clips), without regard to letter case on Windows. Each call that opens a
// file gives up the clip in a slot drawn at random, also while other slots
// stand empty (a clip that a call is using meanwhile is passed over); the
// clip given up opens again, transparently, on its next call. A call on a
// clip that another thread is using waits for that clip only. While a clip
// stays in the cache, its frame count, cadence and properties are those it
// had when it was opened, raised by writes through the flat calls, so frames
// that another writer appends meanwhile are not seen; a clip given up and
// opened again, after CloseOxmFile or when its slot was drawn, counts anew
// from the file as it is then (and forgets a count raised by writes, such as
// frames given nothing to write). RefreshOxmFile counts anew in place, for
// following a clip that grows. Any thread may call them; calls on one file
// are serialised. A file that cannot be opened gives the failure
// result (false, or 0), with the reason in OxmLib_LastError(). A still image
// is a progressive clip of one frame at 1.0 frames per second with no audio:
// every frame number reads its picture, at the image's own size, into the
// video field 1 buffer (width x height x 2 bytes of UYVY) and its alpha, when
// it has one, into the key field 1 buffer (width x height bytes). The decoded
// pictures of all cached stills share one budget, OXM_STILL_CACHE_BYTES in
// the environment when the library is loaded (bytes; 1 GiB when unset):
// beyond it the least recently read still gives up its picture and decodes
// it again on its next read (a still read alone is kept whatever its size).
//
// Reads frame `frame` into the buffers given (video field 1, video field 2,
// key field 1, key field 2, audio; null for a stream not wanted), each
// holding the chunkBytes of its stream that GetOxmLayout gives (a still:
// its whole picture, width x height x 2, and key, width x height). True when
// every buffer given was filled completely (also when all are null); false
// when one was not, the others still being filled. `reserved` has no effect.
// Throws what a still image's first read throws: "Could not open the file",
// "Not valid file type," or "Could not open file."
OXMLIB_API bool     ReadOxmFile(const char* fileName, uint32_t frame, void* video1, void* video2,
                                void* key1, void* key2, void* audio, bool reserved);
// Writes frame `frame` from the buffers given, as WriteData: each holds the
// chunkBytes of its stream that GetOxmLayout gives. True when every buffer
// given was written whole; false for a still image whenever a buffer is
// given. `reserved` has no effect.
OXMLIB_API bool     WriteOxmFile(const char* fileName, uint32_t frame, const void* video1, const void* video2,
                                 const void* key1, const void* key2, const void* audio, bool reserved);
// Samples in the whole clip (GetNoSamples); 0 for a still, a clip
// without audio, or a file that cannot be opened.
OXMLIB_API uint64_t ReadOxmNumberOfSamples(const char* fileName);
// Frames of the clip (GetNoFrames, as cached); 1 for a still; 0 for a
// file that cannot be opened.
OXMLIB_API uint32_t ReadOxmNumberOfFrames(const char* fileName);
// Shortens the clip to its first `framesToKeep` frames (CutOxm); the
// cached frame count keeps its value until the clip is opened again or
// refreshed (see above). False for a still.
OXMLIB_API bool     CutOxmFile(const char* fileName, uint32_t framesToKeep);
// The size of one field (720 and 240, 243 or 288; 0 and 0 for a clip with
// no picture stream), or of a still image, as read when the file was opened.
OXMLIB_API bool     GetOxmResolution(const char* fileName, int32_t* width, int32_t* height);
// The properties of a clip or still: has video, field (or still) width and
// height, the rate in fields per second as GetFramesPerSecond gives it now
// (1.0 for a still), fielded (false for a still), has key, has audio, and
// the sample rate (48000 with audio, else 0). All but the rate are as read
// when the file was opened.
OXMLIB_API bool     GetOxmProperties(const char* fileName, bool* hasVideo, uint32_t* width, uint32_t* height,
                                     double* framesPerSecond, bool* fielded, bool* hasKey, bool* hasAudio,
                                     uint32_t* sampleRate);
// Sample-accurate audio by file name: ReadAudioSamples_16/_32 and
// WriteAudioSamples_16/_32 of the clip. `buffer` holds `count` samples of
// two interleaved channels: 2 x count values. False for a still, a clip
// without audio, no buffer for a count above 0, and a first sample beyond
// 2^63 - 1 (which the clip would take as negative).
OXMLIB_API bool     ReadOxmAudio_16(const char* fileName, uint64_t firstSample, uint32_t count, int16_t* buffer);
OXMLIB_API bool     ReadOxmAudio_32(const char* fileName, uint64_t firstSample, uint32_t count, int32_t* buffer);
OXMLIB_API bool     WriteOxmAudio_16(const char* fileName, uint64_t firstSample, uint32_t count,
                                     const int16_t* buffer);
OXMLIB_API bool     WriteOxmAudio_32(const char* fileName, uint64_t firstSample, uint32_t count,
                                     const int32_t* buffer);
// Closes a file the flat functions hold open, so that the next call opens
// it anew (and sees what other writers added). The name must be byte for
// byte the one it was opened under, letter case included. True when it was
// open, and for a null name; false when no open file has that name.
OXMLIB_API bool     CloseOxmFile(const char* fileName);

// A buffer of at least `size` bytes from the library's pool, starting on a
// page boundary (4096 bytes), so that frames move into and out of it without
// a copy; null when the system has no memory. A new buffer reads as zeros; a
// reused one keeps what its last user left. Any thread may call it.
OXMLIB_API void*    OxmLib_Malloc(uint32_t size);
// Hands a buffer of OxmLib_Malloc back to the pool for the next request of
// its size or less; the memory stays with the process until the library is
// unloaded. Any other address is ignored.
OXMLIB_API void     OxmLib_Free(void* address);
// The most recent failure of a library call on the calling thread: the call,
// the file and the reason, for example
// "ReadOxmFile: clips/a.oxm: frame 12, video field 1: Input/output error".
// "" before the first failure; not cleared by calls that succeed, so read it
// only after a call reported failure. Valid until the thread's next library
// call.
OXMLIB_API const char* OxmLib_LastError();

// Converts one picture (a field or a frame) of UYVY video and its key plane
// from one size and line placement to another: width by nearest pixel,
// height by line position (with `interpolate`, a line that falls between two
// source lines blends them; else it is the nearer one), 240-line fields to
// and from 243-line fields (the three extra lines of a 243-line destination
// are black, key 0), and field 1 placement to and from field 2 placement.
// Planes are converted only when both their source and destination pointers
// are given; source and destination are distinct buffers of the sizes given
// (destination widths up to 2048). Keeps no state; never fails or throws.
OXMLIB_API void     OxmFieldConvertorYUV(unsigned char* srcYuv, unsigned char* srcKey,
                                         unsigned srcWidth, unsigned srcHeight, OXMLIB_FRAMETYPE srcType,
                                         unsigned char* dstYuv, unsigned char* dstKey,
                                         unsigned dstWidth, unsigned dstHeight, OXMLIB_FRAMETYPE dstType,
                                         bool interpolate);
// Moves one field of `width` x `height` in place by half a line: each line
// becomes (line x 128 + neighbour x 127) >> 8, the neighbour being the line
// below or above as `hlsType` and the height ask (the 243-line raster has
// field 2 above field 1). The edge line without a neighbour stays. Null
// planes and unknown types change nothing.
OXMLIB_API void     OxmHalfLineShift(unsigned width, unsigned height, unsigned char* yuvPlane,
                                     unsigned char* keyPlane, OXMLIB_HLSTYPE hlsType);
// Always OXMLIB_ZORVANEMODE_STANDARD (1).
OXMLIB_API OXMLIB_ZORVANEMODE OxmGetZorvaneMode();


// Layouts. Where each stream of a clip or still sits, and the buffer size a
// frame transfer needs for it: a transfer moves the whole chunk, which is the
// field's bytes raised to a whole number of 512-byte sectors, so a 243-line
// video field needs 350208 bytes, not 243 x 1440. Size every buffer from
// chunkBytes.
struct OxmStreamLayout {
    uint32_t present;         // 1 when the clip has this stream, else 0 (and the rest 0)
    uint32_t chunkBytes;      // bytes a frame transfer moves for it: the buffer size it needs
    uint32_t lines;           // lines of one field (a still: of the picture); 0 for sound
    uint32_t bytesPerLine;    // 1440 video, 720 key; 0 for sound
    uint64_t offsetInRecord;  // where its chunk starts inside a frame record (0 for a still)
};
struct OxmClipLayout {
    uint32_t size;            // the caller sets sizeof(OxmClipLayout) before the call
    uint32_t recordBytes;     // bytes from one frame record to the next (0 for a still)
    uint64_t dataStart;       // where frame record 0 starts (0 for a still)
    OxmStreamLayout streams[5];  // video field 1, video field 2, key field 1, key field 2, sound
};
// Fills `layout` for a clip or still named as the flat functions name it
// (through their cache). False, moving nothing, for a name that is neither
// clip nor still, a null pointer, or a `size` smaller than this structure
// (a larger one is taken, so a later, longer structure stays compatible).
OXMLIB_API bool GetOxmLayout(const char* fileName, OxmClipLayout* layout);
// The same for any clip object the caller holds, stills included.
OXMLIB_API bool OxmFile_GetLayout(OxmFile& clip, OxmClipLayout* layout);

// The streams BuildOxmClip lays down; key only together with video.
// OXMLIB_STREAMS_ALIGN_4K is a flag beside them: every chunk (and the start
// of frame record 0) is padded with zeros to a multiple of 4096 bytes, so
// that records stay whole sectors of devices with 4096-byte sectors; every
// reader takes such a clip, since chunk sizes come from its descriptors.
enum OXMLIB_STREAMS : int32_t { OXMLIB_STREAMS_VIDEO = 1, OXMLIB_STREAMS_KEY = 2, OXMLIB_STREAMS_AUDIO = 4,
                                OXMLIB_STREAMS_ALIGN_4K = 8 };
// Creates a new clip file that may hold key fields: `lines` 240, 243 or 288
// (or a frame's 480, 486, 576), `streams` a combination of OXMLIB_STREAMS.
// Descriptors come in the order video field 1, video field 2, key field 1,
// key field 2, audio. Never replaces a file: a name that exists is refused,
// and nothing is created when it fails.
OXMLIB_API bool BuildOxmClip(const char* fileName, int32_t lines, uint32_t streams);

// The class of the failure OxmLib_LastError() describes.
enum OXMLIB_ERROR : int32_t {
    OXMLIB_ERROR_NONE = 0,         // no failure yet on this thread
    OXMLIB_ERROR_NOT_FOUND = 1,    // no such file or folder
    OXMLIB_ERROR_ACCESS = 2,       // permission denied, or a clip open for reading only
    OXMLIB_ERROR_NOT_A_CLIP = 3,   // neither clip nor still: other files, folders, FIFOs, devices
    OXMLIB_ERROR_DAMAGED = 4,      // bytes that break the clip's or the image's format
    OXMLIB_ERROR_UNSUPPORTED = 5,  // a well-formed file of a kind, depth or layout not taken
    OXMLIB_ERROR_ARGUMENT = 6,     // null or too small a buffer, a number out of range
    OXMLIB_ERROR_END = 7,          // a read past the end of the clip
    OXMLIB_ERROR_NO_SPACE = 8,     // the disk or a quota is full
    OXMLIB_ERROR_NO_MEMORY = 9,
    OXMLIB_ERROR_IO = 10           // any other failure of the system
};
// The class of the calling thread's most recent failure, and the system's
// own code of it (errno on POSIX, GetLastError() on Windows; 0 when the
// failure was not the system's). Like OxmLib_LastError(), left alone by
// calls that succeed.
OXMLIB_API OXMLIB_ERROR OxmLib_LastErrorCode();
OXMLIB_API int32_t      OxmLib_LastSystemError();

// Read-ahead, off by default. With `frames` 1 to 8, a frame read that
// follows the previous one in sequence leaves the next `frames` frames in
// flight into the library's own aligned buffers (frames + 1 times the record
// size of memory, released at close); a later read of one of them copies it
// out while the reads after it are already on their way. It helps a player
// that reads a clip in order at its frame rate from a slow or busy disk; it
// costs memory and disk time for frames a program that jumps about never
// uses. A read out of sequence, a write, a cut or a close drops what is in
// flight. Every call returns and moves exactly what it would without
// read-ahead, also after a write or cut of the same file through another
// object or flat call of this process, or a cut by another process; a frame
// that another process rewrites in place while it is read ahead is the one
// change read-ahead may miss. False for a value above 8, a still, or a name
// that is not a clip.
OXMLIB_API bool OxmFile_SetReadAhead(OxmFile& clip, uint32_t frames);
OXMLIB_API bool SetOxmReadAhead(const char* fileName, uint32_t frames);

// Players and pipelines: what a player, a recorder or a media framework needs
// besides the layout.

// Which field of a frame is first in time, in raster terms.
enum OXMLIB_FIELD_ORDER : int32_t {
    OXMLIB_FIELD_ORDER_PROGRESSIVE = 0,  // a still
    OXMLIB_FIELD_ORDER_TOP_FIRST = 1,    // field 1, first in time, holds the top line (480, 576 lines)
    OXMLIB_FIELD_ORDER_BOTTOM_FIRST = 2  // field 1, first in time, holds the second line (486 lines)
};
struct OxmClipFormat {
    uint32_t size;                  // the caller sets sizeof(OxmClipFormat) before the call
    uint32_t width;                 // 720 (a still: its width); 0 without video
    uint32_t frameLines;            // 480, 486 or 576 (a still: its height); 0 without video
    OXMLIB_FIELD_ORDER fieldOrder;
    uint32_t rateNum, rateDen;      // frames per second as a ratio: 25/1, 30000/1001 (a still: 1/1)
    uint32_t aspectNum, aspectDen;  // pixel aspect of a 4:3 picture: 12/11 (576), 10/11 (480, 486); a still 1/1
    uint32_t hasKey;                // 1 with key fields (a still: with alpha)
    uint32_t audioChannels;         // 2, or 0 without sound
    uint32_t audioSampleRate;       // 48000, or 0
    uint32_t audioBits;             // the file's sample width: 32, or 0
    uint64_t frames;                // whole frame records (a still: 1)
    uint64_t samples;               // sound samples per channel
};
// Fills `format` for a clip or still, by name through the cache or for a
// clip object. False, moving nothing, as the layout calls: a name that is
// neither clip nor still, a null pointer, or a `size` smaller than this
// structure. The clip records no display aspect: the pixel aspect given is
// that of a 4:3 picture.
OXMLIB_API bool GetOxmFormat(const char* fileName, OxmClipFormat* format);
OXMLIB_API bool OxmFile_GetFormat(OxmFile& clip, OxmClipFormat* format);

// The first sound sample of `frame` (frame == the frame count gives the
// total); false past that, for a still, or without sound.
OXMLIB_API bool OxmFile_FirstSampleOfFrame(OxmFile& clip, uint32_t frame, uint64_t* sample);

// One frame's buffers for the size-checked frame transfers.
struct OxmFrameBuffers {
    uint32_t size;                  // the caller sets sizeof(OxmFrameBuffers)
    void*    field[4];              // video field 1, video field 2, key field 1, key field 2; null: not moved
    uint64_t fieldBytes[4];         // the room in each
    void*    picture;               // instead of both video fields: the woven frame, frameLines rows of width x 2 bytes
    uint64_t pictureStride;         // bytes from one row of `picture` to the next (at least width x 2)
    void*    keyPicture;            // instead of both key fields: the woven key, frameLines rows of width bytes
    uint64_t keyPictureStride;
    void*    samples;               // the frame's sound as bare samples: 32-bit, channels interleaved
    uint64_t samplesBytes;          // the room in `samples`
    uint32_t sampleCount;           // reading: set to the frame's samples; writing: the caller's count
    uint32_t done;                  // set by the call: bit 1 video field 1, 2 video field 2, 4 key field 1,
                                    // 8 key field 2, 16 sound; a woven picture sets both of its fields' bits
};
// Move one frame like ReadData and WriteData, with every size checked first:
// a buffer smaller than its stream needs, a stride too small, a field and a
// woven picture given for the same stream, or (writing) a `sampleCount`
// other than the cadence's count for that frame fails the call with
// OXMLIB_ERROR_ARGUMENT before anything moves. A woven picture holds the
// frame's lines in raster order, each field's lines in the places the field
// order gives them. Sound moves as bare samples: reading strips the chunk's
// header, writing builds it. Buffers of any alignment are taken. True when
// every stream given moved whole; `done` says which did.
OXMLIB_API bool OxmFile_ReadFrame(OxmFile& clip, uint32_t frame, OxmFrameBuffers* buffers);
OXMLIB_API bool OxmFile_WriteFrame(OxmFile& clip, uint32_t frame, OxmFrameBuffers* buffers);
OXMLIB_API bool ReadOxmFrame(const char* fileName, uint32_t frame, OxmFrameBuffers* buffers);
OXMLIB_API bool WriteOxmFrame(const char* fileName, uint32_t frame, OxmFrameBuffers* buffers);

// From bytes alone, for media frameworks that read the file themselves.
// OxmProbeBytes classifies a file's first bytes as IsOxm classifies the file
// (a clip by its magic and at least ten bytes; a JPEG by FF D8 FF; an image
// format by its signature where it has one, else by the extension of
// `nameOrNull`). OxmParseLayout gives from a clip file's first bytes the
// layout GetOxmLayout gives for the file; with fewer bytes than the header
// needs it returns false with OXMLIB_ERROR_END and sets layout->dataStart to
// the bytes it needs. OxmParseAudioChunk reads a sound chunk's header: the
// samples it holds and where the first one starts; false for a header that
// breaks the format (OXMLIB_ERROR_DAMAGED), among them a count of more
// samples than the `count` bytes of the chunk given (header included) hold;
// a header of zeros (sound not yet written) holds none.
OXMLIB_API OXMLIB_TYPE OxmProbeBytes(const void* bytes, size_t count, const char* nameOrNull);
OXMLIB_API bool OxmParseLayout(const void* header, size_t count, OxmClipLayout* layout);
OXMLIB_API bool OxmParseAudioChunk(const void* chunk, size_t count, uint32_t* samples, uint32_t* firstSampleOffset);

// A clip that another object or process is growing: reads the frame and
// sample counts again, so that frames added since the open are seen. False
// for a still, or a file that is no longer a readable clip.
OXMLIB_API bool OxmFile_Refresh(OxmFile& clip);
OXMLIB_API bool RefreshOxmFile(const char* fileName);

// Frames in flight in the caller's buffers. OxmFile_SubmitRead starts reading
// `frame` into `buffers`, which the caller leaves untouched until the read is
// waited for; up to 8 reads are in flight per object, and they complete in
// the order they were submitted. It fails with OXMLIB_ERROR_ARGUMENT,
// starting nothing, when 8 are in flight or a buffer is too small.
// OxmFile_WaitRead waits up to `timeoutMs` (UINT32_MAX: without limit) for
// the oldest read in flight, sets *completed to its buffers (their `done`
// filled) and returns whether it moved every stream given; with nothing in
// flight it fails with OXMLIB_ERROR_ARGUMENT, and after `timeoutMs` with
// OXMLIB_ERROR_IO, the read still in flight. Any other operation on the
// object, and its destruction, first waits for every read in flight.
OXMLIB_API bool OxmFile_SubmitRead(OxmFile& clip, uint32_t frame, OxmFrameBuffers* buffers);
OXMLIB_API bool OxmFile_WaitRead(OxmFile& clip, OxmFrameBuffers** completed, uint32_t timeoutMs);

#endif
