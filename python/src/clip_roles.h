// The stream roles of a clip file and the size of each role's chunk, as the
// library's layout call gives them.
//
// The library reads and writes whole chunks through the caller's buffers:
// a picture chunk is normally the field rounded up to whole sectors, but a
// file may declare a larger one, so every buffer is sized from the layout.
#ifndef OXMLIB2_PYTHON_CLIP_ROLES_H
#define OXMLIB2_PYTHON_CLIP_ROLES_H

#include <cstdint>
#include <string>

#include "OxmFile.h"

namespace oxmpy {

// The five roles in the library's buffer order.
enum Role : int { kVideo1, kVideo2, kKey1, kKey2, kAudio, kRoleCount };

struct RoleShape {
    bool present = false;
    uint32_t chunkSize = 0;
    uint32_t lines = 0;  // pictures: lines of one field
};

struct ClipRoles {
    RoleShape role[kRoleCount];
};

// The name of a role as errors and keywords show it ("field1", "key2", ...).
const char* roleName(int role);

// The roles of a clip object the library opened (OxmFile_GetLayout). False
// when the library gives no layout.
bool clipRolesOf(OxmFile& clip, ClipRoles* roles);

}  // namespace oxmpy

#endif
