#ifndef CORVENA_APPS_PANELSETTINGS_H
#define CORVENA_APPS_PANELSETTINGS_H

#include <QVariantMap>

class QWidget;

namespace cvn::app {

/// The state of every named control under root (root included), by object name, for a
/// program to remember a panel without knowing it:
///  - checkable buttons (check boxes, radio buttons) and checkable group boxes: bool;
///  - QSpinBox: int; QDoubleSpinBox: double; QComboBox: its current text;
///  - QTabWidget: the index of the tab shown (the one the user chose last);
///  - objects that are not widgets but have a user property (a value a panel offers beside
///    its controls, such as a colour): that property.
/// Names used more than once, empty ones and Qt's internal "qt_" ones are left out.
QVariantMap readPanel(const QWidget *root);

/// Sets the controls named in values, with their signals blocked, from what readPanel gave
/// or the text a settings file gives back for it. Names that are unknown, and values that do
/// not fit the control (not a truth value, not a number, out of range, no such item) are
/// skipped: a file written by another version changes nothing it does not know. Radio
/// buttons are only switched on; the one switched on switches off the others of its group.
/// Returns the number of controls set. notSet, when given, receives the values of known
/// controls that did not fit, such as an item a combo box does not offer yet.
int writePanel(QWidget *root, const QVariantMap &values, QVariantMap *notSet = nullptr);

/// values without those of the controls under root that only arrange the panel: tab widgets
/// and controls whose property "panelLayout" is true (a group's fold). A panel's "Restore
/// defaults" leaves them as the user set them.
QVariantMap withoutLayoutControls(const QWidget *root, const QVariantMap &values);

/// The one change notification that follows writePanel: every parameterless signal named
/// configModified() under root (root included) is emitted, as the panel would after a
/// change by the user.
void notifyPanelChanged(QWidget *root);

} // namespace cvn::app

#endif
