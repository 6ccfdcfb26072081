// The C++ side of the Python module's benchmark: ReadData of whole frames
// into page-aligned pool buffers that live across reads, as a C++ caller of
// the library reads. Prints the median nanoseconds per frame of `rounds`
// rounds of `reads` reads each.
//   frame_read_cpp CLIP READS ROUNDS
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "OxmFile.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: frame_read_cpp CLIP READS ROUNDS\n");
        return 2;
    }
    const int reads = std::atoi(argv[2]), rounds = std::atoi(argv[3]);
    try {
        OxmFile clip(argv[1]);
        const uint32_t frames = static_cast<uint32_t>(clip.GetNoFrames());
        // Room for the largest chunk of each role.
        const uint32_t room = 1u << 20;
        void* part[5];
        bool done[5];
        for (auto& p : part) p = OxmLib_Malloc(room);
        std::vector<double> perFrame;
        for (int r = 0; r < rounds; ++r) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < reads; ++i) {
                clip.ReadData(uint32_t(i) % frames, part[0], &done[0], part[1], &done[1],
                              clip.HasAlphaChannel() ? part[2] : nullptr, &done[2],
                              clip.HasAlphaChannel() ? part[3] : nullptr, &done[3],
                              clip.HasAudioChannel() ? part[4] : nullptr, &done[4]);
                if (!done[0] || !done[1]) {
                    std::fprintf(stderr, "frame %d not read\n", i);
                    return 1;
                }
            }
            const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
            perFrame.push_back(took.count() / reads);
        }
        std::sort(perFrame.begin(), perFrame.end());
        std::printf("%.0f\n", perFrame[perFrame.size() / 2]);
        for (auto* p : part) OxmLib_Free(p);
    } catch (const char* message) {
        std::fprintf(stderr, "%s\n", message);
        return 1;
    }
    return 0;
}
