#ifndef CORVENA_APPS_VIEWS_H
#define CORVENA_APPS_VIEWS_H

#include "CommandLine.h"

#include <corvena/GlMainView.h>

#include <memory>

class QWidget;

namespace cvn::app {

/// A node-link view or a scatter-plot view, its widgets made under parentWidget.
std::unique_ptr<GlMainView> makeView(ViewKind kind, QWidget *parentWidget = nullptr);

/// What a window shows of view: the scatter plot's frame with its rulers, else the GL widget.
QWidget *displayWidget(GlMainView *view);

/// Gives interactor the view again (so that it takes the view's current graph) and makes it
/// the current one, with the view's GL context current as GL interactors expect, and asks
/// for a frame. Null removes the current interactor. False when the view refuses it.
bool attachInteractor(GlMainView *view, Interactor *interactor);

} // namespace cvn::app

#endif
