// The fixture of the tests that run the built oxm tool beside FFmpeg's
// programs: a scratch folder, a shell to run command lines in ("OXM" stands
// for the tool), clips laid out byte by byte, and framemd5 hashes.
#ifndef OXM_TESTS_TOOL_FIXTURE_H
#define OXM_TESTS_TOOL_FIXTURE_H

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "clip_fixture.h"
#include "temp_dir.h"

namespace tooltest {


using oxmtest::ClipLayout;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ToolTest : public ::testing::Test {
protected:
    // Runs a shell command line; "OXM" in it stands for the tool.
    Outcome run(std::string command) {
        for (size_t at; (at = command.find("OXM")) != std::string::npos;) command.replace(at, 3, OXM_TOOL_PATH);
        const std::string errPath = dir.file("stderr.txt");
        Outcome r;
        std::FILE* pipe = ::popen(("cd '" + dir.path() + "' && (" + command + ") 2>'" + errPath + "'").c_str(), "r");
        if (pipe == nullptr) return r;
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.out.append(buffer, n);
        const int status = ::pclose(pipe);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = slurp(errPath);
        return r;
    }

    std::string file(const std::string& name) const { return dir.file(name); }
    Outcome runDemo() { return run("OXM demo . --quiet"); }

    struct Refusal {
        const char* command;
        int status;
        const char* reason;
    };
    // Each command fails with its status and one line that names its
    // reason; `left` then checks what the command left behind.
    void expectRefusals(const std::vector<Refusal>& cases, const std::function<void(const char*)>& left) {
        for (const Refusal& c : cases) {
            const Outcome r = run(c.command);
            EXPECT_EQ(r.status, c.status) << c.command << "\n" << r.err;
            EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.command << "\n" << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            left(c.command);
        }
    }

    // A clip laid out byte by byte: two video fields of `lines`, optional
    // key fields, audio; every byte and sample derived from its place.
    ClipLayout writeClip(const std::string& name, uint32_t lines, uint32_t frames, bool key = false) {
        ClipLayout layout;
        layout.descriptors = {oxmtest::videoField(lines), oxmtest::videoField(lines)};
        if (key) {
            layout.descriptors.push_back(oxmtest::keyField(lines));
            layout.descriptors.push_back(oxmtest::keyField(lines));
        }
        layout.descriptors.push_back(oxmtest::audioStream(lines == 288 ? oxmtest::kAudio625 : oxmtest::kAudio525));
        const std::vector<uint32_t> cadence =
            lines == 288 ? std::vector<uint32_t>{1920} : std::vector<uint32_t>{1601, 1601, 1602, 1602, 1602};
        oxmtest::writeClip(file(name), layout, frames, cadence);
        return layout;
    }

    // Zeroes the whole audio chunk of records first..first+count-1, as a
    // recorder that laid down pictures alone leaves it: sound not yet laid.
    void clearAudio(const std::string& name, const ClipLayout& layout, uint32_t first, uint32_t count) {
        std::fstream f(file(name), std::ios::in | std::ios::out | std::ios::binary);
        const std::vector<char> zeros(layout.descriptors.back().chunkSize, 0);
        for (uint32_t n = first; n < first + count; ++n) {
            f.seekp(static_cast<std::streamoff>(512 + n * layout.recordSize() + layout.chunkOffset(2)));
            f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
        }
        ASSERT_TRUE(f.good()) << name;
    }

    // Ends the clip `extra` bytes into the record after its first `records`:
    // a record cut short.
    void cutAfterRecords(const std::string& name, const ClipLayout& layout, uint32_t records, uint32_t extra) {
        const uint64_t size = 512 + uint64_t{records} * layout.recordSize() + extra;
        ASSERT_EQ(::truncate(file(name).c_str(), static_cast<off_t>(size)), 0) << name;
    }

    oxmtest::TempDir dir;
};

// The hashes of framemd5-style lines, comments left out.
inline std::vector<std::string> hashes(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        out.push_back(line.substr(line.rfind(", ") + 2));
    }
    return out;
}


}  // namespace tooltest

#endif
