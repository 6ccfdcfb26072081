/*
 * Loads bytes as a still the way the cache serves them and keeps what the thread's last failure
 * says afterwards. loadBytes and loadFiles write into a scratch folder that lives only for the
 * call, and both end in loadPath. loadPath plants a failure of its own first, then reads the error
 * text and code after loadStill returns. The expect helpers compare that result either with a
 * truth picture or with a refusal whose cause must hold a given phrase.
 */
#include "kit_load.h"

#include <gtest/gtest.h>

#include "base/failure.h"
#include "base/last_error.h"
#include "still/still_messages.h"
#include "temp_dir.h"

namespace stilltest {

KitLoaded loadBytes(const std::vector<uint8_t>& bytes, const char* name) { return loadFiles({{name, bytes}}, name); }

KitLoaded loadFiles(const std::vector<NamedBytes>& files, const char* load) {
    oxmtest::TempDir dir;
    // Every file goes into the same folder, so a picture can find a side file such as its palette
    // by name.
    for (const NamedBytes& f : files) oxmtest::writeWholeFile(dir.file(f.name), f.bytes);
    return loadPath(dir.file(load));
}

KitLoaded loadPath(const std::string& path) {
    // Every failed load records why, a header refusal before it throws; a
    // load that records nothing leaves this, so no earlier test's cause is
    // read as the load's.
    oxm::recordFailure("test", nullptr, oxm::makeFailure(OXMLIB_ERROR_IO, 0, "the load recorded nothing"));
    KitLoaded out;
    out.still = loadStill(path);
    // Read after the load: it is either the load's own failure or the one planted above.
    out.cause = oxm::lastError();
    out.code = OxmLib_LastErrorCode();
    return out;
}

Truth truthOf(uint32_t width, uint32_t height, const std::vector<Pixel>& topFirst) {
    Truth t;
    t.width = width;
    t.height = height;
    t.pixels = topFirst;
    return t;
}

void expectPicture(const KitLoaded& got, const Truth& truth, bool alpha) {
    // A throw or a missing picture stops the check, printing the recorded cause.
    ASSERT_EQ(got.still.thrown, "") << got.cause;
    ASSERT_TRUE(got.still.delivered) << got.cause;
    EXPECT_EQ(got.still.width, truth.width);
    EXPECT_EQ(got.still.height, truth.height);
    EXPECT_EQ(got.still.video, expectedUyvy(truth));
    EXPECT_EQ(got.still.keyDelivered, alpha);
    if (alpha) {
        EXPECT_EQ(got.still.key, alphaOf(truth));
    }
}

// A header refusal shows as this fixed thrown message; the reason is only searched for as a
// substring of the cause.
void expectRefusedAtHeader(const KitLoaded& got, const char* because) {
    EXPECT_EQ(got.still.thrown, oxm::kMsgStillCannotReadHeader);
    EXPECT_NE(got.cause.find(because), std::string::npos) << got.cause;
}

void expectNoPicture(const KitLoaded& got, const char* because) {
    // Here the header passed, so nothing is thrown and only the delivery is missing.
    EXPECT_EQ(got.still.thrown, "");
    EXPECT_FALSE(got.still.delivered);
    EXPECT_NE(got.cause.find(because), std::string::npos) << got.cause;
}

}  // namespace stilltest
