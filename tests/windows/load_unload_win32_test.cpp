// OxmLib2.dll loaded with LoadLibraryA and freed with FreeLibrary: the cache
// closes every clip and the pool releases its memory when the DLL goes, and
// the DLL loads again afterwards.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "OxmFile.h"
#include "clip_fixture.h"
#include "temp_dir.h"

namespace {

// The library is loaded by name at run time. This test must not link it, which the
// GetModuleHandleA check enforces.
constexpr const char* kLibrary = "OxmLib2.dll";

// GetProcAddress gives a generic procedure pointer, so it is cast through void* to the named
// function type. The result is null when the export is missing.
template <typename F>
F* entry(HMODULE module, const char* name) {
    return reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// True only when the query succeeds and the page's state is MEM_FREE, that is, the range went back
// to the system.
bool released(void* address) {
    MEMORY_BASIC_INFORMATION info;
    return VirtualQuery(address, &info, sizeof info) != 0 && info.State == MEM_FREE;
}

TEST(Win32LoadAndUnload, FreeLibraryClosesEveryCachedClipAndReleasesThePool) {
    oxmtest::TempDir dir;
    oxmtest::ClipLayout layout;
    layout.descriptors = {oxmtest::videoField(243), oxmtest::audioStream()};
    std::string paths[3];
    for (int i = 0; i < 3; ++i) {
        paths[i] = dir.file("loaded" + std::to_string(i) + ".oxm");
        oxmtest::writeClip(paths[i], layout, 2);
    }
    ASSERT_EQ(GetModuleHandleA(kLibrary), nullptr) << "the test must not link the library";

    // There are two cycles, so the second shows the DLL loading and working again after
    // FreeLibrary.
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        const int before = oxmtest::openDescriptorCount();
        const HMODULE library = LoadLibraryA(kLibrary);
        ASSERT_NE(library, nullptr) << GetLastError();
        // Exports are found by their mangled names, which encode the parameter lists. decltype of
        // the header's declaration gives the matching pointer type.
        auto* frames = entry<decltype(ReadOxmNumberOfFrames)>(library, "_Z21ReadOxmNumberOfFramesPKc");
        auto* read = entry<decltype(ReadOxmFile)>(library, "_Z11ReadOxmFilePKcjPvS1_S1_S1_S1_b");
        auto* allocate = entry<decltype(OxmLib_Malloc)>(library, "_Z13OxmLib_Mallocj");
        ASSERT_TRUE(frames && read && allocate);

        // The buffer is allocated from the DLL's pool, so it must be released when the DLL is
        // freed.
        void* buffer = allocate(layout.descriptors[0].chunkSize);
        ASSERT_NE(buffer, nullptr);
        for (const std::string& p : paths) {
            EXPECT_EQ(frames(p.c_str()), 2u);
            // Reading by path leaves each clip open in the DLL, which the raised descriptor count
            // below confirms.
            EXPECT_TRUE(read(p.c_str(), 1, buffer, nullptr, nullptr, nullptr, nullptr, false));
        }
        EXPECT_EQ(static_cast<const uint8_t*>(buffer)[100], oxmtest::pictureByte(1, 0, 100));
        EXPECT_GT(oxmtest::openDescriptorCount(), before);
        EXPECT_FALSE(released(buffer));

        // Unloading must close every cached clip and free the pool. Both are checked by the
        // descriptor count returning to its old value and by the buffer's pages becoming free.
        ASSERT_TRUE(FreeLibrary(library));
        ASSERT_EQ(GetModuleHandleA(kLibrary), nullptr) << "the library stayed loaded";
        EXPECT_EQ(oxmtest::openDescriptorCount(), before);
        EXPECT_TRUE(released(buffer));
        // Every clip file is closed: each can now be opened without sharing.
        for (const std::string& p : paths) {
            // A share mode of 0 fails while any other handle is open on the file, so success shows
            // the DLL let go of it.
            const HANDLE alone = CreateFileA(p.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr);
            EXPECT_NE(alone, INVALID_HANDLE_VALUE) << p;
            if (alone != INVALID_HANDLE_VALUE) CloseHandle(alone);
        }
    }
}

}  // namespace
