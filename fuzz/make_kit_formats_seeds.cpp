// Seeds for oxm_fuzz_kit_formats: small pictures of YUV12C, KIPS, IAX and
// PSEG written from their layouts, each with the first byte that picks its
// name (and a KIPS picture without its palette file).
#include <cstdio>
#include <string>
#include <vector>

#include "older_kit_writers.h"

namespace {

using stilltest::Bytes;

// Puts the pick byte in front of the picture's bytes. A file that cannot be opened is skipped
// without any report, so main still returns 0.
void writeSeed(const std::string& folder, const char* name, uint8_t pick, const Bytes& picture) {
    Bytes bytes = {pick};
    bytes.insert(bytes.end(), picture.begin(), picture.end());
    const std::string path = folder + "/" + name;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const uint8_t luma[4] = {16, 100, 200, 254};
    Bytes groups;
    // Four groups sharing the same luma: for k = 0 the two signed values are -128 and 100, for k =
    // 3 they are 52 and -50.
    for (int k = 0; k < 4; ++k) {
        const Bytes g = stilltest::yuv12cGroup(luma, int8_t(-128 + 60 * k), int8_t(100 - 50 * k));
        groups.insert(groups.end(), g.begin(), g.end());
    }
    writeSeed(folder, "yuv12c_8x2", 0, stilltest::yuv12cFile(8, 2, groups));
    // The same KIPS bytes are written under three pick bytes (1, 5 and 0x81), so only the name
    // chosen by the target differs between them.
    const Bytes kips = stilltest::kipsFile(4, 2, {0, 1, 2, 3, 255, 128, 64, 32});
    writeSeed(folder, "kips_4x2", 1, kips);
    writeSeed(folder, "kips_4x2_capitals", 5, kips);
    writeSeed(folder, "kips_4x2_no_palette", 0x81, kips);
    // 1024 bytes whose values climb 0 to 255 and wrap, through the uint8_t truncation.
    Bytes iax(512 * 2);
    for (size_t i = 0; i < iax.size(); ++i) iax[i] = uint8_t(i);
    writeSeed(folder, "iax_512x2", 2, iax);
    // A comment record, a raster, a cell position and a second raster, in that order.
    const Bytes cells = stilltest::psegFile(
        stilltest::psegDescriptor(32, 8, 16, 4),
        {stilltest::psegRecord(stilltest::kPsegComment, {'c'}),
         stilltest::psegRecord(stilltest::kPsegRaster, {0xFF, 0x0F, 0xF0, 0xAA}),
         stilltest::psegCellPosition(16, 4, 16, 4, 16, 4),
         stilltest::psegRecord(stilltest::kPsegRaster, {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81})});
    writeSeed(folder, "pseg_cells", 3, cells);
    writeSeed(folder, "pseg_whole", 4,
              stilltest::psegFile(stilltest::psegDescriptor(16, 2),
                                  {stilltest::psegRecord(stilltest::kPsegRaster, {1, 2, 3, 4})}));
    return 0;
}
