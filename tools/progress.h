// Progress of long work on standard error: a bar with frames, rate and time
// left on a terminal (frames and rate alone when the total is not known, as
// from a pipe); nothing when standard error is no terminal, where redrawn
// lines would only fill a log, nor when quiet.
#ifndef OXM_TOOL_PROGRESS_H
#define OXM_TOOL_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace oxmtool {

enum class ProgressStyle { Quiet, Bar };

// Bar when `out` is a terminal and not quiet, else Quiet.
ProgressStyle progressStyleFor(bool quiet, std::FILE* out);

class Progress {
public:
    // `total` 0: not known in advance (a pipe).
    Progress(std::string label, uint64_t total, ProgressStyle style, std::FILE* out = stderr);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // `done` frames of the work are finished.
    void update(uint64_t done);
    // Ends the bar's line; called by the destructor too.
    void finish();

private:
    void drawBar(uint64_t done, bool force);
    std::string label;
    uint64_t total;
    ProgressStyle style;
    std::FILE* out;
    uint64_t lastDone;
    bool finished;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastDraw;
};

}  // namespace oxmtool

#endif
