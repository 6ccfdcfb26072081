// Writes the seed corpus of the clip fuzz target: small clips built by the
// library itself, one per standard and stream mix, some with a few frames.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "OxmFile.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_clip_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    // frames is the number of frames given audio after the build; 0 keeps the clip as BuildOxmFile
    // made it.
    struct Seed {
        const char* name;
        int32_t lines;
        bool video, key, audio;
        uint32_t frames;
    } seeds[] = {
        {"video-audio-525", 480, true, false, true, 0}, {"video-243", 486, true, false, false, 0},
        {"video-audio-625", 576, true, false, true, 0}, {"audio-525-frames", 480, false, false, true, 6},
        {"audio-625-frames", 576, false, true, true, 3},
    };
    for (const Seed& s : seeds) {
        const std::string path = dir + "/" + s.name;
        // A failed build ends the run with status 1, leaving earlier seeds on disk.
        if (!BuildOxmFile(path.c_str(), 720, s.lines, s.video, s.key, s.audio)) return 1;
        if (s.frames == 0) continue;
        OxmFile clip(path.c_str());
        uint32_t bytes = 0;
        clip.GetRAWMaxAudioSampleSize(bytes);
        std::vector<int32_t> samples(2 * 1920 * s.frames);
        // Each sample is its index times a constant, truncated to 32 bits.
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int32_t>(i * 2654435761u);
        uint64_t total = 0;
        // The count written is the sum of GetNoSamples over the first s.frames frames, all written
        // from sample 0 in one call.
        for (uint32_t f = 0; f < s.frames; ++f) total += clip.GetNoSamples(f);
        if (!clip.WriteAudioSamples_32(0, static_cast<uint32_t>(total), reinterpret_cast<unsigned char*>(samples.data()))) {
            return 1;
        }
    }
    return 0;
}
