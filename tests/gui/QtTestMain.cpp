// gtest main of the GUI tests: one QApplication for the binary, made before any test. Without
// a display the binary fails (listing the cases for ctest needs none).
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
        std::fprintf(stderr, "GUI tests need an X display (DISPLAY is not set); run them under "
                             "xvfb-run -a.\n");
        return 1;
    }
    std::unique_ptr<QApplication> app;
    if (!listing)
        app = std::make_unique<QApplication>(argc, argv);
    return RUN_ALL_TESTS();
}
