// gtest main of the GL and GUI tests: one QApplication for the whole binary, created before any
// test so that widgets and contexts can be made. Without a display the binary fails loudly.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const bool listing = ::testing::GTEST_FLAG(list_tests);
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    const char *display = std::getenv("DISPLAY");
    const bool needsX = !platform || std::strncmp(platform, "xcb", 3) == 0;
    if (!listing && needsX && (!display || !*display)) {
        std::fprintf(stderr,
                     "GL tests need an X display with OpenGL (DISPLAY is not set).\n"
                     "Run them under Xvfb: xvfb-run -a -s \"-screen 0 1920x1080x24\" ctest ...\n");
        return 1;
    }
    std::unique_ptr<QApplication> app;
    if (!listing)
        app = std::make_unique<QApplication>(argc, argv);
    return RUN_ALL_TESTS();
}
