#ifndef CORVENA_APPS_CONTROLSETTER_H
#define CORVENA_APPS_CONTROLSETTER_H

#include <QString>

class QWidget;

namespace cvn::app {

/// Sets the control named objectName under root (root included) from text, the way a user
/// would change it, so that the panel reacts through its usual signals:
///  - QCheckBox, QRadioButton, checkable QGroupBox: true/false/1/0/on/off (any case); the
///    state is changed by a click (clicked() emitted); an already matching state is left
///    alone. A radio button of an exclusive group cannot be switched off: set another one.
///  - QSpinBox, QDoubleSpinBox: a number within the box's range; valueChanged() and
///    editingFinished() follow.
///  - QComboBox: an item's text, exactly; currentIndexChanged() and activated() follow.
/// Returns an empty string on success, else a one-line message naming the control (unknown,
/// ambiguous, disabled, of another kind) or the bad value (with the range or the choices).
QString setControl(QWidget *root, const QString &objectName, const QString &text);

/// What setControl would refuse before the panel is complete (before a graph is shown):
/// a control that is unknown, ambiguous or of a kind that cannot be set, and a value not of
/// the control's form (not a truth value, not a number), with setControl's messages. Ranges,
/// a combo box's items and whether the control is enabled are left to setControl: the
/// graph or an earlier setting may change them. Empty when nothing is wrong so far.
QString checkControl(QWidget *root, const QString &objectName, const QString &text);

/// Parses true/false/1/0/on/off (any case).
bool parseBool(const QString &text, bool *ok);

} // namespace cvn::app

#endif
