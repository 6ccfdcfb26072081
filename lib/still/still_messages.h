// The texts that a still raises. Callers compare and show them as they stand,
// commas and full stops included.
#ifndef OXMLIB2_STILL_MESSAGES_H
#define OXMLIB2_STILL_MESSAGES_H

namespace oxm {

constexpr const char* kMsgNoFilenameMemory = "Could not allocate memory for the filename";
constexpr const char* kMsgNotValidFileType = "Not valid file type,";
constexpr const char* kMsgStillCannotOpen = "Could not open the file";
constexpr const char* kMsgStillCannotReadHeader = "Could not open file.";

}  // namespace oxm

#endif
