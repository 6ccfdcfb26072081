// Runs the built oxmrun against a libMorvik.so that records every block it
// is given, and compares the blocks byte for byte with their layouts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"

namespace {

using oxmtest::ProgramEnd;
using oxmtest::TempDir;

// One job as the recorder wrote it: the entry point's letter, then the block exactly as passed.
struct Record {
    char entry = 0;  // 'V' for viGo, 'A' for aGoGo
    std::vector<uint8_t> bytes;
};

// The module field holds the number of the load, and oxmrun makes one load.
constexpr uint32_t kFirstLoad = 1;

// Expected blocks, built from the offsets of the interface written out here
// rather than taken from the launcher's own constants.
class Expect {
public:
    // Blocks start all zero with only the module field set: at 0 for viGo's 3092 bytes, and at
    // 1036 for aGoGo's 1044 bytes.
    static Expect viGo() { return Expect('V', 3092).number(0, kFirstLoad); }
    static Expect aGoGo() { return Expect('A', 1044).number(1036, kFirstLoad); }

    // The value is cast to uint32_t, so -7 is stored as its two's complement bytes, low byte
    // first. at() throws on an offset past the block.
    Expect& number(std::size_t offset, int64_t value) {
        const uint32_t v = static_cast<uint32_t>(value);
        for (int i = 0; i < 4; ++i) record.bytes.at(offset + i) = static_cast<uint8_t>(v >> (8 * i));
        return *this;
    }
    // Writes the bytes without a terminator; the zero fill of the constructor ends the text.
    Expect& text(std::size_t offset, const std::string& value) {
        for (std::size_t i = 0; i < value.size(); ++i) record.bytes.at(offset + i) = static_cast<uint8_t>(value[i]);
        return *this;
    }
    // Lets a chain such as Expect::viGo().number(...) stand directly in a Record list.
    operator Record() const { return record; }

private:
    Expect(char entry, std::size_t size) { record = Record{entry, std::vector<uint8_t>(size, 0)}; }
    Record record;
};

::testing::AssertionResult sameRecords(const std::vector<Record>& expected, const std::vector<Record>& actual) {
    if (expected.size() != actual.size()) {
        return ::testing::AssertionFailure()
               << "expected " << expected.size() << " jobs, Morvik received " << actual.size();
    }
    for (std::size_t r = 0; r < expected.size(); ++r) {
        if (expected[r].entry != actual[r].entry) {
            return ::testing::AssertionFailure() << "job " << r << " went to the wrong entry point";
        }
        for (std::size_t i = 0; i < expected[r].bytes.size(); ++i) {
            if (expected[r].bytes[i] != actual[r].bytes[i]) {
                return ::testing::AssertionFailure()
                       << "job " << r << " differs at offset " << i << ": expected "
                       << int(expected[r].bytes[i]) << ", got " << int(actual[r].bytes[i]);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

class LauncherRun : public ::testing::Test {
protected:
    // The recorder folder on LD_LIBRARY_PATH makes oxmrun load the recording libMorvik.so, which
    // appends each block to recordFile. Standard error is kept in a file for the messages.
    ProgramEnd run(const std::vector<std::string>& arguments) {
        return oxmtest::runProgram(OXMRUN_PATH, arguments,
                                   {std::string("LD_LIBRARY_PATH=") + RECORDER_DIR,
                                    "OXM_MORVIK_RECORD=" + recordFile},
                                   dir.file("stderr"));
    }

    // The record file is a sequence of one entry letter followed by that entry's fixed-size block.
    // An unknown letter or a cut-off block adds a failure and returns the jobs read so far.
    std::vector<Record> records() const {
        std::vector<Record> out;
        std::vector<uint8_t> all;
        try {
            all = oxmtest::readWholeFile(recordFile);
        } catch (const std::exception&) {
            return out;  // no job ran
        }
        for (std::size_t at = 0; at < all.size();) {
            const char entry = static_cast<char>(all[at++]);
            const std::size_t size = entry == 'V' ? 3092 : entry == 'A' ? 1044 : 0;
            if (size == 0 || at + size > all.size()) {
                ADD_FAILURE() << "malformed record file";
                return out;
            }
            out.push_back(Record{entry, std::vector<uint8_t>(all.begin() + at, all.begin() + at + size)});
            at += size;
        }
        return out;
    }

    void expectJobs(const std::vector<std::string>& arguments, const std::vector<Record>& expected) {
        // The previous case's blocks are removed first, so a case that expects no job cannot see
        // leftovers.
        std::remove(recordFile.c_str());
        const ProgramEnd end = run(arguments);
        ASSERT_TRUE(end.exited) << "oxmrun did not end normally: " << end.standardError;
        EXPECT_EQ(0, end.exitCode) << end.standardError;
        EXPECT_TRUE(sameRecords(expected, records()));
    }

    TempDir dir;
    // dir is declared first and so is built first, which recordFile's initializer needs.
    std::string recordFile = dir.file("blocks");
};

struct JobCase {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<Record> jobs;  // empty: no job may run
};

// "3" goes to 3084, "my*clip" to 4 as "my clip", 720 to 1028, "out*file" to 1032 and 1 to 2056.
const Record kVideoJob = Expect::viGo().number(3084, 3).text(4, "my clip").number(1028, 720).text(1032, "out file").number(2056, 1);
// The module field and the two 27s are all that K writes.
const Record kKeyJob = Expect::viGo().number(1028, 27).number(2056, 27);
// Token 2 goes to 1032, token 3 to 0, token 4 to 1024 and token 5 to 1028.
const Record kAudioJob = Expect::aGoGo().number(1032, 2).text(0, "in put").number(1024, 10).number(1028, 20);

TEST_F(LauncherRun, CommandLinesGiveTheirBlocks) {
    // Arguments are joined with single blanks before splitting, so an empty argument becomes an
    // empty token. In "A  2 x 10 20", "" reads as 0 at 1032, "2" is the text, "x" reads as 0 at
    // 1024, 10 goes to 1028, and 20 is a sixth token that A ignores. Numbers take their leading
    // digits after white space and an optional sign, so "12ab" gives 12 and "+0009" gives 9.
    // Values past 32 bits are clamped to INT32_MIN or INT32_MAX.
    const std::vector<JobCase> cases = {
        {"six V tokens", {"V", "3", "my*clip", "720", "out*file", "1"}, {kVideoJob}},
        {"seventh V token", {"V", "3", "my*clip", "720", "out*file", "1", "c"},
         {Expect::viGo().number(3084, 3).text(4, "my clip").number(1028, 720).text(1032, "out file")
              .number(2056, 1).text(2060, "c")}},
        {"A tokens", {"A", "2", "in*put", "10", "20"}, {kAudioJob}},
        {"K alone", {"K"}, {kKeyJob}},
        {"K ignores the rest", {"K", "5", "a*b", "6", "c", "7", "d", "e"}, {kKeyJob}},
        {"K with a trailing blank", {"K", ""}, {kKeyJob}},
        {"lower-case v", {"v", "3", "my*clip", "720", "out*file", "1"}, {}},
        {"lower-case k", {"k"}, {}},
        {"mode longer than its letter", {"VV", "3", "my*clip", "720", "out*file", "1"}, {}},
        {"leading blank empties token 1", {"", "K"}, {}},
        {"empty token 2 moves every parameter",
         {"A", "", "2", "x", "10", "20"},
         {Expect::aGoGo().number(1032, 0).text(0, "2").number(1024, 0).number(1028, 10)}},
        {"digits then letters, signs",
         {"V", "-7", "t", "12ab", "u", "+0009"},
         {Expect::viGo().number(3084, -7).text(4, "t").number(1028, 12).text(1032, "u").number(2056, 9)}},
        {"white space before a number, the 32-bit ends",
         {"A", "\t42", "x", "-2147483648", "2147483647"},
         {Expect::aGoGo().number(1032, 42).text(0, "x").number(1024, INT32_MIN).number(1028, INT32_MAX)}},
        {"numbers beyond 32 bits are held at the ends",
         {"A", "99999999999", "x", "-99999999999", "2147483648"},
         {Expect::aGoGo().number(1032, INT32_MAX).text(0, "x").number(1024, INT32_MIN).number(1028, INT32_MAX)}},
        {"a tab and a double quote stay in a text",
         {"A", "1", "a\tb\"c*", "0", "0"},
         {Expect::aGoGo().number(1032, 1).text(0, "a\tb\"c ")}},
        {"stars in numbers and mode are not blanks", {"V", "*3", "**", "4*", "", "*"},
         {Expect::viGo().number(1028, 4).text(4, "  ")}},
        {"blanks inside one argument separate tokens", {"A 2 in*put 10", "20"}, {kAudioJob}},
        {"empty command line", {}, {}},
        {"one empty argument", {""}, {}},
        {"all blanks", {"     "}, {}},
        {"V one token short", {"V", "3", "my*clip", "720", "out*file"}, {}},
        {"A one token short", {"A", "2", "in*put", "10"}, {}},
        {"V with a trailing empty sixth token", {"V", "3", "my*clip", "720", "out*file", ""},
         {Expect::viGo().number(3084, 3).text(4, "my clip").number(1028, 720).text(1032, "out file")}},
    };
    // Each case removes the record file, runs oxmrun and compares every block it recorded.
    for (const JobCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectJobs(c.arguments, c.jobs);
    }
}

// Tokens past the eighth are cut off; no token or field takes more than it holds.
TEST_F(LauncherRun, HostileCommandLinesStayInsideTheirFields) {
    const std::string longText(5000, 'x');
    const std::string longStars(5000, '*');
    std::vector<std::string> manyTokens = {"V", "3", "my*clip", "720", "out*file", "1", "c"};
    // 10000 extra tokens after the seventh. Only eight are kept, so "c" still lands at 2060 and
    // "t0" is dropped.
    for (int i = 0; i < 10000; ++i) manyTokens.push_back("t" + std::to_string(i));
    std::vector<std::string> manyK = {"K"};
    for (int i = 0; i < 10000; ++i) manyK.push_back("");

    // Texts are cut to 259 bytes, and 5000 stars become 259 blanks. 5000 nines clamp to INT32_MAX,
    // and the negative form to INT32_MIN. A mode token or argument of only blanks gives no job.
    const std::vector<JobCase> cases = {
        {"ten thousand tokens", manyTokens,
         {Expect::viGo().number(3084, 3).text(4, "my clip").number(1028, 720).text(1032, "out file")
              .number(2056, 1).text(2060, "c")}},
        {"ten thousand empty tokens after K", manyK, {kKeyJob}},
        {"5000-byte texts", {"V", "1", longText, "2", longStars, "3", longText + "*"},
         {Expect::viGo().number(3084, 1).text(4, std::string(259, 'x')).number(1028, 2)
              .text(1032, std::string(259, ' ')).number(2056, 3).text(2060, std::string(259, 'x'))}},
        // The last number is read from its token cut to 259 bytes: zeros only.
        {"5000-digit number", {"A", std::string(5000, '9'), "x", "-" + std::string(5000, '9'), std::string(5000, '0') + "17"},
         {Expect::aGoGo().number(1032, INT32_MAX).text(0, "x").number(1024, INT32_MIN).number(1028, 0)}},
        {"5000-byte mode token", {longText}, {}},
        {"5000 blanks", {std::string(5000, ' ')}, {}},
        {"100000-byte argument", {"A", "1", std::string(100000, 'y'), "2", "3"},
         {Expect::aGoGo().number(1032, 1).text(0, std::string(259, 'y')).number(1024, 2).number(1028, 3)}},
    };
    for (const JobCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectJobs(c.arguments, c.jobs);
    }
}

// The stand-in installed with oxmrun, found through the run path when no
// other libMorvik.so comes first: it reports the job on standard error.
class StandInRun : public ::testing::Test {
protected:
    // Runs any program with only the given environment entries added, so no recorder is on the
    // path unless a case passes one.
    ProgramEnd run(const std::string& program, const std::vector<std::string>& arguments,
                   std::vector<std::string> environment = {}) {
        return oxmtest::runProgram(program, arguments, environment, dir.file("stderr"));
    }
    TempDir dir;
};

TEST_F(StandInRun, ReportsEachJobInOneLine) {
    struct Case {
        std::vector<std::string> arguments;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{"V", "3", "my*clip", "720", "out*file", "1", "c"},
         "Morvik viGo: mode V module 1 numbers 3 720 1 texts \"my clip\" \"out file\" \"c\"\n"},
        {{"A", "2", "in*put", "10", "-20"}, "Morvik aGoGo: mode A module 1 numbers 2 10 -20 text \"in put\"\n"},
        {{"K", "9"}, "Morvik viGo: mode K module 1 numbers 0 27 27 texts \"\" \"\" \"\"\n"},
        {{"V", "0", "tab\there", "0", "q\"", "0"},
         "Morvik viGo: mode V module 1 numbers 0 0 0 texts \"tab\\x09here\" \"q\\x22\" \"\"\n"},
        {{"Q"}, ""},
    };
    for (const Case& c : cases) {
        const ProgramEnd end = run(OXMRUN_PATH, c.arguments);
        ASSERT_TRUE(end.exited);
        EXPECT_EQ(0, end.exitCode);
        EXPECT_EQ(c.line, end.standardError);
    }
}

// An installed oxmrun finds the stand-in beside it, yields to a libMorvik.so
// on LD_LIBRARY_PATH, and is not started by the system without one.
TEST_F(StandInRun, InstalledLauncherFindsItsLibraryByRunPath) {
    // Installs the launcher component of the build into a fresh prefix, discarding its output.
    const std::string prefix = dir.file("prefix");
    const std::string install = std::string("\"") + CMAKE_COMMAND_PATH + "\" --install \"" + BUILD_DIR +
                                "\" --component launcher --prefix \"" + prefix + "\" > /dev/null";
    ASSERT_EQ(0, std::system(install.c_str()));
    const std::string program = prefix + "/bin/oxmrun";
    const std::string library = prefix + "/lib/libMorvik.so";

    ProgramEnd end = run(program, {"A", "2", "in*put", "10", "20"});
    ASSERT_TRUE(end.exited);
    EXPECT_EQ(0, end.exitCode);
    EXPECT_EQ("Morvik aGoGo: mode A module 1 numbers 2 10 20 text \"in put\"\n", end.standardError);

    const std::string recordFile = dir.file("blocks");
    end = run(program, {"A", "2", "in*put", "10", "20"},
              {std::string("LD_LIBRARY_PATH=") + RECORDER_DIR, "OXM_MORVIK_RECORD=" + recordFile});
    ASSERT_TRUE(end.exited);
    EXPECT_EQ("", end.standardError);
    EXPECT_EQ(1u + 1044u, oxmtest::readWholeFile(recordFile).size());

    // Once the installed library is removed, loading fails before main, and the error names the
    // missing library.
    ASSERT_EQ(0, std::remove(library.c_str()));
    end = run(program, {"A", "2", "in*put", "10", "20"});
    EXPECT_NE(0, end.exitCode) << "started without libMorvik.so";
    EXPECT_NE(std::string::npos, end.standardError.find("libMorvik.so"));
}

// The run path of a program, as the dynamic section holds it ("" for none).
std::string runPathOf(const std::string& program) {
    const std::string command = "readelf -d \"" + program + "\"";
    std::FILE* out = ::popen(command.c_str(), "r");
    if (out == nullptr) return "";
    std::string text;
    char chunk[512];
    while (std::fgets(chunk, sizeof chunk, out) != nullptr) text += chunk;
    ::pclose(out);
    const size_t tag = text.find("(RUNPATH)");
    if (tag == std::string::npos) return "";
    const size_t open = text.find('[', tag), close = text.find(']', tag);
    return text.substr(open + 1, close - open - 1);
}

// An empty entry (a leading, trailing or doubled colon) searches the
// current folder.
TEST_F(StandInRun, NoRunPathEntryIsEmpty) {
    const std::string prefix = dir.file("prefix");
    const std::string install = std::string("\"") + CMAKE_COMMAND_PATH + "\" --install \"" + BUILD_DIR +
                                "\" --component launcher --prefix \"" + prefix + "\" > /dev/null";
    ASSERT_EQ(0, std::system(install.c_str()));
    // Both the build-tree program and the installed one are checked.
    for (const std::string& program : {std::string(OXMRUN_PATH), prefix + "/bin/oxmrun"}) {
        SCOPED_TRACE(program);
        const std::string path = runPathOf(program);
        ASSERT_FALSE(path.empty()) << "no run path";
        EXPECT_EQ(path.find("::"), std::string::npos) << path;
        EXPECT_NE(path.front(), ':') << path;
        EXPECT_NE(path.back(), ':') << path;
    }
}

// oxmrun binds every symbol at load: a libMorvik.so without aGoGo stops it
// before any job runs, also a job that needs only viGo.
TEST_F(StandInRun, ALibraryWithoutAnEntryPointStopsTheLauncherAtLoad) {
    // The partial library in PARTIAL_MORVIK_DIR lacks aGoGo. Even a V job, which calls only viGo,
    // must fail, and no "viGo ran" text may appear on standard error.
    const ProgramEnd end = run(OXMRUN_PATH, {"V", "3", "my*clip", "720", "out*file", "1", "c"},
                               {std::string("LD_LIBRARY_PATH=") + PARTIAL_MORVIK_DIR});
    EXPECT_NE(0, end.exitCode) << end.standardError;
    EXPECT_NE(std::string::npos, end.standardError.find("aGoGo")) << end.standardError;
    EXPECT_EQ(std::string::npos, end.standardError.find("viGo ran")) << end.standardError;
}

}  // namespace
