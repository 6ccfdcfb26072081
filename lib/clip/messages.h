// The texts that clip objects raise. They are part of the interface: callers
// compare and show them as they stand.
#ifndef OXMLIB2_CLIP_MESSAGES_H
#define OXMLIB2_CLIP_MESSAGES_H

namespace oxm {

constexpr const char* kMsgCouldNotOpen = "Could not open the file.";
constexpr const char* kMsgCouldNotOpenUnaligned = "Could not open unaligned file handle.";
constexpr const char* kMsgCouldNotOpenStreaming = "Could not open the file for Win32 streaming.";
constexpr const char* kMsgNoAudio = "No valud audio types in the stream.";
constexpr const char* kMsgSampleNotFound = "Error finding sample number !";

}  // namespace oxm

#endif
