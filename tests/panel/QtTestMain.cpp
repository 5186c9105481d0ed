// gtest main for the widget tests: they need a QApplication on a real display.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Without a display QApplication aborts, so a missing X server fails the run.
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
