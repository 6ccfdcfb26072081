// The two entry points of Morvik. Each takes the parameter block of one job
// and returns when it is done with it; the caller frees the block at once.
#ifndef OXMLIB2_PLATFORM_MORVIK_H
#define OXMLIB2_PLATFORM_MORVIK_H

#if defined(_WIN32)
#if defined(MORVIK_BUILDING)
#define MORVIK_API __declspec(dllexport)
#else
#define MORVIK_API __declspec(dllimport)
#endif
#else
#define MORVIK_API __attribute__((visibility("default")))
#endif

extern "C" {
MORVIK_API void viGo(void* block);   // ViGoParams, 3092 bytes
MORVIK_API void aGoGo(void* block);  // AGoGoParams, 1044 bytes
}

#endif
