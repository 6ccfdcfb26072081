// A libMorvik.so that lacks aGoGo: an oxmrun bound at load must refuse to
// start with it, whatever job it is given.
#include <cstdio>

#include "morvik.h"

extern "C" MORVIK_API void viGo(void*) { std::fputs("viGo ran\n", stderr); }
