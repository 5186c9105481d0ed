#ifndef GRAPHSPLATTINGPANELEXTRAS_H
#define GRAPHSPLATTINGPANELEXTRAS_H

#include <QObject>
#include <QString>

#include <functional>

class GraphSplattingInteractorConfigWidget;

/// A value of a panel that no standard control holds (a colour swatch, the colour scale),
/// offered as text through its user property so that a host can save and restore it like
/// the controls, by object name. Writing does not notify; the host follows a restore with
/// one change notification of its own.
class PanelValue : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString value READ value WRITE setValue USER true)
public:
    using Getter = std::function<QString()>;
    /// Refuses text it cannot read (false) and leaves the value as it was.
    using Setter = std::function<bool(const QString &)>;
    PanelValue(const QString &name, Getter get, Setter set, QObject *parent);

    QString value() const { return get_(); }
    void setValue(const QString &text) { set_(text); }

private:
    Getter get_;
    Setter set_;
};

/// What every control of the panel does, with its unit, as tooltips (the labels stay).
void setPanelToolTips(GraphSplattingInteractorConfigWidget *panel);

/// The relief's controls (the normal filter and scale factor, the diffuse map's choice, the
/// lighting: ambient, diffuse and specular swatches, the specular exponent) enabled only
/// while the relief (bumpmapGB) is on, the specular colour and exponent only while specular
/// light is on too. Follows a user's clicks, and a host's restore, which blocks the
/// controls' signals and then emits configModified once.
void linkReliefControls(GraphSplattingInteractorConfigWidget *panel);

/// The swatches' colours ("ambientColor", "diffuseColor", "specularColor", as "r,g,b,a") and
/// the colour scale ("colorScale": "gradient" or "bands", then "position:r,g,b,a" per stop,
/// separated by ';') as PanelValue children of the panel.
void addPanelValues(GraphSplattingInteractorConfigWidget *panel);

#endif
