/*
 * Copies the library's per-role stream layout for an open clip into ClipRoles, and names roles by
 * their index in the library's buffer order.
 */
#include "clip_roles.h"

namespace oxmpy {

const char* roleName(int role) {
    static const char* const kNames[kRoleCount] = {"field1", "field2", "key1", "key2", "audio"};
    // An index outside 0 to 4 gives "?" rather than reading past the table.
    return role >= 0 && role < kRoleCount ? kNames[role] : "?";
}

bool clipRolesOf(OxmFile& clip, ClipRoles* roles) {
    *roles = ClipRoles{};
    OxmClipLayout layout{};
    layout.size = sizeof layout;
    if (!OxmFile_GetLayout(clip, &layout)) return false;
    for (int r = 0; r < kRoleCount; ++r) {
        const OxmStreamLayout& s = layout.streams[r];
        // Audio has no lines, so its line count is forced to 0 whatever the layout reports.
        roles->role[r] = {s.present != 0, s.chunkBytes, r == kAudio ? 0 : s.lines};
    }
    return true;
}

}  // namespace oxmpy
