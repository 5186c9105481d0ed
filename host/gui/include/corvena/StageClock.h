#ifndef CORVENA_STAGECLOCK_H
#define CORVENA_STAGECLOCK_H

// Times the named stages of a frame, for benchmarks.

#include <GL/glew.h>

#include <QElapsedTimer>

#include <map>
#include <string>

namespace cvn {

/// Adds each stage's time to ms[stage]; glFinish before and after, so that the GPU work a
/// stage queues counts for that stage. Frames drawn without a clock never wait for the GPU.
/// GlMainWidget::setStageClock() puts one on a widget: its frames then time the scene and
/// the overlay, and the installed interactor may time its own stages on it.
class StageClock {
public:
    template <class F> void time(const char *stage, F &&work) {
        glFinish();
        QElapsedTimer timer;
        timer.start();
        work();
        glFinish();
        ms[stage] += double(timer.nsecsElapsed()) / 1e6;
    }

    std::map<std::string, double> ms;
};

/// Runs work, timed as stage when there is a clock.
template <class F> void timedStage(StageClock *clock, const char *stage, F &&work) {
    if (clock)
        clock->time(stage, work);
    else
        work();
}

} // namespace cvn

#endif
