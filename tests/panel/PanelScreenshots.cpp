// Writes one PNG per tab of the configuration panel, shown alone, for a visual check:
//   graphsplatting_panel_screenshots [OUTPUT_DIR]   (default /tmp)
#include "GraphSplattingInteractorConfigWidget.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTabBar>
#include <QTest>

#include <cstdio>
#include <utility>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();

    GraphSplattingInteractorConfigWidget panel;
    panel.show();
    if (!QTest::qWaitForWindowExposed(&panel)) {
        std::fprintf(stderr, "the panel was never shown\n");
        return 1;
    }
    // At the form's own width the tab bar scrolls; the wide shots show both titles whole.
    const int fullTabsWidth = panel.findChild<QTabBar *>()->sizeHint().width() + 8;
    for (const auto &[suffix, width] :
         {std::pair<const char *, int>{"", panel.width()}, {"_wide", fullTabsWidth}}) {
        panel.resize(width, panel.height());
        for (int i = 0; i < panel.tabWidget->count(); ++i) {
            panel.tabWidget->setCurrentIndex(i);
            QApplication::processEvents();
            const QString file = QDir(dir).filePath(
                QStringLiteral("graphsplatting_panel_tab%1%2.png").arg(i).arg(suffix));
            if (!panel.grab().save(file)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                return 1;
            }
            std::printf("%s\n", qPrintable(file));
        }
    }
    return 0;
}
