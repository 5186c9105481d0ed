// corvena-soak [--frames N]: a long session; prints memory and live GL objects as it goes.
#include "AppSupport.h"
#include "Soak.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

// Exit status: 0 done, 1 the session could not run, 4 no display (as corvena-render).
int main(int argc, char **argv) {
    constexpr int exitNoDisplay = 4;
    // Held until main returns, because run needs the application object.
    const auto app = cvn::app::startGuiApplication("corvena-soak", exitNoDisplay, argc, argv);
    if (!app)
        return exitNoDisplay;
    cvn::soak::Options options;
    // Stops one short of the end so that argv[i + 1] exists: a trailing --frames is ignored. Text
    // that is not a number reads as 0 and is raised to 1; a repeated option takes the last value.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--frames") == 0)
            options.frames = std::max(1, std::atoi(argv[i + 1]));
    options.examplesDir = CORVENA_SOURCE_DIR "/examples";
    options.onSample = [](int frame, const cvn::soak::Figures &f, bool splatting) {
        std::printf("frame %6d (%s): %s\n", frame, splatting ? "splatting" : "navigation",
                    f.text().c_str());
        // Flushed per sample so progress shows at once even when the output is a pipe.
        std::fflush(stdout);
    };
    const cvn::soak::Result r = cvn::soak::run(options);
    if (!r.ok) {
        std::fprintf(stderr, "corvena-soak: %s\n", r.error.c_str());
        return 1;
    }
    // The pairs hold pointers, so no Phase is copied; one without samples prints zeros.
    for (const auto &[name, phase] :
         {std::pair{"splatting", &r.splatting}, std::pair{"navigation", &r.navigation}})
        std::printf("%s, %d samples:\n  start: %s\n  end:   %s\n", name, phase->samples,
                    phase->start.text().c_str(), phase->end.text().c_str());
    std::printf("frames %d, drawn by the splat renderer %d\n", r.frames, r.splatFrames);
    return 0;
}
