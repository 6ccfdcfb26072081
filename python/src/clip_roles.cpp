#include "clip_roles.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "base/byte_order.h"
#include "base/checked_size.h"

namespace oxmpy {

namespace {

constexpr uint32_t kHeaderBytes = 24;
constexpr uint32_t kDescriptorBytes = 24;
constexpr int16_t kPicture = 1, kAudioKind = 2;
constexpr int16_t kVideoFormat = 8, kKeyFormat = 11, kAudioFormat = 2;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The first of two roles that no stream has taken yet, or kRoleCount.
int firstFree(const ClipRoles& roles, int first, int second) {
    if (!roles.role[first].present) return first;
    if (!roles.role[second].present) return second;
    return kRoleCount;
}

}  // namespace

const char* roleName(int role) {
    static const char* const kNames[kRoleCount] = {"field1", "field2", "key1", "key2", "audio"};
    return role >= 0 && role < kRoleCount ? kNames[role] : "?";
}

bool readClipRoles(const std::string& name, ClipRoles* roles, std::string* why) {
    *roles = ClipRoles{};
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(name.c_str(), "rb"));
    struct stat info;
    if (!file || ::fstat(fileno(file.get()), &info) != 0) {
        *why = "the descriptor table cannot be read";
        return false;
    }
    uint8_t header[kHeaderBytes];
    if (std::fread(header, 1, sizeof header, file.get()) != sizeof header) {
        *why = "the file is shorter than a clip header";
        return false;
    }
    const int32_t count = static_cast<int32_t>(oxm::loadLe32(header + 12));
    uint64_t tableEnd = 0;
    if (count <= 0 || !oxm::checkedMultiply(uint64_t(count), kDescriptorBytes, &tableEnd) ||
        tableEnd + kHeaderBytes > uint64_t(info.st_size)) {
        *why = "the descriptor table does not fit the file";
        return false;
    }
    int taken = 0;
    for (int32_t i = 0; i < count && taken < kRoleCount; ++i) {
        uint8_t d[kDescriptorBytes];
        if (std::fread(d, 1, sizeof d, file.get()) != sizeof d) {
            *why = "the descriptor table ends early";
            return false;
        }
        const int16_t kind = static_cast<int16_t>(oxm::loadLe16(d));
        const int16_t format = static_cast<int16_t>(oxm::loadLe16(d + 2));
        int role = kRoleCount;
        if (kind == kPicture && format == kVideoFormat) {
            role = firstFree(*roles, kVideo1, kVideo2);
        } else if (kind == kPicture && format == kKeyFormat) {
            role = firstFree(*roles, kKey1, kKey2);
        } else if (kind == kAudioKind && format == kAudioFormat) {
            role = roles->role[kAudio].present ? kRoleCount : kAudio;
        } else if (kind == kPicture || kind == kAudioKind) {
            *why = "a stream of an unknown format";
            return false;
        }
        if (role == kRoleCount) continue;
        RoleShape& shape = roles->role[role];
        shape.present = true;
        shape.chunkSize = oxm::loadLe32(d + 4);
        shape.lines = role == kAudio ? 0 : oxm::loadLe32(d + 20);
        ++taken;
    }
    return true;
}

}  // namespace oxmpy
