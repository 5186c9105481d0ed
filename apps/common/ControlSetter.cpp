/*
 * Turns a control's name and a text into a change of one Qt widget, or into a one-line message
 * saying why not; an empty string means success. Both entry points look the widget up with
 * findControl() and then branch on its class. checkControl() tests only the form of the text,
 * while setControl() hands it to the setter for that kind of widget, which changes the state and
 * brings about the signals of a user's action. The two share the parsing and message helpers, so a
 * refusal reads the same from either. Nothing is kept between calls.
 */
#include "ControlSetter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLocale>
#include <QRadioButton>
#include <QSpinBox>

#include <cmath>
#include <optional>

namespace cvn::app {

// Surrounding blanks and case do not matter: " On " gives true. Unknown text also returns false,
// so *ok is what tells it from a real "off"; ok must not be null.
bool parseBool(const QString &text, bool *ok) {
    const QString t = text.trimmed().toLower();
    *ok = true;
    if (t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("on"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("0") || t == QLatin1String("off"))
        return false;
    *ok = false;
    return false;
}

namespace {

// Both strings go into one arg() call, so a "%2" inside the name stays as typed instead of being
// replaced by the text.
QString badBool(const QString &name, const QString &text) {
    return QStringLiteral("control \"%1\": \"%2\" is not a truth value "
                          "(true/false/1/0/on/off)")
        .arg(name, text);
}

// Base 10 and the range of int: " 42 " gives 42, while "3.0", "1e3" and 3000000000 give nothing.
std::optional<int> wholeNumber(const QString &text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

QString notWholeNumber(const QString &name, const QString &text) {
    return QStringLiteral("control \"%1\": \"%2\" is not a whole number").arg(name, text);
}

// Reads in the C locale, so "0.5" means the same whatever the user's language settings are.
std::optional<double> number(const QString &text) {
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

QString notNumber(const QString &name, const QString &text) {
    return QStringLiteral("control \"%1\": \"%2\" is not a number").arg(name, text);
}

QString notCheckable(const QString &name) {
    return QStringLiteral("control \"%1\" is a group box without a check box").arg(name);
}

// Works by a click rather than by setChecked(), so that clicked() is emitted along with toggled().
QString setButton(QAbstractButton *button, const QString &name, const QString &text) {
    bool ok = false;
    const bool want = parseBool(text, &ok);
    if (!ok)
        return badBool(name, text);
    // A click toggles, so on a check box that already matches it would bring the opposite state.
    if (button->isChecked() == want)
        return {};
    // A click on a checked radio button of an exclusive group does nothing, as for a user.
    if (auto *radio = qobject_cast<QRadioButton *>(button);
        radio && !want && (radio->autoExclusive() || radio->group()))
        return QStringLiteral("control \"%1\": a radio button is switched off by switching on "
                              "another one of its group")
            .arg(name);
    button->click();
    // Slots connected to the button run inside click() and may set the state back, so the outcome
    // is read again instead of assumed.
    if (button->isChecked() != want)
        return QStringLiteral("control \"%1\" did not take the value \"%2\"").arg(name, text);
    return {};
}

QString setGroupBox(QGroupBox *box, const QString &name, const QString &text) {
    if (!box->isCheckable())
        return notCheckable(name);
    bool ok = false;
    const bool want = parseBool(text, &ok);
    if (!ok)
        return badBool(name, text);
    // A matching state ends here without any signal, as in setButton().
    if (box->isChecked() == want)
        return {};
    // QGroupBox has no click(); a user's click toggles the state, then emits clicked().
    box->setChecked(want);
    // setChecked() emits toggled() alone, so clicked() has to be emitted by hand, after the state
    // has changed.
    emit box->clicked(want);
    return {};
}

QString setSpinBox(QSpinBox *box, const QString &name, const QString &text) {
    const std::optional<int> parsed = wholeNumber(text);
    if (!parsed)
        return notWholeNumber(name, text);
    const int v = *parsed;
    // Tested here because setValue() would clamp without a word: with a maximum of 10, "12" would
    // become 10 and look like success.
    if (v < box->minimum() || v > box->maximum())
        return QStringLiteral("control \"%1\": %2 is out of range (min %3, max %4)")
            .arg(name)
            .arg(v)
            .arg(box->minimum())
            .arg(box->maximum());
    box->setValue(v);
    // setValue() does not emit this one. It is sent even when the value was the same already, in
    // which case valueChanged() stays silent.
    emit box->editingFinished();
    return {};
}

QString setDoubleSpinBox(QDoubleSpinBox *box, const QString &name, const QString &text) {
    const std::optional<double> parsed = number(text);
    if (!parsed)
        return notNumber(name, text);
    const double v = *parsed;
    if (v < box->minimum() || v > box->maximum())
        return QStringLiteral("control \"%1\": %2 is out of range (min %3, max %4)")
            .arg(name, text)
            .arg(box->minimum())
            .arg(box->maximum());
    // The box rounds to its decimals(): with two of them, 0.126 is held as 0.13, and that counts
    // as success.
    box->setValue(v);
    emit box->editingFinished();
    return {};
}

// Unlike the other kinds, the text is not trimmed, since blanks and case are part of an item's
// text. Of several items with the same text the first is taken.
QString setComboBox(QComboBox *box, const QString &name, const QString &text) {
    const int index = box->findText(text, Qt::MatchExactly);
    if (index < 0) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << QLatin1Char('"') + box->itemText(i) + QLatin1Char('"');
        return QStringLiteral("control \"%1\": no item \"%2\" (items: %3)")
            .arg(name, text, items.join(QStringLiteral(", ")));
    }
    box->setCurrentIndex(index);
    // Changing the index in code emits currentIndexChanged() at most. Both activated signals
    // belong to a user's choice and are emitted by hand, even when the item was current before.
    emit box->activated(index);
    emit box->textActivated(box->itemText(index));
    return {};
}

// The one control named objectName under root (root included); null and problem set when
// there is none or more than one.
QWidget *findControl(QWidget *root, const QString &objectName, QString *problem) {
    if (!root) {
        *problem = QStringLiteral("no configuration panel to set \"%1\" in").arg(objectName);
        return nullptr;
    }
    // Searches the whole tree below root, widgets only, so layouts and actions are not found. root
    // is not part of its own children and is added separately.
    QList<QWidget *> found = root->findChildren<QWidget *>(objectName);
    if (root->objectName() == objectName)
        found.prepend(root);
    // An empty name is refused whatever the search returned, because an empty search name can
    // match every child.
    if (objectName.isEmpty() || found.isEmpty()) {
        *problem = QStringLiteral("unknown control \"%1\"").arg(objectName);
        return nullptr;
    }
    // Taking the first of several would make the result depend on the order in which the widgets
    // were created.
    if (found.size() > 1) {
        *problem = QStringLiteral("control name \"%1\" is ambiguous (%2 widgets)")
                       .arg(objectName)
                       .arg(found.size());
        return nullptr;
    }
    return found.front();
}

// Names the widget's class in the message, as in: control "title" is a QLabel, which cannot be
// set.
QString cannotBeSet(QWidget *w, const QString &objectName) {
    return QStringLiteral("control \"%1\" is a %2, which cannot be set (check boxes, radio "
                          "buttons, checkable group boxes, spin boxes and combo boxes can)")
        .arg(objectName, QString::fromLatin1(w->metaObject()->className()));
}

} // namespace

// Goes through the same kinds as setControl() but changes nothing; a kind added to one needs its
// branch in the other.
QString checkControl(QWidget *root, const QString &objectName, const QString &text) {
    QString problem;
    QWidget *w = findControl(root, objectName, &problem);
    if (!w)
        return problem;
    bool ok = false;
    if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w)) {
        // The parsed value is dropped; only ok matters here.
        parseBool(text, &ok);
        return ok ? QString() : badBool(objectName, text);
    }
    if (auto *g = qobject_cast<QGroupBox *>(w)) {
        if (!g->isCheckable())
            return notCheckable(objectName);
        parseBool(text, &ok);
        return ok ? QString() : badBool(objectName, text);
    }
    // Form only: "500" for a box that ends at 100 passes here and is refused later by
    // setSpinBox().
    if (qobject_cast<QSpinBox *>(w))
        return wholeNumber(text) ? QString() : notWholeNumber(objectName, text);
    if (qobject_cast<QDoubleSpinBox *>(w))
        return number(text) ? QString() : notNumber(objectName, text);
    if (qobject_cast<QComboBox *>(w))
        return {};
    return cannotBeSet(w, objectName);
}

QString setControl(QWidget *root, const QString &objectName, const QString &text) {
    QString problem;
    QWidget *w = findControl(root, objectName, &problem);
    if (!w)
        return problem;
    // Also false when a parent is disabled. The children of an unchecked checkable group box are
    // disabled, so the group box has to be set before the controls inside it.
    if (!w->isEnabled())
        return QStringLiteral("control \"%1\" is disabled").arg(objectName);
    // qobject_cast also accepts subclasses. A plain push button matches no branch and ends in
    // cannotBeSet().
    if (auto *b = qobject_cast<QCheckBox *>(w))
        return setButton(b, objectName, text);
    if (auto *b = qobject_cast<QRadioButton *>(w))
        return setButton(b, objectName, text);
    if (auto *g = qobject_cast<QGroupBox *>(w))
        return setGroupBox(g, objectName, text);
    if (auto *s = qobject_cast<QSpinBox *>(w))
        return setSpinBox(s, objectName, text);
    if (auto *s = qobject_cast<QDoubleSpinBox *>(w))
        return setDoubleSpinBox(s, objectName, text);
    if (auto *c = qobject_cast<QComboBox *>(w))
        return setComboBox(c, objectName, text);
    return cannotBeSet(w, objectName);
}

} // namespace cvn::app
