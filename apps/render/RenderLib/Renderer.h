#ifndef CORVENA_RENDER_RENDERER_H
#define CORVENA_RENDER_RENDERER_H

#include "RenderOptions.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <vector>

namespace cvn::render {

struct RenderOutcome {
    int exitCode = ExitOk;
    QString error;                  ///< one line when exitCode != ExitOk
    QStringList warnings;           ///< plug-in load problems and import warnings
    QImage image;                   ///< the picture written (RGB888)
    std::vector<double> frameTimes; ///< --frames, in milliseconds
    QStringList notes;              ///< lines to print: the arrays written and their extremes
};

/// Writes a NumPy .npy file (version 1.0) of little-endian float32 values, shape
/// (height, width), C order. False, and error set, when it cannot be written.
bool writeNpy(const QString &path, int width, int height, const QByteArray &littleEndianFloats,
              QString *error);

/// Does what the options ask, with a QApplication in place (and on the xcb platform):
/// loads the plug-ins and the graph, shows the view at its size (viewAndPictureSizes) in a
/// window placed off screen, installs the interactor, shows the graph, applies --set (the
/// names and the values' forms checked while the graph is read), waits until the
/// interactor has drawn into a picture of the requested size (GlMainWidget::renderImage),
/// writes the PNG, then draws and times --frames frames. The host's interactors
/// must be registered before (cvn::registerHostInteractors()).
RenderOutcome renderGraph(const RenderOptions &options);

/// The median and the largest of times; zeros when empty.
std::pair<double, double> medianAndMax(std::vector<double> times);

} // namespace cvn::render

#endif
