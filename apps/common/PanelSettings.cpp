/*
 * Saves the state of a panel's named controls as a map and puts such a map back. namedObjects()
 * gives reading and writing the same lookup by name, valueOf() decides what counts as a setting,
 * and setValue() is its counterpart for each kind. Values may come typed or, from a settings file,
 * as text. Writing blocks the signals of the object being set, so notifyPanelChanged() is the step
 * that tells listeners afterwards.
 */
#include "PanelSettings.h"

#include "ControlSetter.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHash>
#include <QLocale>
#include <QMetaProperty>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>

#include <cmath>

namespace cvn::app {

namespace {

/// The objects readPanel and writePanel handle, by name; duplicated names map to null.
QHash<QString, QObject *> namedObjects(const QWidget *root) {
    QHash<QString, QObject *> out;
    // Takes in objects that are not widgets too, since valueOf() can read those through their user
    // property.
    QList<QObject *> all = root->findChildren<QObject *>();
    all.prepend(const_cast<QWidget *>(root));
    for (QObject *o : all) {
        const QString name = o->objectName();
        // Qt gives names starting with "qt_" to the inner parts of its own widgets, such as the
        // line edit of a spin box.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
            continue;
        // A repeated name keeps its entry with a null pointer. Were the entry removed instead, a
        // third object of that name would pass for the only one.
        auto it = out.find(name);
        if (it == out.end())
            out.insert(name, o);
        else
            *it = nullptr;
    }
    return out;
}

// The property declared with USER true; invalid when the class has none.
QMetaProperty userProperty(const QObject *o) {
    return o->metaObject()->userProperty();
}

// An invalid QVariant means that the object holds no setting: readPanel() then leaves it out and
// writePanel() passes over it.
QVariant valueOf(QObject *o) {
    if (auto *b = qobject_cast<QAbstractButton *>(o))
        return b->isCheckable() ? QVariant(b->isChecked()) : QVariant();
    if (auto *g = qobject_cast<QGroupBox *>(o))
        return g->isCheckable() ? QVariant(g->isChecked()) : QVariant();
    if (auto *s = qobject_cast<QSpinBox *>(o))
        return s->value();
    if (auto *s = qobject_cast<QDoubleSpinBox *>(o))
        return s->value();
    // Stored by text, not by index, so a saved choice still fits after items are added or
    // reordered.
    if (auto *c = qobject_cast<QComboBox *>(o))
        return c->currentText();
    if (auto *t = qobject_cast<QTabWidget *>(o))
        return t->currentIndex();
    // Widgets of other kinds are left out even when they have a user property, as a line edit does
    // with its text.
    if (!o->isWidgetType()) {
        const QMetaProperty p = userProperty(o);
        if (p.isValid() && p.isReadable() && p.isWritable())
            return p.read(o);
    }
    return {};
}

/// Settings files give every value back as text.
bool toBool(const QVariant &v, bool *out) {
    if (v.userType() == QMetaType::Bool) {
        *out = v.toBool();
        return true;
    }
    bool ok = false;
    *out = parseBool(v.toString(), &ok);
    return ok;
}

// Anything but an int goes through its text, so a double 3.0 becomes "3" and is accepted, while
// 3.5 is refused.
bool toInt(const QVariant &v, int *out) {
    if (v.userType() == QMetaType::Int) {
        *out = v.toInt();
        return true;
    }
    bool ok = false;
    *out = v.toString().trimmed().toInt(&ok);
    return ok;
}

bool toDouble(const QVariant &v, double *out) {
    bool ok = v.userType() == QMetaType::Double;
    *out = ok ? v.toDouble() : QLocale::c().toDouble(v.toString().trimmed(), &ok);
    // The finite test covers typed values as well as text, since a NaN would pass the range
    // comparison in setValue().
    return ok && std::isfinite(*out);
}

// Returns false and leaves the object as it was when the value does not fit its kind, range or
// items.
bool setValue(QObject *o, const QVariant &v) {
    // Silences o alone. The tab bar inside a QTabWidget still signals, which is what switches the
    // page, and a radio button switched off by its neighbour still emits toggled().
    const QSignalBlocker block(o);
    if (auto *b = qobject_cast<QAbstractButton *>(o)) {
        bool on = false;
        if (!b->isCheckable() || !toBool(v, &on))
            return false;
        const bool exclusive = b->autoExclusive() || b->group();
        // The button saved as on settles the group. For three radio buttons saved as off, on, off,
        // one is set and two are refused, so writePanel() lists those two in notSet.
        if (exclusive && !on)
            return false;
        b->setChecked(on);
        return true;
    }
    if (auto *g = qobject_cast<QGroupBox *>(o)) {
        bool on = false;
        if (!g->isCheckable() || !toBool(v, &on))
            return false;
        g->setChecked(on);
        return true;
    }
    if (auto *s = qobject_cast<QSpinBox *>(o)) {
        int n = 0;
        // setValue() would clamp a number outside the range; refusing it lets writePanel() report
        // it instead.
        if (!toInt(v, &n) || n < s->minimum() || n > s->maximum())
            return false;
        s->setValue(n);
        return true;
    }
    if (auto *s = qobject_cast<QDoubleSpinBox *>(o)) {
        double d = 0;
        if (!toDouble(v, &d) || d < s->minimum() || d > s->maximum())
            return false;
        s->setValue(d);
        return true;
    }
    if (auto *c = qobject_cast<QComboBox *>(o)) {
        const int index = c->findText(v.toString(), Qt::MatchExactly);
        if (index < 0)
            return false;
        c->setCurrentIndex(index);
        return true;
    }
    if (auto *t = qobject_cast<QTabWidget *>(o)) {
        int index = 0;
        // Saved page numbers may not fit a panel that now has fewer tabs.
        if (!toInt(v, &index) || index < 0 || index >= t->count())
            return false;
        t->setCurrentIndex(index);
        return true;
    }
    if (!o->isWidgetType()) {
        const QMetaProperty p = userProperty(o);
        if (!p.isValid() || !p.isWritable())
            return false;
        QVariant converted = v;
        // Brings text from a settings file to the property's own type; the copy is needed because
        // convert() changes the variant in place.
        if (!converted.convert(p.userType()))
            return false;
        return p.write(o, converted);
    }
    return false;
}

} // namespace

QVariantMap readPanel(const QWidget *root) {
    QVariantMap out;
    if (!root)
        return out;
    const QHash<QString, QObject *> objects = namedObjects(root);
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        // A name used more than once is not saved, as it could not be given back to the right
        // object.
        if (!it.value())
            continue;
        const QVariant v = valueOf(it.value());
        if (v.isValid())
            out.insert(it.key(), v);
    }
    return out;
}

// Returns how many values were set, counting those that were equal already. notSet may be null; it
// receives the values a control refused, but not names that are unknown, ambiguous or without a
// setting. Unlike setControl(), this writes to disabled controls too.
int writePanel(QWidget *root, const QVariantMap &values, QVariantMap *notSet) {
    if (!root)
        return 0;
    const QHash<QString, QObject *> objects = namedObjects(root);
    int set = 0;
    // A QVariantMap is sorted by key, so controls are written in the order of their names, not of
    // their place in the panel.
    for (auto it = values.begin(); it != values.end(); ++it)
        if (QObject *o = objects.value(it.key()); o && valueOf(o).isValid()) {
            if (setValue(o, it.value()))
                ++set;
            else if (notSet)
                notSet->insert(it.key(), it.value());
        }
    return set;
}

// Drops the entries of tab widgets and of objects whose "panelLayout" property is true. Names with
// no single object under root are kept, and with a null root everything is.
QVariantMap withoutLayoutControls(const QWidget *root, const QVariantMap &values) {
    QVariantMap out;
    const QHash<QString, QObject *> objects =
        root ? namedObjects(root) : QHash<QString, QObject *>();
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QObject *o = objects.value(it.key());
        if (o && (qobject_cast<const QTabWidget *>(o) || o->property("panelLayout").toBool()))
            continue;
        out.insert(it.key(), it.value());
    }
    return out;
}

void notifyPanelChanged(QWidget *root) {
    if (!root)
        return;
    // The slots run directly inside the loop below, so they must not delete objects still waiting
    // in this list.
    QList<QObject *> all = root->findChildren<QObject *>();
    all.prepend(root);
    for (QObject *o : all) {
        const QMetaObject *meta = o->metaObject();
        // Looked up by signature at run time, so any class with a signal of this form takes part
        // without sharing a base class. Invoking a signal's method emits it.
        const int index = meta->indexOfSignal("configModified()");
        if (index >= 0)
            meta->method(index).invoke(o, Qt::DirectConnection);
    }
}

} // namespace cvn::app
