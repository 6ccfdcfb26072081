// The records a caller sizes itself (OxmClipLayout, OxmClipFormat): each
// starts with the `size` the caller set, so a later, longer structure stays
// compatible. One rule for taking them, one for filling them: filled aside
// and copied over only when whole, so that a failure moves nothing, and a
// longer record keeps its size and whatever follows ours.
#ifndef OXMLIB2_CLIP_SIZED_RECORD_H
#define OXMLIB2_CLIP_SIZED_RECORD_H

#include <cstring>
#include <new>

#include "OxmFile.h"
#include "base/failure.h"
#include "base/last_error.h"

namespace oxm {

// Why `record` cannot be filled: none given, or one shorter than ours.
// `what` names it ("layout", "format").
template <typename Record>
Failure checkSizedRecord(const Record* record, const char* what) {
    if (record == nullptr) return makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "no %s given", what);
    if (record->size < sizeof(Record)) {
        return makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "a %s of %u bytes; this library fills %u", what, record->size,
                           static_cast<uint32_t>(sizeof(Record)));
    }
    return Failure{};
}

// The public call `call` (whose PublicCall scope the caller holds): `fill`
// fills a zeroed record, which then replaces the caller's. A clip's raised
// text and a want of memory fail the call, having said why.
template <typename Record, typename Fill>
bool fillSizedRecord(const char* call, const PublicCall& scope, Record* record, const char* what, Fill fill) {
    const Failure refused = checkSizedRecord(record, what);
    if (refused.failed()) {
        recordFailure(call, nullptr, refused);
        return false;
    }
    Record filled{};
    try {
        fill(filled);
    } catch (const char* message) {
        if (!scope.failed()) recordFailure(call, nullptr, makeFailure(OXMLIB_ERROR_DAMAGED, 0, "%s", message));
        return false;
    } catch (const std::bad_alloc&) {
        recordFailure(call, nullptr, makeFailure(OXMLIB_ERROR_NO_MEMORY, 0, "out of memory"));
        return false;
    }
    filled.size = record->size;
    std::memcpy(record, &filled, sizeof filled);
    return true;
}

}  // namespace oxm

#endif
