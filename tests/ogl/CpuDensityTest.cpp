// The density counted on the CPU equals what the edge and node buffers draw through GL
// (llvmpipe): exactly on small fixtures built to hit the rasteriser's rules and ties, and up
// to a small share of pixels one element off on generated graphs.
#include "GlFixture.h"

#include <corvena/BoundingBox.h>
#include <corvena/CpuDensity.h>
#include <corvena/GlEdgeBuffers.h>
#include <corvena/GlGraphComposite.h>
#include <corvena/GlObjects.h>
#include <corvena/GlScene.h>
#include <corvena/GlShaderProgram.h>
#include <corvena/io/Generators.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace cvn::test {
namespace {

// What a density pass sets besides the picture: the zoom, glLineWidth's look scale, the
// weights, the piece of the edges, edges or nodes.
struct Pass {
    // Zoom and look scale are applied apart: the zoom goes to the camera, the look scale to
    // glLineWidth, and the two meet only in widthOfALine. The cases initialise a Pass by position,
    // so {1.f, 3.f} is zoom 1 with look scale 3.
    float zoom = 1.f;
    float lookScale = 1.f;
    bool weighted = false;
    // The largest size_t stands for "up to the last edge". Only edge passes read first and end; a
    // node pass takes all nodes, yet its initialiser has to spell both out to reach the last
    // field.
    std::size_t first = 0, end = ~std::size_t(0);
    bool nodes = false;
};

// Weights whose sums depend on the order they are added in.
float weightOf(unsigned id) {
    // The weights run from 0.25 to 2.47, for instance 0.25 + 2 * 0.37 = 0.99 for id 9. As 0.37 has
    // no exact binary form, sums round differently in another order, so an exact match also checks
    // that the CPU adds the elements in GL's order.
    return 0.25f + float(id % 7) * 0.37f;
}

// Runs one Pass over the scene's graph twice, through GL in drawn() and on the CPU in counted(),
// and gives both results as one float per pixel in the same layout. The two methods have to stay
// parallel: the same zoom, line width, weights and piece, or the comparison means nothing.
class CpuDensity : public GlFixture {
protected:
    GlGraphInputData *data() const {
        return widget->getScene()->getGlGraphComposite()->getInputData();
    }

    // To be called by a fixture before it sets any border width, since borders is null until then.
    // It looks the property up in the current graph, so each fixture that needs borders calls it
    // for itself.
    void showBorders() {
        GlGraphRenderingParameters p =
            widget->getScene()->getGlGraphComposite()->getRenderingParameters();
        p.setViewNodeBorders(true);
        widget->getScene()->getGlGraphComposite()->setRenderingParameters(p);
        borders = graph->getProperty<DoubleProperty>(viewprop::BorderWidth);
        // The input data is given the very property that borders points to, so widths a fixture
        // sets afterwards are the ones the node buffers are made from.
        data()->setProperty(GlGraphInputData::VIEW_BORDERWIDTH, borders);
    }

    // The red channel GL's density has after the buffers draw the pass.
    std::vector<float> drawn(const Pass &pass) {
        // The zoom comes first because worldPerPixel() on the next line depends on it. The result
        // is the world width of a line that is lookScale pixels wide on the screen.
        camera()->setZoomFactor(pass.zoom);
        const float widthOfALine = camera()->worldPerPixel() * pass.lookScale;
        FloatTarget target(width(), height());
        target.bind();
        // Additive drawing sums onto what is there, so the target has to start at zero for the red
        // channel to be a count.
        target.fill({0, 0, 0, 0});
        {
            // The inner block ends the additive state before the target is read and released.
            AdditiveState state(camera());
            // As the splat renderer draws: weights above 1 reach the target unclamped.
            glClampColor(GL_CLAMP_VERTEX_COLOR, GL_FALSE);
            glLineWidth(pass.lookScale);
            // Red and green at 255 are 1.0 each, so an unweighted element adds exactly 1 to both
            // at every pixel it covers, and nothing to blue and alpha.
            glColor4ub(255, 255, 0, 0);
            if (pass.nodes) {
                GlNodeBuffers buffers;
                buffers.update(*data());
                buffers.setWeights(pass.weighted, [](node n) { return weightOf(n.id); });
                buffers.draw(widthOfALine);
            } else {
                GlEdgeBuffers buffers;
                // The end of the piece goes to update() as well as to draw(), and counted() does
                // the same with update() and count().
                buffers.update(*data(), widthOfALine, pass.end);
                buffers.setWeights(pass.weighted, [](edge e) { return weightOf(e.id); });
                buffers.draw(widthOfALine, pass.first, pass.end);
            }
            // Line width and vertex colour clamping go back to GL's defaults, so that a later pass
            // or the next fixture doesn't inherit them.
            glLineWidth(1.f);
            glClampColor(GL_CLAMP_VERTEX_COLOR, GL_TRUE);
        }
        const FloatImage image = target.read();
        target.release();
        std::vector<float> red(image.data.size() / 4);
        // The image holds four floats per pixel, so pixel i has its red at 4 * i.
        for (std::size_t i = 0; i < red.size(); ++i)
            red[i] = image.data[4 * i];
        return red;
    }

    // The same counted on the CPU, from buffers made for the CPU only.
    std::vector<float> counted(const Pass &pass) {
        camera()->setZoomFactor(pass.zoom);
        const float widthOfALine = camera()->worldPerPixel() * pass.lookScale;
        std::vector<float> field;
        // The window transform is taken from the camera after the zoom is set; taken earlier it
        // would describe another view than the one GL drew. The target only points to field, which
        // therefore has to outlive the count.
        const DensityTarget target{WindowTransform::of(*camera()), pass.lookScale, &field};
        if (pass.nodes) {
            GlNodeBuffers buffers;
            // The store is chosen before update(), which is the call that fills the buffers.
            buffers.setStore(ShapeStore::Cpu);
            buffers.update(*data());
            buffers.setWeights(pass.weighted, [](node n) { return weightOf(n.id); });
            buffers.count(widthOfALine, target);
        } else {
            GlEdgeBuffers buffers;
            buffers.setStore(ShapeStore::Cpu);
            buffers.update(*data(), widthOfALine, pass.end);
            buffers.setWeights(pass.weighted, [](edge e) { return weightOf(e.id); });
            buffers.count(widthOfALine, pass.first, pass.end, target);
        }
        // If the count leaves the field shorter than the view, or empty, this pads it with zeros,
        // so it can be compared with GL's pixel for pixel.
        field.resize(std::size_t(width()) * std::size_t(height()));
        return field;
    }

    // The pixels where the two differ, for the failure message.
    std::string differences(const std::vector<float> &gl, const std::vector<float> &cpu) {
        // Expects both fields to have the same size, which the callers assert first. An index is
        // turned back into column and row: in a view 480 wide, i = 1000 is (40,2). The list stops
        // after 12 pixels to keep the message readable.
        std::string out;
        int shown = 0;
        for (std::size_t i = 0; i < gl.size() && shown < 12; ++i)
            if (gl[i] != cpu[i]) {
                out += " (" + std::to_string(i % std::size_t(width())) + "," +
                       std::to_string(i / std::size_t(width())) + "): gl " + std::to_string(gl[i]) +
                       " cpu " + std::to_string(cpu[i]);
                ++shown;
            }
        return out;
    }

    DoubleProperty *borders = nullptr;
};

// Between pixel centres of (px, py): offsets in pixels from the centre.
Coord off(const Coord &c, float dx, float dy) {
    return Coord(c[0] + dx, c[1] + dy, c[2]);
}

// Each case builds a small graph in a fresh fixture and asks for bitwise equal counts. The build
// functions capture this, not the graph, so they work on whatever graph the fixture holds when
// they are called.
TEST_F(CpuDensity, FixturesCountWhatGlDraws) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct Case {
        const char *what;
        std::function<void()> build;
        Pass pass;
    } cases[] = {
        {"horizontal line between centres",
         [this] { addEdge(addNodeAt(5, 10), addNodeAt(40, 10)); },
         {}},
        {"vertical line", [this] { addEdge(addNodeAt(20, 3), addNodeAt(20, 44)); }, {}},
        {"45 degrees, both diagonals and directions",
         [this] {
             // Equal extents in x and y leave no longer axis to step along, so the rasteriser's
             // tie rule decides. The three edges run (+36,+36), (-36,+36) and (-30,-30).
             addEdge(addNodeAt(4, 4), addNodeAt(40, 40));
             addEdge(addNodeAt(50, 6), addNodeAt(14, 42));
             addEdge(addNodeAt(60, 40), addNodeAt(30, 10));
         },
         {}},
        {"shallow and steep",
         [this] {
             addEdge(addNodeAt(2, 20), addNodeAt(61, 27));
             addEdge(addNodeAt(33, 2), addNodeAt(37, 45));
             addEdge(addNodeAt(60, 30), addNodeAt(3, 25));
         },
         {}},
        {"ends on pixel boundaries and quarter pixels",
         [this] {
             const node a = addNodeAt(10, 10), b = addNodeAt(30, 20);
             // Half a pixel from the centre is exactly the border between two pixels: a lies on
             // one in x, b on one in y. The quarter offsets of the other coordinates avoid a
             // second tie at the same end.
             layout->setNodeValue(a, off(pixelCentre(10, 10), -0.5f, 0.25f));
             layout->setNodeValue(b, off(pixelCentre(30, 20), 0.25f, -0.5f));
             addEdge(a, b);
             const node c = addNodeAt(40, 5), d = addNodeAt(44, 40);
             layout->setNodeValue(c, off(pixelCentre(40, 5), 0.25f, 0.25f));
             layout->setNodeValue(d, off(pixelCentre(44, 40), -0.25f, 0.f));
             addEdge(d, c);
         },
         {}},
        {"short lines within and across a pixel",
         [this] {
             const node a = addNodeAt(10, 30), b = addNodeAt(10, 30), c = addNodeAt(20, 30);
             // The first line stays inside pixel (10,30). The end at 0.75 past the centre of
             // column 20 lies beyond the border at 0.5, so the second line, only 1.75 pixels long,
             // ends in column 21.
             layout->setNodeValue(b, off(pixelCentre(10, 30), 0.25f, 0.125f));
             layout->setNodeValue(c, off(pixelCentre(20, 30), 0.75f, 0.25f));
             addEdge(a, b);
             addEdge(addNodeAt(19, 30), c);
         },
         {}},
        {"bent",
         [this] {
             // The two bends make a path of three segments, (4,4) to (30,20) to (40,4) to (60,40),
             // so the count at the joints is compared too.
             addEdge(addNodeAt(4, 4), addNodeAt(60, 40), Size(0.1f, 0.1f, 0.1f),
                     Color(255, 255, 0, 0), {pixelCentre(30, 20), pixelCentre(40, 4)});
         },
         {}},
        {"ribbons of several widths",
         [this] {
             addEdge(addNodeAt(4, 4), addNodeAt(60, 10), Size(1.5f, 1.5f, 1.f));
             // Different sizes at the two ends give a ribbon that tapers, from 2.5 to 4.
             addEdge(addNodeAt(5, 40), addNodeAt(50, 20), Size(2.5f, 4.f, 1.f));
             addEdge(addNodeAt(30, 2), addNodeAt(33, 46), Size(6.f, 6.f, 1.f));
         },
         {}},
        {"lines at look scale 2 and 3, their middles between pixel centres",
         [this] {
             // The quarter pixel is added across the line's direction: in y for this mostly
             // horizontal edge (56 by 6), in x for the mostly vertical one below (3 by 44). That
             // moves the line's middle off the pixel centres.
             const Coord a = off(pixelCentre(4, 4), 0.f, 0.25f),
                         b = off(pixelCentre(60, 10), 0.f, 0.25f);
             const node n = addNodeAt(4, 4), m = addNodeAt(60, 10);
             layout->setNodeValue(n, a);
             layout->setNodeValue(m, b);
             addEdge(n, m);
             const node p = addNodeAt(30, 2), q = addNodeAt(33, 46);
             layout->setNodeValue(p, off(pixelCentre(30, 2), 0.25f, 0.f));
             layout->setNodeValue(q, off(pixelCentre(33, 46), 0.25f, 0.f));
             addEdge(p, q);
         },
         {1.f, 2.f}},
        {"look scale 3",
         [this] {
             addEdge(addNodeAt(4, 4), addNodeAt(60, 10));
             addEdge(addNodeAt(30, 2), addNodeAt(33, 46));
         },
         {1.f, 3.f}},
        {"weights, overlapping",
         [this] {
             // All six edges have the same midpoint, ((4 + 60) / 2, (4 + i + 40 - i) / 2) =
             // (32,22), so their weights pile up there. Thin and wide edges alternate, which makes
             // the order of adding matter between the two kinds as well.
             for (int i = 0; i < 6; ++i)
                 addEdge(addNodeAt(4, 4 + i), addNodeAt(60, 40 - i),
                         Size(i % 2 ? 2.f : 0.1f, 1.f, 1.f));
         },
         {1.f, 1.f, true}},
        {"a piece of the edges",
         [this] {
             // Eight edges and a piece from 2 to 6, so edges are left out at both ends.
             for (int i = 0; i < 8; ++i)
                 addEdge(addNodeAt(2 + 7 * i, 2), addNodeAt(60 - 6 * i, 45));
         },
         {1.f, 1.f, false, 2, 6}},
        {"partly and wholly off screen",
         [this] {
             addEdge(addNodeAt(-20, 10), addNodeAt(30, 30));
             addEdge(addNodeAt(20, -15), addNodeAt(50, 70));
             // This edge is the one wholly outside; the others cross the view and keep the picture
             // from being empty.
             addEdge(addNodeAt(80, 10), addNodeAt(90, 40));
             addEdge(addNodeAt(-30, -10), addNodeAt(40, 60), Size(3.f, 3.f, 1.f));
         },
         {}},
        {"zoomed out and in",
         [this] {
             addEdge(addNodeAt(4, 4), addNodeAt(60, 40), Size(2.f, 2.f, 1.f));
             addEdge(addNodeAt(10, 40), addNodeAt(50, 8));
         },
         {0.5f}},
        {"degenerate: zero length, NaN, huge coordinates",
         [this, nan] {
             const node a = addNodeAt(10, 10);
             // A loop on one node and, below it, a wide edge between two nodes at the same place:
             // neither has a direction from which a width could be laid out.
             addEdge(a, a);
             addEdge(a, addNodeAt(10, 10), Size(3.f, 3.f, 1.f));
             const node lost = addNodeAt(20, 20);
             // Comparisons with NaN are false, so a range check written as "outside, then skip"
             // lets such an end through.
             layout->setNodeValue(lost, Coord(nan, 5.f, 0.f));
             addEdge(lost, a);
             const node far = addNodeAt(20, 30), farRibbon = addNodeAt(20, 40);
             layout->setNodeValue(far, off(pixelCentre(20, 30), 1e7f, 0.f));
             // 1e30 is far beyond any integer type, and converting such a float to an integer is
             // undefined in C++, so the ends have to be limited before pixels are computed from
             // them.
             layout->setNodeValue(farRibbon, off(pixelCentre(20, 40), -1e30f, 0.f));
             addEdge(addNodeAt(5, 30), far);
             addEdge(addNodeAt(50, 40), farRibbon, Size(3.f, 3.f, 1.f));
         },
         {}},
        {"node squares",
         [this] {
             addNodeAt(5, 5);
             // Sides at 4.5 and 2.5 from a pixel centre fall on pixel borders; the next node's, at
             // 2.25 and 1.25, fall on quarter pixels.
             addNodeAt(30, 20, Size(9, 5, 1));
             addNodeAt(50, 35, Size(4.5f, 2.5f, 1));
             // A square without width, the empty case for nodes.
             addNodeAt(20, 40, Size(0, 3, 1));
             // Sides 5 from a pixel centre run exactly through other pixel centres, such as column
             // 57, so the fill rule decides which side's pixels count.
             addNodeAt(62, 46, Size(10, 10, 1));
         },
         {1.f, 1.f, false, 0, ~std::size_t(0), true}},
        {"bordered nodes, thin and wide, weighted",
         [this] {
             showBorders();
             const node small = addNodeAt(5, 5), big = addNodeAt(30, 20, Size(9, 5, 1)),
                        thick = addNodeAt(50, 35, Size(4, 4, 1));
             // This node gets no border width of its own and keeps the property's default.
             addNodeAt(12, 38, Size(3, 3, 1));
             borders->setNodeValue(small, 0.3);
             borders->setNodeValue(big, 1.5);
             // A border of 3 is more than half of the 4 by 4 node, whose centre is only 2 from
             // each side.
             borders->setNodeValue(thick, 3.0);
         },
         {1.f, 1.f, true, 0, ~std::size_t(0), true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets a new fixture, or the elements of earlier cases would be counted too.
        // The framework's own SetUp before the test and TearDown after it keep the calls paired.
        TearDown();
        SetUp();
        c.build();
        const std::vector<float> gl = drawn(c.pass), cpu = counted(c.pass);
        ASSERT_EQ(gl.size(), cpu.size());
        // Two blank pictures would be equal as well; this makes sure that GL drew something.
        EXPECT_TRUE(std::any_of(gl.begin(), gl.end(), [](float v) { return v != 0.f; }));
        EXPECT_EQ(gl, cpu) << differences(gl, cpu);
    }
}

// A float texture of the fixture's size in format, sampled without filtering.
GlTexture floatTexture(GLenum format, int width, int height) {
    GLuint name = 0;
    glGenTextures(1, &name);
    GlTexture texture;
    texture.reset(name);
    GLint bound = 0;
    // The texture bound before is remembered and bound again at the end, so making a texture
    // leaves the caller's binding as it was.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, name);
    // GL's default minifying filter wants mipmaps; without them the texture would be incomplete
    // and not give its texels when sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), width, height, 0,
                 format == GL_R32F ? GL_RED : GL_RGBA, GL_FLOAT, nullptr);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    return texture;
}

// What a shader's texture2D gives of texture, texel for pixel, drawn over a float target
// (as the density passes read the density target).
FloatImage sampled(GLuint texture, int width, int height) {
    FloatTarget target(width, height);
    target.bind();
    // The counts are never negative, so a pixel the quad missed would stand out as -1.
    target.fill({-1, -1, -1, -1});
    GlShaderProgram program("sampled");
    program.addShaderFromSourceCode(GlShaderProgram::Vertex,
                                    "void main() { gl_TexCoord[0] = gl_MultiTexCoord0;"
                                    " gl_Position = gl_Vertex; }");
    program.addShaderFromSourceCode(GlShaderProgram::Fragment,
                                    "uniform sampler2D field; void main() {"
                                    " gl_FragColor = texture2D(field, gl_TexCoord[0].st); }");
    program.activate();
    EXPECT_TRUE(program.isLinked()) << program.getLog();
    program.setUniformTextureSampler("field", 0);
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // With blending or the depth test on, the target could hold something other than the shader's
    // plain output.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    for (const GLenum matrix : {GL_PROJECTION, GL_MODELVIEW}) {
        glMatrixMode(matrix);
        glPushMatrix();
        glLoadIdentity();
    }
    // The quad spans clip space from -1 to 1 and the texture from 0 to 1, so pixel x samples at (x
    // + 0.5) / width, the centre of texel x. This needs a texture of the target's own size.
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    for (const GLenum matrix : {GL_PROJECTION, GL_MODELVIEW}) {
        glMatrixMode(matrix);
        glPopMatrix();
    }
    glPopAttrib();
    program.desactivate();
    FloatImage image = target.read();
    target.release();
    return image;
}

// Both uploads of a field read as the density target does: the count in red and green, 0 in
// blue and alpha; the red texture once sampled, through its swizzle.
TEST_F(CpuDensity, UploadedFieldsReadAsTheDensityTarget) {
    std::vector<float> field(std::size_t(width()) * std::size_t(height()));
    // Multiples of a quarter are exact in a float, so the values can be compared with ==. The row
    // number is added so that rows which are swapped or shifted don't read alike.
    for (std::size_t i = 0; i < field.size(); ++i)
        field[i] = float(i % 37) * 0.25f + float(i / std::size_t(width()));
    const GlTexture rgba = floatTexture(GL_RGBA32F, width(), height());
    const GlTexture red = floatTexture(GL_R32F, width(), height());
    uploadDensityField(rgba.get(), width(), height(), field);
    uploadDensityRed(red.get(), width(), height(), field);
    const struct {
        const char *what;
        FloatImage image;
    } reads[] = {{"RGBA texture", readTexture(rgba.get())},
                 {"RGBA texture, sampled", sampled(rgba.get(), width(), height())},
                 {"red texture, sampled", sampled(red.get(), width(), height())}};
    for (const auto &read : reads) {
        SCOPED_TRACE(read.what);
        ASSERT_EQ(read.image.width, width());
        ASSERT_EQ(read.image.height, height());
        int wrong = 0;
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x) {
                const float v = field[std::size_t(y) * std::size_t(width()) + std::size_t(x)];
                // Mismatches are counted instead of checked one by one, so a broken upload gives a
                // single failure and not one for each pixel.
                wrong += read.image.at(x, y) != Rgba{v, v, 0.f, 0.f};
            }
        EXPECT_EQ(wrong, 0) << "at (1, 2): " << read.image.at(1, 2)[0] << " "
                            << read.image.at(1, 2)[1] << " " << read.image.at(1, 2)[2] << " "
                            << read.image.at(1, 2)[3];
    }
}

// Generated graphs fitted to a larger view, and zoomed in so that many edges cross its sides:
// the pixels whose count differs from GL's at all (by one element nearly always) are at most
// this share of the covered ones.
constexpr double differingShare = 0.001;

class CpuDensityOnGraphs : public CpuDensity {
protected:
    QSize widgetSize() const override { return QSize(480, 270); }
};

// Unweighted passes only: the counts are whole numbers far below 2^24, which floats add exactly in
// any order, so a difference comes from coverage and not from rounding sums.
TEST_F(CpuDensityOnGraphs, GeneratedGraphsCountWhatGlDraws) {
    for (const unsigned edges : {1000u, 10000u, 100000u}) {
        for (const float zoom : {1.f, 4.f}) {
            SCOPED_TRACE(std::to_string(edges) + " edges, zoom " + std::to_string(zoom));
            ClusteredGraphParams params;
            params.edges = edges;
            params.nodes = edges / 3;
            graph = makeClusteredGraph(params);
            // The scene has to be given the new graph, since both passes take their data from the
            // scene. For the same reason the positions below are looked up in this graph and not
            // taken from the fixture's layout.
            widget->getScene()->setGraph(graph.get());
            BoundingBox box;
            const auto *positions = graph->getProperty<LayoutProperty>(viewprop::Layout);
            for (node n : graph->nodes())
                box.expand(positions->getNodeValue(n));
            // Fitting comes before the passes, which then set their own zoom factor on the fitted
            // camera.
            camera()->fitTo(box);
            const Pass pass{zoom};
            const std::vector<float> gl = drawn(pass), cpu = counted(pass);
            ASSERT_EQ(gl.size(), cpu.size());
            std::size_t covered = 0, differing = 0, byMore = 0;
            for (std::size_t i = 0; i < gl.size(); ++i) {
                // A pixel counts as covered if either side reached it, so one that only GL or only
                // the CPU hit is in both totals.
                covered += gl[i] != 0.f || cpu[i] != 0.f;
                differing += gl[i] != cpu[i];
                byMore += std::fabs(gl[i] - cpu[i]) > 1.f;
            }
            // Keeps the share meaningful: from 1001 covered pixels on, at least one may differ,
            // while 20,000 covered pixels allow 20.
            ASSERT_GT(covered, 1000u);
            EXPECT_LE(double(differing), differingShare * double(covered))
                << differing << " of " << covered
                << " covered pixels differ:" << differences(gl, cpu);
            // The number of pixels off by more than one is only printed, not checked.
            std::printf("%u edges, zoom %g: %zu of %zu covered pixels differ, %zu by more than "
                        "one\n",
                        edges, double(zoom), differing, covered, byMore);
        }
    }
}

} // namespace
} // namespace cvn::test
