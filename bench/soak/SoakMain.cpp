// corvena-soak [--frames N]: a long session; prints memory and live GL objects as it goes.
#include "Soak.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    cvn::soak::Options options;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--frames") == 0)
            options.frames = std::max(1, std::atoi(argv[i + 1]));
    options.examplesDir = CORVENA_SOURCE_DIR "/examples";
    options.onSample = [](int frame, const cvn::soak::Figures &f) {
        std::printf("frame %6d: %s\n", frame, f.text().c_str());
        std::fflush(stdout);
    };
    const cvn::soak::Result r = cvn::soak::run(options);
    if (!r.ok) {
        std::fprintf(stderr, "corvena-soak: %s\n", r.error.c_str());
        return 1;
    }
    std::printf("start: %s\nend:   %s\nframes %d, with splatting %d\n", r.start.text().c_str(),
                r.end.text().c_str(), r.frames, r.splatFrames);
    return 0;
}
