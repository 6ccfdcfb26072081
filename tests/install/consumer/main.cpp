// Builds a clip through the installed library and reads its properties back.
#include <OxmFile.h>

#include <cstdio>
#include <string>

// Exit status 0 when every property matches, 1 when building, opening or any check fails, and 2
// without exactly one folder argument.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string path = std::string(argv[1]) + "/consumer.oxm";
    if (!BuildOxmFile(path.c_str(), 720, 576, true, false, true)) return 1;
    // The OxmFile constructor and getters report failure by throwing a const char* message, which
    // is printed before returning 1.
    try {
        OxmFile clip(path.c_str());
        uint32_t w = 0, h = 0;
        clip.GetRAWVideoDataResolution(w, h);
        std::printf("%u x %u at %.1f\n", w, h, clip.GetFramesPerSecond());
        // A 720 by 576 build must read back as 720 by 288 at 50 per second, with sound.
        return (w == 720 && h == 288 && clip.GetFramesPerSecond() == 50.0 && clip.HasAudioChannel()) ? 0 : 1;
    } catch (const char* message) {
        std::printf("%s\n", message);
        return 1;
    }
}
