// Two node-link views with "Graph Splatting" active at once, each with its own interactor
// made by the plug-in lister: both draw the density picture of the graph, the same for the
// same graph and size, and closing one leaves the other drawing.
#include <corvena/Camera.h>
#include <corvena/GlLayer.h>
#include <corvena/GlMainView.h>
#include <corvena/GlMainWidget.h>
#include <corvena/GlScene.h>
#include <corvena/Interactor.h>
#include <corvena/PluginLister.h>
#include <corvena/PluginLoader.h>
#include <corvena/io/GraphImport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTest>

#include <cstdlib>
#include <memory>

using namespace cvn;

namespace {

struct SplatView {
    std::unique_ptr<GlMainView> view = std::make_unique<GlMainView>();
    std::unique_ptr<Interactor> interactor;
    GlMainWidget *gl() const { return view->getGlMainWidget(); }
};

std::unique_ptr<Interactor> makeSplatting() {
    std::unique_ptr<Plugin> p(
        PluginLister::instance()->getPluginObject("GraphSplattingInteractor", nullptr));
    auto *interactor = dynamic_cast<Interactor *>(p.get());
    if (interactor)
        p.release();
    return std::unique_ptr<Interactor>(interactor);
}

// Draws until the interactor has drawn its picture (it waits for a start-up timer first).
bool drawSplat(SplatView &v) {
    for (int i = 0; i < 100; ++i) {
        v.gl()->draw(true);
        if (v.gl()->interactorDrewLastFrame())
            return true;
        QTest::qWait(25);
    }
    return false;
}

bool near(QRgb a, QRgb b, int tol) {
    return std::abs(qRed(a) - qRed(b)) <= tol && std::abs(qGreen(a) - qGreen(b)) <= tol &&
           std::abs(qBlue(a) - qBlue(b)) <= tol;
}

// Share of the nodes' pixels that differ from the picture's corner (the background).
double nodesCovered(SplatView &v, const Graph &g, const QImage &image) {
    const QRgb background = image.pixel(0, 0);
    Camera *camera = v.gl()->getScene()->getLayer("Main")->getCamera();
    const auto *layout = g.findProperty<LayoutProperty>(viewprop::Layout);
    int inside = 0, covered = 0;
    for (node n : g.nodes()) {
        const Coord s = camera->worldTo2DScreen(layout->getNodeValue(n));
        const int x = int(s.getX()), y = image.height() - 1 - int(s.getY());
        if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
            continue;
        ++inside;
        covered += !near(image.pixel(x, y), background, 8);
    }
    return inside > 0 ? double(covered) / inside : 0;
}

} // namespace

TEST(TwoSplatViews, BothDrawTheSamePictureAndOneOutlivesTheOther) {
    const std::string module = QDir(QStringLiteral(CORVENA_PLUGIN_DIR))
                                   .filePath("libGraphSplattingInteractor.so")
                                   .toStdString();
    ASSERT_EQ(PluginLoader::loadModule(module), "");
    ImportResult r = importGraph(CORVENA_SOURCE_DIR "/examples/default.graphml");
    ASSERT_TRUE(r.ok()) << r.error;
    const Graph &g = *r.graph;

    SplatView views[2];
    for (SplatView &v : views) {
        v.interactor = makeSplatting();
        ASSERT_NE(v.interactor, nullptr);
        v.interactor->construct();
        v.view->setGraph(r.graph.get());
        v.view->widget()->resize(320, 240);
        v.view->widget()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(v.view->widget()));
        ASSERT_TRUE(v.view->setCurrentInteractor(v.interactor.get()));
    }
    ASSERT_NE(views[0].interactor.get(), views[1].interactor.get());
    QImage pictures[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(drawSplat(views[i])) << "view " << i;
        pictures[i] = views[i].gl()->grabImage(320, 240).convertToFormat(QImage::Format_RGB32);
        EXPECT_GT(nodesCovered(views[i], g, pictures[i]), 0.95) << "view " << i;
    }
    EXPECT_EQ(pictures[0], pictures[1]);
    // Drawing the first again after the second changes nothing (no state shared wrongly).
    ASSERT_TRUE(drawSplat(views[0]));
    EXPECT_EQ(views[0].gl()->grabImage(320, 240).convertToFormat(QImage::Format_RGB32),
              pictures[0]);

    views[0].view.reset(); // closes it, uninstalling its interactor
    views[0].interactor.reset();
    QTest::qWait(50);
    ASSERT_TRUE(drawSplat(views[1]));
    const QImage after = views[1].gl()->grabImage(320, 240).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(after, pictures[1]);
    EXPECT_GT(nodesCovered(views[1], g, after), 0.95);
}
