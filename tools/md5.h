// MD5 (RFC 1321), the digest FFmpeg's framemd5 prints for each frame.
#ifndef OXM_TOOL_MD5_H
#define OXM_TOOL_MD5_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace oxmtool {

class Md5 {
public:
    Md5();
    void update(const void* data, size_t bytes);
    // The digest as 32 lower-case hex digits; the object must not be updated afterwards.
    std::string finishHex();

private:
    void block(const uint8_t* data);
    uint32_t state[4];
    uint64_t totalBytes;
    uint8_t pending[64];
    size_t pendingBytes;
};

std::string md5Hex(const void* data, size_t bytes);

}  // namespace oxmtool

#endif
