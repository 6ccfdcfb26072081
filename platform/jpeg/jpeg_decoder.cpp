// The JPEG decoder of lib/ports/jpeg_library.h over libjpeg-turbo, reading
// from the record's source.
//
// libjpeg reports fatal errors through a callback that must not return; it
// leaves through longjmp back into decodeSource, which owns nothing but the
// decompressor, so no C++ object is skipped on the way. The reason goes with
// it, in the error manager. Warnings (data cut
// short, corrupt entropy data, stray bytes) leave the same way: a damaged
// picture is never handed over as if it were whole. libjpeg prints nothing:
// both of its message hooks are replaced.
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <cstring>
#include <memory>
#include <new>

#include <jpeglib.h>

#include "base/failure.h"
#include "base/checked_size.h"
#include "base/still_limits.h"
#include "jpeg_library.h"

namespace oxm {
namespace jpeg {
namespace {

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
    Failure why;  // filled before every escape
};

[[noreturn]] void leave(j_common_ptr common) {
    std::longjmp(reinterpret_cast<ErrorManager*>(common->err)->escape, 1);
}

// Keeps libjpeg's own text of the message it is reporting.
void keepMessage(j_common_ptr common) {
    auto* errors = reinterpret_cast<ErrorManager*>(common->err);
    char text[JMSG_LENGTH_MAX] = "";
    common->err->format_message(common, text);
    errors->why = makeFailure(OXMLIB_ERROR_DAMAGED, 0, "JPEG: %s", text);
}

void onError(j_common_ptr common) {
    keepMessage(common);
    leave(common);
}

void onMessage(j_common_ptr common, int level) {
    if (level < 0) onError(common);  // a warning: the data is damaged
}

void onOutput(j_common_ptr) {}

void onProgress(j_common_ptr common) {
    if (common->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(common)->input_scan_number > kMaxScans) {
        reinterpret_cast<ErrorManager*>(common->err)->why =
            makeFailure(OXMLIB_ERROR_DAMAGED, 0, "JPEG: more than %d scans", kMaxScans);
        leave(common);
    }
}

// Feeds libjpeg from the record's source.
struct SourceFeed {
    jpeg_source_mgr pub;
    kit::Source* source;
    uint64_t position;
    JOCTET buffer[kReadChunk];
};

void initSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo) {
    auto* source = reinterpret_cast<SourceFeed*>(cinfo->src);
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    const uint64_t size = source->source->size();
    if (source->position >= size) {
        // Data that ends before the picture does is damaged, not short.
        errors->why = makeFailure(OXMLIB_ERROR_DAMAGED, 0, "JPEG: the data ends before the picture does");
        leave(reinterpret_cast<j_common_ptr>(cinfo));
    }
    const uint64_t left = size - source->position;
    const uint32_t done = static_cast<uint32_t>(left < kReadChunk ? left : kReadChunk);
    const Failure read = source->source->readAt(source->position, source->buffer, done);
    if (!read.ok()) {
        errors->why = read;
        leave(reinterpret_cast<j_common_ptr>(cinfo));
    }
    source->position += done;
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = done;
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count) {
    auto* source = reinterpret_cast<SourceFeed*>(cinfo->src);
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

// Runs libjpeg over the record's source. Holds nothing that needs a
// destructor, as a longjmp may leave it from any libjpeg call.
Failure decodeSource(CoreProperties* record, ReadMode mode, SourceFeed* source, ErrorManager& errors) {
    jpeg_decompress_struct cinfo;
    jpeg_progress_mgr progress;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = onError;
    errors.pub.emit_message = onMessage;
    errors.pub.output_message = onOutput;
    if (setjmp(errors.escape) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return errors.why;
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
    if (!storedFormIsUsable(cinfo)) {
        const int components = cinfo.num_components;
        jpeg_destroy_decompress(&cinfo);
        return makeFailure(OXMLIB_ERROR_UNSUPPORTED, 0,
                       "JPEG: %d components stored as other than grey or YCbCr are not taken", components);
    }
    if (!stillSizeIsSane(cinfo.image_width, cinfo.image_height)) {
        const uint32_t width = cinfo.image_width, height = cinfo.image_height;
        jpeg_destroy_decompress(&cinfo);
        return makeFailure(OXMLIB_ERROR_UNSUPPORTED, 0, "JPEG: %u x %u passes the largest still, %u on a side", width,
                       height, kMaxStillSide);
    }
    const uint32_t channels = static_cast<uint32_t>(cinfo.num_components);
    if (mode == ReadMode::Parameters) {
        record->imageWidth = cinfo.image_width;
        record->imageHeight = cinfo.image_height;
        record->imageChannels = channels;
        record->imageColourSpace = channels == 1 ? kStoredGrey : kStoredYCbCr;
        jpeg_destroy_decompress(&cinfo);
        return Failure{};
    }

    // The file may have changed since its parameters were read: the output
    // the caller laid out must match what this file holds.
    uint64_t lineBytes = 0;
    if (record->outputWidth != cinfo.image_width || record->outputHeight != cinfo.image_height ||
        record->outputChannels != channels || record->imageColourSpace != kColourAsStored ||
        record->outputColourSpace != kColourAsStored || !outputFits(*record, &lineBytes)) {
        jpeg_destroy_decompress(&cinfo);
        return makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "JPEG: the output laid out does not match the picture");
    }
    cinfo.out_color_space = cinfo.jpeg_color_space;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_width != record->outputWidth || cinfo.output_height != record->outputHeight ||
        static_cast<uint32_t>(cinfo.output_components) != channels) {
        jpeg_destroy_decompress(&cinfo);
        return makeFailure(OXMLIB_ERROR_UNSUPPORTED, 0, "JPEG: the decoder would change the picture's size");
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
    return Failure{};
}

}  // namespace

Failure initialise(CoreProperties* record) {
    if (record == nullptr) return makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "JPEG: no record");
    *record = CoreProperties{};
    return Failure{};
}

Failure read(CoreProperties* record, ReadMode mode) {
    if (record == nullptr || record->source == nullptr) return makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "JPEG: no source");
    if (mode != ReadMode::Parameters && mode != ReadMode::WholeImage) {
        return makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "JPEG: no such read");
    }
    std::unique_ptr<SourceFeed> feed(new (std::nothrow) SourceFeed);
    std::unique_ptr<ErrorManager> errors(new (std::nothrow) ErrorManager);
    if (!feed || !errors) return makeFailure(OXMLIB_ERROR_NO_MEMORY, 0, "JPEG: no memory for the decoder");
    feed->source = record->source;
    feed->position = 0;
    return decodeSource(record, mode, feed.get(), *errors);
}

void release(CoreProperties* record) {
    if (record != nullptr) *record = CoreProperties{};
}

}  // namespace jpeg
}  // namespace oxm
