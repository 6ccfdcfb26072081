/*
 * Wraps the library's clip object for one opened file. The constructor opens it, checks that the
 * library's layout agrees with the clip's own answers, and sizes the frame layout and block
 * recycler from it. Frames are read either whole into recycled blocks (read) or into the caller's
 * buffers, straight or through a staging block (readInto); writes hand the caller's chunks
 * straight to the library. Each call on file_ holds lock_, and library failures become
 * LibraryError, carrying text.since from a FailureText made before the call.
 */
#include "file_clip.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "file_path.h"
#include "library_error.h"

namespace oxmpy {

namespace {

// One UYVY line is 720 pixels at 2 bytes each; a key line is 1 byte a pixel.
constexpr uint32_t kVideoLineBytes = 1440;
constexpr uint32_t kKeyLineBytes = 720;
constexpr uint32_t kFieldWidth = 720;

// "field2, audio": the parts asked for that did not move in full.
std::string partsNotDone(const bool asked[kRoleCount], const bool done[kRoleCount]) {
    std::string list;
    for (int r = 0; r < kRoleCount; ++r) {
        if (asked[r] && !done[r]) list += (list.empty() ? "" : ", ") + std::string(roleName(r));
    }
    return list;
}

}  // namespace

FileClip::FileClip(const std::string& name, bool writable) : name_(name) {
    // A non-zero problem refuses the file before the library is asked to open it.
    if (const int problem = existingFileProblem(name, writable)) {
        throw openFailure(name, problem);
    }
    FailureText text;
    try {
        // Mode "r" opens the file for reading only: the library then never
        // changes it, whatever is read.
        file_ = std::make_unique<OxmFile>(name.c_str(), writable ? OXMLIB_OPEN_READ_WRITE : OXMLIB_OPEN_READ);
    } catch (const char* message) {
        throw LibraryError(message, text.since(name), name);
    }
    ClipRoles roles;
    // Every buffer size comes from the layout, so without one the clip cannot be used.
    if (!clipRolesOf(*file_, &roles)) {
        throw LibraryError("cannot size the clip's buffers: the library gives no layout", text.since(name), name);
    }
    // Order matters: checkShape fills shape_, which layOutFrame needs, and the recycler's block
    // size comes from the finished layout.
    checkShape(roles);
    layout_ = layOutFrame(shape_);
    recycler_ = std::make_shared<BlockRecycler>(layout_.total);
    fieldRate_ = file_->GetFramesPerSecond();
    if (shape_.role[kAudio].present) {
        // Frame i's sample count for i from 0 to 4; without audio the counts stay zero.
        for (uint32_t i = 0; i < 5; ++i) cadence_[i] = file_->GetNoSamples(i);
    }
}

// The table read by the module must describe the clip the library opened,
// and every field must fit its chunk, or an array would show bytes that no
// read filled.
void FileClip::checkShape(const ClipRoles& roles) {
    uint32_t width = 0, lines = 0;
    file_->GetRAWVideoDataResolution(width, lines);
    uint32_t firstLines = 0;
    bool anyPicture = false;
    // The first present role among field1, field2, key1 and key2 gives the line count that the
    // library's raw resolution must equal.
    for (int r = kVideo1; r <= kKey2; ++r) {
        if (roles.role[r].present && !anyPicture) {
            firstLines = roles.role[r].lines;
            anyPicture = true;
        }
    }
    uint32_t audioChunk = 0;
    if (file_->HasAudioChannel()) file_->GetRAWMaxAudioSampleSize(audioChunk);
    // For example, a clip with video and sound but no key must show field1 and audio present, key1
    // absent, an audio chunk equal to the library's largest audio sample size, and a width of 720;
    // a clip with no picture role must report width 0.
    const bool agrees = file_->HasVideoChannel() == roles.role[kVideo1].present &&
                        file_->HasAlphaChannel() == roles.role[kKey1].present &&
                        file_->HasAudioChannel() == roles.role[kAudio].present &&
                        (!roles.role[kAudio].present || audioChunk == roles.role[kAudio].chunkSize) &&
                        lines == firstLines && width == (anyPicture ? kFieldWidth : 0);
    if (!agrees) throw LibraryError("the library's layout and its clip disagree", "", name_, 0, OXMLIB_ERROR_DAMAGED);

    shape_.width = anyPicture ? kFieldWidth : 0;
    for (int r = 0; r < kRoleCount; ++r) {
        const RoleShape& role = roles.role[r];
        shape_.role[r] = role;
        if (!role.present) continue;
        // A 243-line field needs 243 x 1440 = 349,920 bytes and its key 243 x 720 = 174,960; audio
        // needs only its header here, since its samples are checked per frame in readParts.
        const uint64_t needed = r == kAudio                ? kAudioHeaderBytes
                                : (r == kVideo1 || r == kVideo2) ? uint64_t(role.lines) * kVideoLineBytes
                                                                  : uint64_t(role.lines) * kKeyLineBytes;
        if (role.chunkSize < needed) {
            throw LibraryError(std::string(roleName(r)) + ": a chunk of " + std::to_string(role.chunkSize) +
                                   " bytes cannot hold the " + std::to_string(needed) + " bytes of its data",
                               "", name_);
        }
    }
}

uint64_t FileClip::frames() {
    std::lock_guard<std::mutex> hold(lock_);
    return file_->GetNoFrames();
}

uint64_t FileClip::samples() {
    std::lock_guard<std::mutex> hold(lock_);
    return file_->GetNoSamples();
}

// Under the lock: the parts `asked` into `at`, whole chunks. The frame's
// samples must fit its chunk and `audioRoom`. Returns the frame's samples.
uint32_t FileClip::readParts(uint32_t frame, const bool asked[kRoleCount], void* const at[kRoleCount],
                             uint64_t audioRoom) {
    uint32_t samples = 0;
    if (asked[kAudio]) {
        samples = file_->GetNoSamples(frame);
        // The unsigned subtraction relies on checkShape having made every audio chunk at least
        // kAudioHeaderBytes long.
        const uint64_t room = (shape_.role[kAudio].chunkSize - kAudioHeaderBytes) / kBytesPerSample;
        // Checked before ReadData, so a frame that cannot fit is refused before anything is read.
        if (samples > room) {
            throw LibraryError("frame " + std::to_string(frame) + ": the audio cadence gives " +
                                   std::to_string(samples) + " samples, the chunk holds " + std::to_string(room),
                               "", name_, 0, OXMLIB_ERROR_DAMAGED);
        }
        // The caller's array is too short: a mismatch of the arguments, as
        // NumPy's own out= refuses it (ValueError), found before anything moves.
        if (samples > audioRoom) {
            throw std::invalid_argument("out.audio holds " + std::to_string(audioRoom) + " samples, frame " +
                                        std::to_string(frame) + " has " + std::to_string(samples));
        }
    }
    // The flags start false; any asked part whose flag the library leaves false is named in the
    // error.
    bool done[kRoleCount] = {};
    FailureText text;
    file_->ReadData(frame, at[kVideo1], &done[kVideo1], at[kVideo2], &done[kVideo2], at[kKey1], &done[kKey1],
                    at[kKey2], &done[kKey2], at[kAudio], &done[kAudio]);
    // Only asked parts count, so roles left null in `at` never cause an error.
    const std::string missing = partsNotDone(asked, done);
    if (!missing.empty()) {
        throw LibraryError("frame " + std::to_string(frame) + ": " + missing + " not read in full", text.since(name_),
                           name_);
    }
    return samples;
}

FrameBlock FileClip::read(uint32_t frame) {
    // The block is taken before the lock, so only the library call runs under it.
    FrameBlock block(layout_, recycler_->take());
    bool asked[kRoleCount] = {};
    void* at[kRoleCount] = {};
    for (int r = 0; r < kRoleCount; ++r) {
        asked[r] = shape_.role[r].present;
        if (asked[r]) at[r] = block.part(r);
    }
    std::lock_guard<std::mutex> hold(lock_);
    // The block's audio part is a whole chunk, so only the chunk's room, checked in readParts,
    // limits the samples.
    block.samples = readParts(frame, asked, at, UINT64_MAX);
    return block;
}

uint32_t FileClip::readInto(uint32_t frame, void* const parts[kRoleCount], const bool direct[kRoleCount],
                            uint64_t audioRoom) {
    bool asked[kRoleCount] = {};
    void* at[kRoleCount] = {};
    std::lock_guard<std::mutex> hold(lock_);
    for (int r = 0; r < kRoleCount; ++r) {
        // A role the clip lacks is skipped even when the caller gave a buffer for it.
        asked[r] = parts[r] != nullptr && shape_.role[r].present;
        if (!asked[r]) continue;
        if (direct[r]) {
            at[r] = parts[r];
            continue;
        }
        // Made once at full frame size and reused; it is only touched under the lock, because
        // every call on this object shares it.
        if (staging_.size() == 0) staging_ = AlignedBlock(layout_.total, Fill::Unset);
        at[r] = staging_.data() + layout_.offset[r];
    }
    // Parts read through staging_ are copied out below while still under the lock, before another
    // call can reuse the buffer.
    const uint32_t samples = readParts(frame, asked, at, audioRoom);
    for (int r = 0; r < kRoleCount; ++r) {
        if (!asked[r] || direct[r]) continue;
        const RoleShape& role = shape_.role[r];
        const auto* from = static_cast<const unsigned char*>(at[r]);
        if (r == kAudio) {
            // Skips the chunk header and copies only this frame's samples, never more than
            // audioRoom, since readParts refused that case.
            std::memcpy(parts[r], from + kAudioHeaderBytes, size_t{samples} * kBytesPerSample);
        } else {
            const size_t lineBytes = r == kKey1 || r == kKey2 ? kKeyLineBytes : kVideoLineBytes;
            // Copies the lines' data without the chunk's padding: a 243-line field gives 349,920
            // bytes.
            std::memcpy(parts[r], from, size_t{role.lines} * lineBytes);
        }
    }
    return samples;
}

OxmClipFormat FileClip::format() {
    OxmClipFormat f{};
    f.size = sizeof f;
    FailureText text;
    std::lock_guard<std::mutex> hold(lock_);
    if (!OxmFile_GetFormat(*file_, &f)) throw LibraryError("the clip's format is not known", text.since(name_), name_);
    return f;
}

void FileClip::readWoven(uint32_t frame, bool key, void* rows, uint64_t stride) {
    OxmFrameBuffers buffers{};
    buffers.size = sizeof buffers;
    (key ? buffers.keyPicture : buffers.picture) = rows;
    (key ? buffers.keyPictureStride : buffers.pictureStride) = stride;
    FailureText text;
    std::lock_guard<std::mutex> hold(lock_);
    if (!OxmFile_ReadFrame(*file_, frame, &buffers)) {
        throw LibraryError("frame " + std::to_string(frame) + ": the woven " + (key ? "key" : "picture") +
                               " not read in full",
                           text.since(name_), name_);
    }
}

void FileClip::readAudio(int64_t first, uint32_t count, int bits, void* out) {
    auto* bytes = static_cast<unsigned char*>(out);
    sampleCall(first, count, "read", [&] {
        // Any bits value other than 32 takes the 16-bit read.
        return bits == 32 ? file_->ReadAudioSamples_32(first, count, bytes)
                          : file_->ReadAudioSamples_16(first, count, bytes);
    });
}

void FileClip::writeAudio(int64_t first, uint32_t count, const int32_t* samples) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(samples);
    sampleCall(first, count, "written", [&] { return file_->WriteAudioSamples_32(first, count, bytes); });
}

template <typename Call>
void FileClip::sampleCall(int64_t first, uint32_t count, const char* done, Call call) {
    std::lock_guard<std::mutex> hold(lock_);
    FailureText text;
    bool ok = false;
    try {
        ok = call();
    } catch (const char* message) {
        throw LibraryError(message, text.since(name_), name_);
    }
    if (!ok) {
        // `first` is not negative here (the callers check), so the sum fits.
        throw LibraryError("samples " + std::to_string(first) + " to " +
                               std::to_string(static_cast<uint64_t>(first) + count) +
                               " (exclusive) not " + done + " in full",
                           text.since(name_), name_);
    }
}

void FileClip::write(uint32_t frame, const void* const parts[kRoleCount]) {
    bool asked[kRoleCount] = {}, done[kRoleCount] = {};
    // A part counts as asked exactly when the caller passed a buffer for it.
    for (int r = 0; r < kRoleCount; ++r) asked[r] = parts[r] != nullptr;
    FailureText text;
    {
        // The lock covers only the library call; the error message is built after it is released.
        std::lock_guard<std::mutex> hold(lock_);
        file_->WriteData(frame, parts[kVideo1], &done[kVideo1], parts[kVideo2], &done[kVideo2], parts[kKey1],
                         &done[kKey1], parts[kKey2], &done[kKey2], parts[kAudio], &done[kAudio]);
    }
    const std::string missing = partsNotDone(asked, done);
    if (!missing.empty()) {
        throw LibraryError("frame " + std::to_string(frame) + ": " + missing + " not written in full",
                           text.since(name_), name_);
    }
}

}  // namespace oxmpy
