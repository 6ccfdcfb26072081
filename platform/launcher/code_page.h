// The system's code page, as far as cutting a command line needs it.
#ifndef OXMLIB2_PLATFORM_LAUNCHER_CODE_PAGE_H
#define OXMLIB2_PLATFORM_LAUNCHER_CODE_PAGE_H

namespace oxm {
namespace platform {

// Whether `byte` opens a two-byte character in the system's code page.
bool isSystemLeadByte(unsigned char byte);

}  // namespace platform
}  // namespace oxm

#endif
