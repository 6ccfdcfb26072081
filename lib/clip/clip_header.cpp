// A clip's header and stream table read from bytes; OxmParseLayout over them.
#include "clip/clip_header.h"

#include <cstring>
#include <memory>
#include <new>

#include "base/last_error.h"
#include "clip/clip_layout.h"

namespace oxm {

namespace {

// The magic as it lies in the file's first four bytes, so a prefix shorter than a header can be
// compared byte by byte without decoding anything.
constexpr char kClipMagic[4] = {'F', 'M', 'T', 'R'};

// Turns a refusal from layOutStreams into the failure the caller sees: an unknown format is
// UNSUPPORTED and every other reason is DAMAGED, with None and OffsetTooFar both taking the
// default branch.
Failure refusalFailure(LayoutRefusal refusal) {
    switch (refusal) {
        case LayoutRefusal::UnknownFormat:
            return makeFailure(OXMLIB_ERROR_UNSUPPORTED, 0, "a stream of a format this library does not read");
        case LayoutRefusal::PartialSector:
            return makeFailure(OXMLIB_ERROR_DAMAGED, 0, "a stream whose chunk size is not whole 512-byte sectors");
        default:
            return makeFailure(OXMLIB_ERROR_DAMAGED, 0, "a stream that lies beyond 4 GiB into frame record 0");
    }
}

}  // namespace

Failure readFileHeader(const unsigned char* raw, uint64_t got, FileHeader* header) {
    if (got < kFileHeaderSize) {
        // Bytes that start like a clip are a clip cut short; any other are none.
        const size_t compared = got < sizeof kClipMagic ? static_cast<size_t>(got) : sizeof kClipMagic;
        // Example: 10 bytes that begin with the magic give DAMAGED, 2 bytes that match its first
        // two also give DAMAGED, and 0 bytes give NOT_A_CLIP because there is nothing to compare.
        const bool startsLikeClip = got > 0 && std::memcmp(raw, kClipMagic, compared) == 0;
        return makeFailure(startsLikeClip ? OXMLIB_ERROR_DAMAGED : OXMLIB_ERROR_NOT_A_CLIP, 0,
                           "%llu bytes, fewer than a clip header", static_cast<unsigned long long>(got));
    }
    const FileHeader h = decodeFileHeader(raw);
    // Magic is checked before version, so a file that is not a clip is never reported as a clip of
    // an unsupported version.
    if (h.magic != kMagic) return makeFailure(OXMLIB_ERROR_NOT_A_CLIP, 0, "no clip header at the start of the file");
    if (h.version != kVersion) {
        return makeFailure(OXMLIB_ERROR_UNSUPPORTED, 0, "a clip header of version %u; this library reads version 1",
                           h.version);
    }
    if (!headerIsReadable(h)) return makeFailure(OXMLIB_ERROR_DAMAGED, 0, "a clip header with no streams");
    *header = h;
    return Failure{};
}

Failure streamTableEnd(const FileHeader& header, uint64_t* end) {
    // streamCount is signed in the file and read here as unsigned, so any negative count becomes
    // at least 2^31 and the bound below refuses it, as it refuses any count above 178956970 (a
    // table over 4 GiB).
    const uint32_t count = static_cast<uint32_t>(header.streamCount);
    uint64_t tableBytes = 0;
    // Example: 3 streams take 72 bytes, so the table ends 96 bytes into the file.
    if (!checkedMultiply(count, kDescriptorSize, &tableBytes) || tableBytes > UINT32_MAX) {
        return makeFailure(OXMLIB_ERROR_DAMAGED, 0, "the header claims %u streams, more than a file holds", count);
    }
    *end = kFileHeaderSize + tableBytes;
    return Failure{};
}

Failure readStreamTable(const FileHeader& header, const unsigned char* table, StreamDescriptor* descriptors,
                        ClipLayout* layout) {
    const uint32_t count = static_cast<uint32_t>(header.streamCount);
    // Each descriptor is decoded from its own 24-byte slot; `descriptors` must have room for
    // streamCount entries and `table` must hold streamCount * 24 bytes.
    for (uint32_t i = 0; i < count; ++i) descriptors[i] = decodeDescriptor(table + uint64_t{i} * kDescriptorSize);
    LayoutRefusal refusal = LayoutRefusal::None;
    if (!layOutStreams(header, descriptors, count, layout, &refusal)) return refusalFailure(refusal);
    return Failure{};
}

void describeLayout(const FileHeader& header, const ClipLayout& roles, OxmClipLayout* layout) {
    // Bytes per line by role index: 1440 for both video fields, 720 for both key fields, none for
    // sound.
    const uint32_t lineBytes[] = {kVideoLineBytes, kVideoLineBytes, kKeyLineBytes, kKeyLineBytes, 0};
    layout->recordBytes = header.frameRecordSize;
    layout->dataStart = header.dataStart;
    for (size_t r = 0; r < static_cast<size_t>(Role::Count); ++r) {
        const RoleLayout& role = roles.roles[r];
        OxmStreamLayout& stream = layout->streams[r];
        // Each stream record is zeroed first, so an absent role reports present 0 and no sizes.
        stream = OxmStreamLayout{};
        if (!role.present) continue;
        const bool isAudio = r == static_cast<size_t>(Role::Audio);
        stream.present = 1;
        stream.chunkBytes = role.chunkSize;
        stream.lines = isAudio ? 0 : role.lines;
        stream.bytesPerLine = lineBytes[r];
        // role.offset is the chunk's file offset in record 0, so subtracting dataStart gives its
        // place inside a record: with dataStart 4096 and a chunk at 17408, offsetInRecord is
        // 13312.
        stream.offsetInRecord = uint64_t{role.offset} - header.dataStart;
    }
}

}  // namespace oxm

bool OxmParseLayout(const void* header, size_t count, OxmClipLayout* layout) {
    static constexpr const char* kCall = "OxmParseLayout";
    oxm::PublicCall call(kCall);
    oxm::Failure why = oxm::checkLayoutArgument(layout);
    // The layout is checked before the bytes, so a bad layout wins, and the write to dataStart
    // below is only ever made to a layout that passed its check.
    if (!why.failed() && header == nullptr) why = oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "no bytes given");
    const unsigned char* bytes = static_cast<const unsigned char*>(header);
    oxm::FileHeader h{};
    // Until the header is read, the bytes needed are only the header's 24; this is what a call
    // that stops inside the header reports.
    uint64_t needed = oxm::kFileHeaderSize;
    if (!why.failed()) {
        why = oxm::readFileHeader(bytes, count, &h);
        // A file cut inside its header is damaged; bytes that stop there are
        // only the first of the file's.
        if (why.code == OXMLIB_ERROR_DAMAGED && count < oxm::kFileHeaderSize) why.code = OXMLIB_ERROR_END;
    }
    if (!why.failed()) why = oxm::streamTableEnd(h, &needed);
    // Example: 24 bytes of a header naming 3 streams fail with END and report 96 bytes needed.
    if (!why.failed() && count < needed) {
        why = oxm::makeFailure(OXMLIB_ERROR_END, 0, "%llu bytes; the header and its stream table take %llu",
                               static_cast<unsigned long long>(count), static_cast<unsigned long long>(needed));
    }
    oxm::ClipLayout roles;
    if (!why.failed()) {
        std::unique_ptr<oxm::StreamDescriptor[]> table(
            new (std::nothrow) oxm::StreamDescriptor[static_cast<uint32_t>(h.streamCount)]);
        why = table ? oxm::readStreamTable(h, bytes + oxm::kFileHeaderSize, table.get(), &roles)
                    : oxm::makeFailure(OXMLIB_ERROR_NO_MEMORY, 0, "no memory for a table of %d streams",
                                       h.streamCount);
    }
    if (why.failed()) {
        // A caller that gave too few bytes learns how many to give.
        if (why.code == OXMLIB_ERROR_END) layout->dataStart = needed;
        oxm::recordFailure(kCall, nullptr, why);
        return false;
    }
    // The result is built in a local and copied whole, so the caller's layout is changed only on
    // success (apart from dataStart on END), and the caller's own size field is kept.
    OxmClipLayout filled{};
    oxm::describeLayout(h, roles, &filled);
    filled.size = layout->size;
    std::memcpy(layout, &filled, sizeof filled);
    return true;
}
