/*
 * Checks the camera's arithmetic against GL itself: where a world position lands on screen, how a
 * 2-D camera covers the viewport, and how navigation calls and absurd values change the view. The
 * drawing tests follow one path: bind and clear a float target, let a scoped AdditiveState set up
 * GL for the camera, draw, then read the target once that scope has ended. Channels are drawn as 0
 * or 255 and added up, so a float read back is the number of fragments that hit the pixel. The
 * navigation tests draw no shapes of their own and compare coordinates, camera values or the GL
 * viewport.
 */
#include "GlFixture.h"

#include <corvena/GlScene.h>

#include <cmath>

namespace cvn::test {
namespace {

struct CameraCase {
    const char *name;
    Coord center;
    float zoom, radius;
    Coord world;
};

void PrintTo(const CameraCase &c, std::ostream *os) {
    *os << c.name;
}

class CameraProjection : public GlFixture, public ::testing::WithParamInterface<CameraCase> {
protected:
    // The sides differ, so a projection that swapped width and height would put the points on
    // other pixels.
    QSize widgetSize() const override { return QSize(80, 60); }
};

// A point drawn at a world position lights exactly the pixel that worldTo2DScreen names,
// and worldTo2DScreen equals the projection initGl loads into GL.
TEST_P(CameraProjection, WorldPointLandsOnPredictedPixel) {
    const CameraCase &c = GetParam();
    Camera *cam = camera();
    cam->setCenter(c.center);
    cam->setZoomFactor(c.zoom);
    cam->setSceneRadius(c.radius);
    const Coord screen = cam->worldTo2DScreen(c.world);
    // The cast alone would truncate towards zero, so a screen position of -0.4 would become pixel
    // 0 and pass the check below. That check also keeps the later img.at(px, py) inside the
    // picture.
    const int px = int(std::floor(screen[0])), py = int(std::floor(screen[1]));
    ASSERT_TRUE(px >= 0 && px < width() && py >= 0 && py < height())
        << "case point off screen at " << screen;

    FloatTarget target(width(), height());
    target.bind();
    target.fill({0.f, 0.f, 0.f, 0.f});
    {
        // This must exist before the matrices are read, since they have to be the ones the point
        // is drawn with.
        AdditiveState state(cam);
        GLdouble model[16], proj[16];
        GLint vp[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glGetDoublev(GL_PROJECTION_MATRIX, proj);
        glGetIntegerv(GL_VIEWPORT, vp);
        // The same projection by hand from GL's matrices (column-major).
        double clip[4] = {0, 0, 0, 0}, eye[4] = {0, 0, 0, 0};
        const double p[4] = {c.world[0], c.world[1], c.world[2], 1.0};
        // Row r of column k sits at k * 4 + r, so the x translation, row 0 of column 3, is
        // model[12].
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                eye[r] += model[k * 4 + r] * p[k];
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                clip[r] += proj[k * 4 + r] * eye[k];
        // Dividing by w gives -1..1, which is then stretched over the viewport: -0.5 in a viewport
        // 80 wide starting at 0 becomes 0.25 * 80 = 20. The depth line does the same for GL's
        // default depth range of 0 to 1.
        const double gx = vp[0] + (clip[0] / clip[3] + 1) / 2 * vp[2];
        const double gy = vp[1] + (clip[1] / clip[3] + 1) / 2 * vp[3];
        const double gz = (clip[2] / clip[3] + 1) / 2;
        EXPECT_NEAR(screen[0], gx, 1e-3);
        EXPECT_NEAR(screen[1], gy, 1e-3);
        EXPECT_NEAR(screen[2], gz, 1e-5);
        glBegin(GL_POINTS);
        glColor4ub(255, 255, 0, 0);
        glVertex3f(c.world[0], c.world[1], c.world[2]);
        glEnd();
    }
    const FloatImage img = target.read();
    target.release();
    // The point writes red and green yet 1 is expected, so the count is of pixels, not of
    // channels.
    EXPECT_EQ(img.countNonZero(), 1);
    EXPECT_EQ(img.at(px, py)[0], 1.f) << "pixel (" << px << ", " << py << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CameraProjection,
    ::testing::Values(CameraCase{"UnitPixels", {40, 30, 0}, 1, 30, {10.5f, 20.5f, 0}},
                      CameraCase{"Zoomed", {0, 0, 0}, 4, 100, {-3.3f, 2.2f, 0}},
                      CameraCase{
                          "FarOffCentre", {1e4f, -2e4f, 0}, 1, 50, {1e4f + 17, -2e4f - 9, 0}},
                      CameraCase{"DepthInRange", {5, 5, 0}, 2, 10, {6.1f, 4.2f, 500}}),
    [](const auto &tpi) { return std::string(tpi.param.name); });

using ScreenCamera = GlFixture;

// A 2-D camera: the quad (0,0)..(W,H) covers each pixel exactly once, and a unit quad at
// (x, y) covers pixel (x, y) only.
TEST_F(ScreenCamera, MapsViewportPixelForPixel) {
    Camera screen(widget->getScene(), false);
    FloatTarget target(width(), height());
    target.bind();
    target.fill({0.f, 0.f, 0.f, 0.f});
    {
        AdditiveState state(&screen);
        glBegin(GL_QUADS);
        // The large quad counts in red and green and the unit quad in blue, so one draw tests both
        // even where they overlap.
        glColor4ub(255, 255, 0, 0);
        glVertex3f(0, 0, 0);
        glVertex3f(float(width()), 0, 0);
        glVertex3f(float(width()), float(height()), 0);
        glVertex3f(0, float(height()), 0);
        glColor4ub(0, 0, 255, 0);
        glVertex3f(7, 5, 0);
        glVertex3f(8, 5, 0);
        glVertex3f(8, 6, 0);
        glVertex3f(7, 6, 0);
        glEnd();
    }
    const FloatImage img = target.read();
    target.release();
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x) {
            const Rgba p = img.at(x, y);
            ASSERT_EQ(p[0], 1.f) << "pixel (" << x << ", " << y << ") covered " << p[0] << " times";
            ASSERT_EQ(p[2], (x == 7 && y == 5) ? 1.f : 0.f) << "pixel (" << x << ", " << y << ")";
        }
    EXPECT_EQ(screen.worldTo2DScreen(Coord(3, 4, 0)), Coord(3, 4, 0.5f));
}

using CameraNavigation = GlFixture;

// The pixel has to lie away from the middle of the widget, because a plain zoom about the centre
// would keep the middle in place as well.
TEST_F(CameraNavigation, ZoomAtKeepsWorldPointUnderPixel) {
    Camera *cam = camera();
    const Coord pixel(13.f, 40.f, 0.5f);
    const Coord before = cam->screenTo3DWorld(pixel);
    cam->zoomAt(2.5f, pixel[0], pixel[1]);
    EXPECT_FLOAT_EQ(cam->getZoomFactor(), 2.5f);
    const Coord after = cam->worldTo2DScreen(before);
    EXPECT_NEAR(after[0], pixel[0], 1e-3);
    EXPECT_NEAR(after[1], pixel[1], 1e-3);
}

TEST_F(CameraNavigation, MovePansThePictureByPixels) {
    Camera *cam = camera();
    const Coord p(20.f, 10.f, 0.f);
    const Coord before = cam->worldTo2DScreen(p);
    // The picture follows the arguments, so the camera's centre has to move the opposite way.
    cam->move(5.f, -3.f);
    const Coord after = cam->worldTo2DScreen(p);
    EXPECT_NEAR(after[0] - before[0], 5.f, 1e-4);
    EXPECT_NEAR(after[1] - before[1], -3.f, 1e-4);
}

TEST_F(CameraNavigation, FitToShowsTheWholeBox) {
    Camera *cam = camera();
    const BoundingBox box(Coord(-500, 100, 0), Coord(-100, 900, 0));
    cam->fitTo(box);
    // Two opposite corners are enough while the view is not rotated, as the rest of the box
    // projects between them. The strict comparisons also reject a corner lying exactly on the
    // border.
    for (const Coord &corner : {box[0], box[1]}) {
        const Coord s = cam->worldTo2DScreen(corner);
        EXPECT_GT(s[0], 0.f);
        EXPECT_LT(s[0], float(width()));
        EXPECT_GT(s[1], 0.f);
        EXPECT_LT(s[1], float(height()));
    }
}

// Absurd values leave the camera usable instead of producing NaN projections.
TEST_F(CameraNavigation, AbsurdValuesAreIgnored) {
    Camera *cam = camera();
    const Coord c = cam->getCenter();
    const float zoom = cam->getZoomFactor(), radius = cam->getSceneRadius();
    cam->setZoomFactor(0.f);
    cam->setZoomFactor(-3.f);
    // NaN needs its own refusal: each ordered comparison with it is false, so a guard written as
    // "zoom <= 0" would let it through.
    cam->setZoomFactor(NAN);
    cam->setSceneRadius(0.f);
    cam->setSceneRadius(INFINITY);
    cam->setCenter(Coord(NAN, 0, 0));
    cam->zoomAt(0.f, 1, 1);
    cam->move(INFINITY, 0);
    cam->fitTo(BoundingBox());
    EXPECT_EQ(cam->getCenter(), c);
    EXPECT_EQ(cam->getZoomFactor(), zoom);
    EXPECT_EQ(cam->getSceneRadius(), radius);
    EXPECT_TRUE(cam->worldTo2DScreen(Coord(1, 2, 0)).isFinite());
}

// initGl on a zero-sized viewport must not touch the GL state it would otherwise set.
TEST_F(CameraNavigation, ZeroViewportChangesNoGlState) {
    GLint before[4];
    // An unusual viewport, so that a glViewport call made by the code under test would show up as
    // a difference.
    glViewport(1, 2, 3, 4);
    glGetIntegerv(GL_VIEWPORT, before);
    // One zero side is enough to make the viewport empty; the height stays at 10.
    widget->getScene()->setViewport(0, 0, 0, 10);
    camera()->initGl();
    widget->getScene()->draw();
    GLint after[4];
    glGetIntegerv(GL_VIEWPORT, after);
    // Copied into vectors because == on plain arrays would compare addresses.
    EXPECT_EQ(std::vector<GLint>(before, before + 4), std::vector<GLint>(after, after + 4));
}

} // namespace
} // namespace cvn::test
