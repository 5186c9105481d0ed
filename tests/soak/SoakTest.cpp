// A few hundred frames of a long session: memory and live GL objects stay flat.
#include "Soak.h"

#include <gtest/gtest.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr long kMemorySlackKb = 600 * 1024; // the sanitizer's quarantine holds freed memory
#else
constexpr long kMemorySlackKb = 96 * 1024;
#endif
// Objects that may be alive at one sample and not at the other (a view's targets, a
// rebuilt blur program): a leak per frame or per switch exceeds this within the run.
constexpr int kObjectSlack = 24;

TEST(Soak, MemoryAndGlObjectsStayFlat) {
    cvn::soak::Options options;
    options.frames = 600;
    options.sampleEvery = 100;
    options.examplesDir = CORVENA_SOURCE_DIR "/examples";
    const cvn::soak::Result r = cvn::soak::run(options);
    ASSERT_TRUE(r.ok) << r.error;
    RecordProperty("start", r.start.text());
    RecordProperty("end", r.end.text());
    std::printf("start: %s\nend:   %s\n", r.start.text().c_str(), r.end.text().c_str());
    EXPECT_EQ(r.frames, options.frames);
    EXPECT_GT(r.splatFrames, options.frames / 4) << "the session must exercise the renderer";
    EXPECT_LE(r.end.rssKb, r.start.rssKb + kMemorySlackKb);
    EXPECT_LE(r.end.textures, r.start.textures + kObjectSlack);
    EXPECT_LE(r.end.buffers, r.start.buffers + kObjectSlack);
    EXPECT_LE(r.end.framebuffers, r.start.framebuffers + kObjectSlack);
    EXPECT_LE(r.end.programs, r.start.programs + kObjectSlack);
}

} // namespace
