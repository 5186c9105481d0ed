#ifndef RENDERERFIXTURE_H
#define RENDERERFIXTURE_H

// A splat renderer on a real node-link view under Xvfb, with a narrow access to what it
// keeps, so tests can run single stages and read its textures back.

#include "GraphSplattingInteractor.h"
#include "GraphSplattingInteractorConfigWidget.h"
#include "SplatModel.h"

#include <GlFixture.h>

#include <corvena/Camera.h>
#include <corvena/GlLayer.h>
#include <corvena/GlMainView.h>
#include <corvena/GlMainWidget.h>
#include <corvena/GlScene.h>
#include <corvena/GlShaderProgram.h>
#include <corvena/Graph.h>
#include <corvena/Property.h>

#include <QGLFramebufferObject>
#include <QTest>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include <memory>

namespace cvn {

class GraphSplattingRendererTestAccess {
public:
    using R = GraphSplattingInteractorComponent;
    /// Ends the start-up wait as the first timer would.
    static void allowDrawing(R &r) {
        QTimerEvent event(r.startTimer(60000));
        r.timerEvent(&event);
    }
    static int reductionSize(int w, int h) { return R::reductionSize(w, h); }
    static unsigned generation(const R &r) { return r.frameBufferGeneration; }
    static GLuint densityTexture(const R &r) { return r.densityTexture; }
    static GLuint splatFieldTexture(const R &r) { return r.splatFieldTexture; }
    static GLuint colorSumTexture(const R &r) { return r.colorSumTexture; }
    static GLuint graphColorTexture(const R &r) { return r.graphColorTexture; }
    static GLuint blurredColorTexture(const R &r) { return r.blurredColorTexture; }
    static GLuint diffuseMapTexture(const R &r) { return r.diffuseMapTexture; }
    static GLuint heightTexture(const R &r) { return r.heightTexture; }
    static GLuint normalMapTexture(const R &r) { return r.normalMapTexture; }
    static GLuint currentFieldTexture(const R &r) { return r.currentFieldTexture; }
    static void setCurrentFieldTexture(R &r, GLuint t) { r.currentFieldTexture = t; }
    static GLuint colorScaleTexture(const R &r) { return r.colorScaleTexture; }
    static GLuint grayRampTexture(const R &r) { return r.grayRampTexture; }
    static GlShaderProgram *blurProgram(const R &r) { return r.blurProgram.get(); }
    static GlShaderProgram *colorMappingProgram(const R &r) { return r.colorMappingProgram.get(); }
    static GlShaderProgram *reductionProgram(const R &r) { return r.reductionProgram.get(); }
    static int lastRadius(const R &r) { return r.lastRadius; }
    static QGLFramebufferObject *densityTarget(const R &r) { return r.densityTarget.get(); }
    static QGLFramebufferObject *colorTarget(const R &r) { return r.colorTarget.get(); }
    static QGLFramebufferObject *reductionTarget(const R &r) { return r.reductionTarget.get(); }
    static QGLFramebufferObject *graphColorTarget(const R &r) { return r.graphColorTarget.get(); }
    static std::pair<float, float> extremesInUse(const R &r) { return {*r.minInUse, *r.maxInUse}; }
    static void useFrameExtremes(R &r, float lo, float hi) {
        r.frameMin = lo;
        r.frameMax = hi;
        r.minInUse = &r.frameMin;
        r.maxInUse = &r.frameMax;
    }
    static void reduce(R &r) { r.computeSplatFieldMinMaxWithGPUReduction(); }
    static void createShaders(R &r) { r.createShaders(); }
    static GlGraphInputData *inputData(const R &r) { return r.inputData.get(); }
    static void computeSplatField(R &r) { r.computeSplatField(); }
    static void generateDiffuseMap(R &r) { r.generateDiffuseMap(); }
    static void renderSplatFieldWithColorMapping(R &r) { r.renderSplatFieldWithColorMapping(); }
    static void generateNormalMap(R &r) { r.generateNormalMap(); }
    static void renderSplatFieldWithBumpMapping(R &r) { r.renderSplatFieldWithBumpMapping(); }
    /// The normal-map program of filter half-size h (1, 2 or 4).
    static GlShaderProgram *normalMapProgram(const R &r, int h) {
        return h == 1 ? r.normalMap3x3Program.get()
                      : h == 2 ? r.normalMap5x5Program.get() : r.normalMap9x9Program.get();
    }
};

namespace test {

using Access = GraphSplattingRendererTestAccess;

/// A node-link view of size() with a graph whose world units are window pixels, a panel,
/// and a renderer bound to both, drawing enabled.
class RendererFixture : public ::testing::Test {
protected:
    virtual QSize viewSize() const { return QSize(64, 48); }

    void SetUp() override {
        graph = std::make_unique<Graph>();
        layout = graph->getProperty<LayoutProperty>(viewprop::Layout);
        sizes = graph->getProperty<SizeProperty>(viewprop::Size);
        colors = graph->getProperty<ColorProperty>(viewprop::Color);
        graph->getProperty<ColorProperty>(viewprop::BorderColor);
        panel = std::make_unique<GraphSplattingInteractorConfigWidget>(nullptr);
        view = std::make_unique<GlMainView>();
        view->setGraph(graph.get());
        widget = view->getGlMainWidget();
        ASSERT_NE(widget, nullptr);
        widget->resize(viewSize());
        widget->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget, 5000)) << "no window under Xvfb";
        ASSERT_EQ(widget->size(), viewSize());
        pixelCamera();
        renderer = std::make_unique<GraphSplattingInteractorComponent>(panel.get());
        renderer->setView(view.get());
        Access::allowDrawing(*renderer);
        widget->makeCurrent();
    }

    void TearDown() override {
        if (widget)
            widget->makeCurrent();
        renderer.reset();
        view.reset();
        panel.reset();
        graph.reset();
    }

    /// One world unit per pixel, world (0, 0) at the bottom-left corner.
    void pixelCamera() {
        Camera *cam = widget->getScene()->getLayer("Main")->getCamera();
        cam->setCenter(Coord(viewSize().width() / 2.f, viewSize().height() / 2.f, 0.f));
        cam->setSceneRadius(viewSize().height() / 2.f);
        cam->setZoomFactor(1.f);
    }

    node addNodeAt(int px, int py, const Size &s = Size(1, 1, 1)) {
        node n = graph->addNode();
        layout->setNodeValue(n, Coord(px + 0.5f, py + 0.5f, 0.f));
        sizes->setNodeValue(n, s);
        colors->setNodeValue(n, Color(200, 100, 50, 255));
        return n;
    }

    edge addEdge(node a, node b, const Size &s = Size(0.1f, 0.1f, 0.1f),
                 const Color &c = Color(255, 0, 0, 255)) {
        edge e = graph->addEdge(a, b);
        sizes->setEdgeValue(e, s);
        colors->setEdgeValue(e, c);
        return e;
    }

    /// Runs one frame with the view's context current.
    bool frame() {
        widget->makeCurrent();
        return renderer->draw(widget);
    }

    /// Red channel of a float texture as a model field.
    static splatmodel::Field redOf(GLuint texture, int channel = 0) {
        const FloatImage img = readTexture(texture);
        splatmodel::Field f(img.width, img.height);
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                f.at(x, y) = img.at(x, y)[channel];
        return f;
    }

    std::unique_ptr<Graph> graph;
    LayoutProperty *layout = nullptr;
    SizeProperty *sizes = nullptr;
    ColorProperty *colors = nullptr;
    std::unique_ptr<GraphSplattingInteractorConfigWidget> panel;
    std::unique_ptr<GlMainView> view;
    GlMainWidget *widget = nullptr;
    std::unique_ptr<GraphSplattingInteractorComponent> renderer;
};

} // namespace test
} // namespace cvn

#endif
