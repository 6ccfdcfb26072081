// One load of a shared library by name, released when the owner goes.
#ifndef OXMLIB2_PLATFORM_LAUNCHER_MODULE_LOAD_H
#define OXMLIB2_PLATFORM_LAUNCHER_MODULE_LOAD_H

#include <cstdint>

namespace oxm {
namespace platform {

// The name under which the launcher loads Morvik.
extern const char* const kMorvikLibraryName;

class ModuleLoad {
public:
    explicit ModuleLoad(const char* name);
    ~ModuleLoad();
    ModuleLoad(const ModuleLoad&) = delete;
    ModuleLoad& operator=(const ModuleLoad&) = delete;

    bool loaded() const { return handle != nullptr; }
    // A nonzero 32-bit value that names this load in a parameter block. A
    // 32-bit Windows build gives the module handle itself; where a handle is
    // wider than the field, loads are numbered from 1 in the order they were
    // made, and the real handle stays here.
    uint32_t id() const { return loadId; }

private:
    void* handle = nullptr;
    uint32_t loadId = 0;
};

}  // namespace platform
}  // namespace oxm

#endif
