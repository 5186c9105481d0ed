/*
 * Checks that shader programs report build failures without disturbing other drawing, and that
 * uniform setters deliver their values. Both rest on drawQuad, which draws with whatever program
 * is current and reads one pixel back from a float target, so a uniform can be observed as a
 * colour, even outside 0 to 1. The failure tests capture warnings and look for the program's name
 * and the cause. The uniform tests build a tiny fragment shader from each table row, set the value
 * before activating, draw, and compare the four channels.
 */
#include "GlFixture.h"
#include "WarningCapture.h"

#include <corvena/GlShaderProgram.h>

#include <QtGlobal>

#include <string>

namespace cvn::test {
namespace {

class Shaders : public GlFixture {
protected:
    QSize widgetSize() const override { return QSize(16, 16); }

    /// Draws a viewport quad with colour (0.25, 0.5, 0.75, 1) through the screen camera
    /// into a float target and returns pixel (3, 3).
    Rgba drawQuad() {
        Camera screen(widget->getScene(), false);
        FloatTarget target(width(), height());
        target.bind();
        target.fill({0, 0, 0, 0});
        {
            AdditiveState state(&screen);
            // With blending off the pixel holds the fragment's output as it is, alpha included,
            // rather than a mix with what the target held.
            glDisable(GL_BLEND);
            glBegin(GL_QUADS);
            glColor4f(0.25f, 0.5f, 0.75f, 1.f);
            // The corners are in viewport pixels and span the whole target, so pixel (3, 3) lies
            // well inside, away from edge rules.
            glVertex2f(0, 0);
            glVertex2f(float(width()), 0);
            glVertex2f(float(width()), float(height()));
            glVertex2f(0, float(height()));
            glEnd();
        }
        const Rgba p = target.read().at(3, 3);
        target.release();
        return p;
    }
};

// A program that fails to compile is reported once with its name and the driver's log
// (with the line), does nothing when activated, and the fixed-function drawing goes on.
TEST_F(Shaders, CompileFailureIsReportedOnceAndHarmless) {
    // Made before the program, so that warnings from building it are caught.
    WarningCapture capture;
    GlShaderProgram broken("brokenBlur");
    broken.addShaderFromSourceCode(GlShaderProgram::Fragment,
                                   "#version 120\nvoid main() {\n  gl_FragColor = vec4(1.0)\n}\n");
    broken.activate();
    // A second activation and then a setter each give the program a chance to build or report
    // again; the single message expected below shows that they do not.
    broken.activate();
    broken.setUniformFloat("x", 1.f);
    EXPECT_TRUE(broken.hasFailed());
    EXPECT_FALSE(broken.isLinked());
    // Starts at a value no program has, so a query that wrote nothing could not pass for 0.
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    const Rgba p = drawQuad();
    EXPECT_EQ(p, (Rgba{0.25f, 0.5f, 0.75f, 1.f})) << "fixed-function colour expected";
    broken.desactivate();

    ASSERT_EQ(capture.messages().size(), 1u);
    const std::string &msg = capture.messages()[0];
    EXPECT_NE(msg.find("brokenBlur"), std::string::npos) << msg;
    EXPECT_NE(msg.find("0:4"), std::string::npos) << "the log names the line: " << msg;
}

TEST_F(Shaders, LinkFailureIsReported) {
    WarningCapture capture;
    GlShaderProgram p("noMain");
    // Valid GLSL that compiles, so the failure comes only at linking, for want of a main. The
    // function's name does not contain "noMain", so finding that text in the message means the
    // program's name was given.
    p.addShaderFromSourceCode(GlShaderProgram::Fragment, "#version 120\nvoid notMain() {}\n");
    p.activate();
    EXPECT_TRUE(p.hasFailed());
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_NE(capture.messages()[0].find("noMain"), std::string::npos);
    EXPECT_NE(capture.messages()[0].find("link"), std::string::npos);
}

// One row of the uniform table: the declaration and expression are pasted into a fragment shader,
// set gives the uniform its value, and expected is the pixel that results.
struct UniformCase {
    const char *name;
    const char *declaration; // GLSL 1.20 declarations
    const char *expression;  // gl_FragColor = ...
    std::function<void(GlShaderProgram &)> set;
    Rgba expected;
};

void PrintTo(const UniformCase &c, std::ostream *os) {
    *os << c.name;
}

class Uniforms : public Shaders, public ::testing::WithParamInterface<UniformCase> {};

// Each setter's value, read back through a quad drawn with the program (set before and
// after activation, since setters must reach a program that is not current).
TEST_P(Uniforms, ArriveByName) {
    const UniformCase &c = GetParam();
    GlShaderProgram program(c.name);
    program.addShaderFromSourceCode(GlShaderProgram::Fragment,
                                    std::string("#version 120\n") + c.declaration +
                                        "\nvoid main() { gl_FragColor = " + c.expression + "; }\n");
    // Uniform values belong to the program object and survive until it is linked again, so
    // activating must not rebuild it or the value would be lost.
    c.set(program); // before activation: builds and reaches the program anyway
    program.activate();
    ASSERT_TRUE(program.isLinked()) << program.getLog();
    const Rgba p = drawQuad();
    program.desactivate();
    // The tolerance covers the rounding of values such as 51 / 255 = 0.2 and 102 / 255 = 0.4 in
    // the colour case.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(p[k], c.expected[k], 1e-6f) << "channel " << k;
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0) << "desactivate puts the previous program back";
}

// Literals in the expressions fill channels the uniform does not reach. In the unknown-name row f
// is never set and keeps GL's initial 0, so 0 + 0.5 appears in each channel.
const UniformCase uniformCases[] = {
    {"Float",
     "uniform float f;",
     "vec4(f, 0.0, 0.0, 1.0)",
     [](GlShaderProgram &p) { p.setUniformFloat("f", 3.25f); },
     {3.25f, 0, 0, 1}},
    {"Bool",
     "uniform bool on;",
     "on ? vec4(1.0) : vec4(0.0)",
     [](GlShaderProgram &p) { p.setUniformBool("on", true); },
     {1, 1, 1, 1}},
    {"Int",
     "uniform int n;",
     "vec4(float(n), 0.0, 0.0, 0.0)",
     [](GlShaderProgram &p) { p.setUniformInt("n", 7); },
     {7, 0, 0, 0}},
    {"Vec3",
     "uniform vec3 v;",
     "vec4(v, 2.0)",
     [](GlShaderProgram &p) { p.setUniformVec3Float("v", Vec3f(0.5f, -1.f, 8.f)); },
     {0.5f, -1, 8, 2}},
    {"Vec3Components",
     "uniform vec3 v;",
     "vec4(v, 0.0)",
     [](GlShaderProgram &p) { p.setUniformVec3Float("v", 1.f, 2.f, 3.f); },
     {1, 2, 3, 0}},
    {"ColorOver255",
     "uniform vec4 c;",
     "c",
     [](GlShaderProgram &p) { p.setUniformColor("c", Color(255, 51, 0, 102)); },
     {1, 0.2f, 0, 0.4f}},
    {"FloatArray",
     "uniform float w[3];",
     "vec4(w[0], w[1], w[2], 0.0)",
     [](GlShaderProgram &p) {
         // The count passed with the array matches the size declared in the shader; three
         // different values show that order is kept.
         const float w[3] = {0.1f, 0.2f, 0.7f};
         p.setUniformFloatArray("w", 3, w);
     },
     {0.1f, 0.2f, 0.7f, 0}},
    // Names Mesa accepts although they look like GLSL words (see the design notes).
    {"NamesFilterMinMaxStep",
     "uniform float filter; uniform float min; uniform float max; uniform float step;",
     "vec4(filter, min, max, step)",
     [](GlShaderProgram &p) {
         p.setUniformFloat("filter", 1.f);
         p.setUniformFloat("min", 2.f);
         p.setUniformFloat("max", 3.f);
         p.setUniformFloat("step", 4.f);
     },
     {1, 2, 3, 4}},
    {"UnknownNameIgnored",
     "uniform float f;",
     "vec4(f + 0.5)",
     [](GlShaderProgram &p) { p.setUniformFloat("nosuch", 9.f); },
     {0.5f, 0.5f, 0.5f, 0.5f}},
    {"SamplerAndColourFromFixedStage",
     "uniform sampler2D tex; uniform int unit;",
     "gl_Color * float(unit)",
     [](GlShaderProgram &p) {
         // The expression does not read tex, so the pixel shows unit alone: the quad's (0.25, 0.5,
         // 0.75, 1) times 2 gives (0.5, 1, 1.5, 2).
         p.setUniformTextureSampler("tex", 2);
         p.setUniformInt("unit", 2);
     },
     {0.5f, 1.f, 1.5f, 2.f}},
};

// The row names become part of the test names, so they have to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, Uniforms, ::testing::ValuesIn(uniformCases),
                         [](const auto &tpi) { return std::string(tpi.param.name); });

} // namespace
} // namespace cvn::test
