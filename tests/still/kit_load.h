// A file of bytes loaded as a still the way the cache serves it, with the
// cause a failed load noted, and the checks the kit's reader tests share.
#ifndef OXMLIB2_TESTS_STILL_KIT_LOAD_H
#define OXMLIB2_TESTS_STILL_KIT_LOAD_H

#include <cstdint>
#include <string>
#include <vector>

#include "OxmFile.h"

#include "still_fixture.h"
#include "still_load.h"

namespace stilltest {

struct KitLoaded {
    Loaded still;
    std::string cause;  // OxmLib_LastError's text after the load
    OXMLIB_ERROR code = OXMLIB_ERROR_NONE;  // and its class
};

// Writes `bytes` as a file called `name` in a scratch folder and loads it.
KitLoaded loadBytes(const std::vector<uint8_t>& bytes, const char* name);

struct NamedBytes {
    const char* name;
    std::vector<uint8_t> bytes;
};
// Writes each file into one scratch folder and loads the one called `load`.
KitLoaded loadFiles(const std::vector<NamedBytes>& files, const char* load);

// What a load that failed or refused says, from the thread's last failure.
KitLoaded loadPath(const std::string& path);

Truth truthOf(uint32_t width, uint32_t height, const std::vector<Pixel>& topFirst);

// The load delivered exactly the truth's picture (and its alpha as the key
// when `alpha`).
void expectPicture(const KitLoaded& got, const Truth& truth, bool alpha = false);
// The header read failed, for a reason that holds `because`.
void expectRefusedAtHeader(const KitLoaded& got, const char* because);
// The header read passed, the picture was not delivered, for `because`.
void expectNoPicture(const KitLoaded& got, const char* because);

}  // namespace stilltest

#endif
