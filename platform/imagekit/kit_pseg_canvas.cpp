/*
 * Keeps the picture's bytes along with a record of where non-white bytes were written, so that
 * clearing a rectangle touches only those bytes. A write charges one unit and stores the byte. For
 * a non-zero byte it also widens that line's span and enters the line in the set. A clear walks
 * the set from its first line, zeroes where its columns overlap each span, then shrinks or drops
 * the span. Both draw on one work counter through charge, and either stops with false at the first
 * charge that would pass the limit.
 */
#include "imagekit/kit_pseg_canvas.h"

#include <cstring>
#include <iterator>

namespace oxm {
namespace kit {

PsegCanvas::PsegCanvas(uint8_t* pixels, uint32_t lines, uint32_t lineBytes, uint64_t stride, uint64_t workLimit)
    : pixels(pixels), lines(lines), lineBytes(lineBytes), stride(stride), limit(workLimit),
      writtenFrom(lines, 0), writtenTo(lines, 0) {}

bool PsegCanvas::charge(uint64_t units) {
    // Compared against what is left rather than adding to spent, so nothing can wrap. Spent only
    // grows by a charge that fits, so it never passes limit and the subtraction never wraps
    // either.
    if (units > limit - spent) return false;
    spent += units;
    return true;
}

bool PsegCanvas::write(uint32_t line, uint32_t column, uint8_t value) {
    if (!charge(1)) return false;
    lineFromTop(line)[column] = value;
    // A white byte needs no clearing later.
    if (value == 0) return true;
    uint16_t& from = writtenFrom[line];
    uint16_t& to = writtenTo[line];
    // An empty span starts at this byte: a first non-zero write at column 7 gives [7, 8) and
    // enters the line in the set.
    if (from == to) {
        from = static_cast<uint16_t>(column);
        to = static_cast<uint16_t>(column + 1);
        writtenLines.insert(line);
    } else {
        if (column < from) from = static_cast<uint16_t>(column);
        if (column >= to) to = static_cast<uint16_t>(column + 1);
    }
    return true;
}

bool PsegCanvas::clear(uint32_t firstLine, uint64_t endLine, uint32_t firstColumn, uint64_t endColumn) {
    if (endLine > lines) endLine = lines;
    if (endColumn > lineBytes) endColumn = lineBytes;
    if (firstLine >= endLine || firstColumn >= endColumn) return true;
    // Only lines holding a span are visited, starting at the first one at or after firstLine.
    auto at = writtenLines.lower_bound(firstLine);
    while (at != writtenLines.end() && *at < endLine) {
        const uint32_t line = *at;
        uint16_t& from = writtenFrom[line];
        uint16_t& to = writtenTo[line];
        const uint64_t start = firstColumn > from ? firstColumn : from;
        const uint64_t end = endColumn < to ? endColumn : to;
        const uint64_t cleared = start < end ? end - start : 0;
        // Each visited line costs one unit plus the bytes zeroed. For example, span [4, 10) under
        // columns [0, 6) zeroes bytes 4 and 5 for 3 units.
        if (!charge(1 + cleared)) return false;
        if (cleared != 0) std::memset(lineFromTop(line) + start, 0, static_cast<size_t>(cleared));
        // What stays written: the span less the cleared part where that
        // leaves one span; a hole in the middle keeps the whole span, whose
        // cleared bytes are then merely cleared again.
        if (firstColumn <= from && endColumn >= to) {
            to = from;
        } else if (firstColumn <= from && endColumn > from) {
            // In that example the clear covers the span's start, so the span becomes [6, 10).
            from = static_cast<uint16_t>(endColumn);
        } else if (endColumn >= to && firstColumn < to) {
            to = static_cast<uint16_t>(firstColumn);
        }
        // erase hands back the following line, so the walk neither skips a line nor revisits one.
        at = from == to ? writtenLines.erase(at) : std::next(at);
    }
    return true;
}

}  // namespace kit
}  // namespace oxm
