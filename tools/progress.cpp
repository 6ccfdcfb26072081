/*
 * Draws a progress line on a terminal stream and rewrites it in place with a carriage return.
 * update() stores the count and, when the style is Bar, redraws at most every 100 ms, or
 * immediately once the total is reached. finish(), also run by the destructor, draws once more and
 * ends the line only the first time.
 */
#include "progress.h"

#include <unistd.h>

namespace oxmtool {

namespace {

constexpr int kBarWidth = 30;
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

}  // namespace

ProgressStyle progressStyleFor(bool quiet, std::FILE* out) {
    if (quiet) return ProgressStyle::Quiet;
    // Quiet unless `out` is a terminal, so redirected output gets no carriage-return lines.
    return ::isatty(fileno(out)) ? ProgressStyle::Bar : ProgressStyle::Quiet;
}

Progress::Progress(std::string label, uint64_t total, ProgressStyle style, std::FILE* out)
    : label(std::move(label)),
      total(total),
      style(style),
      out(out),
      lastDone(0),
      finished(false),
      start(std::chrono::steady_clock::now()),
      lastDraw(start) {}

Progress::~Progress() { finish(); }

void Progress::update(uint64_t done) {
    lastDone = done;
    if (style == ProgressStyle::Bar) drawBar(done, false);
}

void Progress::drawBar(uint64_t done, bool force) {
    const auto now = std::chrono::steady_clock::now();
    // Reaching the total always draws, so the finished count is shown even inside the 100 ms
    // limit.
    if (!force && now - lastDraw < kRedrawEvery && done != total) return;
    lastDraw = now;
    const double seconds = std::chrono::duration<double>(now - start).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    if (total > 0) {
        // For example, 50 of 200 frames gives 50*30/200 = 7 '#' characters. The %*s that follows
        // pads the bar with spaces to 30 characters.
        const int filled = static_cast<int>(done >= total ? kBarWidth : done * kBarWidth / total);
        // The time left is the remaining frames divided by the rate so far. For example, 150
        // remaining frames at 25 fps shows 6 s; it shows 0 before any rate is known.
        const double left = rate > 0 ? static_cast<double>(total - (done < total ? done : total)) / rate : 0.0;
        std::fprintf(out, "\r%s [%.*s%*s] %llu/%llu frames  %.1f fps  %.0f s left ", label.c_str(), filled,
                     "##############################", kBarWidth - filled, "",
                     static_cast<unsigned long long>(done), static_cast<unsigned long long>(total), rate, left);
    } else {
        std::fprintf(out, "\r%s %llu frames  %.1f fps ", label.c_str(), static_cast<unsigned long long>(done), rate);
    }
    std::fflush(out);
}

void Progress::finish() {
    if (finished) return;
    finished = true;
    if (style == ProgressStyle::Bar) {
        drawBar(lastDone, true);
        std::fputc('\n', out);
        std::fflush(out);
    }
}

}  // namespace oxmtool
