// Placeholder until the audio operations land: they refuse everything.
#include "OxmFile.h"
#include "clip/messages.h"

// Reports that the clip holds no samples, whatever its audio.
uint64_t OxmFile::GetNoSamples() { return 0; }
uint32_t OxmFile::GetNoSamples(uint32_t) { return 0; }
// Every lookup fails with the same message the counting code throws, with no failure recorded
// first.
void OxmFile::ComputeFrameNumber(int64_t, uint32_t&, uint32_t&, uint32_t&) { throw oxm::kMsgSampleNotFound; }
// Each transfer reports failure without touching the file or the buffer.
bool OxmFile::ReadAudioSamples_32(int64_t, uint32_t, unsigned char*) { return false; }
bool OxmFile::ReadAudioSamples_16(int64_t, uint32_t, unsigned char*) { return false; }
bool OxmFile::WriteAudioSamples_32(int64_t, uint32_t, const unsigned char*) { return false; }
bool OxmFile::WriteAudioSamples_16(int64_t, uint32_t, const unsigned char*) { return false; }
