// The normal map and the bump-mapped output against the CPU model.
#include "StageFixture.h"

#include "GraphSplattingFilterNames.h"

#include <set>

using namespace cvn;
using namespace cvn::test;
using splatmodel::Field;
using splatmodel::Filter;
using splatmodel::filters;
using splatmodel::Rgba4;

namespace {

// The textures read back give Rgba pixels while splatmodel computes with Rgba4, so pixels pass
// through here before lit and over can take them.
Rgba4 rgba(const Rgba &p) {
    return {p[0], p[1], p[2], p[3]};
}

/// The encoded form of the normal along v.
Rgba4 encoded(float x, float y, float z, float alpha) {
    // The vector need not have unit length, since it is divided by its own, but a zero vector
    // would divide by zero. Each component then goes from -1..1 to 0..1: (1, 0, 1) becomes about
    // (0.854, 0.5, 0.854), and the flat (0, 0, 1) becomes (0.5, 0.5, 1). Alpha is passed on as
    // given; in a normal map it holds the height.
    const float len = std::sqrt(x * x + y * y + z * z);
    return {(x / len + 1.f) * 0.5f, (y / len + 1.f) * 0.5f, (z / len + 1.f) * 0.5f, alpha};
}

// Takes the first channel only, which is enough for a height image because its colours come from a
// grey ramp.
Field greyOf(const FloatImage &img) {
    Field f(img.width, img.height);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            f.at(x, y) = img.at(x, y)[0];
    return f;
}

// The helpers drive single passes through Access and leave the results in the renderer's targets.
// A test therefore runs normalMapOf or a frame first and then asks for a comparison, which reads
// back whatever the last pass wrote.
class Relief : public StageFixture {
protected:
    // A name the panel does not offer is appended to the box and then chosen, which lets a test
    // select a filter the renderer does not know. A second call finds the entry again, so nothing
    // is added twice.
    void selectFilter(const std::string &name) {
        int index = panel->normalMapFilterCB->findText(QString::fromStdString(name));
        if (index < 0) {
            panel->normalMapFilterCB->addItem(QString::fromStdString(name));
            index = panel->normalMapFilterCB->count() - 1;
        }
        panel->normalMapFilterCB->setCurrentIndex(index);
    }

    /// Runs the diffuse map (which sets the mapping) and the normal pass on a field of
    /// our own, with extremes (0, its maximum).
    void normalMapOf(const Field &field) {
        // The texture lives until the end of this function, long enough for both passes. What the
        // tests read afterwards are the renderer's own targets, not this upload.
        const GlTexture tex = uploadField(field);
        // The lower extreme is fixed at 0 rather than taken from the field. A field that is 5
        // everywhere thus has extremes (0, 5) and height 1 everywhere, not an empty range.
        const Access::Extremes extremes{0.f, splatmodel::extremes(field).second};
        // This pass has to come before the normal pass, which relies on the mapping it sets.
        Access::generateDiffuseMap(*renderer, tex.get(), extremes);
        Access::generateNormalMap(*renderer, tex.get(), extremes);
    }

    /// The normal map against the model run on the renderer's own height read-back.
    void expectNormalsOfModel(const Filter &f, float scale, const std::string &what) {
        // Starting from the heights as stored, already rounded to 8 bits, keeps the error of the
        // height step out of this comparison. Only the normal step has to stay within the
        // tolerance.
        const Field heights = greyOf(readTexture(Access::targets(*renderer).heights.get()));
        expectImageNear(
            readTexture(Access::targets(*renderer).normalMap.get()),
            [&](int x, int y) {
                // f.table holds the weights and f.h the reach of the filter to each side, so a
                // filter covers 2 h + 1 texels: 3 for h = 1, 9 for h = 4.
                return splatmodel::normalTexel(heights, x, y, f.table, f.h, scale);
            },
            rgba8Tol, 4, what);
    }

    /// The relief of the current normal and diffuse maps, over `under`, by the model.
    std::function<Rgba4(int, int)> reliefModel(const splatmodel::Lighting &light,
                                               const Rgba4 &under, GLuint diffuseTexture = 0) {
        // Both images are read now and not when a pixel is asked for, so the returned function
        // keeps describing this frame even if another is drawn later. They are shared because
        // std::function copies the lambda, and each copy would otherwise carry whole images.
        auto normals =
            std::make_shared<FloatImage>(readTexture(Access::targets(*renderer).normalMap.get()));
        // Texture 0 stands for the diffuse map. A test of the graph's colours passes the blurred
        // colour texture, which lights the relief in that mode.
        auto diffuse = std::make_shared<FloatImage>(readTexture(
            diffuseTexture ? diffuseTexture : Access::targets(*renderer).diffuseMapTexture()));
        return [=](int x, int y) {
            // The light is applied first and the lit colour is then laid over what was in the
            // view, so a texel without opacity leaves `under` visible.
            return splatmodel::over(
                splatmodel::lit(rgba(normals->at(x, y)), rgba(diffuse->at(x, y)), light), under);
        };
    }

    /// A field with a peak, a plateau, a slope and empty parts, for all filter sizes.
    Field testField() const {
        // The coordinates are fixed, so the view has to be at least 60 wide and 44 high.
        Field f(w(), h());
        // A single texel, for the answer of a filter to an isolated value. It is not the maximum
        // of the field.
        f.at(12, 12) = 9.f;
        for (int y = 28; y < 40; ++y)
            for (int x = 6; x < 20; ++x)
                f.at(x, y) = 4.f;
        // The slope rises from 0.25 at x = 30 to 7.5 at x = 59, and y % 5 adds steps of 0 to 4
        // across it. The field's maximum is therefore 7.5 + 4 = 11.5, and that value gets the full
        // height.
        for (int y = 4; y < 44; ++y)
            for (int x = 30; x < 60; ++x)
                f.at(x, y) = float(x - 29) * 0.25f + float(y % 5);
        return f;
    }
};

} // namespace

// Each stage is checked by itself: the heights against the field, then the normals against the
// heights read back. A failure in the second comparison alone points to the filter pass.
TEST_F(Relief, HeightAndNormalsFollowTheModelForEveryFilterAndScale) {
    // A whole frame comes first, because normalMapOf afterwards runs passes directly on the
    // renderer's targets without drawing a frame.
    ASSERT_TRUE(frame());
    const Field field = testField();
    const float hi = splatmodel::extremes(field).second;
    const ColorScale ramp = splatmodel::grayRamp();
    for (const Filter &f : filters())
        for (float scale : {10.f, 0.5f, 0.f, -3.f}) {
            // The factors cover a steep relief, a shallow one, a flat one and an inverted one.
            SCOPED_TRACE(std::string(f.name) + ", scale factor " + std::to_string(scale));
            selectFilter(f.name);
            panel->scaleFactorSP->setValue(scale);
            normalMapOf(field);
            expectImageNear(
                readTexture(Access::targets(*renderer).heights.get()),
                [&](int x, int y) {
                    return splatmodel::heightTexel(ramp, field.at(x, y), 0.f, hi, true);
                },
                rgba8Tol, 4, "height");
            expectNormalsOfModel(f, scale, "normal map");
        }
}

// The four targets carry exactly their own attachments whichever filter draws the relief,
// on any GPU, however many attachments it offers: the 9x9 filter's sums go to a target of
// the renderer's own.
TEST_F(Relief, TheTargetSetKeepsItsAttachmentsWithEveryFilter) {
    addEdge(addNodeAt(10, 10), addNodeAt(50, 30));
    // The number of attachment points differs between GPUs, so the loop below asks for it and
    // inspects every point rather than just those in use.
    GLint most = 0;
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &most);
    for (const Filter &f : filters()) {
        SCOPED_TRACE(f.name);
        selectFilter(f.name);
        ASSERT_TRUE(frame());
        // Fetched again after each frame, so the names compared are those in use with the current
        // filter.
        const RenderTargets &t = Access::targets(*renderer);
        // Each list is in attachment order: entry i is expected at GL_COLOR_ATTACHMENT0 + i.
        // Moving a texture to another attachment point means moving it here too.
        const struct {
            const char *what;
            QGLFramebufferObject *fbo;
            std::vector<GLuint> textures;
        } targets[] = {
            {"density",
             t.density.get(),
             {t.densityTexture(), t.horizontalBlur.get(), t.splatField.get(), t.colorSum.get()}},
            {"colour", t.color.get(), {t.diffuseMapTexture(), t.heights.get(), t.normalMap.get()}},
            {"reduction", t.reduction.get(), {t.reductionTexture(), t.reductionOther.get()}},
            {"graph colour",
             t.graphColor.get(),
             {t.graphColorTexture(), t.colorBlur.get(), t.blurredColor.get()}},
        };
        for (const auto &target : targets) {
            glBindFramebuffer(GL_FRAMEBUFFER, target.fbo->handle());
            // Points beyond the end of the list must be empty. With 8 points, the colour target
            // has textures at 0 to 2 and nothing at 3 to 7, so a filter that left its own texture
            // attached there would be caught.
            for (GLint i = 0; i < most; ++i) {
                GLint type = GL_NONE, name = 0;
                const GLenum at = GL_COLOR_ATTACHMENT0 + GLenum(i);
                glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, at,
                                                      GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
                glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, at,
                                                      GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
                if (std::size_t(i) < target.textures.size()) {
                    EXPECT_EQ(type, GL_TEXTURE) << target.what << " attachment " << i;
                    EXPECT_EQ(GLuint(name), target.textures[std::size_t(i)])
                        << target.what << " attachment " << i;
                } else {
                    EXPECT_EQ(type, GL_NONE) << target.what << " attachment " << i;
                }
            }
            // Unbinds the inspected target so that the next frame does not start with it bound.
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        // h = 4 is the 9x9 filter, the one drawn in two passes. With the maps made on the CPU
        // there are no such passes, so no sums' target is expected.
        if (f.h == 4 && !Access::madeOnCpu(*renderer)) {
            EXPECT_NE(Access::ownTargets(*renderer).normalSums, nullptr)
                << "the sums' target of its own";
        }
    }
    // The bytes counted are those of what is attached: the set and the sums' target, or,
    // with the maps made on the CPU, the field's own texture instead of the sums.
    const int w = this->w(), h = this->h();
    // The sizes follow the lists above: four density textures of 16 bytes a texel, three colour
    // and three graph colour textures of 4, and 4 bytes more, which makes 92 bytes a pixel. The
    // two reduction textures are 64 x 64 whatever the view's size, 131072 bytes together. Adding a
    // texture or changing a format changes this sum.
    const std::size_t set = std::size_t(w) * std::size_t(h) * (4 * 16 + 3 * 4 + 3 * 4 + 4) +
                            std::size_t(64 * 64) * 2 * 16;
    // One more texture of the view's size: 16 bytes a texel for the sums, or 4 for the field.
    const std::size_t own =
        std::size_t(w) * std::size_t(h) * (Access::madeOnCpu(*renderer) ? 4 : 16);
    EXPECT_EQ(renderer->renderTargetBytes(), set + own);
}

// Every pixel is compared, including the border, where a filter reaches outside the texture.
// Treating the outside as height 0 would tilt the normals there for the density of 5.
TEST_F(Relief, ConstantHeightOrScaleZeroGivesTheFlatNormal) {
    ASSERT_TRUE(frame());
    // Alpha is the expected height: 0 for a field of zeros, and 1 for a field of fives, since each
    // value is then the upper extreme.
    const struct Case {
        const char *name;
        float value, scale, alpha;
    } cases[] = {
        {"no density anywhere", 0.f, 10.f, 0.f},
        {"the same density everywhere", 5.f, 10.f, 1.f},
        {"the same density, negative scale", 5.f, -10.f, 1.f},
    };
    for (const Filter &f : filters())
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(f.name) + ": " + c.name);
            selectFilter(f.name);
            panel->scaleFactorSP->setValue(c.scale);
            normalMapOf(Field(w(), h(), c.value));
            expectImageNear(
                readTexture(Access::targets(*renderer).normalMap.get()),
                [&](int, int) {
                    return Rgba4{0.5f, 0.5f, 1.f, c.alpha};
                },
                rgba8Tol, 4, "normal map");
        }
    // Scale 0 flattens a relief that is not flat.
    for (const Filter &f : filters()) {
        SCOPED_TRACE(std::string(f.name) + ": scale factor 0");
        selectFilter(f.name);
        panel->scaleFactorSP->setValue(0.0);
        normalMapOf(testField());
        // The alpha of the normal map repeats the height, so the expected value comes from the
        // height texture and only the direction has to be flat.
        const FloatImage heights = readTexture(Access::targets(*renderer).heights.get());
        expectImageNear(
            readTexture(Access::targets(*renderer).normalMap.get()),
            [&](int x, int y) {
                return Rgba4{0.5f, 0.5f, 1.f, heights.at(x, y)[0]};
            },
            rgba8Tol, 4, "normal map");
    }
}

// These expectations are worked out by hand rather than by the model, so they also fix signs and
// axes that the model and the shader could both have wrong in the same way.
TEST_F(Relief, BesideAnIsolatedPeakTheSobelNormalLeansAwayFromIt) {
    ASSERT_TRUE(frame());
    selectFilter(SOBEL_3X3);
    const int px = 20, py = 20;
    Field field(w(), h());
    // With one texel of height 1 among zeros, each sum of the filter is a single weight. The
    // texels beside the peak meet a weight of 2 and the diagonal ones a weight of 1, which gives
    // (1, 0, 1) and (0.5, 0.5, 1) at scale 0.5.
    field.at(px, py) = 7.f; // the maximum: height 1
    // Right of the peak sum.x = -2 x height, so the normal is (2 s, 0, 1), normalised.
    const struct Case {
        const char *name;
        float scale;
        // Offsets from the peak in texels. Rows count upwards, so dy = 1 is the upper neighbour.
        int dx, dy;
        Rgba4 normal;
    } cases[] = {
        {"right neighbour leans to +s", 0.5f, 1, 0, encoded(1.f, 0.f, 1.f, 0.f)},
        {"left neighbour leans to -s", 0.5f, -1, 0, encoded(-1.f, 0.f, 1.f, 0.f)},
        {"upper neighbour leans to +t", 0.5f, 0, 1, encoded(0.f, 1.f, 1.f, 0.f)},
        {"lower neighbour leans to -t", 0.5f, 0, -1, encoded(0.f, -1.f, 1.f, 0.f)},
        {"diagonal neighbour leans both ways by half", 0.5f, 1, 1, encoded(0.5f, 0.5f, 1.f, 0.f)},
        {"the peak itself is flat, height in alpha", 0.5f, 0, 0, encoded(0.f, 0.f, 1.f, 1.f)},
        {"two texels away nothing leans", 0.5f, 2, 0, encoded(0.f, 0.f, 1.f, 0.f)},
        {"a negative scale inverts the lean", -0.5f, 1, 0, encoded(-1.f, 0.f, 1.f, 0.f)},
        {"scale 2 leans four times as steep", 2.f, 1, 0, encoded(4.f, 0.f, 1.f, 0.f)},
        {"scale 0 flattens", 0.f, 1, 0, encoded(0.f, 0.f, 1.f, 0.f)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        panel->scaleFactorSP->setValue(c.scale);
        normalMapOf(field);
        // Only one texel is read for each case. Its alpha is 0 except at the peak, because the
        // neighbours have no height of their own.
        const Rgba got =
            readTexture(Access::targets(*renderer).normalMap.get()).at(px + c.dx, py + c.dy);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(got[k], c.normal[k], rgba8Tol)
                << "channel " << k << " at (" << px + c.dx << ", " << py + c.dy << ")";
    }
}

// A uniform keeps its value in a program until it is set again. Giving each frame a scale factor
// not used before therefore shows which program ran: the one that now holds this value.
TEST_F(Relief, EachFilterNameSelectsItsTable) {
    struct Case {
        std::string name;
        // Points into the list that filters() returns, so that list has to outlive the cases and
        // be the same on each call.
        const Filter *filter;
    };
    std::vector<Case> cases;
    for (const Filter &f : filters())
        cases.push_back({f.name, &f});
    cases.push_back({"Bilateral 7x7", &filters().back()}); // unknown: the 72-entry table

    // Steps of 1 from 1.25 give 2.25, 3.25 and so on, which a float holds exactly. The comparison
    // with == below depends on this, and on the spin box keeping two decimals.
    float scale = 1.25f;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        selectFilter(c.name);
        // A value of this frame only marks the program that ran.
        scale += 1.f;
        panel->scaleFactorSP->setValue(scale);
        ASSERT_TRUE(frame());
        if (Access::madeOnCpu(*renderer)) {
            // No program ran: the normals are the model's of the heights with this table.
            const Field heights = greyOf(Access::heightsImage(*renderer));
            expectImageNear(
                readTexture(Access::targets(*renderer).normalMap.get()),
                [&](int x, int y) {
                    return splatmodel::normalTexel(heights, x, y, c.filter->table, c.filter->h,
                                                   scale);
                },
                rgba8Tol, 4, "normal map made on the CPU");
            continue;
        }
        GlShaderProgram *used = nullptr;
        int matches = 0;
        for (GlShaderProgram *p :
             {Access::normalMapProgram(*renderer, 1), Access::normalMapProgram(*renderer, 2),
              Access::normalMapProgram(*renderer, 4), Access::normalFromSumsProgram(*renderer)}) {
            ASSERT_NE(p, nullptr);
            const GLint loc = glGetUniformLocation(p->getProgramId(), "scaleFactor");
            // Starts at 0, a value no frame here uses, so a program whose uniform cannot be read
            // does not count as a match.
            GLfloat value = 0.f;
            glGetUniformfv(p->getProgramId(), loc, &value);
            if (value == scale) {
                used = p;
                ++matches;
            }
        }
        // The program for h = 4 is among those searched as well. For the 9x9 filter the single
        // match must be the program that works from the sums, which also shows that the one-pass
        // program was left alone.
        ASSERT_EQ(matches, 1) << "exactly one normal-map program ran this frame";
        if (c.filter->h == 4) {
            // In two passes, with the table's weights in the shader: the model test checks them.
            EXPECT_EQ(used, Access::normalFromSumsProgram(*renderer));
            continue;
        }
        ASSERT_EQ(used, Access::normalMapProgram(*renderer, c.filter->h));
        const std::vector<float> &table = c.filter->table;
        for (std::size_t i = 0; i < table.size(); ++i) {
            // OpenGL gives each array element a location under its own name, such as filter[0], so
            // the weights can be compared one by one.
            const std::string element = "filter[" + std::to_string(i) + "]";
            const GLint loc = glGetUniformLocation(used->getProgramId(), element.c_str());
            ASSERT_GE(loc, 0) << element;
            GLfloat value = 0.f;
            glGetUniformfv(used->getProgramId(), loc, &value);
            // The margin is relative, with a tiny constant for weights of 0: a weight of 2 may be
            // off by about 0.00001.
            EXPECT_NEAR(value, table[i], std::fabs(table[i]) * 5e-6f + 1e-9f) << element;
        }
        // The loop above sees only as many elements as the table has. The active uniforms also
        // give the length of the shader's array, so an array longer than the table is found here.
        GLint count = 0;
        glGetProgramiv(used->getProgramId(), GL_ACTIVE_UNIFORMS, &count);
        for (GLint u = 0; u < count; ++u) {
            char name[64] = {};
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(used->getProgramId(), GLuint(u), sizeof(name), nullptr, &size, &type,
                               name);
            // An array is listed under the name of its first element, filter[0], hence the test
            // for the beginning of the name.
            if (std::string(name).rfind("filter", 0) == 0) {
                EXPECT_EQ(size, GLint(table.size())) << "length of the filter array";
            }
        }
    }
}

namespace {

// Normals by column (flat, slopes with n.z = 0.5 in four directions, gentler ones) and
// colours by row (opaque, half transparent, fully transparent).
const Rgba4 normalColumns[] = {
    encoded(0.f, 0.f, 1.f, 0.2f),          encoded(0.8660254f, 0.f, 0.5f, 0.4f),
    encoded(-0.8660254f, 0.f, 0.5f, 0.6f), encoded(0.f, 0.8660254f, 0.5f, 0.8f),
    encoded(0.f, -0.8660254f, 0.5f, 1.f),  encoded(0.6f, 0.f, 0.8f, 0.5f),
    encoded(0.48f, 0.6f, 0.64f, 0.f),      encoded(0.f, 0.f, 1.f, 1.f),
};
// Eight normals by six colours give 48 pairs, all of which appear in a view at least 8 wide and 6
// high.
const Rgba4 colourRows[] = {
    {1.f, 0.f, 0.f, 1.f},     {0.2f, 0.6f, 1.f, 1.f}, {1.f, 1.f, 1.f, 1.f},
    {0.5f, 0.8f, 0.5f, 0.5f}, {1.f, 1.f, 1.f, 0.f},   {0.9f, 0.3f, 0.1f, 1.f},
};
// Indices into the two tables above, for the pixels checked by hand. They have to follow if an
// entry is moved: halfColumn needs a normal with n.z = 0.5, and redRow an opaque pure red.
constexpr int flatColumn = 0, halfColumn = 1, whiteRow = 2, redRow = 0;

Color byte(int r, int g, int b) {
    return Color(r, g, b, 255);
}

} // namespace

TEST_F(Relief, LightingFollowsTheModel) {
    // After the name come ambient, diffuse, specular, whether specular is used, its exponent, and
    // whether the graph's colours are shown, in which case alpha comes from the height.
    const PanelLight cases[] = {
        {"defaults", byte(255, 255, 255), byte(0, 0, 0), byte(150, 150, 150), true, 32, false},
        {"ambient and diffuse, no specular", byte(60, 90, 120), byte(200, 150, 100),
         byte(150, 150, 150), false, 32, false},
        {"specular only", byte(0, 0, 0), byte(0, 0, 0), byte(150, 150, 150), true, 32, false},
        {"specular, exponent 1", byte(0, 0, 0), byte(0, 0, 0), byte(150, 200, 250), true, 1, false},
        {"diffuse white, ambient black", byte(0, 0, 0), byte(255, 255, 255), byte(0, 0, 0), false,
         32, false},
        {"saturating light is clamped", byte(255, 255, 255), byte(255, 255, 255),
         byte(255, 255, 255), true, 4, false},
        {"alpha from the height", byte(60, 90, 120), byte(200, 150, 100), byte(150, 150, 150), true,
         8, true},
    };
    ASSERT_TRUE(frame());
    std::vector<float> normals(4 * w() * h()), colours(4 * w() * h());
    for (int y = 0; y < h(); ++y)
        for (int x = 0; x < w(); ++x)
            for (int k = 0; k < 4; ++k) {
                // The tables repeat over the view, four floats a pixel and row after row: pixel
                // (9, 7) gets normal 1 and colour 1.
                normals[std::size_t(4 * (y * w() + x) + k)] = normalColumns[x % 8][k];
                colours[std::size_t(4 * (y * w() + x) + k)] = colourRows[y % 6][k];
            }
    // An opaque colour with three different channels, so that the transparent rows show whether
    // the right picture lies beneath and whether channels are swapped.
    const Rgba4 under{0.1f, 0.2f, 0.3f, 1.f};
    for (const PanelLight &c : cases) {
        SCOPED_TRACE(c.name);
        // The draw has to come before reliefModel, which reads the normal and diffuse maps back
        // from the targets this call used.
        const FloatImage shown = reliefOf(c, normals, colours, under);

        splatmodel::Lighting light;
        light.ambient = splatmodel::unit(c.ambient);
        light.diffuse = splatmodel::unit(c.diffuse);
        light.specular = splatmodel::unit(c.specular);
        light.useSpecular = c.useSpecular;
        light.exponent = float(c.exponent);
        light.heightToAlpha = c.graphColours;
        expectImageNear(shown, reliefModel(light, under), rgba8Tol, 3, "view");

        // The statements the model stands for, at one flat and one n.z = 0.5 pixel.
        const Rgba flat = shown.at(flatColumn, whiteRow), flatRed = shown.at(flatColumn, redRow);
        const Rgba halfRed = shown.at(halfColumn, redRow);
        const Rgba4 s = light.specular;
        // On the white row with ambient and diffuse black, only the specular colour is left: 150 /
        // 255, about 0.59, in each channel.
        if (std::string(c.name) == "specular only") {
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(flat[k], s[k], rgba8Tol) << "a flat area gets the full specular";
        }
        // With white diffuse light and nothing else, the result is the colour times n.z, so red
        // stays 1 on the flat pixel and falls to 0.5 on the slope.
        if (std::string(c.name) == "diffuse white, ambient black") {
            EXPECT_NEAR(flatRed[0], 1.f, rgba8Tol) << "a flat area shows the diffuse map";
            EXPECT_NEAR(halfRed[0], 0.5f, 2.f / 255.f) << "n.z = 0.5 shows half brightness";
            EXPECT_NEAR(halfRed[1], 0.f, rgba8Tol);
        }
        // For red this is 60/255 + 200/255 x 0.5, about 0.63. Green and blue stay 0, because the
        // colour of this row has none.
        if (std::string(c.name) == "ambient and diffuse, no specular") {
            const Rgba4 a = light.ambient, d = light.diffuse;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(halfRed[k], (a[k] + d[k] * 0.5f) * colourRows[redRow][k], 2.f / 255.f)
                    << "ambient x colour + diffuse x colour x n.z, channel " << k;
        }
    }
}

TEST_F(Relief, WithoutDensityTheBackgroundOrTheKeptImageShowsThrough) {
    const Color background(10, 20, 30, 255);
    widget->getScene()->setBackgroundColor(background);
    const Rgba4 painted{0.8f, 0.4f, 0.2f, 1.f};
    const struct Case {
        const char *name;
        bool withEdge, keepImage, graphColours;
    } cases[] = {
        {"no element, cleared view", false, false, false},
        {"no element, graph image kept", false, true, false},
        {"one edge, cleared view", true, false, false},
        {"one edge, graph image kept", true, true, false},
        {"one edge, graph colours (alpha from height)", true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        graph->clear();
        if (c.withEdge)
            addEdge(addNodeAt(4, 20), addNodeAt(40, 20), Size(1, 1, 1));
        panel->keepGraphImageCB->setChecked(c.keepImage);
        (c.graphColours ? panel->graphColorsRB : panel->densityColorMappingRB)->setChecked(true);
        // Puts a known picture into the view before the frame. It must survive if the graph image
        // is kept and be replaced by the background if not.
        paintView(painted);
        ASSERT_TRUE(frame());
        const Rgba4 under = c.keepImage ? painted : unitBackground(background);
        splatmodel::Lighting light; // the panel's defaults
        // With the graph's colours the relief takes its opacity from the height and its colours
        // from the blurred colour texture, so both the flag and the texture passed to the model
        // change together.
        light.heightToAlpha = c.graphColours;
        const FloatImage shown = viewPixels();
        expectImageNear(
            shown,
            reliefModel(light, under,
                        c.graphColours ? Access::targets(*renderer).blurredColor.get() : 0),
            rgba8Tol, 3, "view");
        // The model above uses the maps the renderer wrote and would agree with stray density in
        // them. Comparing with the plain colour beneath rules that out.
        if (!c.withEdge)
            expectImageNear(
                shown, [&](int, int) { return under; }, rgba8Tol, 3, "view without density");
    }
}

// The density picture is checked against the model first and then serves as the reference. The
// other two choices must repeat it exactly, with a tolerance of 0 on all four channels.
TEST_F(Relief, WithNodeSplattingTheEdgesOnlyChoicesDrawTheDensityRelief) {
    panel->nodeSplattingRB->setChecked(true);
    addNodeAt(14, 20, Size(6, 6, 6));
    addNodeAt(30, 26, Size(10, 10, 10));
    addNodeAt(48, 16, Size(8, 8, 8));
    panel->densityColorMappingRB->setChecked(true);
    ASSERT_TRUE(frame());
    // An empty density would make all the pictures below equal and the test meaningless.
    ASSERT_GT(readTexture(Access::targets(*renderer).diffuseMapTexture()).countNonZero(3), 0)
        << "the nodes left no density";
    const FloatImage byDensity = viewPixels();
    expectImageNear(byDensity,
                    reliefModel(splatmodel::Lighting{},
                                unitBackground(widget->getScene()->getBackgroundColor())),
                    rgba8Tol, 3, "density colour mapping");

    const struct Case {
        const char *name;
        QRadioButton *choice;
    } cases[] = {
        {"graph colours", panel->graphColorsRB},
        {"mean graph colours", panel->meanGraphColorsRB},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.choice->setChecked(true);
        ASSERT_TRUE(frame());
        expectImageNear(
            viewPixels(), [&](int x, int y) { return rgba(byDensity.at(x, y)); }, 0.f, 4, c.name);
    }
}

TEST_F(Relief, ASecondRendererReusesTheQuadBuffers) {
    // Asks OpenGL which names up to 4095 are buffers, so buffers are counted whoever made them. A
    // name that was generated but never bound does not count yet.
    auto bufferNames = [] {
        std::set<GLuint> names;
        for (GLuint n = 1; n < 4096; ++n)
            if (glIsBuffer(n))
                names.insert(n);
        return names;
    };
    // std::set_difference needs sorted input, which the sets provide. A buffer deleted and
    // replaced under the same name would not show up.
    auto added = [](const std::set<GLuint> &before, const std::set<GLuint> &after) {
        std::vector<GLuint> out;
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                            std::back_inserter(out));
        return out;
    };
    addEdge(addNodeAt(4, 20), addNodeAt(40, 30), Size(1, 1, 1));
    // Everything but the relief first, so that only its buffers can be new.
    panel->bumpmapGB->setChecked(false);
    ASSERT_TRUE(frame());
    const std::set<GLuint> beforeFirst = bufferNames();
    panel->bumpmapGB->setChecked(true);
    ASSERT_TRUE(frame());
    // The second frame would add more names if the buffers were made anew for each frame.
    ASSERT_TRUE(frame());
    const std::vector<GLuint> firstAdded = added(beforeFirst, bufferNames());
    // Two (vertices and indices) if no relief was drawn before in this process, else none.
    ASSERT_TRUE(firstAdded.empty() || firstAdded.size() == 2u) << firstAdded.size() << " new";
    // A buffer can be bound to any target, so GL_ARRAY_BUFFER serves to ask the size of the index
    // buffer too. The sizes are compared as a set, because either of the two may have got the
    // lower name.
    if (firstAdded.size() == 2u) {
        GLint sizes[2] = {};
        for (int i = 0; i < 2; ++i) {
            glBindBuffer(GL_ARRAY_BUFFER, firstAdded[std::size_t(i)]);
            glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &sizes[i]);
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        EXPECT_EQ(std::set<GLint>(sizes, sizes + 2), (std::set<GLint>{512, 24}));
    }

    // A second view (its context shares with the first) and renderer.
    auto panel2 = std::make_unique<GraphSplattingInteractorConfigWidget>(nullptr);
    auto view2 = std::make_unique<GlMainView>();
    view2->setGraph(graph.get());
    GlMainWidget *widget2 = view2->getGlMainWidget();
    widget2->resize(viewSize());
    widget2->show();
    // The window has to be exposed before its context can be drawn to.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget2, 5000));
    // This view is made by hand, so its camera has to be aimed here at the middle of the view's
    // area, around which the edge lies.
    Camera *cam = widget2->getScene()->getLayer("Main")->getCamera();
    cam->setCenter(Coord(w() / 2.f, h() / 2.f, 0.f));
    cam->setSceneRadius(h() / 2.f);
    cam->setZoomFactor(1.f);
    auto renderer2 = std::make_unique<GraphSplattingInteractorComponent>(panel2.get());
    renderer2->setView(view2.get());
    Access::allowDrawing(*renderer2);
    // As for the first renderer, a frame without relief comes before the count, so other buffers
    // this renderer may need are not taken for the relief's.
    panel2->bumpmapGB->setChecked(false);
    widget2->makeCurrent();
    ASSERT_TRUE(renderer2->draw(widget2));
    const std::set<GLuint> beforeSecond = bufferNames();
    panel2->bumpmapGB->setChecked(true);
    ASSERT_TRUE(renderer2->draw(widget2));
    EXPECT_TRUE(added(beforeSecond, bufferNames()).empty()) << "the second renderer made buffers";
    // Read while the second widget's context is still current, since the default framebuffer
    // belongs to the widget. Finding no new buffers is not enough: the shared ones must also draw
    // the right picture here.
    const FloatImage shown = readFramebuffer(0, 0, w(), h());
    const FloatImage normals = readTexture(Access::targets(*renderer2).normalMap.get());
    const FloatImage diffuse = readTexture(Access::targets(*renderer2).diffuseMapTexture());
    ASSERT_GT(diffuse.countNonZero(3), 0) << "the second view has no density";
    const Rgba4 under = unitBackground(widget2->getScene()->getBackgroundColor());
    // Written out instead of calling reliefModel, which reads the maps of the fixture's renderer
    // and not those of renderer2.
    expectImageNear(
        shown,
        [&](int x, int y) {
            return splatmodel::over(splatmodel::lit(rgba(normals.at(x, y)), rgba(diffuse.at(x, y)),
                                                    splatmodel::Lighting{}),
                                    under);
        },
        rgba8Tol, 3, "second view");
    // The renderer goes before the view whose widget it draws in, and the fixture's own context is
    // made current again for what follows.
    renderer2.reset();
    view2.reset();
    widget->makeCurrent();
}

TEST_F(Relief, AViewOpenedAfterAllOthersClosedStillDrawsItsRelief) {
    // Closing every view ends the group of sharing contexts and its buffers; a new group
    // may be given the same address. Several rounds, since reuse is up to the allocator.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        addEdge(addNodeAt(4, 20), addNodeAt(40, 30), Size(1, 1, 1));
        ASSERT_TRUE(frame());
        ASSERT_GT(readTexture(Access::targets(*renderer).diffuseMapTexture()).countNonZero(3), 0)
            << "the edge left no density";
        expectImageNear(viewPixels(),
                        reliefModel(splatmodel::Lighting{},
                                    unitBackground(widget->getScene()->getBackgroundColor())),
                        rgba8Tol, 3, "relief");
        RendererFixture::TearDown();
        // Objects given to deleteLater are not deleted by processEvents outside an event loop.
        // Sending these events explicitly makes the old widgets and their contexts go before the
        // next set-up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        // This also runs after the last round, so the test framework's own TearDown finds a
        // fixture that is set up.
        RendererFixture::SetUp();
    }
}

namespace {

class ThinView : public Relief, public ::testing::WithParamInterface<QSize> {
protected:
    // The parameter is the view's size, so every target of the renderer is as thin as the view.
    QSize viewSize() const override { return GetParam(); }
};

} // namespace

TEST_P(ThinView, NormalsStayFinite) {
    ASSERT_TRUE(frame());
    // A ramp along the long side, so that there is something to lean.
    Field field(w(), h());
    // Values start at 1, so no pixel is empty, and at 1 x 1 the field is the single value 1.
    for (int y = 0; y < h(); ++y)
        for (int x = 0; x < w(); ++x)
            field.at(x, y) = float(x + y + 1);
    for (const Filter &f : filters()) {
        SCOPED_TRACE(f.name);
        selectFilter(f.name);
        normalMapOf(field);
        const FloatImage normals = readTexture(Access::targets(*renderer).normalMap.get());
        for (int y = 0; y < h(); ++y)
            for (int x = 0; x < w(); ++x) {
                const Rgba n = normals.at(x, y);
                // Decodes the texel from 0..1 back to -1..1 and checks its length, which shows a
                // broken normal even in an 8-bit texture: all zeros would decode to (-1, -1, -1),
                // of length 1.73. Rounding to 8 bits shifts the length by less than 0.01.
                float len = 0.f;
                for (int k = 0; k < 3; ++k)
                    len += (n[k] * 2.f - 1.f) * (n[k] * 2.f - 1.f);
                EXPECT_NEAR(std::sqrt(len), 1.f, 0.02f)
                    << "pixel (" << x << ", " << y << "): (" << n[0] << ", " << n[1] << ", " << n[2]
                    << ")";
            }
        // The scale factor was not set in this test, so the model takes the one the panel
        // currently holds.
        expectNormalsOfModel(f, panel->getBumpmappingScaleFactor(), "normal map");
    }
}

INSTANTIATE_TEST_SUITE_P(OnePixel, ThinView,
                         ::testing::Values(QSize(1, 48), QSize(48, 1), QSize(1, 1)),
                         [](const ::testing::TestParamInfo<QSize> &i) {
                             // Gives names such as 1x48. GoogleTest requires them to be unique and
                             // to contain only letters, digits and underscores.
                             return std::to_string(i.param.width()) + "x" +
                                    std::to_string(i.param.height());
                         });

// Checks a complete frame of a real graph stage by stage. Each stage's model is fed with what the
// renderer itself wrote in the stage before, so errors do not add up and the first failing
// comparison names the stage.
TEST_F(DefaultGraph, ReliefMatchesTheModelOfItsOwnMaps) {
    loadDefaultGraph();
    ASSERT_TRUE(frame());
    const QImage picture = readFramebufferBytes(0, 0, w(), h());
    const std::string path = save(picture, "splat-default-relief");

    // Height from the field the renderer used, normals from the height it wrote, light
    // from the normals and diffuse map it wrote.
    const Field field = redOf(Access::fieldImage(*renderer));
    // The extremes the frame really used are needed here. Those found again in the field could
    // differ and would shift every height.
    const auto [lo, hi] = Access::extremesInUse(*renderer);
    const ColorScale ramp = splatmodel::grayRamp();
    expectImageNear(
        Access::heightsImage(*renderer),
        [&](int x, int y) { return splatmodel::heightTexel(ramp, field.at(x, y), lo, hi, true); },
        2.f / 255.f, 4, "height");
    const Field heights = greyOf(Access::heightsImage(*renderer));
    // No filter is selected in this test, so this has to be the one the panel starts with. If that
    // default changes, this line must follow.
    const Filter &f = filters().back();
    expectImageNear(
        readTexture(Access::targets(*renderer).normalMap.get()),
        [&](int x, int y) {
            return splatmodel::normalTexel(heights, x, y, f.table, f.h,
                                           panel->getBumpmappingScaleFactor());
        },
        rgba8Tol, 4, "normal map");
    const FloatImage normals = readTexture(Access::targets(*renderer).normalMap.get());
    const FloatImage diffuse = readTexture(Access::targets(*renderer).diffuseMapTexture());
    const Rgba4 under = unitBackground(widget->getScene()->getBackgroundColor());
    const int off = expectImageNear(
        viewPixels(),
        [&](int x, int y) {
            return splatmodel::over(splatmodel::lit(rgba(normals.at(x, y)), rgba(diffuse.at(x, y)),
                                                    splatmodel::Lighting{}),
                                    under);
        },
        rgba8Tol, 3, "relief");
    // The count of differing pixels is checked once more in order to name the saved picture in the
    // message.
    EXPECT_EQ(off, 0) << "see " << path;
    expectAPicture(picture, path);
}
