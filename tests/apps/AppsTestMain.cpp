// A QApplication for the program tests, with the host's interactors and the test plug-in
// loaded as the programs load them, and settings kept in a folder of the test's own.
#include "AppSupport.h"

#include <corvena/NavigationInteractor.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QString error;
    // No display fails the whole run, loudly.
    if (!cvn::app::checkDisplay(&error)) {
        std::fprintf(stderr, "apps tests: %s\n", qPrintable(error));
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("CorvenaTests"));
    QApplication::setApplicationName(QStringLiteral("corvena-tests"));
    cvn::registerHostInteractors();
    for (const QString &p : cvn::app::loadPlugins({QStringLiteral(TEST_PLUGIN_DIR)}))
        std::fprintf(stderr, "apps tests: plug-in problem: %s\n", qPrintable(p));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
