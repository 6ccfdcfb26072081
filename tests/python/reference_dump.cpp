// Reads through the library's C++ interface and writes what it got to files,
// so that the Python tests compare the module's arrays with a C++ caller's
// bytes.
//   frame CLIP N OUT          OxmFile::ReadData; OUT.field1 ... OUT.audio (the
//                             picture bytes of each field, the samples of the audio chunk)
//   audio CLIP FIRST COUNT BITS OUT   ReadAudioSamples_32 / _16
//   still PATH OUT            GetOxmProperties + ReadOxmFile; OUT.field1 [OUT.key1]
//   convert IN SW SH ST OUT DW DH DT INTERPOLATE KEY   OxmFieldConvertorYUV on
//                             IN.yuv [IN.key] into OUT.yuv [OUT.key]
//   shift IN W H TYPE KEY     OxmHalfLineShift on IN.yuv [IN.key], in place
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "OxmFile.h"

namespace {

using Bytes = std::vector<unsigned char>;


void save(const std::string& path, const unsigned char* data, size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(2);
    }
}

Bytes load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(2);
    }
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

int frame(const char* path, uint32_t n, const std::string& out) {
    OxmFile clip(path);
    uint32_t width = 0, lines = 0, audioChunk = 0;
    clip.GetRAWVideoDataResolution(width, lines);
    if (clip.HasAudioChannel()) clip.GetRAWMaxAudioSampleSize(audioChunk);
    // Room for the largest chunks the fixtures declare, page-aligned as the
    // library's own buffers are.
    const uint32_t room = 4u << 20;
    unsigned char* part[5];
    bool done[5] = {};
    for (auto& p : part) p = static_cast<unsigned char*>(OxmLib_Malloc(room));
    clip.ReadData(n, part[0], &done[0], part[1], &done[1], part[2], &done[2], part[3], &done[3], part[4], &done[4]);
    const char* names[5] = {"field1", "field2", "key1", "key2", "audio"};
    for (int r = 0; r < 5; ++r) {
        if (!done[r]) continue;
        if (r == 4) {
            save(out + "." + names[r], part[r] + 16, size_t(clip.GetNoSamples(n)) * 8);
        } else {
            save(out + "." + names[r], part[r], size_t(lines) * (r < 2 ? 1440 : 720));
        }
    }
    for (auto* p : part) OxmLib_Free(p);
    return 0;
}

int audio(const char* path, int64_t first, uint32_t count, int bits, const std::string& out) {
    OxmFile clip(path);
    Bytes buffer(size_t(count) * (bits == 32 ? 8 : 4));
    const bool ok = bits == 32 ? clip.ReadAudioSamples_32(first, count, buffer.data())
                               : clip.ReadAudioSamples_16(first, count, buffer.data());
    if (!ok) return 1;
    save(out, buffer.data(), buffer.size());
    return 0;
}

int still(const char* path, const std::string& out) {
    bool hasVideo = false, fielded = false, hasKey = false, hasAudio = false;
    uint32_t width = 0, height = 0, rate = 0;
    double fps = 0;
    if (!GetOxmProperties(path, &hasVideo, &width, &height, &fps, &fielded, &hasKey, &hasAudio, &rate)) return 1;
    Bytes picture(size_t(width) * height * 2), key(size_t(width) * height);
    if (!ReadOxmFile(path, 0, picture.data(), nullptr, hasKey ? key.data() : nullptr, nullptr, nullptr, false)) {
        return 1;
    }
    save(out + ".field1", picture.data(), picture.size());
    if (hasKey) save(out + ".key1", key.data(), key.size());
    CloseOxmFile(path);
    return 0;
}

int convert(char** a) {
    const std::string in = a[0], out = a[4];
    const unsigned sw = std::atoi(a[1]), sh = std::atoi(a[2]), dw = std::atoi(a[5]), dh = std::atoi(a[6]);
    const auto st = static_cast<OXMLIB_FRAMETYPE>(std::atoi(a[3]));
    const auto dt = static_cast<OXMLIB_FRAMETYPE>(std::atoi(a[7]));
    const bool interpolate = std::atoi(a[8]) != 0, withKey = std::atoi(a[9]) != 0;
    Bytes yuv = load(in + ".yuv"), key = withKey ? load(in + ".key") : Bytes();
    Bytes outYuv(size_t(dw) * dh * 2), outKey(withKey ? size_t(dw) * dh : 0);
    OxmFieldConvertorYUV(yuv.data(), withKey ? key.data() : nullptr, sw, sh, st, outYuv.data(),
                         withKey ? outKey.data() : nullptr, dw, dh, dt, interpolate);
    save(out + ".yuv", outYuv.data(), outYuv.size());
    if (withKey) save(out + ".key", outKey.data(), outKey.size());
    return 0;
}

int shift(char** a) {
    const std::string in = a[0];
    const unsigned w = std::atoi(a[1]), h = std::atoi(a[2]);
    const auto type = static_cast<OXMLIB_HLSTYPE>(std::atoi(a[3]));
    const bool withKey = std::atoi(a[4]) != 0;
    Bytes yuv = load(in + ".yuv"), key = withKey ? load(in + ".key") : Bytes();
    OxmHalfLineShift(w, h, yuv.data(), withKey ? key.data() : nullptr, type);
    save(in + ".yuv", yuv.data(), yuv.size());
    if (withKey) save(in + ".key", key.data(), key.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        if (command == "frame" && argc == 5) return frame(argv[2], std::strtoul(argv[3], nullptr, 10), argv[4]);
        if (command == "audio" && argc == 7) {
            return audio(argv[2], std::strtoll(argv[3], nullptr, 10), std::strtoul(argv[4], nullptr, 10),
                         std::atoi(argv[5]), argv[6]);
        }
        if (command == "still" && argc == 4) return still(argv[2], argv[3]);
        if (command == "convert" && argc == 12) return convert(argv + 2);
        if (command == "shift" && argc == 7) return shift(argv + 2);
    } catch (const char* message) {
        std::fprintf(stderr, "%s\n", message);
        return 1;
    }
    std::fprintf(stderr, "usage: see the comment at the top of reference_dump.cpp\n");
    return 2;
}
