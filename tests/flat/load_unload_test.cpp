// The library loaded and unloaded at run time: whatever it opened or mapped
// while loaded is gone once it is unloaded.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "OxmFile.h"
#include "clip_fixture.h"
#include "temp_dir.h"

namespace {

bool mapped(void* p) { return ::msync(p, 1, MS_ASYNC) == 0 || errno != ENOMEM; }

struct Library {
    void* handle = ::dlopen(OXM_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    template <typename F>
    F* get(const char* name) {
        return reinterpret_cast<F*>(::dlsym(handle, name));
    }
};

TEST(LoadAndUnload, UnloadClosesEveryCachedClipAndReleasesThePool) {
    oxmtest::TempDir dir;
    oxmtest::ClipLayout layout;
    layout.descriptors = {oxmtest::videoField(243), oxmtest::audioStream()};
    std::string paths[3];
    for (int i = 0; i < 3; ++i) {
        paths[i] = dir.file("loaded" + std::to_string(i) + ".oxm");
        oxmtest::writeClip(paths[i], layout, 2);
    }
    ASSERT_EQ(::dlopen(OXM_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the test must not link the library";

    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        const int before = oxmtest::openDescriptorCount();
        Library library;
        ASSERT_NE(library.handle, nullptr) << ::dlerror();
        auto* frames = library.get<decltype(ReadOxmNumberOfFrames)>("_Z21ReadOxmNumberOfFramesPKc");
        auto* read = library.get<decltype(ReadOxmFile)>("_Z11ReadOxmFilePKcjPvS1_S1_S1_S1_b");
        auto* allocate = library.get<decltype(OxmLib_Malloc)>("_Z13OxmLib_Mallocj");
        ASSERT_TRUE(frames && read && allocate);

        void* buffer = allocate(layout.descriptors[0].chunkSize);
        ASSERT_NE(buffer, nullptr);
        for (const std::string& p : paths) {
            EXPECT_EQ(frames(p.c_str()), 2u);
            EXPECT_TRUE(read(p.c_str(), 1, buffer, nullptr, nullptr, nullptr, nullptr, false));
        }
        EXPECT_EQ(static_cast<const uint8_t*>(buffer)[100], oxmtest::pictureByte(1, 0, 100));
        EXPECT_GT(oxmtest::openDescriptorCount(), before);

        ASSERT_EQ(::dlclose(library.handle), 0);
        ASSERT_EQ(::dlopen(OXM_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed loaded";
        EXPECT_EQ(oxmtest::openDescriptorCount(), before);
        EXPECT_FALSE(mapped(buffer));
    }
}

}  // namespace
