// The library loaded and unloaded at run time (dlopen/dlclose, or
// LoadLibraryA/FreeLibrary): whatever it opened or mapped while loaded is
// gone once it is unloaded, and it loads again afterwards. The test never
// links the library, so unloading it is real.
#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/mman.h>

#include <cerrno>
#endif

#include "OxmFile.h"
#include "clip_fixture.h"
#include "temp_dir.h"

namespace {

// The few calls of the system's loader the test makes.
#ifdef _WIN32
using Module = HMODULE;
// Beside the test program, where the build puts it.
constexpr const char* kLibrary = "OxmLib2.dll";
Module load() { return LoadLibraryA(kLibrary); }
bool isLoaded() { return GetModuleHandleA(kLibrary) != nullptr; }
bool unload(Module module) { return FreeLibrary(module) != 0; }
void* symbol(Module module, const char* name) { return reinterpret_cast<void*>(GetProcAddress(module, name)); }
std::string loaderError() { return std::to_string(GetLastError()); }
bool released(void* address) {
    MEMORY_BASIC_INFORMATION info;
    return VirtualQuery(address, &info, sizeof info) != 0 && info.State == MEM_FREE;
}
// A file no handle holds can be opened without sharing.
bool heldByNoOne(const std::string& path) {
    const HANDLE alone = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (alone == INVALID_HANDLE_VALUE) return false;
    CloseHandle(alone);
    return true;
}
#else
using Module = void*;
Module load() { return ::dlopen(OXM_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL); }
bool isLoaded() { return ::dlopen(OXM_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD) != nullptr; }
bool unload(Module module) { return ::dlclose(module) == 0; }
void* symbol(Module module, const char* name) { return ::dlsym(module, name); }
std::string loaderError() { return ::dlerror(); }
bool released(void* address) { return ::msync(address, 1, MS_ASYNC) != 0 && errno == ENOMEM; }
#endif

template <typename F>
F* entry(Module module, const char* name) {
    return reinterpret_cast<F*>(symbol(module, name));
}

TEST(LoadAndUnload, UnloadClosesEveryCachedClipAndReleasesThePool) {
    oxmtest::TempDir dir;
    oxmtest::ClipLayout layout;
    layout.descriptors = {oxmtest::videoField(243), oxmtest::audioStream()};
    std::string paths[3];
    for (int i = 0; i < 3; ++i) {
        paths[i] = dir.file("loaded" + std::to_string(i) + ".oxm");
        oxmtest::writeClip(paths[i], layout, 2);
    }
    ASSERT_FALSE(isLoaded()) << "the test must not link the library";

    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        const int before = oxmtest::openDescriptorCount();
        const Module library = load();
        ASSERT_NE(library, nullptr) << loaderError();
        auto* frames = entry<decltype(ReadOxmNumberOfFrames)>(library, "_Z21ReadOxmNumberOfFramesPKc");
        auto* read = entry<decltype(ReadOxmFile)>(library, "_Z11ReadOxmFilePKcjPvS1_S1_S1_S1_b");
        auto* allocate = entry<decltype(OxmLib_Malloc)>(library, "_Z13OxmLib_Mallocj");
        ASSERT_TRUE(frames && read && allocate);

        void* buffer = allocate(layout.descriptors[0].chunkSize);
        ASSERT_NE(buffer, nullptr);
        for (const std::string& p : paths) {
            EXPECT_EQ(frames(p.c_str()), 2u);
            EXPECT_TRUE(read(p.c_str(), 1, buffer, nullptr, nullptr, nullptr, nullptr, false));
        }
        EXPECT_EQ(static_cast<const uint8_t*>(buffer)[100], oxmtest::pictureByte(1, 0, 100));
        EXPECT_GT(oxmtest::openDescriptorCount(), before);
        EXPECT_FALSE(released(buffer));

        ASSERT_TRUE(unload(library));
        ASSERT_FALSE(isLoaded()) << "the library stayed loaded";
        EXPECT_EQ(oxmtest::openDescriptorCount(), before);
        EXPECT_TRUE(released(buffer));
#ifdef _WIN32
        // Beyond the handle count: each file opens without sharing.
        for (const std::string& p : paths) EXPECT_TRUE(heldByNoOne(p)) << p;
#endif
    }
}

}  // namespace
