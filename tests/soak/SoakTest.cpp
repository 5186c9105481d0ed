// A few hundred frames of a long session: memory and live GL objects stay flat.
#include "Soak.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <QGLWidget>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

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
    EXPECT_EQ(r.frames, options.frames);
    EXPECT_GT(r.splatFrames, options.frames / 4) << "the session must exercise the renderer";
    // Each phase compares its own first and last sample: a splatting frame's objects
    // against another splatting frame's.
    for (const auto &[name, phase] :
         {std::pair{"splatting", &r.splatting}, std::pair{"navigation", &r.navigation}}) {
        SCOPED_TRACE(name);
        RecordProperty(std::string(name) + " start", phase->start.text());
        RecordProperty(std::string(name) + " end", phase->end.text());
        std::printf("%s, %d samples:\n  start: %s\n  end:   %s\n", name, phase->samples,
                    phase->start.text().c_str(), phase->end.text().c_str());
        EXPECT_GE(phase->samples, 2) << "a phase needs two samples to compare";
        EXPECT_LE(phase->end.rssKb, phase->start.rssKb + kMemorySlackKb);
        EXPECT_LE(phase->end.textures, phase->start.textures + kObjectSlack);
        EXPECT_LE(phase->end.buffers, phase->start.buffers + kObjectSlack);
        EXPECT_LE(phase->end.framebuffers, phase->start.framebuffers + kObjectSlack);
        EXPECT_LE(phase->end.programs, phase->start.programs + kObjectSlack);
    }
    // A splatting frame holds the renderer's targets and programs on top of the scene's.
    EXPECT_GT(r.splatting.end.framebuffers + r.splatting.end.textures,
              r.navigation.end.framebuffers + r.navigation.end.textures);
}

// A sample of the splatting phase taken in a frame the renderer did not draw would compare
// a splatting frame's objects with a navigation frame's: each one must show the renderer's
// render targets, and none of the navigation phase may.
TEST(Soak, SplattingSamplesComeFromFramesTheRendererDrew) {
    cvn::soak::Options options;
    options.frames = 400;
    options.sampleEvery = 25;
    options.examplesDir = CORVENA_SOURCE_DIR "/examples";
    std::vector<std::pair<bool, cvn::soak::Figures>> samples;
    options.onSample = [&samples](int, const cvn::soak::Figures &f, bool splatting) {
        samples.emplace_back(splatting, f);
    };
    const cvn::soak::Result r = cvn::soak::run(options);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_GE(r.splatting.samples, 3);
    EXPECT_GE(r.navigation.samples, 3);
    EXPECT_EQ(int(samples.size()), r.splatting.samples + r.navigation.samples);
    for (const auto &[splatting, f] : samples) {
        if (splatting)
            EXPECT_GT(f.framebuffers, 0) << f.text();
        else
            EXPECT_EQ(f.framebuffers, 0) << f.text();
    }
}

// Over a long session the driver hands out ever larger names (a new target set at each
// resize): an object whose name lies beyond any range probed so far still counts.
TEST(Soak, ObjectCountsSeeNamesBeyondAnyFixedRange) {
    QGLWidget context;
    context.makeCurrent();
    ASSERT_TRUE(context.isValid());
    ASSERT_EQ(glewInit(), GLEW_OK);
    cvn::soak::Figures before;
    cvn::soak::countGlObjects(before);
    // Push the driver's names past 30,000, then keep only the last of them.
    std::vector<GLuint> names(30000);
    glGenTextures(GLsizei(names.size()), names.data());
    const GLuint kept = names.back();
    names.pop_back();
    glDeleteTextures(GLsizei(names.size()), names.data());
    ASSERT_GT(kept, 30000u);
    glBindTexture(GL_TEXTURE_2D, kept); // a name is a texture once bound
    glBindTexture(GL_TEXTURE_2D, 0);
    cvn::soak::Figures after;
    cvn::soak::countGlObjects(after);
    EXPECT_EQ(after.textures, before.textures + 1) << "the texture named " << kept;
    glDeleteTextures(1, &kept);
}

} // namespace
