/*
 * Loads a shared library by name for the ModuleLoad's lifetime, with LoadLibraryA or dlopen, and
 * frees it in the destructor only when the load succeeded. Each successful load also gets a
 * nonzero 32-bit id: the handle's own bits when a handle fits in 32 bits, else the next number
 * from a process-wide atomic counter.
 */
#include "launcher/module_load.h"

#include <atomic>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace oxm {
namespace platform {

namespace {

uint32_t nextLoadNumber() {
    static std::atomic<uint32_t> loads{0};
    uint32_t number = ++loads;
    if (number == 0) number = ++loads;  // never 0, even after wrapping
    return number;
}

template <typename Handle>
uint32_t idOf(Handle handle) {
    // Chosen at compile time: a handle no wider than 32 bits is its own id, while a wider one
    // would be cut, so it takes the next load number instead.
    if constexpr (sizeof(Handle) <= sizeof(uint32_t)) {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
    } else {
        return nextLoadNumber();
    }
}

}  // namespace

#if defined(_WIN32)

const char* const kMorvikLibraryName = "Morvik.dll";

ModuleLoad::ModuleLoad(const char* name) {
    HMODULE module = LoadLibraryA(name);
    if (module == nullptr) return;
    handle = module;
    loadId = idOf(module);
}

ModuleLoad::~ModuleLoad() {
    if (handle != nullptr) FreeLibrary(static_cast<HMODULE>(handle));
}

#else

const char* const kMorvikLibraryName = "libMorvik.so";

ModuleLoad::ModuleLoad(const char* name) {
    handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr) loadId = idOf(handle);
}

ModuleLoad::~ModuleLoad() {
    if (handle != nullptr) dlclose(handle);
}

#endif

}  // namespace platform
}  // namespace oxm
