// Writes the seed corpus of the still fuzz target: every tool-made image of
// the still tests (see tests/still/fixtures/make_fixtures.sh) whose extension
// the target can pick, as that pick byte followed by the file, and files this
// program makes itself for the paths those miss: BMP in every header size and
// coding, PNG of every colour type and depth through libpng, GIF through
// giflib, netpbm of every kind, and RISC OS sprites. A JPEG fixture goes in
// twice: under its own name's pick and under "bmp", where the decoder rather
// than the name decides.
#include <dirent.h>
#include <gif_lib.h>
#include <png.h>

#include <cstdint>
#include <cstring>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bmp_writer.h"
#include "sprite_writer.h"
#include "still_extensions.h"

namespace {

// Writes the pick byte, then the file. It returns the stream's state, so a failed open or write
// comes back false.
bool writeSeed(const std::string& dir, const std::string& name, int pick, const std::vector<char>& bytes) {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.put(static_cast<char>(pick));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Counts the made seeds whose extension had a pick; main adds it to the fixture count to decide
// whether anything was written at all.
int gMadeWritten = 0;

// A seed made here, unless its extension is outside the family chosen.
bool writeSeed(const std::string& dir, const std::string& name, const char* extension,
               const std::vector<uint8_t>& bytes) {
    const int pick = oxmfuzz::stillExtensionPick(extension);
    // An extension the target cannot pick counts as success, so it does not turn ok false, and it
    // is not counted in gMadeWritten.
    if (pick < 0) return true;
    ++gMadeWritten;
    return writeSeed(dir, name, pick, std::vector<char>(bytes.begin(), bytes.end()));
}

// Small pictures' pixels: a pattern, so that runs and literals both occur.
uint8_t patternAt(uint32_t x, uint32_t y, uint32_t channel) { return uint8_t((x * 37 + y * 91 + channel * 53) & 0xFF); }

// Makes 8 header sizes times 6 depths, 48 files, plus 2 run-length files, 50 in all, each 6 x 3.
std::vector<std::vector<uint8_t>> bitmapSeeds() {
    std::vector<std::vector<uint8_t>> files;
    for (uint32_t header : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u}) {
        for (uint16_t bits : {1, 4, 8, 16, 24, 32}) {
            stilltest::BmpFields s;
            s.headerBytes = header;
            s.width = 6;
            // Only the 8-bit files get a negative height, so both row orders of the format occur.
            s.height = (bits == 8) ? -3 : 3;
            s.bits = bits;
            if (bits <= 8) {
                // The palette has 2 entries at 1 bit and is capped at 16 at 4 and 8 bits; entry k
                // is k * 0x0F0E0D.
                for (uint32_t k = 0; k < (1u << bits) && k < 16; ++k) s.palette.push_back(k * 0x0F0E0D);
                s.coloursUsed = uint32_t(s.palette.size());
            }
            if (bits == 16 || bits == 32) {
                // With 16 and 32 bits the masks always go in, but the compression is 0 for header
                // sizes 12, 16 and 64 and 3 for the rest.
                s.compression = header == 12 || header == 16 || header == 64 ? 0 : 3;
                s.masks = bits == 16 ? std::vector<uint32_t>{0xF800, 0x07E0, 0x001F, 0}
                                     : std::vector<uint32_t>{0xFF0000, 0xFF00, 0xFF, 0xFF000000};
            }
            std::vector<std::vector<uint8_t>> lines(3);
            for (uint32_t y = 0; y < 3; ++y) {
                // Each line holds (6 * bits + 7) / 8 bytes of pattern: 1 at 1 bit, 3 at 4 bits, 18
                // at 24 bits, 24 at 32 bits.
                for (uint32_t x = 0; x < (6u * bits + 7) / 8; ++x) lines[y].push_back(patternAt(x, y, 0));
            }
            s.pixels = stilltest::paddedLines(lines);
            files.push_back(stilltest::bmpFile(s));
        }
    }
    // Run-length coding with every escape, at 8 and at 4 bits.
    for (uint32_t compression : {1u, 2u}) {
        stilltest::BmpFields s;
        s.width = 6;
        s.height = 3;
        // Compression 1 is paired with 8 bits and 2 with 4 bits. The pixel bytes below are a
        // hand-written code stream, not raw pixels.
        s.bits = compression == 1 ? 8 : 4;
        s.compression = compression;
        s.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
        s.pixels = {3, 1, 0, 3, 0x23, 0x20, 0, 0, 0, 0, 0, 2, 2, 1, 4, 0x33, 0, 1};
        files.push_back(stilltest::bmpFile(s));
    }
    return files;
}

// A PNG through libpng of the given colour type and depth, 6 x 3, perhaps
// interlaced, perhaps with a transparency chunk.
std::vector<uint8_t> pngSeed(int colourType, int depth, bool interlaced, bool transparency) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Any libpng error jumps back here, and the seed becomes an empty vector, which is still
    // written as a file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // All output is appended to out through png_get_io_ptr, so no file is involved.
    png_set_write_fn(png, &out, [](png_structp p, png_bytep data, png_size_t n) {
        auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
    }, nullptr);
    const uint32_t width = 6, height = 3;
    png_set_IHDR(png, info, width, height, depth, colourType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int k = 0; k < 16; ++k) palette[k] = {uint8_t(k * 16), uint8_t(255 - k * 16), uint8_t(k * 7)};
    // The palette holds 1 << depth entries below depth 4 and 16 from there on: 2, 4, 16, 16 for
    // depths 1, 2, 4, 8.
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, depth < 4 ? (1 << depth) : 16);
    if (transparency) {
        png_byte alphas[2] = {0, 128};
        png_color_16 key = {0, 1, 1, 1, 1};
        png_set_tRNS(png, info, alphas, 2, &key);
    }
    png_write_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<uint8_t> row(rowBytes);
    // Returns 7 for an Adam7 image and 1 otherwise. Every pass writes all three rows again, as
    // libpng expects for interlaced rows.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t y = 0; y < height; ++y) {
            for (size_t x = 0; x < rowBytes; ++x) row[x] = patternAt(uint32_t(x), y, 0);
            if (colourType == PNG_COLOR_TYPE_PALETTE && depth == 8) {
                // At depth 8 each index is masked to 0..15 so it stays inside the 16-entry
                // palette.
                for (size_t x = 0; x < rowBytes; ++x) row[x] &= 15;
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Yields 15 grey, 12 palette, 6 RGB and 4 each of the two alpha types, 41 files in all.
std::vector<std::vector<uint8_t>> pngSeeds() {
    std::vector<std::vector<uint8_t>> files;
    const struct {
        int type;
        std::vector<int> depths;
    } kinds[] = {{PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}}, {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},
                 {PNG_COLOR_TYPE_RGB, {8, 16}}, {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
                 {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}}};
    for (const auto& kind : kinds) {
        for (int depth : kind.depths) {
            for (bool interlaced : {false, true}) files.push_back(pngSeed(kind.type, depth, interlaced, false));
            // A transparency chunk is only tried on colour types without an alpha channel, and
            // only non-interlaced.
            if ((kind.type & PNG_COLOR_MASK_ALPHA) == 0) files.push_back(pngSeed(kind.type, depth, false, true));
        }
    }
    return files;
}

// A GIF through giflib: 6 x 3, its palette global or its own, plain or interlaced.
std::vector<uint8_t> gifSeed(bool localPalette, bool interlaced) {
    std::vector<uint8_t> out;
    int error = 0;
    // The callback appends every chunk to out through UserData and reports all n bytes taken.
    GifFileType* gif = EGifOpen(&out, [](GifFileType* g, const GifByteType* data, int n) {
        auto* o = static_cast<std::vector<uint8_t>*>(g->UserData);
        o->insert(o->end(), data, data + n);
        return n;
    }, &error);
    if (gif == nullptr) return {};
    GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifSetGifVersion(gif, true);
    // The map sits either on the screen or on the image, never both, so each palette placement is
    // exercised.
    EGifPutScreenDesc(gif, 6, 3, 2, 0, localPalette ? nullptr : map);
    EGifPutImageDesc(gif, 0, 0, 6, 3, interlaced, localPalette ? map : nullptr);
    GifPixelType line[6];
    for (uint32_t y = 0; y < 3; ++y) {
        // Each pixel is (x + y) & 3, an index into the four colours.
        for (uint32_t x = 0; x < 6; ++x) line[x] = GifPixelType((x + y) & 3);
        EGifPutLine(gif, line, 6);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

std::vector<uint8_t> textBytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_still_load_seeds DIR\n");
        return 2;
    }
    const std::string out = argv[1];
    const std::string fixtures = OXM_STILL_FIXTURES;
    DIR* dir = ::opendir(fixtures.c_str());
    if (dir == nullptr) return 1;
    int written = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const size_t dot = name.rfind('.');
        // Skips names with no dot or a leading dot, which also drops "." and "..".
        if (dot == std::string::npos || dot == 0) continue;
        std::string extension = name.substr(dot + 1);
        if (extension == "dat") extension = "jpg";  // a JPEG under no image name
        const int pick = oxmfuzz::stillExtensionPick(extension.c_str());
        if (pick < 0) continue;
        std::ifstream in(fixtures + "/" + name, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!writeSeed(out, name, pick, bytes)) return 1;
        const int asBitmap = oxmfuzz::stillExtensionPick("bmp");
        // A JPEG fixture is written a second time under the "bmp" pick, when that pick exists.
        if (extension == "jpg" && asBitmap >= 0 && !writeSeed(out, name + ".as-bmp", asBitmap, bytes)) return 1;
        ++written;
    }
    ::closedir(dir);

    // One counter runs through every family, so every made file gets its own name.
    int made = 0;
    bool ok = true;
    for (const auto& file : bitmapSeeds()) ok &= writeSeed(out, "made-bmp-" + std::to_string(made++), "bmp", file);
    for (const auto& file : pngSeeds()) ok &= writeSeed(out, "made-png-" + std::to_string(made++), "png", file);
    for (bool local : {false, true}) {
        for (bool interlaced : {false, true}) {
            ok &= writeSeed(out, "made-gif-" + std::to_string(made++), "gif", gifSeed(local, interlaced));
        }
    }
    // Literals of std::string, so that the samples' zero bytes stay.
    using namespace std::string_literals;
    const std::string netpbm[] = {"P1\n# c\n6 2\n010101 101010\n"s, "P2\n6 1 1000\n0 1 2 500 999 1000\n"s,
                                  "P3\n2 1 65535\n0 1 2 65535 32768 7\n"s, "P4\n6 2\n\xA8\x54"s,
                                  "P5\n6 1\n65535\n\x00\x01\x80\x00\xff\xff\x12\x34\x56\x78\x9a\xbc"s,
                                  "P6\n2 1\n255\n\x01\x02\x03\x04\x05\x06"s};
    for (const std::string& text : netpbm) {
        // The extension follows made's parity. After 50 BMP, 41 PNG and 4 GIF seeds made is 95, so
        // the first netpbm file goes under "pgm", the next under "ppm", and so on.
        const char* extension = made % 2 ? "pgm" : "ppm";
        ok &= writeSeed(out, "made-pnm-" + std::to_string(made++), extension, textBytes(text));
    }
    const stilltest::SpriteFields sprites[] = {
        {28, 8, 6, 2, {0xFF0000, 0x00FF00}, {0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0}},
        {12, 4, 6, 1, {}, {0, 1, 2, 3, 4, 5}},
        {stilltest::newSpriteMode(6), 32, 2, 1, {}, {0x0000FF, 0x302010}},
        {stilltest::newSpriteMode(5), 16, 2, 1, {}, {0x001F, 0x7C00}},
        {stilltest::newSpriteMode(2), 2, 6, 1, {0, 0xFF, 0xFF00, 0xFF0000}, {0, 1, 2, 3, 2, 1}}};
    for (const auto& sprite : sprites) {
        ok &= writeSeed(out, "made-spr-" + std::to_string(made++), "spr", stilltest::spriteFile(sprite));
    }
    // Exits 0 only when at least one seed was written and every made write succeeded; a failed
    // fixture write already returned 1.
    return written + gMadeWritten > 0 && ok ? 0 : 1;
}
