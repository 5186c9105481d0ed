// Timing shared by the GL benchmarks.
#ifndef CORVENA_BENCH_MEDIANFRAME_H
#define CORVENA_BENCH_MEDIANFRAME_H

#include <GL/glew.h>

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <vector>

/// The median time of frames calls of frame in milliseconds, after warmUp calls (driver caches,
/// page faults), with glFinish around each.
inline double medianMs(int frames, const std::function<void()> &frame, int warmUp = 2) {
    for (int i = 0; i < warmUp; ++i) {
        frame();
        glFinish();
    }
    std::vector<double> ms;
    for (int i = 0; i < frames; ++i) {
        glFinish();
        QElapsedTimer t;
        t.start();
        frame();
        glFinish();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

#endif
