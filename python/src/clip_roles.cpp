#include "clip_roles.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "base/checked_size.h"
#include "clip/clip_format.h"

namespace oxmpy {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

static_assert(kRoleCount == static_cast<int>(oxm::Role::Count) && kVideo1 == static_cast<int>(oxm::Role::VideoField1) &&
                  kKey1 == static_cast<int>(oxm::Role::KeyField1) && kAudio == static_cast<int>(oxm::Role::Audio),
              "the module's roles are the library's, in its order");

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
    unsigned char header[oxm::kFileHeaderSize];
    if (std::fread(header, 1, sizeof header, file.get()) != sizeof header) {
        *why = "the file is shorter than a clip header";
        return false;
    }
    const oxm::FileHeader h = oxm::decodeFileHeader(header);
    uint64_t tableBytes = 0;
    if (h.streamCount <= 0 || !oxm::checkedMultiply(uint64_t(h.streamCount), oxm::kDescriptorSize, &tableBytes) ||
        tableBytes + oxm::kFileHeaderSize > uint64_t(info.st_size)) {
        *why = "the descriptor table does not fit the file";
        return false;
    }
    std::vector<unsigned char> table(static_cast<size_t>(tableBytes));
    if (std::fread(table.data(), 1, table.size(), file.get()) != table.size()) {
        *why = "the descriptor table ends early";
        return false;
    }
    oxm::ClipLayout layout;
    if (!oxm::layOutTable(h, table.data(), static_cast<uint32_t>(h.streamCount), &layout)) {
        *why = "a stream of a format or chunk size clips do not have";
        return false;
    }
    for (int r = 0; r < kRoleCount; ++r) {
        const oxm::RoleLayout& role = layout.roles[r];
        roles->role[r] = {role.present, role.chunkSize, r == kAudio ? 0 : role.lines};
    }
    return true;
}

}  // namespace oxmpy
