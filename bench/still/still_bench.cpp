// Side by side in one run:
//  - ConvertBgrRowToUyvy over whole SD pictures vs libyuv RGB24ToARGB +
//    ARGBToUYVY, apart and picture by picture in turns, and the row of each
//    instruction level on its own; on a busy machine run with --benchmark_repetitions=9
//    --benchmark_enable_random_interleaving=true and compare medians;
//  - a JPEG still loaded and read once vs a plain libjpeg-turbo decode of the
//    same file to YCbCr;
//  - one frame read of a held palette still and a held JPEG still vs a
//    memcpy of the same output size, also in turns with the ratio, and the
//    palette read at each instruction level;
//  - the kit's decode of a PNG and of a 24-bit BMP (header, pixels) vs
//    libpng's own decode and a plain reader of the same file, in turns with
//    the ratio, and the whole still load of each for scale.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <libyuv.h>
#include <png.h>
#include <unistd.h>

#include "cpu_features.h"
#include "file_io.h"
#include "still/bgr_row.h"
#include "image_kit.h"
#include "still/oxm_file_still.h"

namespace {

constexpr int kWidth = 720;

// Fills a picture with reproducible noise, so every run and every benchmark converts the same
// bytes. A linear congruential step advances the seed once per byte, and its top eight bits are
// XORed with the pixel index taken mod 251. For example, at k = 0 the seed becomes 1103527590, its
// top byte is 65, and 0 ^ 65 gives 65.
std::vector<uint8_t> bgrPicture(int width, int height) {
    std::vector<uint8_t> bgr(size_t(width) * height * 3);
    uint32_t seed = 1;
    for (size_t k = 0; k < bgr.size(); ++k) {
        seed = seed * 1103515245u + 12345u;
        bgr[k] = static_cast<uint8_t>((k / 3 % 251) ^ (seed >> 24));
    }
    return bgr;
}

using BgrRow = void (*)(const uint8_t*, uint8_t*, uint32_t);

// Converts the picture one row at a time through the given row function. Each BGR row is kWidth *
// 3 bytes, and each UYVY row is kWidth * 2 bytes, two bytes per pixel.
void convertPicture(BgrRow row, const std::vector<uint8_t>& bgr, std::vector<uint8_t>& uyvy, int height) {
    for (int y = 0; y < height; ++y) {
        row(bgr.data() + size_t(y) * kWidth * 3, uyvy.data() + size_t(y) * kWidth * 2, kWidth);
    }
}

// The libyuv route goes through a whole ARGB picture, four bytes per pixel, which the second call
// reads back. Its time therefore includes writing and reading that intermediate buffer as well as
// the conversion.
void libyuvPicture(const std::vector<uint8_t>& bgr, std::vector<uint8_t>& argb, std::vector<uint8_t>& uyvy,
                   int height) {
    libyuv::RGB24ToARGB(bgr.data(), kWidth * 3, argb.data(), kWidth * 4, kWidth, height);
    libyuv::ARGBToUYVY(argb.data(), kWidth * 4, uyvy.data(), kWidth * 2, kWidth, height);
}

// Times the library row converter alone over one picture. The height comes from the benchmark
// argument.
void BM_ConvertBgrRowToUyvy(benchmark::State& state) {
    const int height = static_cast<int>(state.range(0));
    const std::vector<uint8_t> bgr = bgrPicture(kWidth, height);
    std::vector<uint8_t> uyvy(size_t(kWidth) * height * 2);
    for (auto _ : state) {
        convertPicture(oxm::ConvertBgrRowToUyvy, bgr, uyvy, height);
        benchmark::DoNotOptimize(uyvy.data());
    }
    // Items are pixels, so the reported rate is pixels per second. A 576-line picture counts 720 *
    // 576 = 414720 per iteration.
    state.SetItemsProcessed(state.iterations() * kWidth * height);
}
// The two picture heights run as separate cases.
BENCHMARK(BM_ConvertBgrRowToUyvy)->Arg(486)->Arg(576);

void BM_LibyuvRgb24ToUyvy(benchmark::State& state) {
    const int height = static_cast<int>(state.range(0));
    const std::vector<uint8_t> bgr = bgrPicture(kWidth, height);
    std::vector<uint8_t> argb(size_t(kWidth) * height * 4), uyvy(size_t(kWidth) * height * 2);
    for (auto _ : state) {
        libyuvPicture(bgr, argb, uyvy, height);
        benchmark::DoNotOptimize(uyvy.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * height);
}
BENCHMARK(BM_LibyuvRgb24ToUyvy)->Arg(486)->Arg(576);

// Ours and the peer picture by picture in turns, so that a busy machine
// slows both alike; `peer_over_ours` above 1 means ours is faster.
void BM_BgrPictureOursAgainstLibyuv(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    // Both sides read the same source picture but write to separate outputs, so neither side's
    // writes warm or overwrite the other's destination.
    const int height = static_cast<int>(state.range(0));
    const std::vector<uint8_t> bgr = bgrPicture(kWidth, height);
    std::vector<uint8_t> argb(size_t(kWidth) * height * 4), ours(size_t(kWidth) * height * 2), peer(ours.size());
    Clock::duration oursTime{}, peerTime{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        convertPicture(oxm::ConvertBgrRowToUyvy, bgr, ours, height);
        benchmark::DoNotOptimize(ours.data());
        const Clock::time_point middle = Clock::now();
        libyuvPicture(bgr, argb, peer, height);
        benchmark::DoNotOptimize(peer.data());
        // The totals are added only after both halves have run, so the bookkeeping stays out of
        // the measured intervals.
        oursTime += middle - start;
        peerTime += Clock::now() - middle;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ours_us"] = std::chrono::duration<double, std::micro>(oursTime).count() / iterations;
    state.counters["peer_us"] = std::chrono::duration<double, std::micro>(peerTime).count() / iterations;
    // The ratio uses the totals, not per-iteration means, so it is the same as the ratio of the
    // two counters above. For example, 3 ms of peer time against 2 ms of ours gives 1.5.
    state.counters["peer_over_ours"] =
        std::chrono::duration<double>(peerTime).count() / std::chrono::duration<double>(oursTime).count();
}
BENCHMARK(BM_BgrPictureOursAgainstLibyuv)->Arg(486)->Arg(576);

// Each row this processor runs, over a 720 x 576 picture: the family's row
// of each instruction level.
void BM_BgrRowEach(benchmark::State& state) {
    // The argument indexes kAllLevels, and DenseRange below covers every index from 0 to kLevels -
    // 1.
    const oxm::cpu::Level level = oxm::cpu::kAllLevels[state.range(0)];
    const BgrRow row = oxm::cpu::rowAt(oxm::kBgrToUyvyRows, level);
    // A null row means this level has no row in the family or the processor lacks it. The case is
    // reported as skipped rather than timed.
    if (row == nullptr) {
        state.SkipWithError("no row of this level, or not on this processor");
        return;
    }
    const int height = 576;
    const std::vector<uint8_t> bgr = bgrPicture(kWidth, height);
    std::vector<uint8_t> uyvy(size_t(kWidth) * height * 2);
    for (auto _ : state) {
        convertPicture(row, bgr, uyvy, height);
        benchmark::DoNotOptimize(uyvy.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * height);
    // The label names the level, because the numeric argument alone does not say which level ran.
    state.SetLabel(oxm::cpu::levelName(level));
}
BENCHMARK(BM_BgrRowEach)->DenseRange(0, oxm::cpu::kLevels - 1);


// A 720 x 576 colour JPEG written once per sampling, and a 720 x 576 8-bit
// bitmap, in a scratch folder.
struct Files {
    // Every path lies inside the one scratch folder, so the destructor can remove the five files
    // and then the emptied folder.
    std::string folder, jpeg420, jpeg444, bitmap, png, bitmap24;
    Files() {
        // The pattern must be a writable array, because mkdtemp replaces the trailing XXXXXX in
        // place.
        char pattern[] = "/tmp/oxm-still-bench-XXXXXX";
        folder = mkdtemp(pattern);
        jpeg420 = folder + "/still420.jpg";
        jpeg444 = folder + "/still444.jpg";
        bitmap = folder + "/still8.bmp";
        png = folder + "/still.png";
        bitmap24 = folder + "/still24.bmp";
        // A luma factor of 2, with the chroma factors left at 1 by jpeg_set_defaults, gives 4:2:0.
        // A factor of 1 gives 4:4:4.
        writeJpeg(jpeg420, 2);
        writeJpeg(jpeg444, 1);
        writeBitmap(bitmap);
        writePng(png);
        writeBitmap24(bitmap24);
    }
    // The files are removed by name before the folder, because rmdir only removes an empty
    // directory.
    ~Files() {
        std::remove(jpeg420.c_str());
        std::remove(jpeg444.c_str());
        std::remove(bitmap.c_str());
        std::remove(png.c_str());
        std::remove(bitmap24.c_str());
        rmdir(folder.c_str());
    }
    static void writeJpeg(const std::string& path, int lumaSampling) {
        const std::vector<uint8_t> bgr = bgrPicture(kWidth, 576);
        FILE* out = std::fopen(path.c_str(), "wb");
        jpeg_compress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        jpeg_stdio_dest(&cinfo, out);
        cinfo.image_width = kWidth;
        cinfo.image_height = 576;
        cinfo.input_components = 3;
        // The noise buffer is B, G, R, so libjpeg-turbo's BGR input space is used and no
        // reordering copy is needed before compressing.
        cinfo.in_color_space = JCS_EXT_BGR;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 90, TRUE);
        // These factors must be set after jpeg_set_defaults, which would otherwise reset them, and
        // before jpeg_start_compress, which fixes the layout.
        cinfo.comp_info[0].h_samp_factor = lumaSampling;
        cinfo.comp_info[0].v_samp_factor = lumaSampling;
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            // jpeg_write_scanlines takes a non-const row pointer, hence the cast. The source rows
            // are only read.
            JSAMPROW row = const_cast<uint8_t*>(bgr.data()) + size_t(cinfo.next_scanline) * kWidth * 3;
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        std::fclose(out);
    }
    static void writePng(const std::string& path) {
        const std::vector<uint8_t> bgr = bgrPicture(kWidth, 576);
        FILE* out = std::fopen(path.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, out);
        png_set_IHDR(png, info, kWidth, 576, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // The rows in memory are B, G, R. This call makes libpng swap them, so the file holds
        // ordinary RGB.
        png_set_bgr(png);
        for (int y = 0; y < 576; ++y) png_write_row(png, bgr.data() + size_t(y) * kWidth * 3);
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
    }
    static void writeBitmap24(const std::string& path) {
        const std::vector<uint8_t> bgr = bgrPicture(kWidth, 576);
        std::vector<uint8_t> b = {'B', 'M'};
        // The 24-bit file needs no row padding, because 720 * 3 = 2160 is a multiple of four. The
        // pixel data is therefore exactly the picture, and the file size is 54 header bytes plus
        // 1244160.
        put32(b, 54 + uint32_t(bgr.size()));
        put32(b, 0);
        put32(b, 54);
        put32(b, 40);
        put32(b, kWidth);
        // A positive height makes the lines bottom-up, so the first stored line is the picture's
        // last row.
        put32(b, 576);
        b.insert(b.end(), {1, 0, 24, 0});
        // The remaining header fields are no compression, the image size, the two resolution
        // fields, and zero palette counts.
        for (uint32_t v : {0u, uint32_t(bgr.size()), 2835u, 2835u, 0u, 0u}) put32(b, v);
        b.insert(b.end(), bgr.begin(), bgr.end());
        FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(b.data(), 1, b.size(), out);
        std::fclose(out);
    }
    static void put32(std::vector<uint8_t>& b, uint32_t v) {
        // Writes the value little-endian, low byte first, as BMP header fields are stored.
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    }
    static void writeBitmap(const std::string& path) {
        // An 8-bit row of 720 bytes is already a multiple of four, so the data is one byte per
        // pixel with no padding.
        const uint32_t data = kWidth * 576;
        std::vector<uint8_t> b = {'B', 'M'};
        put32(b, 54 + 1024 + data);
        put32(b, 0);
        // The pixels start after the 54-byte header and a 1024-byte palette of 256 four-byte
        // entries.
        put32(b, 54 + 1024);
        put32(b, 40);
        put32(b, kWidth);
        put32(b, 576);
        b.insert(b.end(), {1, 0, 8, 0});
        put32(b, 0);
        put32(b, data);
        put32(b, 2835);
        put32(b, 2835);
        put32(b, 256);
        put32(b, 0);
        // Each palette entry is stored as blue, green, red and a zero byte.
        for (int k = 0; k < 256; ++k) b.insert(b.end(), {uint8_t(k), uint8_t(255 - k), uint8_t(k * 7), 0});
        // The index pattern changes with both position and line, so the palette lookups are not
        // uniform.
        for (uint32_t k = 0; k < data; ++k) b.push_back(uint8_t(k * 13 + k / kWidth));
        FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(b.data(), 1, b.size(), out);
        std::fclose(out);
    }
};

// The function-local static writes the files on first use only. Benchmarks that never ask for them
// never create the folder, and the destructor removes everything at program exit.
Files& files() {
    static Files f;
    return f;
}

// Any argument other than 420 selects the 4:4:4 file.
const std::string& jpegFor(int sampling) { return sampling == 420 ? files().jpeg420 : files().jpeg444; }

// Reads frame 0 into the video buffer only; every other output and flag is null. Aborting on an
// unread frame keeps a silent failure from being timed as a fast read.
void readOnce(OxmFile& clip, std::vector<uint8_t>& video) {
    bool done = false;
    clip.ReadData(0, video.data(), &done, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!done) std::abort();
}

// The still is constructed inside the loop, so each iteration pays for opening and decoding the
// file as well as the read.
void BM_StillJpegLoadAndRead(benchmark::State& state) {
    const std::string& path = jpegFor(static_cast<int>(state.range(0)));
    // The output is UYVY, two bytes per pixel, which is 829440 bytes for 720 x 576.
    std::vector<uint8_t> video(size_t(kWidth) * 576 * 2);
    for (auto _ : state) {
        OxmFile_Still still(path.c_str());
        readOnce(still, video);
        benchmark::DoNotOptimize(video.data());
    }
}
BENCHMARK(BM_StillJpegLoadAndRead)->Arg(420)->Arg(444);

void BM_PlainLibjpegDecodeYCbCr(benchmark::State& state) {
    const std::string& path = jpegFor(static_cast<int>(state.range(0)));
    // Three samples per pixel hold the decoded Y, Cb and Cr.
    std::vector<uint8_t> samples(size_t(kWidth) * 576 * 3);
    for (auto _ : state) {
        FILE* in = std::fopen(path.c_str(), "rb");
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, in);
        jpeg_read_header(&cinfo, TRUE);
        // Asking for YCbCr after reading the header and before starting skips libjpeg's conversion
        // to RGB. That makes it the closer peer to a decode that ends in luma and chroma.
        cinfo.out_color_space = JCS_YCbCr;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = samples.data() + size_t(cinfo.output_scanline) * kWidth * 3;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        std::fclose(in);
        benchmark::DoNotOptimize(samples.data());
    }
}
BENCHMARK(BM_PlainLibjpegDecodeYCbCr)->Arg(420)->Arg(444);

void BM_ReadHeldStill(benchmark::State& state) {
    // Argument 0 selects the 8-bit palette bitmap, and argument 1 the 4:2:0 JPEG.
    const std::string& path = state.range(0) == 0 ? files().bitmap : files().jpeg420;
    std::vector<uint8_t> video(size_t(kWidth) * 576 * 2);
    OxmFile_Still still(path.c_str());
    readOnce(still, video);  // the load
    for (auto _ : state) {
        readOnce(still, video);
        benchmark::DoNotOptimize(video.data());
    }
    state.SetLabel(state.range(0) == 0 ? "palette 8-bit" : "jpeg 4:2:0");
}
BENCHMARK(BM_ReadHeldStill)->Arg(0)->Arg(1);

void BM_MemcpyFrame(benchmark::State& state) {
    // Source and destination have the size of one UYVY frame, so the copy sets a floor for any
    // read that produces such a frame.
    std::vector<uint8_t> src(size_t(kWidth) * 576 * 2, 7), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_MemcpyFrame);

using Clock = std::chrono::steady_clock;

// Ours and a peer in turns, so that a busy machine slows both alike;
// `ours_over_peer` below 1 means ours is faster.
template <typename Ours, typename Peer>
void inTurns(benchmark::State& state, Ours ours, Peer peer) {
    // Each iteration runs ours first and the peer second. The two intervals share one middle
    // timestamp, so no gap between them goes uncounted.
    Clock::duration oursTime{}, peerTime{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        ours();
        const Clock::time_point middle = Clock::now();
        peer();
        oursTime += middle - start;
        peerTime += Clock::now() - middle;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ours_us"] = std::chrono::duration<double, std::micro>(oursTime).count() / iterations;
    state.counters["peer_us"] = std::chrono::duration<double, std::micro>(peerTime).count() / iterations;
    // This is the inverse of the ratio in the BGR comparison above. For example, 2 ms of ours
    // against 4 ms of the peer gives 0.5.
    state.counters["ours_over_peer"] =
        std::chrono::duration<double>(oursTime).count() / std::chrono::duration<double>(peerTime).count();
}

// A held still's frame read against a memcpy of the frame.
void heldReadAgainstMemcpy(benchmark::State& state, const std::string& path) {
    // The memcpy source and destination are separate from the still's output, so the copy does not
    // touch the buffer the read fills.
    std::vector<uint8_t> video(size_t(kWidth) * 576 * 2), src(video.size(), 7), dst(video.size());
    OxmFile_Still still(path.c_str());
    readOnce(still, video);  // the load
    inTurns(
        state,
        [&] {
            readOnce(still, video);
            benchmark::DoNotOptimize(video.data());
        },
        [&] {
            std::memcpy(dst.data(), src.data(), src.size());
            benchmark::DoNotOptimize(dst.data());
        });
}

void BM_HeldReadAgainstMemcpy(benchmark::State& state) {
    // The label is set after the measurement, in the same way as in BM_ReadHeldStill.
    heldReadAgainstMemcpy(state, state.range(0) == 0 ? files().bitmap : files().jpeg420);
    state.SetLabel(state.range(0) == 0 ? "palette 8-bit" : "jpeg 4:2:0");
}
BENCHMARK(BM_HeldReadAgainstMemcpy)->Arg(0)->Arg(1);

// The held palette still loaded and read with the dispatcher capped at each
// level (below AVX512 the portable row with its two-index table), against a
// memcpy of the frame in turns.
void BM_HeldPaletteReadEachLevel(benchmark::State& state) {
    const oxm::cpu::Level level = oxm::cpu::kAllLevels[state.range(0)];
    // Levels above what the hardware reports cannot be run, so they are skipped. Lower levels are
    // run by capping the dispatcher.
    if (level > oxm::cpu::hardwareLevel()) {
        state.SkipWithError("not on this processor");
        return;
    }
    // The cap lives until the function returns, so it covers the still's load and every read in
    // heldReadAgainstMemcpy.
    const oxm::cpu::ScopedLevelCap cap(level);
    heldReadAgainstMemcpy(state, files().bitmap);
    state.SetLabel(oxm::cpu::levelName(level));
}
BENCHMARK(BM_HeldPaletteReadEachLevel)->DenseRange(0, oxm::cpu::kLevels - 1);

// The kit's decode of a file into the kit's layout: decision, header, pixels.
void kitDecode(const std::string& path, std::vector<uint8_t>& data) {
    oxm::Failure opened;
    // Any failure to open, to read the header or to read the pixels aborts, so a broken decode
    // cannot pass as a fast one.
    const std::unique_ptr<oxm::kit::Source> source = oxm::kit::openFileSource(path.c_str(), &opened);
    if (!source) std::abort();
    oxm::kit::ImageReader reader;
    // The format is chosen from the file name, and the header must be read before the data.
    if (!reader.readHeader(*source, oxm::kit::formatOfName(path.c_str())).ok() ||
        !reader.readData(data.data(), data.size()).ok()) {
        std::abort();
    }
}

// libpng's own decode of the same file into the same layout (B, G, R rows).
void libpngDecode(const std::string& path, std::vector<uint8_t>& data) {
    FILE* in = std::fopen(path.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, in);
    png_read_info(png, info);
    png_set_bgr(png);
    png_read_update_info(png, info);
    // After png_read_update_info, the row size reflects the BGR swap; for this file it is 720 * 3
    // bytes.
    const size_t line = png_get_rowbytes(png, info);
    const uint32_t height = png_get_image_height(png, info);
    // Rows are written last row first, matching the bottom-up order of the BMP lines that
    // plainBmpDecode copies as stored. The one comparison against the kit's output then serves
    // both formats.
    for (uint32_t y = 0; y < height; ++y) png_read_row(png, data.data() + (height - 1 - y) * line, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(in);
}

// A plain BMP reader: the headers, then the stored lines as they are.
void plainBmpDecode(const std::string& path, std::vector<uint8_t>& data) {
    FILE* in = std::fopen(path.c_str(), "rb");
    uint8_t head[54];
    if (std::fread(head, 1, sizeof head, in) != sizeof head) std::abort();
    // Only the low two bytes of the pixel offset are read; the offset written for this file is 54.
    const uint32_t start = uint32_t(head[10]) | uint32_t(head[11]) << 8;
    std::fseek(in, long(start), SEEK_SET);
    // The stored lines are copied without any conversion. They need no unpadding because each
    // 2160-byte line is already a multiple of four.
    if (std::fread(data.data(), 1, data.size(), in) != data.size()) std::abort();
    std::fclose(in);
}

void BM_KitDecodeAgainstPeer(benchmark::State& state) {
    const bool png = state.range(0) == 0;
    const std::string& path = png ? files().png : files().bitmap24;
    // Both buffers hold 720 * 576 * 3 bytes, the size of the 24-bit picture.
    std::vector<uint8_t> ours(size_t(kWidth) * 576 * 3), peer(ours.size());
    inTurns(
        state,
        [&] {
            kitDecode(path, ours);
            benchmark::DoNotOptimize(ours.data());
        },
        [&] {
            if (png) {
                libpngDecode(path, peer);
            } else {
                plainBmpDecode(path, peer);
            }
            benchmark::DoNotOptimize(peer.data());
        });
    // The comparison sees the outputs of the last iteration only. A mismatch marks the case as
    // failed, so its timings are not shown as if they were valid.
    if (ours != peer) state.SkipWithError("the kit's picture differs from the peer's");
    state.SetLabel(png ? "PNG vs libpng" : "BMP 24-bit vs plain reader");
}
BENCHMARK(BM_KitDecodeAgainstPeer)->Arg(0)->Arg(1);

// The whole still load of each, conversion to UYVY included, for scale.
void BM_StillLoadAndReadKit(benchmark::State& state) {
    // Argument 0 selects the PNG, and argument 1 the 24-bit BMP, the same files the decode
    // comparison uses.
    const std::string& path = state.range(0) == 0 ? files().png : files().bitmap24;
    std::vector<uint8_t> video(size_t(kWidth) * 576 * 2);
    for (auto _ : state) {
        OxmFile_Still still(path.c_str());
        readOnce(still, video);
        benchmark::DoNotOptimize(video.data());
    }
    state.SetLabel(state.range(0) == 0 ? "PNG" : "BMP 24-bit");
}
BENCHMARK(BM_StillLoadAndReadKit)->Arg(0)->Arg(1);

}  // namespace
// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
