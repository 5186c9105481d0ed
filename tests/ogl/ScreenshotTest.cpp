// The viewer's default graph drawn through the host (import, scene, composite, widget) and
// saved as CORVENA_BINARY_DIR/test-images/default-graph.png for looking at.
#include "GlFixture.h"

#include <corvena/GlScene.h>
#include <corvena/io/GraphImport.h>

#include <QSet>

namespace cvn::test {
namespace {

class Screenshot : public GlFixture {
protected:
    QSize widgetSize() const override { return QSize(800, 600); }
};

TEST_F(Screenshot, DefaultGraphShowsNodesAndEdges) {
    ImportResult result = importGraph(CORVENA_SOURCE_DIR "/examples/default.graphml");
    ASSERT_TRUE(result.ok()) << result.error;
    GlScene *scene = widget->getScene();
    // The scene lets go of the old graph before the assignment below replaces it, so it is not
    // left pointing at a graph that is gone.
    scene->setGraph(nullptr);
    graph = std::move(result.graph);
    scene->setGraph(graph.get());
    scene->fitGraph();
    const QImage img = widget->grabImage(width(), height());
    ASSERT_FALSE(img.isNull());
    // Saved before the pixel checks, so the picture is there to look at when one of them fails.
    const std::string path = saveImage(img, "default-graph");
    const QRgb background = qRgb(255, 255, 255);
    int drawn = 0;
    QSet<QRgb> colours;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // Alpha is forced to opaque because qRgb gives an opaque background; otherwise a white
            // pixel with another alpha would count as drawn.
            const QRgb c = img.pixel(x, y) | 0xff000000u;
            drawn += c != background;
            colours.insert(c);
        }
    const int total = img.width() * img.height();
    // For 800 x 600 pixels the bounds are 24,000 and 432,000 drawn pixels. The upper one also
    // ensures that some background is left, so it is among the colours counted below.
    EXPECT_GT(drawn, total / 20) << "almost blank: " << path;
    EXPECT_LT(drawn, total * 9 / 10) << "almost filled: " << path;
    EXPECT_GT(colours.size(), 8) << "too few colours for a coloured graph: " << path;
}

} // namespace
} // namespace cvn::test
