// The kit's sources: a file opened at the system seam (so the test builds'
// injected faults reach every reader), and bytes in memory.
#include <cstring>
#include <new>
#include <string>

#include "base/failure.h"
#include "file_io.h"
#include "image_kit.h"
#include "imagekit/kit_formats.h"
#include "imagekit/kit_report.h"
#include "system_errors.h"

namespace oxm {
namespace kit {
namespace {

// The seam moves at most 32 bits' worth a call.
constexpr uint32_t kLargestSeamRead = 1u << 30;

// Where the extension of `path`'s last name starts (at its dot), or the end
// of the path when it has none.
size_t extensionStart(const std::string& path) {
    // Stepping back one from where the extension's text starts gives the dot's index; with no
    // extension the stem is the whole path.
    const char* extension = extensionOf(path.c_str());
    return extension != nullptr ? static_cast<size_t>(extension - path.c_str()) - 1 : path.size();
}

#ifndef _WIN32
// Names of one case go together on a system that tells case apart.
bool inCapitals(const std::string& text) {
    // True only for text with at least one capital and no small letter: "KPS" and "K2" yes, "Kps"
    // and "123" no.
    bool letters = false;
    for (char c : text) {
        if (c >= 'a' && c <= 'z') return false;
        letters = letters || (c >= 'A' && c <= 'Z');
    }
    return letters;
}

std::string upperCase(const char* text) {
    std::string out(text);
    for (char& c : out) {
        // Only ASCII letters change; every other byte passes through unchanged.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}
#endif

Failure seamFailure(const char* what, const std::string& name) {
    const platform::SystemError code = platform::lastSystemError();
    // The system's code is kept in the Failure only when isSystemCode accepts it, else 0; the
    // failure's class comes from the code either way.
    const int32_t systemError = platform::isSystemCode(code) ? static_cast<int32_t>(code) : 0;
    return makeFailure(platform::classifySystemError(code), systemError, "%s %s", what, name.c_str());
}

class FileSource final : public Source {
public:
    FileSource(std::string path, platform::File file, uint64_t bytes)
        : path(std::move(path)), file(std::move(file)), bytes(bytes) {}

    uint64_t size() const override { return bytes; }

    Failure readAt(uint64_t position, void* buffer, uint64_t wanted) override {
        // Checked by subtraction against the size taken at open, so position + wanted cannot wrap
        // there. A request past the end is reported as damage, and nothing is read.
        if (position > bytes || wanted > bytes - position) {
            return makeFailure(OXMLIB_ERROR_DAMAGED, 0, "the file ends before byte %llu",
                           static_cast<unsigned long long>(position + wanted));
        }
        auto* at = static_cast<uint8_t*>(buffer);
        uint64_t moved = 0;
        while (moved < wanted) {
            const uint64_t left = wanted - moved;
            const uint32_t step = left < kLargestSeamRead ? static_cast<uint32_t>(left) : kLargestSeamRead;
            uint32_t done = 0;
            // A failing call reports the system's error. A call that returns fewer bytes than
            // asked is reported as I/O failure rather than damage, since the size promised them.
            if (!platform::readAt(file.get(), position + moved, at + moved, step, &done)) {
                return seamFailure("could not read", path);
            }
            if (done != step) {
                return makeFailure(OXMLIB_ERROR_IO, 0, "%s ended before the %llu bytes its size promised", path.c_str(),
                               static_cast<unsigned long long>(bytes));
            }
            moved += done;
        }
        return Failure{};
    }

    std::unique_ptr<Source> companion(const char* extension, Failure* result) override {
        const size_t dot = extensionStart(path);
        const std::string stem = path.substr(0, dot);
        Failure first;
        // The companion shares the stem: a/b.kps asked for "pal" opens a/b.pal. This attempt's
        // failure is kept in `first`.
        std::unique_ptr<Source> found = openFileSource((stem + "." + extension).c_str(), &first);
#ifndef _WIN32
        // Names of one case go together: PICTURE.KPS with PICTURE.PAL.
        if (!found && dot < path.size() && inCapitals(path.substr(dot + 1))) {
            found = openFileSource((stem + "." + upperCase(extension)).c_str(), result);
            if (found) return found;
        }
#endif
        *result = first;
        return found;
    }

private:
    const std::string path;
    platform::File file;
    const uint64_t bytes;
};

class MemorySource final : public Source {
public:
    MemorySource(const uint8_t* bytes, uint64_t size, const uint8_t* companionBytes, uint64_t companionSize)
        : bytes(bytes), bytesHeld(size), companionBytes(companionBytes), companionSize(companionSize) {}

    uint64_t size() const override { return bytesHeld; }

    Failure readAt(uint64_t position, void* buffer, uint64_t wanted) override {
        // Checked by subtraction, so position + wanted cannot wrap; a read past the held bytes is
        // damage.
        if (position > bytesHeld || wanted > bytesHeld - position) {
            return makeFailure(OXMLIB_ERROR_DAMAGED, 0, "the bytes end before byte %llu",
                           static_cast<unsigned long long>(position + wanted));
        }
        // Nothing is copied for a zero-byte read, even at position equal to the size.
        if (wanted != 0) std::memcpy(buffer, bytes + position, static_cast<size_t>(wanted));
        return Failure{};
    }

    std::unique_ptr<Source> companion(const char* extension, Failure* result) override {
        // Bytes given without companion bytes have no companion; NOT_FOUND names the extension
        // that was asked for.
        if (companionBytes == nullptr) {
            *result = makeFailure(OXMLIB_ERROR_NOT_FOUND, 0, "no .%s file goes with these bytes", extension);
            return nullptr;
        }
        return memorySource(companionBytes, companionSize);
    }

private:
    const uint8_t* const bytes;
    const uint64_t bytesHeld;
    const uint8_t* const companionBytes;
    const uint64_t companionSize;
};

}  // namespace

std::unique_ptr<Source> openFileSource(const char* path, Failure* result) {
    *result = Failure{};
    // A null path is tried as an empty name.
    const std::string name = path != nullptr ? path : "";
    platform::File file = platform::openFile(name.c_str(), platform::kGenericRead,
                                             platform::kShareRead | platform::kShareWrite,
                                             platform::Disposition::OpenExisting,
                                             platform::kAttributeNormal | platform::kSequentialScan);
    if (!file.isOpen()) {
        *result = seamFailure("could not open", name);
        return nullptr;
    }
    uint64_t bytes = 0;
    // The size is taken once here, and every readAt of this source is bounded by it.
    if (!platform::fileSize(file.get(), &bytes)) {
        *result = seamFailure("could not find the size of", name);
        return nullptr;
    }
    // With nothrow new, a lack of memory becomes NO_MEMORY instead of an exception.
    std::unique_ptr<Source> source(new (std::nothrow) FileSource(name, std::move(file), bytes));
    if (!source) *result = makeFailure(OXMLIB_ERROR_NO_MEMORY, 0, "no memory to read %s", name.c_str());
    return source;
}

std::unique_ptr<Source> memorySource(const uint8_t* bytes, uint64_t size, const uint8_t* companionBytes,
                                     uint64_t companionSize) {
    // The source stores the pointers and reads through them on every readAt, so the bytes must
    // outlive it.
    return std::unique_ptr<Source>(new (std::nothrow) MemorySource(bytes, size, companionBytes, companionSize));
}

}  // namespace kit
}  // namespace oxm
