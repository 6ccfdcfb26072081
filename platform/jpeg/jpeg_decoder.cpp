// The JPEG decoder of lib/still/jpeg_library.h over libjpeg-turbo.
//
// libjpeg reports fatal errors through a callback that must not return; it
// leaves through longjmp back into decodeOpenFile, which owns nothing but the
// decompressor, so no C++ object is skipped on the way. Warnings (data cut
// short, corrupt entropy data, stray bytes) leave the same way: a damaged
// picture is never handed over as if it were whole. libjpeg prints nothing:
// both of its message hooks are replaced.
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <cstring>
#include <memory>
#include <new>

#include <jpeglib.h>

#include "base/checked_size.h"
#include "base/still_limits.h"
#include "file_io.h"
#include "jpeg_library.h"

namespace oxm {
namespace jpeg {
namespace {

constexpr int32_t kFailed = -1;
constexpr uint32_t kStoredGrey = 1;
constexpr uint32_t kStoredYCbCr = 3;
constexpr size_t kReadChunk = 64 * 1024;
// Progressive files can be made of endless scans that each cost a pass over
// the picture; no real still needs more than a few dozen.
constexpr int kMaxScans = 500;
constexpr int kRowsPerCall = 16;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf escape;
};

[[noreturn]] void leave(j_common_ptr common) {
    std::longjmp(reinterpret_cast<ErrorManager*>(common->err)->escape, 1);
}

void onError(j_common_ptr common) { leave(common); }

void onMessage(j_common_ptr common, int level) {
    if (level < 0) leave(common);  // a warning: the data is damaged
}

void onOutput(j_common_ptr) {}

void onProgress(j_common_ptr common) {
    if (common->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(common)->input_scan_number > kMaxScans) {
        leave(common);
    }
}

// Feeds libjpeg from a file opened at the system seam.
struct FileSource {
    jpeg_source_mgr pub;
    OxmHandle file;
    uint64_t position;
    JOCTET buffer[kReadChunk];
};

void initSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo) {
    auto* source = reinterpret_cast<FileSource*>(cinfo->src);
    uint32_t done = 0;
    if (!platform::readAt(source->file, source->position, source->buffer, kReadChunk, &done) || done == 0) {
        // Data that ends before the picture does is damaged, not short.
        leave(reinterpret_cast<j_common_ptr>(cinfo));
    }
    source->position += done;
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = done;
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count) {
    auto* source = reinterpret_cast<FileSource*>(cinfo->src);
    while (count > 0) {
        if (source->pub.bytes_in_buffer == 0) fillInput(cinfo);
        const size_t step = static_cast<size_t>(count) < source->pub.bytes_in_buffer
                                ? static_cast<size_t>(count)
                                : source->pub.bytes_in_buffer;
        source->pub.next_input_byte += step;
        source->pub.bytes_in_buffer -= step;
        count -= static_cast<long>(step);
    }
}

void termSource(j_decompress_ptr) {}

bool storedFormIsUsable(const jpeg_decompress_struct& cinfo) {
    if (cinfo.num_components == 1) return cinfo.jpeg_color_space == JCS_GRAYSCALE;
    if (cinfo.num_components == 3) return cinfo.jpeg_color_space == JCS_YCbCr;
    return false;
}

// The bytes one output line takes, and all of them; false when they do not
// fit the record's buffer.
bool outputFits(const CoreProperties& record, uint64_t* lineBytes) {
    uint64_t pixels = 0, total = 0;
    if (!checkedMultiply(record.outputWidth, record.outputChannels, &pixels)) return false;
    *lineBytes = pixels + record.outputPadding;
    if (!checkedMultiply(*lineBytes, record.outputHeight, &total)) return false;
    return record.outputBuffer != nullptr && total <= record.outputBufferBytes;
}

// Runs libjpeg over an open file. Holds nothing that needs a destructor, as
// a longjmp may leave it from any libjpeg call.
bool decodeOpenFile(CoreProperties* record, ReadMode mode, FileSource* source) {
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    jpeg_progress_mgr progress;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = onError;
    errors.pub.emit_message = onMessage;
    errors.pub.output_message = onOutput;
    if (setjmp(errors.escape) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    progress.progress_monitor = onProgress;
    cinfo.progress = &progress;
    source->pub.init_source = initSource;
    source->pub.fill_input_buffer = fillInput;
    source->pub.skip_input_data = skipInput;
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = termSource;
    source->pub.bytes_in_buffer = 0;
    source->pub.next_input_byte = nullptr;
    cinfo.src = &source->pub;

    jpeg_read_header(&cinfo, TRUE);
    if (!storedFormIsUsable(cinfo) || !stillSizeIsSane(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const uint32_t channels = static_cast<uint32_t>(cinfo.num_components);
    if (mode == ReadMode::Parameters) {
        record->imageWidth = cinfo.image_width;
        record->imageHeight = cinfo.image_height;
        record->imageChannels = channels;
        record->imageColourSpace = channels == 1 ? kStoredGrey : kStoredYCbCr;
        jpeg_destroy_decompress(&cinfo);
        return true;
    }

    // The file may have changed since its parameters were read: the output
    // the caller laid out must match what this file holds.
    uint64_t lineBytes = 0;
    if (record->outputWidth != cinfo.image_width || record->outputHeight != cinfo.image_height ||
        record->outputChannels != channels || record->imageColourSpace != kColourAsStored ||
        record->outputColourSpace != kColourAsStored || !outputFits(*record, &lineBytes)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.out_color_space = cinfo.jpeg_color_space;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_width != record->outputWidth || cinfo.output_height != record->outputHeight ||
        static_cast<uint32_t>(cinfo.output_components) != channels) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    JSAMPROW rows[kRowsPerCall];
    while (cinfo.output_scanline < cinfo.output_height) {
        const uint32_t first = cinfo.output_scanline;
        uint32_t count = cinfo.output_height - first;
        if (count > kRowsPerCall) count = kRowsPerCall;
        for (uint32_t i = 0; i < count; ++i) rows[i] = record->outputBuffer + (first + i) * lineBytes;
        jpeg_read_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_decompress(&cinfo);
    record->imageWidth = cinfo.image_width;
    record->imageHeight = cinfo.image_height;
    record->imageChannels = channels;
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

int32_t initialise(CoreProperties* record) {
    if (record == nullptr) return kFailed;
    *record = CoreProperties{};
    return kOk;
}

int32_t read(CoreProperties* record, ReadMode mode) {
    if (record == nullptr || record->path == nullptr) return kFailed;
    if (mode != ReadMode::Parameters && mode != ReadMode::WholeImage) return kFailed;
    std::unique_ptr<FileSource> source(new (std::nothrow) FileSource);
    if (!source) return kFailed;
    source->file = platform::openFile(record->path, platform::kGenericRead,
                                      platform::kShareRead | platform::kShareWrite,
                                      platform::Disposition::OpenExisting,
                                      platform::kAttributeNormal | platform::kSequentialScan)
                       .release();
    source->position = 0;
    if (source->file == OXM_NO_HANDLE) return kFailed;
    const bool ok = decodeOpenFile(record, mode, source.get());
    platform::closeFile(source->file);
    return ok ? kOk : kFailed;
}

int32_t release(CoreProperties* record) {
    if (record == nullptr) return kFailed;
    *record = CoreProperties{};
    return kOk;
}

}  // namespace jpeg
}  // namespace oxm
