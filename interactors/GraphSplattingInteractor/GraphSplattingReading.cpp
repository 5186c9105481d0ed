// What helps reading the density: the weight each element counts with, the equalised
// mapping, the contour lines, the colour bar and the raw field for analysis.
#include "ColorBar.h"
#include "FrameSettings.h"
#include "GraphSplattingInteractor.h"
#include "GraphSplattingInteractorConfigWidget.h"
#include "RendererState.h"
#include "SplatGl.h"
#include "SplatWeights.h"

#include <corvena/Camera.h>
#include <corvena/GlMainWidget.h>
#include <corvena/GlScene.h>
#include <corvena/GlShaderProgram.h>
#include <corvena/GlTools.h>
#include <corvena/Graph.h>
#include <corvena/Property.h>

#include "FramePlanner.h"

#include <QByteArray>
#include <QPainter>
#include <QtEndian>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace cvn {

namespace {

// The equalisation table's bins hold colour positions; the bin is found as the CPU model
// finds it (ColorBar.cpp).
const std::string equalisedMappingFragmentShaderSrc = R"(#version 120
uniform sampler2D densityMap;
uniform sampler1D colorScale;
uniform sampler1D equalisation;
uniform float fieldMax;
uniform float bins;
void main(void) {
   float d = texture2D(densityMap, gl_TexCoord[0].st).r;
   if (d == 0.0) {
      discard;
   }
   float t = clamp(log(max(d, 0.0) + 1.0) / log(fieldMax + 1.0), 0.0, 1.0);
   float b = min(floor(t * bins), bins - 1.0);
   gl_FragColor = texture1D(colorScale, texture1D(equalisation, (b + 0.5) / bins).r);
}
)";

// Lines where the colour position, times levels + 1, crosses a whole number from 1 to
// levels; the distance to it in pixels comes from the central differences around.
const std::string contourFragmentShaderSrc = R"(#version 120
uniform sampler2D densityMap;
uniform sampler1D equalisation;
uniform int mode;
uniform float fieldMin;
uniform float fieldMax;
uniform float bins;
uniform float levels;
uniform float halfWidth;
uniform vec4 lineColor;
uniform vec2 texel;
float position(vec2 at) {
   float d = texture2D(densityMap, at).r;
   if (!(d > 0.0)) {
      return 0.0;
   }
   if (mode == 2) {
      float t = clamp(log(d + 1.0) / log(fieldMax + 1.0), 0.0, 1.0);
      float b = min(floor(t * bins), bins - 1.0);
      return texture1D(equalisation, (b + 0.5) / bins).r;
   }
   float x = 1.0;
   if (mode == 0) {
      x = log(d + 1.0) / log(fieldMax + 1.0);
   } else if (fieldMax > fieldMin) {
      x = (d - fieldMin) / (fieldMax - fieldMin);
   }
   return pow(clamp(x, 0.0, 1.0), 1.0 / 3.0);
}
void main(void) {
   vec2 t = gl_TexCoord[0].st;
   float n = levels + 1.0;
   float c = position(t) * n;
   float l = position(t - vec2(texel.x, 0.0)) * n;
   float r = position(t + vec2(texel.x, 0.0)) * n;
   float b = position(t - vec2(0.0, texel.y)) * n;
   float u = position(t + vec2(0.0, texel.y)) * n;
   float k = floor(c + 0.5);
   if (k < 1.0 || k > levels) {
      discard;
   }
   float slope = length(vec2(r - l, u - b) * 0.5);
   float cover = clamp(halfWidth + 0.5 - abs(c - k) / max(slope, 1e-6), 0.0, 1.0);
   if (cover <= 0.0) {
      discard;
   }
   gl_FragColor = vec4(lineColor.rgb, lineColor.a * cover);
}
)";

// Builds the program on first use and keeps it in slot, so later calls cost one pointer test and
// ignore fragment. The first call needs a current GL context. With only a fragment shader added,
// the fixed-function vertex stage supplies gl_TexCoord[0] to it.
void makeProgram(std::unique_ptr<GlShaderProgram> &slot, const std::string &fragment) {
    if (slot)
        return;
    slot = std::make_unique<GlShaderProgram>("");
    slot->addShaderFromSourceCode(GlShaderProgram::Fragment, fragment);
}

// Up to this many samples per side for telling whether the chosen mapping shows one colour.
constexpr int autoSampleSide = 128;

} // namespace

// Null means that no weighting applies: an empty name, no graph, no such property, or one that is
// not numeric. The property is looked up by name at each call, so a deleted one is not held on to.
const PropertyInterface *
GraphSplattingInteractorComponent::weightProperty(const std::string &name) const {
    const Graph *graph = bound->graph;
    if (name.empty() || !graph)
        return nullptr;
    const PropertyInterface *p = graph->findProperty(name);
    return p && isNumericProperty(*p) ? p : nullptr;
}

void GraphSplattingInteractorComponent::updateWeightChoices() {
    const Graph *graph = bound->graph;
    if (!extras || !graph)
        return;
    QStringList names;
    for (const std::string &name : graph->propertyNames()) {
        const PropertyInterface *p = graph->findProperty(name);
        // The border width is drawn, not data.
        if (p && isNumericProperty(*p) && name != viewprop::BorderWidth)
            names << QString::fromStdString(name);
    }
    // The panel is touched only when the list differs from the last one sent. The comparison
    // includes the order, so the same names in another order count as a change.
    if (names == aids->weightChoices)
        return;
    aids->weightChoices = names;
    extras->setWeightChoices(names);
}

// Visits every edge or node of the graph, so the count is made once per property, version and
// element kind. Only the last such key is remembered: going back to an earlier one counts and
// warns again.
void GraphSplattingInteractorComponent::warnInvalidWeights(const PropertyInterface &weights,
                                                           bool edges) {
    // Version and element kind share one number: version 7 gives 14 for nodes and 15 for edges, so
    // switching between the two is seen as new.
    const std::pair<const void *, std::uint64_t> key{&weights,
                                                     weights.version() * 2 + (edges ? 1 : 0)};
    if (warned->invalidWeights == key)
        return;
    // Stored before the count, so that a result without faults is remembered as well and the graph
    // is not walked again for it.
    warned->invalidWeights = key;
    const Graph *graph = bound->graph;
    std::size_t faults[std::size_t(WeightFault::Kinds)] = {}, all = 0;
    if (edges)
        for (edge e : graph->edges()) {
            ++all;
            ++faults[std::size_t(weightFault(rawWeight(weights, e)))];
        }
    else
        for (node n : graph->nodes()) {
            ++all;
            ++faults[std::size_t(weightFault(rawWeight(weights, n)))];
        }
    // The total comes from what is not None, the text from the table below. A fault kind missing
    // from that table would be counted here but not named in the message.
    const std::size_t invalid = all - faults[std::size_t(WeightFault::None)];
    if (invalid == 0)
        return;
    // Each kind with its number: a weight too large for single precision is not infinite.
    const struct {
        WeightFault fault;
        const char *what;
    } kinds[] = {{WeightFault::Negative, "negative"},
                 {WeightFault::NotANumber, "NaN"},
                 {WeightFault::Infinite, "infinite"},
                 {WeightFault::AboveFloat, "above the largest single-precision value 3.4e+38"}};
    QStringList parts;
    // Kinds that did not occur are left out, so the brackets read, for example, "3 negative, 1
    // NaN".
    for (const auto &k : kinds)
        if (const std::size_t n = faults[std::size_t(k.fault)])
            parts << QString("%1 %2").arg(n).arg(k.what);
    qWarning("Graph Splatting: %zu of %zu %s have a weight \"%s\" that cannot be counted (%s); "
             "they are not counted.",
             invalid, all, edges ? "edges" : "nodes", weights.getName().c_str(),
             qPrintable(parts.join(", ")));
}

// Turns the property's address and version into a number that grows when either changes, so equal
// keys mean unchanged weights. With perFrame it grows at each call, and nothing stored under an
// earlier key matches. weights must not be null, as its version is read at once.
std::uint64_t GraphSplattingInteractorComponent::weightsKey(const PropertyInterface *weights,
                                                            bool perFrame) {
    const std::pair<const void *, std::uint64_t> now{weights, weights->version()};
    if (perFrame || now != aids->lastWeights)
        ++aids->weightsGeneration;
    // Kept up to date under perFrame too, so the first call after that mode ends does not raise
    // the number again for unchanged weights.
    aids->lastWeights = now;
    return aids->weightsGeneration;
}

// Reads a coarse grid of the field back to the CPU, row by row from the bottom on the GL path.
// glReadPixels waits for the GPU to finish, which is why side should stay small.
std::vector<float> GraphSplattingInteractorComponent::sampleField(GLuint field, int side) {
    // A field made on the CPU is sampled where it is.
    if (const CpuFrame &frame = gpu->cpu; frame.holdsTexture(field))
        return cpu::sampleField(frame.field().data(), frame.width, frame.height, side);
    // Each axis is capped by itself and the proportions are not kept: with side 128, a 1920 x 1080
    // view gives 128 x 128 points and a 100 x 80 view gives 100 x 80. The reduction target must be
    // at least this large.
    const int w = std::min(width(), side), h = std::min(height(), side);
    std::vector<float> values(std::size_t(w) * std::size_t(h));
    // Restores the server state when the function returns. The pixel store settings are client
    // state, which this kind of saving does not cover, hence the separate push further down.
    const ScopedGlAttribs savedAttribs(GL_ALL_ATTRIB_BITS);
    QGLFramebufferObject &target = *gpu->targets->reduction;
    target.bind();
    // The reduction is done with it; the nearest texel under each of w x h points.
    screenMatrices(target.width(), target.height());
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    setMaterial(Color(255, 255, 255, 255));
    drawTexturedQuad(float(w), float(h), field);
    glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Row length 0 means rows as long as the read width. With one four-byte float per pixel,
    // alignment 4 adds no padding, so the rows fill values without gaps.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, w, h, GL_RED, GL_FLOAT, values.data());
    glPopClientAttrib();
    target.release();
    return values;
}

// Returns true only when a new table was made and uploaded. False means either that the held table
// still fits or that the upload failed; equalisationValid tells the two apart.
bool GraphSplattingInteractorComponent::updateEqualisation(GLuint field, const Extremes &extremes,
                                                           const MapSettings &settings) {
    ReadingAids &a = *aids;
    // With extremes held, so is the table, until they widen.
    const bool held = !settings.adjustToZoom;
    // Only held extremes allow the table to be reused. When the colours follow the view it is
    // rebuilt at each call, since the spread of values can change while the extremes stay equal.
    if (held && a.equalisationValid && a.equalisedFor.min == extremes.min &&
        a.equalisedFor.max == extremes.max)
        return false;
    const std::vector<float> sample = sampleField(field, splatscale::equalisationSampleSide);
    a.equalisation = splatscale::equalisationTable(sample.data(), sample.size(), extremes.max);
    // Looks for the smallest positive sample; empty pixels and NaN fail v > 0 and are passed over.
    // FLT_MAX left at the end means nothing was covered and is stored as 0.
    float lowest = FLT_MAX;
    for (float v : sample)
        if (v > 0.f && v < lowest)
            lowest = v;
    a.scale.lowestSampled = lowest == FLT_MAX ? 0.f : lowest;
    a.equalisedFor = extremes;
    a.equalisationValid = true;

    // The texture gets one float texel per table entry. mapFieldEqualised and drawContours derive
    // their bins uniform from the same table's size, so the table and the texture must change
    // together.
    if (!uploadLookupTexture(a.equalisationTexture, GL_R32F, GLsizei(a.equalisation.size()), GL_RED,
                             GL_FLOAT, a.equalisation.data(), sizeof(float))) {
        // Marked invalid again so that the next call with held extremes tries once more instead of
        // leaving early at the test above.
        a.equalisationValid = false;
        partFailed("the equalisation's lookup texture could not be made: the GPU is out of "
                   "memory");
        return false;
    }
    glBindTexture(GL_TEXTURE_1D, 0);
    return true;
}

// Decides whether a picture in the chosen mapping would crowd into the top of the scale and, if
// so, returns the settings switched to Equalised. The caller's settings are not modified.
MapSettings GraphSplattingInteractorComponent::mappingFor(GLuint field, const Extremes &extremes,
                                                          const MapSettings &settings,
                                                          bool complete) {
    // In the settings returned, autoEqualise says whether the picture was equalised of its
    // own accord.
    MapSettings mapped = settings;
    mapped.autoEqualise = false;
    // With the automatic choice off, or Equalised already chosen, the remembered decision is
    // cleared, so that a later start has to pass the stricter threshold of a half.
    if (!settings.autoEqualise || settings.mapping == splatscale::Mapping::Equalised) {
        aids->autoEqualised = false;
        return mapped;
    }
    // The share of the covered pixels in the top quarter of the scale, from a small sample;
    // on above a half, off again below two fifths, so that a zoom near the edge does not make
    // the picture flicker between the two.
    const std::vector<float> sample = sampleField(field, autoSampleSide);
    // A local scale in the chosen mapping, not the one in aids, which may be equalised already:
    // the decision must not depend on its own earlier outcome.
    splatscale::Scale scale;
    scale.mapping = settings.mapping;
    scale.min = extremes.min;
    scale.max = extremes.max;
    std::size_t covered = 0, top = 0;
    // With an invalid scale nothing is counted, the share stays 0 and the chosen mapping is kept.
    if (scale.valid())
        for (float v : sample)
            if (v > 0.f && std::isfinite(v)) {
                ++covered;
                top += scale.position(v) >= 0.75 ? 1 : 0;
            }
    const double share = covered > 0 ? double(top) / double(covered) : 0.0;
    // Example: 180 of 400 covered samples in the top quarter give a share of 0.45. That keeps an
    // equalised picture equalised but does not switch a plain one over.
    const bool equalise = aids->autoEqualised ? share >= 0.4 : share > 0.5;
    // A piece decides for itself; the decision held is a complete picture's.
    if (complete)
        aids->autoEqualised = equalise;
    if (equalise) {
        mapped.mapping = splatscale::Mapping::Equalised;
        mapped.autoEqualise = true;
    }
    return mapped;
}

// Draws the field through the equalisation table and then the colour scale. The table's texture
// must have been uploaded by updateEqualisation before. The field sits on texture unit 0, the
// colours on 1 and the table on 2.
void GraphSplattingInteractorComponent::mapFieldEqualised(GLuint field, const Extremes &extremes,
                                                          GLuint lookupTexture) {
    makeProgram(gpu->programs.equalisedMapping, equalisedMappingFragmentShaderSrc);
    // Unit 2 is bound without glEnable: a fragment shader samples the bound texture whatever the
    // fixed-function enables say.
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_1D, aids->equalisationTexture.get());
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_1D);
    glBindTexture(GL_TEXTURE_1D, lookupTexture);
    // Unit 0 has to be active again before the quad is drawn, as densityMap reads the field from
    // there.
    glActiveTexture(GL_TEXTURE0);
    GlShaderProgram &program = *gpu->programs.equalisedMapping;
    program.activate();
    program.setUniformTextureSampler("colorScale", 1);
    program.setUniformTextureSampler("equalisation", 2);
    program.setUniformTextureSampler("densityMap", 0);
    program.setUniformFloat("fieldMax", extremes.max);
    // The shader reads at bin centres, so neighbouring bins do not blend. With 256 bins, for
    // example, t = 0.5 falls in bin 128, read at 128.5 / 256.
    program.setUniformFloat("bins", float(aids->equalisation.size()));
    drawTexturedQuad(width(), height(), field);
    program.desactivate();
    // Unbinds the units in turn and ends on unit 0, as no saved attributes restore them in this
    // method.
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_1D, 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_1D, 0);
    glDisable(GL_TEXTURE_1D);
    glActiveTexture(GL_TEXTURE0);
}

// Records the scale that the colour bar and the panel's labels describe. For an equalised picture
// it must follow updateEqualisation, which leaves the table and lowestSampled in aids for it.
void GraphSplattingInteractorComponent::updateScale(const Extremes &extremes,
                                                    const MapSettings &settings) {
    splatscale::Scale &scale = aids->scale;
    // Taken out first, because the next line replaces the very object in which updateEqualisation
    // stored it.
    const float lowest = scale.lowestSampled;
    // Starting from a default scale keeps the table and the automatic mark of an earlier equalised
    // picture from lingering under another mapping.
    scale = splatscale::Scale{};
    scale.mapping = settings.mapping;
    scale.min = extremes.min;
    scale.max = extremes.max;
    if (scale.mapping == splatscale::Mapping::Equalised) {
        scale.table = aids->equalisation;
        scale.lowestSampled = lowest;
        scale.automatic = settings.autoEqualise;
    }
    aids->scaleHeld = !settings.adjustToZoom;
    // An invalid scale has no ends to name, so the labels keep the text they have.
    if (!extras || !scale.valid())
        return;
    // The panel's strip is labelled with the values at its ends once there are values.
    const QString low = splatscale::formatValue(scale.low());
    const QString high = splatscale::formatValue(scale.high());
    if (panel->label_2->text() != low)
        panel->label_2->setText(low);
    if (panel->label_3->text() != high)
        panel->label_3->setText(high);
}

// Draws the contour lines over what the bound target already holds, blended by their coverage. It
// takes the extremes and mapping used for the picture, so that the lines follow the same colour
// positions.
void GraphSplattingInteractorComponent::drawContours(GLuint field, const Extremes &extremes,
                                                     const MapSettings &maps,
                                                     const OutputSettings &output) {
    makeProgram(gpu->programs.contour, contourFragmentShaderSrc);
    // The shader samples the texture, so a field held on the CPU has to reach it first.
    sendFieldOnCpu(gpu->cpu, field);
    const splatscale::Mapping m = maps.mapping;
    const ReadingAids &a = *aids;
    const bool equalised = m == splatscale::Mapping::Equalised && a.equalisationTexture;
    const ScopedGlAttribs savedAttribs(GL_ALL_ATTRIB_BITS);
    screenMatrices(width(), height());
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (equalised) {
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_1D, a.equalisationTexture.get());
        glActiveTexture(GL_TEXTURE0);
    }
    GlShaderProgram &program = *gpu->programs.contour;
    program.activate();
    program.setUniformTextureSampler("densityMap", 0);
    program.setUniformTextureSampler("equalisation", 2);
    // Mode 2 reads the table, 1 is linear and 0 logarithmic. Equalised without a table texture
    // ends up in mode 0, as equalised is then false.
    program.setUniformInt("mode", equalised ? 2 : m == splatscale::Mapping::Linear ? 1 : 0);
    program.setUniformFloat("fieldMin", extremes.min);
    program.setUniformFloat("fieldMax", extremes.max);
    // At least 1, so that the shader does not divide by zero when no table has been made; the
    // value matters only in mode 2.
    program.setUniformFloat("bins", float(std::max<std::size_t>(a.equalisation.size(), 1)));
    // Four levels, for example, make the shader multiply positions by 5, which puts lines at 0.2,
    // 0.4, 0.6 and 0.8 of the scale.
    program.setUniformFloat("levels", float(output.contours.levels));
    // Halved because the shader measures from the middle of the line: width 1.5 at a lookScale of
    // 2 reaches 1.5 pixels to either side.
    program.setUniformFloat("halfWidth", output.contours.width * maps.lookScale / 2.f);
    program.setUniformColor("lineColor", output.contours.color);
    // One pixel in texture coordinates, the step to the four neighbours the slope is taken from.
    // glUniform2f sets the program in use, so this must stay between activate and desactivate.
    if (GLint at = glGetUniformLocation(program.getProgramId(), "texel"); at >= 0)
        glUniform2f(at, 1.f / float(width()), 1.f / float(height()));
    drawTexturedQuad(width(), height(), field);
    program.desactivate();
    if (equalised) {
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_1D, 0);
        glActiveTexture(GL_TEXTURE0);
    }
}

// Paints the colour bar and returns the rectangle that paintColorBar reports, or an empty one when
// no bar is due. It relies on the scale left by updateScale, so nothing is painted before a frame
// has produced a valid one.
QRectF GraphSplattingInteractorComponent::paintOverlay(QPainter &painter, const QSizeF &area,
                                                       GlMainWidget *widget) {
    // What the last frame drew, with the settings it drew with.
    const OutputSettings &output = shown->output;
    const splatscale::Scale &scale = aids->scale;
    if (!extras || !output.colorBar || !scale.valid() || widget != bound->widget)
        return {};
    // The relief then shows the graph's own colours, which the density's scale does not
    // explain.
    if (shown->maps.graphColorCondition())
        return {};
    splatscale::ColorBarText text;
    text.unit = unitText(*shown);
    text.held = aids->scaleHeld;
    const Color &bg = output.background;
    return splatscale::paintColorBar(painter, area, scale, shown->maps.colorScale, text,
                                     QColor(bg.getR(), bg.getG(), bg.getB()));
}

// Names what one unit of the field means, such as "edges per pixel, smoothed". The weight property
// is looked up anew, so once it is gone or no longer numeric the text falls back to plain counts.
QString GraphSplattingInteractorComponent::unitText(const FrameSettings &settings) const {
    const OutputSettings &output = settings.output;
    QString unit;
    if (const PropertyInterface *weights = weightProperty(settings.maps.weightName))
        unit = tr("%1 per pixel (%2)")
                   .arg(QString::fromStdString(weights->getName()),
                        output.edgeSplatting ? tr("edges") : tr("nodes"));
    else
        unit = output.edgeSplatting ? tr("edges per pixel") : tr("nodes per pixel");
    if (output.splatting)
        unit += tr(", smoothed");
    return unit;
}

// Empty until a field has been shown, so a reader does not get a unit without a value.
QString GraphSplattingInteractorComponent::fieldUnit() const {
    return aids->shownField ? unitText(*shown) : QString();
}

// Reads the field under one device pixel, counted from the top left of the view. An invalid
// QVariant stands for no value: nothing complete shown, sizes that no longer match, a point
// outside, or a number that is not finite.
QVariant GraphSplattingInteractorComponent::fieldValueAt(QPointF devicePixel) {
    const ReadingAids &a = *aids;
    RenderTargets *t = gpu->targets.get();
    // The targets may have been resized since the picture was drawn; the recorded size guards
    // against reading a texture that no longer belongs to it.
    if (!bound->widget || !t || !a.shownField || !a.shownComplete || t->width() != a.shownWidth ||
        t->height() != a.shownHeight)
        return {};
    // The view's size now: a picture of another size (an export) is not what is shown.
    const QSize device = bound->widget->size() * bound->widget->devicePixelRatioF();
    if (device != QSize(a.shownWidth, a.shownHeight))
        return {};
    // floor rather than a bare cast: -0.5 would be cut to 0 and pass as inside, while floor gives
    // -1, which the next test refuses.
    const int x = int(std::floor(devicePixel.x())), y = int(std::floor(devicePixel.y()));
    if (x < 0 || y < 0 || x >= a.shownWidth || y >= a.shownHeight)
        return {};
    // GL rows run bottom-up.
    if (const CpuFrame &frame = gpu->cpu; frame.holdsTexture(a.shownField)) {
        const std::vector<float> &field = frame.field();
        // In a 200 x 100 view the top left pixel is in row 99 of the field, at index 19800.
        const std::size_t at =
            std::size_t(a.shownHeight - 1 - y) * std::size_t(a.shownWidth) + std::size_t(x);
        if (frame.width != a.shownWidth || frame.height != a.shownHeight || at >= field.size())
            return {};
        return std::isfinite(field[at]) ? QVariant(double(field[at])) : QVariant();
    }
    // The field is one of the density target's attachments.
    GLenum attachment = 0;
    // glReadBuffer wants an attachment, not a texture, so the shown texture is matched against
    // those of the density target. These pairs must agree with how the target was set up.
    if (a.shownField == t->densityTexture())
        attachment = GL_COLOR_ATTACHMENT0;
    else if (a.shownField == t->horizontalBlur.get())
        attachment = GL_COLOR_ATTACHMENT1;
    else if (a.shownField == t->splatField.get())
        attachment = GL_COLOR_ATTACHMENT2;
    else
        return {};
    // The reads below need this widget's context, which need not be current when the call comes
    // from outside a frame.
    bound->widget->makeCurrent();
    GLint previousRead = 0, previousBuffer = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t->density->handle());
    // The read buffer belongs to the framebuffer object, so it is asked for after the bind and put
    // back before the former framebuffer returns. Only the read binding changes; drawing keeps its
    // target.
    glGetIntegerv(GL_READ_BUFFER, &previousBuffer);
    glReadBuffer(attachment);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    float value = 0.f;
    // GL rows run bottom-up.
    glReadPixels(x, a.shownHeight - 1 - y, 1, 1, GL_RED, GL_FLOAT, &value);
    glPopClientAttrib();
    glReadBuffer(GLenum(previousBuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
    return std::isfinite(value) ? QVariant(double(value)) : QVariant();
}

// Returns the whole field or the raw density as bytes with its size and extremes, or a map holding
// only "error" with a text to show. Callers must look for "error" first.
QVariantMap GraphSplattingInteractorComponent::fieldArray(const QString &which) {
    QVariantMap out;
    if (which != QLatin1String("field") && which != QLatin1String("density")) {
        out["error"] = tr("no array \"%1\" (field or density)").arg(which);
        return out;
    }
    // A picture still being refined is refused too, so the array does not hold a part of the
    // graph.
    if (!bound->widget || !gpu->targets || !planner->complete()) {
        out["error"] = tr("the splat has not been drawn");
        return out;
    }
    const bool field = which == QLatin1String("field");
    const int w = width(), h = height();
    std::vector<float> texels(std::size_t(w) * std::size_t(h));
    if (const CpuFrame &frame = gpu->cpu; frame.holdsTexture(made->field)) {
        // Made on the CPU: the density never went to the GPU.
        const std::vector<float> &values = field ? frame.field() : frame.density;
        // A size that differs from the current view gives an error, because the copy loop below
        // indexes by width() and height().
        if (values.size() != texels.size()) {
            out["error"] = tr("the splat has not been drawn");
            return out;
        }
        texels = values;
    } else {
        bound->widget->makeCurrent();
        const GLuint texture = field ? made->field : gpu->targets->densityTexture();
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glBindTexture(GL_TEXTURE_2D, texture);
        // Copies the whole of level 0 into texels, so the texture must have exactly the size the
        // vector was made for.
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        glPopClientAttrib();
    }

    // Left uninitialised because the loop writes each byte. At four bytes per value, 1920 x 1080
    // takes 8294400 bytes.
    QByteArray data(int(texels.size() * sizeof(float)), Qt::Uninitialized);
    // The start values give way to the first ordinary number. A NaN compares false in both
    // std::min and std::max as called below, so it is copied to the data but does not disturb the
    // extremes.
    float lo = FLT_MAX, hi = -FLT_MAX;
    auto *to = reinterpret_cast<uchar *>(data.data());
    for (int y = 0; y < h; ++y) // GL rows run bottom-up
        for (int x = 0; x < w; ++x) {
            // The source row is mirrored and the target row is not: with h = 3, output row 0 comes
            // from GL row 2. The data therefore starts at the top left.
            const float v = texels[std::size_t(h - 1 - y) * std::size_t(w) + std::size_t(x)];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            quint32 bits;
            // memcpy takes the float's bits without breaking the aliasing rules. They are then
            // stored in little-endian order, so the array has the same layout on every machine.
            std::memcpy(&bits, &v, sizeof bits);
            qToLittleEndian(bits, to + 4 * (std::size_t(y) * std::size_t(w) + std::size_t(x)));
        }
    out["width"] = w;
    out["height"] = h;
    out["data"] = data;
    out["min"] = double(lo);
    out["max"] = double(hi);
    return out;
}

} // namespace cvn
