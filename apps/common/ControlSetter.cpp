/*
 * Changes one widget of a panel from text and emits the signals a user's edit would cause, so that
 * connected code reacts. setControl() finds the widget by object name, turns away missing,
 * ambiguous and disabled ones, and passes it to the helper for its type. The helpers check the
 * text before they touch the widget, so refused text leaves it unchanged. Results travel as
 * strings: empty for success, otherwise the message to show.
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

namespace cvn::app {

// Both "off" and unreadable text return false, so the caller must look at ok to tell them apart.
// Surrounding spaces are ignored: " On " is true, while "yes" is refused.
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

QString badBool(const QString &name, const QString &text) {
    return QStringLiteral("control \"%1\": \"%2\" is not a truth value "
                          "(true/false/1/0/on/off)")
        .arg(name, text);
}

QString setButton(QAbstractButton *button, const QString &name, const QString &text) {
    bool ok = false;
    const bool want = parseBool(text, &ok);
    if (!ok)
        return badBool(name, text);
    // A click toggles, so clicking a button that already matches would move it away from the
    // wanted state.
    if (button->isChecked() == want)
        return {};
    // A click on a checked radio button of an exclusive group does nothing, as for a user.
    if (auto *radio = qobject_cast<QRadioButton *>(button);
        radio && !want && (radio->autoExclusive() || radio->group()))
        return QStringLiteral("control \"%1\": a radio button is switched off by switching on "
                              "another one of its group")
            .arg(name);
    button->click();
    // A slot connected to the button may have changed it back during the click, so the state is
    // read again before success is reported.
    if (button->isChecked() != want)
        return QStringLiteral("control \"%1\" did not take the value \"%2\"").arg(name, text);
    return {};
}

QString setGroupBox(QGroupBox *box, const QString &name, const QString &text) {
    if (!box->isCheckable())
        return QStringLiteral("control \"%1\" is a group box without a check box").arg(name);
    bool ok = false;
    const bool want = parseBool(text, &ok);
    if (!ok)
        return badBool(name, text);
    if (box->isChecked() == want)
        return {};
    // QGroupBox has no click(); a user's click toggles the state, then emits clicked().
    box->setChecked(want);
    // setChecked() emits toggled() but not clicked(), so listeners of the latter would otherwise
    // hear nothing.
    emit box->clicked(want);
    return {};
}

QString setSpinBox(QSpinBox *box, const QString &name, const QString &text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        return QStringLiteral("control \"%1\": \"%2\" is not a whole number").arg(name, text);
    // setValue() would clamp silently: in a box of 0 to 10, 25 would become 10 and look like a
    // success.
    if (v < box->minimum() || v > box->maximum())
        return QStringLiteral("control \"%1\": %2 is out of range (min %3, max %4)")
            .arg(name)
            .arg(v)
            .arg(box->minimum())
            .arg(box->maximum());
    box->setValue(v);
    // setValue() emits valueChanged() only when the number differs, whereas this signal goes out
    // even for an equal value.
    emit box->editingFinished();
    return {};
}

QString setDoubleSpinBox(QDoubleSpinBox *box, const QString &name, const QString &text) {
    bool ok = false;
    // The C locale makes "0.5" read the same whatever decimal sign the user's locale has.
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    // The conversion accepts "nan" and "inf". A NaN would also slip through the range test, as
    // both of its comparisons are false.
    if (!ok || !std::isfinite(v))
        return QStringLiteral("control \"%1\": \"%2\" is not a number").arg(name, text);
    if (v < box->minimum() || v > box->maximum())
        return QStringLiteral("control \"%1\": %2 is out of range (min %3, max %4)")
            .arg(name, text)
            .arg(box->minimum())
            .arg(box->maximum());
    // The box rounds to its number of decimals: with two, 0.126 is stored as 0.13.
    box->setValue(v);
    emit box->editingFinished();
    return {};
}

QString setComboBox(QComboBox *box, const QString &name, const QString &text) {
    // The text is not trimmed, and letter case counts. When several items have the same text, the
    // first one is chosen.
    const int index = box->findText(text, Qt::MatchExactly);
    if (index < 0) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << QLatin1Char('"') + box->itemText(i) + QLatin1Char('"');
        return QStringLiteral("control \"%1\": no item \"%2\" (items: %3)")
            .arg(name, text, items.join(QStringLiteral(", ")));
    }
    // Changing the index in code does not emit the activated signals, which Qt reserves for a
    // user's choice. They are emitted by hand below, even when the item was already current.
    box->setCurrentIndex(index);
    emit box->activated(index);
    emit box->textActivated(box->itemText(index));
    return {};
}

} // namespace

QString setControl(QWidget *root, const QString &objectName, const QString &text) {
    if (!root)
        return QStringLiteral("no configuration panel to set \"%1\" in").arg(objectName);
    // findChildren() searches all levels below root but not root itself, which is therefore added
    // by hand.
    QList<QWidget *> found = root->findChildren<QWidget *>(objectName);
    if (root->objectName() == objectName)
        found.prepend(root);
    // The empty name is refused before matches are counted, because unnamed widgets share it.
    if (objectName.isEmpty() || found.isEmpty())
        return QStringLiteral("unknown control \"%1\"").arg(objectName);
    if (found.size() > 1)
        return QStringLiteral("control name \"%1\" is ambiguous (%2 widgets)")
            .arg(objectName)
            .arg(found.size());
    QWidget *w = found.front();
    // isEnabled() is also false when an enclosing widget is disabled, so a control in a greyed-out
    // group is refused too.
    if (!w->isEnabled())
        return QStringLiteral("control \"%1\" is disabled").arg(objectName);
    // The casts accept subclasses as well. A push button matches none of them, even a checkable
    // one, and ends in the closing message.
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
    return QStringLiteral("control \"%1\" is a %2, which cannot be set (check boxes, radio "
                          "buttons, checkable group boxes, spin boxes and combo boxes can)")
        .arg(objectName, QString::fromLatin1(w->metaObject()->className()));
}

} // namespace cvn::app
