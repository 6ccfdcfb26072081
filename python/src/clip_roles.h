// The stream roles of a clip file and the size of each role's chunk, read
// from the file's descriptor table.
//
// The library reads and writes whole chunks through the caller's buffers
// without being told their size, and its interface reports the chunk size of
// the audio stream only. A picture chunk is normally the field rounded up to
// whole sectors, but a file may declare a larger one; the module sizes its
// buffers from the table itself so that no file can make a read overrun them.
#ifndef OXMLIB2_PYTHON_CLIP_ROLES_H
#define OXMLIB2_PYTHON_CLIP_ROLES_H

#include <cstdint>
#include <string>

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

// Gives the streams the roles the library gives them (clip/clip_format.h):
// video fields and key fields take the first free of their two roles, the
// first audio stream takes the audio role, other kinds are passed over.
// False, with the reason, for a file whose table cannot be read or is not a
// clip's.
bool readClipRoles(const std::string& name, ClipRoles* roles, std::string* why);

}  // namespace oxmpy

#endif
