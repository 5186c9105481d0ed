// A plug-in module for the program tests: the interactor "TestSettingsInteractor" ("Test
// settings"), compatible with every view. Its panel has one control of each kind --set
// handles. Like the splatting interactor it holds its drawing back for a moment after it is
// given a view, so the renderer has to wait for it. Once ready it paints a rectangle in the
// chosen colour when "fillCB" is on (inset by "marginSP" pixels), and draws nothing but
// reports having drawn otherwise; "holdCB" keeps it from ever drawing; "repaintCB" makes it
// ask for one more frame after each frame it draws, as a busy window would get paints.
#include <corvena/Camera.h>
#include <corvena/GLInteractor.h>
#include <corvena/GlMainWidget.h>
#include <corvena/PluginLister.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <GL/gl.h>

#include <memory>

CORVENA_PLUGIN_MODULE;

namespace {

class Panel : public QWidget {
public:
    Panel() {
        auto *layout = new QVBoxLayout(this);
        fill = new QCheckBox(QStringLiteral("Fill"), this);
        fill->setObjectName(QStringLiteral("fillCB"));
        hold = new QCheckBox(QStringLiteral("Hold"), this);
        hold->setObjectName(QStringLiteral("holdCB"));
        repaint = new QCheckBox(QStringLiteral("Repaint"), this);
        repaint->setObjectName(QStringLiteral("repaintCB"));
        color = new QComboBox(this);
        color->setObjectName(QStringLiteral("colorCB"));
        color->addItems({QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue")});
        margin = new QSpinBox(this);
        margin->setObjectName(QStringLiteral("marginSP"));
        margin->setRange(0, 100);
        margin->setValue(10);
        alpha = new QDoubleSpinBox(this);
        alpha->setObjectName(QStringLiteral("alphaSP"));
        alpha->setRange(0.0, 1.0);
        alpha->setValue(1.0);
        group = new QGroupBox(QStringLiteral("Frame"), this);
        group->setObjectName(QStringLiteral("frameGB"));
        group->setCheckable(true);
        group->setChecked(false);
        auto *groupLayout = new QVBoxLayout(group);
        wide = new QRadioButton(QStringLiteral("Wide"), group);
        wide->setObjectName(QStringLiteral("wideRB"));
        wide->setChecked(true);
        narrow = new QRadioButton(QStringLiteral("Narrow"), group);
        narrow->setObjectName(QStringLiteral("narrowRB"));
        groupLayout->addWidget(wide);
        groupLayout->addWidget(narrow);
        auto *locked = new QSpinBox(this);
        locked->setObjectName(QStringLiteral("lockedSP"));
        locked->setEnabled(false);
        auto *label = new QLabel(QStringLiteral("test panel"), this);
        label->setObjectName(QStringLiteral("infoLabel"));
        for (QWidget *w : std::initializer_list<QWidget *>{fill, hold, repaint, color, margin,
                                                           alpha, group, locked, label})
            layout->addWidget(w);
    }
    QCheckBox *fill, *hold, *repaint;
    QComboBox *color;
    QSpinBox *margin;
    QDoubleSpinBox *alpha;
    QGroupBox *group;
    QRadioButton *wide, *narrow;
};

class Painter : public cvn::GLInteractorComponent {
public:
    explicit Painter(Panel *panel) : panel_(panel) {
        // Redraw on user clicks and edits, as a real panel does; state changes made without
        // a click (setChecked) are deliberately not followed.
        QObject::connect(panel->fill, &QCheckBox::clicked, this, &Painter::changed);
        QObject::connect(panel->hold, &QCheckBox::clicked, this, &Painter::changed);
        QObject::connect(panel->repaint, &QCheckBox::clicked, this, &Painter::changed);
        QObject::connect(panel->color, qOverload<int>(&QComboBox::activated), this,
                         &Painter::changed);
        QObject::connect(panel->margin, &QSpinBox::editingFinished, this, &Painter::changed);
        QObject::connect(panel->group, &QGroupBox::clicked, this, &Painter::changed);
        applySettings();
    }

    void viewChanged(cvn::View *v) override {
        ready_ = false;
        if (v)
            startTimer(300); // a timer of the component's own, as the splatting one has
    }

    void timerEvent(QTimerEvent *event) override {
        killTimer(event->timerId());
        ready_ = true;
        if (view())
            view()->draw();
    }

    bool draw(cvn::GlMainWidget *widget) override {
        if (!ready_ || hold_)
            return false;
        if (repaint_)
            widget->scheduleRedraw();
        if (!fill_)
            return true;
        cvn::Camera screen(widget->getScene(), false);
        screen.initGl();
        const auto vp = widget->getScene()->getViewport();
        const float m = static_cast<float>(margin_);
        glPushAttrib(GL_ENABLE_BIT);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glColor4ub(color_ == 0 ? 255 : 0, color_ == 1 ? 255 : 0, color_ == 2 ? 255 : 0, 255);
        glBegin(GL_QUADS);
        glVertex2f(m, m);
        glVertex2f(static_cast<float>(vp[2]) - m, m);
        glVertex2f(static_cast<float>(vp[2]) - m, static_cast<float>(vp[3]) - m);
        glVertex2f(m, static_cast<float>(vp[3]) - m);
        glEnd();
        glPopAttrib();
        return true;
    }

private:
    void applySettings() {
        fill_ = panel_->fill->isChecked();
        hold_ = panel_->hold->isChecked();
        repaint_ = panel_->repaint->isChecked();
        color_ = panel_->color->currentIndex();
        margin_ = panel_->margin->value();
    }
    void changed() {
        applySettings();
        if (auto *w = view() ? qobject_cast<cvn::GlMainWidget *>(view()->widget()) : nullptr)
            w->redraw();
    }

    QPointer<Panel> panel_;
    bool ready_ = false, fill_ = false, hold_ = false, repaint_ = false;
    int color_ = 0, margin_ = 10;
};

class TestSettingsInteractor : public cvn::GLInteractorComposite {
public:
    TestSettingsInteractor() : GLInteractorComposite(QIcon(), QStringLiteral("Test settings")) {}
    ~TestSettingsInteractor() override { delete panel_; }

    std::string name() const override { return "TestSettingsInteractor"; }
    std::string author() const override { return "tests"; }
    std::string date() const override { return "2026"; }
    std::string info() const override { return "settings of every kind"; }
    std::string release() const override { return "1.0"; }
    std::string corvenaRelease() const override { return "4.0"; }
    bool isCompatible(const std::string &) const override { return true; }
    unsigned priority() const override { return 5; }
    QWidget *configurationWidget() const override { return panel_; }
    void construct() override {
        panel_ = new Panel; // deleted by the destructor; the host only shows it
        push_back(new Painter(panel_));
    }

private:
    QPointer<Panel> panel_;
};

class Factory : public cvn::FactoryInterface {
public:
    cvn::Plugin *createPluginObject(cvn::PluginContext *) override {
        return new TestSettingsInteractor;
    }
};

struct Registrar {
    Factory factory;
    Registrar() { cvn::PluginLister::instance()->registerPlugin(&factory); }
} registrar;

} // namespace
