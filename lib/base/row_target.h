// The one switch and the one attribute behind every vectorised row.
//
// OXM_X86_ROWS is defined where the x86 rows are built: GCC or clang (the
// Windows build is mingw-w64 GCC) on 32-bit or 64-bit x86. Each row function
// carries OXM_TARGET("...") with the instruction sets it uses, so the rest of
// the build keeps its ordinary flags and a row runs only where the dispatcher
// (lib/ports/cpu_features.h) has seen the processor run it.
#ifndef OXMLIB2_BASE_ROW_TARGET_H
#define OXMLIB2_BASE_ROW_TARGET_H

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define OXM_X86_ROWS 1
#define OXM_TARGET(features) __attribute__((target(features)))
#include <immintrin.h>
#endif

#endif
