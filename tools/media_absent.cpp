// The tool built without FFmpeg's libraries (the Windows build): YUV4MPEG2,
// raw frames and WAV work as ever; every other container says why not.
#include "media.h"

#include "byte_stream.h"
#include "tool_error.h"

namespace oxmtool {

namespace {

// Every stub that cannot work ends here, so each refusal carries the same usage exit code. The
// constructors pass the path so the message names the file. The accessors pass an empty name
// because no object of these classes ever gets past its constructor.
[[noreturn]] void absent(const std::string& name) {
    throw ToolError(name + ": import and export of containers other than YUV4MPEG2 and WAV are not available in "
                           "this build of oxm (it has no FFmpeg libraries)",
                    kExitUsage);
}

}  // namespace

// Reports that this build can import and export no container beyond YUV4MPEG2 and WAV.
bool mediaAvailable() { return false; }
// Accepts every name, so an output name is never refused for its container here; the refusal comes
// from MediaWriter's constructor with the explanation above.
bool mediaContainerKnown(const std::string&, const std::string&) { return true; }

// An empty State gives the declared type a definition; none is ever made, because the constructor
// throws first.
struct MediaPictures::State {};
MediaPictures::MediaPictures(const std::string& path, std::unique_ptr<InputStream>, int32_t, MediaPlane) {
    absent(path);
}
MediaPictures::~MediaPictures() = default;
const MediaVideoFacts& MediaPictures::facts() const { absent(""); }
const std::string& MediaPictures::name() const { absent(""); }
std::shared_ptr<MediaSource> MediaPictures::source() const { absent(""); }
void MediaPictures::target(uint32_t, uint32_t, uint32_t, uint32_t, bool) { absent(""); }
bool MediaPictures::next(uint8_t*, uint8_t*) { absent(""); }

// With no source ever built there is no sound to find and nothing to settle, so both answer
// without effect.
bool mediaHasSound(const std::shared_ptr<MediaSource>&) { return false; }
void mediaSettle(const std::shared_ptr<MediaSource>&) {}

struct MediaSound::State {};
MediaSound::MediaSound(const std::string& path, std::unique_ptr<InputStream>, int32_t, const ClipSound&) {
    absent(path);
}
MediaSound::MediaSound(std::shared_ptr<MediaSource>, int32_t, const ClipSound&) { absent(""); }
MediaSound::~MediaSound() = default;
const std::string& MediaSound::name() const { absent(""); }
std::string MediaSound::conversion() const { absent(""); }
size_t MediaSound::read(int32_t*, size_t) { absent(""); }

struct MediaWriter::State {};
MediaWriter::MediaWriter(const MediaExport& settings) { absent(settings.shown); }
MediaWriter::~MediaWriter() = default;
std::string MediaWriter::chosen() const { absent(""); }
void MediaWriter::frame(const uint8_t*, const uint8_t*, const int32_t*, uint32_t) { absent(""); }
void MediaWriter::finish() { absent(""); }

}  // namespace oxmtool
