#ifndef CORVENA_BENCH_SOAK_H
#define CORVENA_BENCH_SOAK_H

// A long session in one process: frames with resizes, settings changes, view changes,
// interactor switches and graph reloads, with the memory and live GL objects sampled.

#include <functional>
#include <string>

namespace cvn::soak {

struct Figures {
    long rssKb = 0, hwmKb = 0;
    int textures = 0, buffers = 0, framebuffers = 0, programs = 0;
    std::string text() const;
};

/// The first and the last sample of one kind of frame, and how many were taken.
struct Phase {
    Figures start, end;
    int samples = 0;
};

struct Options {
    int frames = 10000;
    int sampleEvery = 500; ///< frames between two samples
    std::string examplesDir;
    /// Called with each sample (the first of each phase after a warm-up of 200 frames), and
    /// whether it was taken in a frame the splat renderer drew.
    std::function<void(int frame, const Figures &, bool splatting)> onSample;
};

struct Result {
    /// Samples are taken right after a frame: those the splat renderer drew, and those of
    /// the navigation interactor. Each phase compares like with like, so that objects the
    /// renderer holds only while it draws are in both or in neither of its samples.
    Phase splatting, navigation;
    int frames = 0;
    int splatFrames = 0; ///< frames the splat renderer drew
    bool ok = false;     ///< false when no GL context could be had
    std::string error;
};

/// Runs the session; needs a QApplication and a display.
Result run(const Options &options);

/// Live names of each kind in the current context among the first 20000 (GL hands names out
/// from 1, so the range is well above what a session uses).
void countGlObjects(Figures &f);

/// VmRSS and VmHWM of this process in kB (0 where /proc is missing).
void memory(long &rssKb, long &hwmKb);

} // namespace cvn::soak

#endif
