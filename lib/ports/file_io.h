// The file calls the library makes. Every transfer names its own file
// position, so nothing here reads or moves a handle's file pointer: a handle
// may be shared by clip copies, and by a caller who keeps using it, on other
// threads. Opens take the access, share, disposition and flags of their Win32
// namesakes; the Windows build maps them one for one onto the system, the
// POSIX build lives in platform/posix. Nothing in lib/ touches files any
// other way.
#ifndef OXMLIB2_PLATFORM_FILE_IO_H
#define OXMLIB2_PLATFORM_FILE_IO_H

#include <cstdint>

#include "OxmFile.h"

namespace oxm {
namespace platform {

// Access
constexpr uint32_t kGenericRead = 0x80000000u;
constexpr uint32_t kGenericWrite = 0x40000000u;
// Share
constexpr uint32_t kShareNone = 0;
constexpr uint32_t kShareRead = 0x1u;
constexpr uint32_t kShareWrite = 0x2u;
// Flags
constexpr uint32_t kAttributeNormal = 0x80u;
constexpr uint32_t kSequentialScan = 0x08000000u;
constexpr uint32_t kNoBuffering = 0x20000000u;  // unbuffered: aligned positions, sizes and memory

enum class Disposition : uint32_t {
    CreateAlways = 2,   // create, or empty an existing file
    OpenExisting = 3,
    OpenAlways = 4,     // open, or create an empty file
};

// Why a call at this seam failed, as the system says it: errno on POSIX,
// GetLastError() on Windows. 0 when there is no system reason.
using SystemError = uint32_t;
// The reason given when a name is no regular file (a FIFO, a device, a
// socket): a code of the seam's own, outside every system's range.
constexpr SystemError kNotRegularFile = 0xE0000001u;

// The reason of the calling thread's most recent failed call at this seam.
// Every failing call sets it, faults injected by tests included.
SystemError lastSystemError();
// The system's text for `code`, cut to fit and always terminated.
void systemErrorText(SystemError code, char* text, uint32_t size);

// Closes a handle this seam opened (File does it for its own).
void closeFile(OxmHandle handle);

// Owns one open handle and closes it when it goes. Moves, never copies.
class File {
public:
    File() = default;
    explicit File(OxmHandle owned) : handle(owned) {}
    File(File&& other) noexcept : handle(other.release()) {}
    File& operator=(File&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~File() { reset(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool isOpen() const { return handle != OXM_NO_HANDLE; }
    OxmHandle get() const { return handle; }
    // Gives the handle up without closing it.
    OxmHandle release() {
        const OxmHandle out = handle;
        handle = OXM_NO_HANDLE;
        return out;
    }
    void reset(OxmHandle owned = OXM_NO_HANDLE) {
        if (handle != OXM_NO_HANDLE) closeFile(handle);
        handle = owned;
    }

private:
    OxmHandle handle = OXM_NO_HANDLE;
};

// Opens a regular file; anything else (a directory, a FIFO, a device) is
// refused without waiting on it. Not open when refused. `created`, when
// given, tells whether this call made the file.
File openFile(const char* name, uint32_t access, uint32_t share, Disposition disposition, uint32_t flags,
              bool* created = nullptr);

// Undoes an open that created a file the caller then could not use: removes
// `name` when it still names `file` and the file holds no bytes. False when
// the file is left.
bool discardEmptyFile(const char* name, OxmHandle file);

// Read or write `bytes` at `position`. `done` receives the bytes moved, also
// when the call fails part way; a read stops short only at the end of the
// file. The handle's file pointer is neither used nor moved.
bool readAt(OxmHandle file, uint64_t position, void* buffer, uint32_t bytes, uint32_t* done);
bool writeAt(OxmHandle file, uint64_t position, const void* buffer, uint32_t bytes, uint32_t* done);

bool fileSize(OxmHandle file, uint64_t* size);

// What makes a file the same file under every name and handle: device and
// inode on POSIX, volume serial number and file index on Windows.
struct FileIdentity {
    uint64_t volume = 0;
    uint64_t file = 0;
};
bool fileIdentity(OxmHandle file, FileIdentity* identity);
// Sets the file's size: cuts it, or extends it with zero bytes.
bool setFileSize(OxmHandle file, uint64_t size);

// The alignment, in bytes, that unbuffered transfers on this file need for
// positions, sizes and memory; false when the system does not say.
bool directAlignment(OxmHandle file, uint32_t* bytes);

// Whether an unbuffered handle may serve reads that do not meet its
// alignment (the aligned span around them is read, and their bytes handed
// out) while writes there go through the file's buffered handle: only where
// the system keeps the two coherent, as Linux does by writing cached pages
// out before a direct read of them. Elsewhere such files open buffered.
bool directReadsBesideBufferedWrites();

// Whether one handle serves every transfer of a clip: an unbuffered handle
// that also takes positions, sizes and memory its alignment does not meet
// (POSIX: the aligned span around a read is read, and such a write goes
// through the cache). Where it does, a clip opened by name keeps one handle,
// made unbuffered after its header is read; elsewhere it opens a second.
bool unbufferedTakesAnyTransfer();
// Makes an open handle unbuffered; false, the handle as it was, where the
// system or the file system does not allow it.
bool makeUnbuffered(OxmHandle file);

}  // namespace platform
}  // namespace oxm

#endif
