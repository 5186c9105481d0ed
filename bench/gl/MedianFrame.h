// Timing and the GL context shared by the GL benchmarks.
#ifndef CORVENA_BENCH_MEDIANFRAME_H
#define CORVENA_BENCH_MEDIANFRAME_H

#include <GL/glew.h>

#include <corvena/OpenGlConfigManager.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGLWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

/// A shown compatibility-profile widget with its context current and GLEW set up; null, with
/// the reason printed, when the display gives none.
inline std::unique_ptr<QGLWidget> benchContext(QApplication &app) {
    QGLFormat format;
    format.setProfile(QGLFormat::CompatibilityProfile);
    auto widget = std::make_unique<QGLWidget>(format);
    widget->resize(64, 64);
    widget->show();
    app.processEvents();
    widget->makeCurrent();
    if (!widget->isValid() || !cvn::OpenGlConfigManager::getInst().initGlew()) {
        std::fprintf(stderr, "no OpenGL context: run under xvfb-run -a\n");
        return nullptr;
    }
    return widget;
}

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
