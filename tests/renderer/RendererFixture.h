#ifndef RENDERERFIXTURE_H
#define RENDERERFIXTURE_H

// A splat renderer on a real node-link view under Xvfb, with a narrow access to what it
// keeps, so tests can run single stages and read its textures back.

#include "FramePlanner.h"
#include "FrameSettings.h"
#include "GraphSplattingInteractor.h"
#include "GraphSplattingInteractorConfigWidget.h"
#include "RenderTargets.h"
#include "RendererState.h"
#include "SplatModel.h"
#include "SplatPasses.h"

#include <GlFixture.h>

#include <corvena/Camera.h>
#include <corvena/GlLayer.h>
#include <corvena/GlMainView.h>
#include <corvena/GlMainWidget.h>
#include <corvena/GlObjects.h>
#include <corvena/GlScene.h>
#include <corvena/GlShaderProgram.h>
#include <corvena/Graph.h>
#include <corvena/Property.h>

#include <QGLFramebufferObject>
#include <QTest>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <utility>

namespace cvn {

class GraphSplattingRendererTestAccess {
public:
    using R = GraphSplattingInteractorComponent;
    using Extremes = std::pair<float, float>;
    /// Ends the start-up wait as the first timer would.
    static void allowDrawing(R &r) {
        QTimerEvent event(r.startTimer(60000));
        r.timerEvent(&event);
    }
    static unsigned generation(const R &r) { return r.gpu->targetGeneration; }
    static bool hasTargets(const R &r) { return r.gpu->targets != nullptr; }
    /// The target set of the last frame; the test fails when there is none.
    static const RenderTargets &targets(const R &r) {
        if (!r.gpu->targets)
            throw std::logic_error("the renderer has no render targets");
        return *r.gpu->targets;
    }
    /// The targets of the renderer's own passes.
    static const OwnTargets &ownTargets(const R &r) { return r.gpu->own; }
    static GLuint lastField(const R &r) { return r.made->field; }
    /// The last frame made its field on the CPU (OpenGL rasterises in software here): its
    /// density, field and heights are images in memory, not the targets' textures.
    static bool madeOnCpu(const R &r) { return r.gpu->cpu.holdsTexture(r.made->field); }
    /// The last frame's density, field and heights as the targets hold them (the density
    /// and the field red = green = value, rows bottom-up), wherever they were made.
    static test::FloatImage densityImage(const R &r) {
        return madeOnCpu(r) ? imageOf(r.gpu->cpu.density, r.gpu->cpu)
                            : test::readTexture(targets(r).densityTexture());
    }
    static test::FloatImage fieldImage(const R &r) {
        return madeOnCpu(r) ? imageOf(r.gpu->cpu.field(), r.gpu->cpu)
                            : test::readTexture(r.made->field);
    }
    static test::FloatImage heightsImage(const R &r) {
        if (!madeOnCpu(r))
            return test::readTexture(targets(r).heights.get());
        const CpuFrame &f = r.gpu->cpu;
        test::FloatImage img{f.width, f.height, std::vector<float>(f.heights.size())};
        for (std::size_t i = 0; i < f.heights.size(); ++i)
            img.data[i] = float(f.heights[i]) / 255.f;
        return img;
    }
    /// The last frame's field is its density, unblurred.
    static bool fieldIsDensity(const R &r) {
        return madeOnCpu(r) ? !r.gpu->cpu.splatted : r.made->field == targets(r).densityTexture();
    }
    /// Overwrites the last frame's density with one value, to see whether a frame counts.
    static void fillDensity(R &r, float value) {
        if (madeOnCpu(r)) {
            std::fill(r.gpu->cpu.density.begin(), r.gpu->cpu.density.end(), value);
            return;
        }
        const RenderTargets &t = targets(r);
        std::vector<float> texels(std::size_t(4 * t.width() * t.height()), value);
        glBindTexture(GL_TEXTURE_2D, t.densityTexture());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t.width(), t.height(), GL_RGBA, GL_FLOAT,
                        texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    static GLuint colorScaleTexture(const R &r) { return r.gpu->colorScaleTexture.get(); }
    static GLuint grayRampTexture(const R &r) { return r.gpu->grayRampTexture.get(); }
    static GlShaderProgram *blurProgram(const R &r) { return r.gpu->programs.blur.get(); }
    static GlShaderProgram *colorMappingProgram(const R &r) {
        return r.gpu->programs.colorMapping.get();
    }
    /// The normal-map program of filter half-size h (1, 2 or 4).
    static GlShaderProgram *normalMapProgram(const R &r, int h) {
        const ShaderPrograms &p = r.gpu->programs;
        return h == 1 ? p.normalMap3x3.get() : h == 2 ? p.normalMap5x5.get() : p.normalMap9x9.get();
    }
    /// The 9x9 filter's second pass, which runs in place of its one-pass program.
    static GlShaderProgram *normalFromSumsProgram(const R &r) {
        return r.gpu->programs.normalFromSums.get();
    }
    static int lastRadius(const R &r) { return r.gpu->lastRadius; }
    static Extremes extremesInUse(const R &r) {
        return {r.extremes->inUse->min, r.extremes->inUse->max};
    }
    /// Whether merging found into stored leaves stored as it was.
    static bool keepsExtremes(Extremes stored, Extremes found) {
        cvn::Extremes e{stored.first, stored.second};
        e.include(found);
        return e.min == stored.first && e.max == stored.second;
    }
    static GlGraphInputData *inputData(const R &r) { return r.bound->inputData.get(); }
    /// The settings a frame would read now.
    static FrameSettings settings(R &r) {
        GlMainWidget &w = *r.bound->widget;
        bool warned = true;
        return readFrameSettings(*r.panel, r.extras,
                                 {float(w.lookScale()), w.getScene()->getBackgroundColor()},
                                 R::maximumRadius(), warned);
    }

    // Single stages on inputs of the test's own, after a frame made the targets.
    static Extremes reduce(R &r, GLuint field) {
        return reduceExtremes(*r.gpu->programs.reduction, *r.gpu->targets, field);
    }
    /// The blur of a density of the test's own as the settings say; returns the field.
    static GLuint computeSplatField(R &r, GLuint density) {
        return r.computeSplatField(density, settings(r).maps);
    }
    static void generateDiffuseMap(R &r, GLuint field, Extremes e) {
        r.generateDiffuseMap(field, cvn::Extremes{e.first, e.second}, settings(r).maps);
    }
    static void generateNormalMap(R &r, GLuint field, Extremes e) {
        r.generateNormalMap(field, cvn::Extremes{e.first, e.second}, settings(r).maps);
    }
    /// The same at another look scale (the normal filter's reach in device pixels).
    static void generateNormalMap(R &r, GLuint field, Extremes e, float lookScale) {
        MapSettings maps = settings(r).maps;
        maps.lookScale = lookScale;
        r.generateNormalMap(field, cvn::Extremes{e.first, e.second}, maps);
    }
    /// The blur's plan for the settings a frame would read now.
    static BlurPlan blurPlan(R &r) { return r.blurPlan(settings(r).maps); }
    /// The equalisation table the last updateEqualisation made.
    static const std::vector<float> &equalisation(const R &r) { return r.aids->equalisation; }
    /// The relief of the maps the stages above left in the targets.
    static void renderSplatFieldWithBumpMapping(R &r) {
        const FrameSettings s = settings(r);
        const RenderTargets &t = *r.gpu->targets;
        const OutputMaps maps{s.maps.graphColorCondition() ? t.blurredColor.get()
                                                           : t.diffuseMapTexture(),
                              t.normalMap.get()};
        r.renderSplatFieldWithBumpMapping(maps, s.output);
    }
    static void updateEqualisation(R &r, GLuint field, Extremes e) {
        r.updateEqualisation(field, cvn::Extremes{e.first, e.second}, settings(r).maps);
    }
    static void drawContours(R &r, GLuint field, Extremes e) {
        const FrameSettings s = settings(r);
        r.drawContours(field, cvn::Extremes{e.first, e.second}, s.maps, s.output);
    }
    /// What the colour bar and the panel's strip show after the last computed frame.
    static const splatscale::Scale &scale(const R &r) { return r.aids->scale; }
    static const FramePlanner &planner(const R &r) { return *r.planner; }

private:
    static test::FloatImage imageOf(const std::vector<float> &values, const CpuFrame &f) {
        test::FloatImage img{f.width, f.height, std::vector<float>(4 * values.size(), 0.f)};
        for (std::size_t i = 0; i < values.size(); ++i)
            img.data[4 * i] = img.data[4 * i + 1] = values[i];
        return img;
    }
};

namespace test {

using Access = GraphSplattingRendererTestAccess;

/// What an RGBA8 target can hold of an exact value: half a step of rounding, with room for
/// the GPU's own rounding before it.
constexpr float rgba8Tol = 1.5f / 255.f;

/// A float field texture as the density pass leaves it: the value in red and green.
inline GlTexture uploadField(const splatmodel::Field &f) {
    std::vector<float> texels(4 * f.v.size(), 0.f);
    for (std::size_t i = 0; i < f.v.size(); ++i)
        texels[4 * i] = texels[4 * i + 1] = f.v[i];
    GLuint name = 0;
    glGenTextures(1, &name);
    GlTexture tex(name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, f.w, f.h, 0, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return tex;
}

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
        // Every frame complete, however slow a sanitizer makes it; the tests of quick frames
        // allow them.
        widget->setProgressiveFrames(false);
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

    /// A new renderer bound to the panel and to extras, drawing enabled.
    void bindRenderer(SplattingExtrasWidget *extras) {
        widget->makeCurrent();
        renderer = std::make_unique<GraphSplattingInteractorComponent>(panel.get(), extras);
        renderer->setView(view.get());
        Access::allowDrawing(*renderer);
        widget->makeCurrent();
    }
    /// Runs one frame with the view's context current.
    bool frame() {
        widget->makeCurrent();
        return renderer->draw(widget);
    }

    /// Red channel of a float texture as a model field.
    static splatmodel::Field redOf(GLuint texture, int channel = 0) {
        return redOf(readTexture(texture), channel);
    }
    static splatmodel::Field redOf(const FloatImage &img, int channel = 0) {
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
