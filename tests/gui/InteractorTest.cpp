/*
 * Checks the order in which a GL interactor composite hands views, frames and events to its
 * components, and how it behaves as it is installed, moved, uninstalled or deleted. Recording
 * components append each call to one shared log, and a test compares that log with the exact
 * expected sequence, clearing it between steps to drop what earlier steps wrote. The first tests
 * drive a composite directly on plain objects and GL widgets. The later ones go through a view,
 * which hands over itself and its widget when an interactor becomes current and must let go of the
 * previous one.
 */
#include <corvena/GLInteractor.h>
#include <corvena/GlMainWidget.h>
#include <corvena/View.h>

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace cvn;

namespace {

using Log = std::vector<std::string>;

// Writes every call it receives into a shared log as "name:call".
class RecordingComponent : public GLInteractorComponent {
public:
    // The log is kept by reference and written to even by the destructor, so it must outlive the
    // component.
    RecordingComponent(std::string name, Log &log, bool eatEvents = false)
        : name_(std::move(name)), log_(log), eat_(eatEvents) {}
    ~RecordingComponent() override { log_.push_back(name_ + ":deleted"); }
    void init() override { log_.push_back(name_ + ":init"); }
    void clear() override { log_.push_back(name_ + ":clear"); }
    void viewChanged(View *v) override {
        log_.push_back(name_ + ":view " + (v ? v->objectName().toStdString() : "null"));
    }
    bool compute(GlMainWidget *) override {
        log_.push_back(name_ + ":compute");
        return true;
    }
    bool draw(GlMainWidget *) override {
        log_.push_back(name_ + ":draw");
        return true;
    }
    // Only QEvent::User is recorded, so events that Qt sends on its own do not disturb the
    // expected sequences. Returning true ends Qt's filter chain, and neither later filters nor the
    // target see the event.
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::User) {
            log_.push_back(name_ + ":event");
            return eat_;
        }
        return false;
    }

private:
    std::string name_;
    Log &log_;
    bool eat_;
};

// A component without GL part: the GL composite must skip it in compute and draw.
class PlainComponent : public InteractorComponent {
public:
    explicit PlainComponent(Log &log) : log_(log) {}
    void viewChanged(View *) override { log_.push_back("plain:view"); }

private:
    Log &log_;
};

class TestComposite : public GLInteractorComposite {
public:
    TestComposite() : GLInteractorComposite(QIcon(), "Test") {}
    // Matches TestView::name(), which is what lets a TestView accept this interactor.
    bool isCompatible(const std::string &viewName) const override { return viewName == "test"; }
    std::string name() const override { return "TestComposite"; }
    std::string author() const override { return ""; }
    std::string date() const override { return ""; }
    std::string info() const override { return ""; }
    std::string release() const override { return "1.0"; }
    std::string corvenaRelease() const override { return "0.1"; }
};

// A minimal view around a real widget. The view owns the widget, so the pointer from widget() is
// valid only as long as the view lives.
class TestView : public View {
public:
    explicit TestView(const char *id) { setObjectName(id); }
    std::string name() const override { return "test"; }
    void draw(PluginProgress * = nullptr) override {}
    QWidget *widget() const override { return widget_.get(); }

private:
    std::unique_ptr<QWidget> widget_ = std::make_unique<QWidget>();
};

class InteractorCompositeTest : public ::testing::Test {
protected:
    // The composite takes ownership of the raw pointers; the deletion test below relies on that.
    void SetUp() override {
        composite = std::make_unique<TestComposite>();
        composite->push_back(new RecordingComponent("a", log));
        composite->push_back(new RecordingComponent("b", log));
        composite->push_back(new RecordingComponent("c", log));
    }
    // sendEvent() delivers synchronously, so the event can live on the stack and the log is
    // complete on return.
    void sendUserEvent(QObject *target) {
        QEvent e(QEvent::User);
        QCoreApplication::sendEvent(target, &e);
    }

    // Declared before the composite so that it is destroyed after it: the components still log
    // their deletion during fixture teardown.
    Log log;
    std::unique_ptr<TestComposite> composite;
};

} // namespace

TEST_F(InteractorCompositeTest, PassesViewComputeAndDrawInPushBackOrder) {
    TestView view("v1");
    composite->setView(&view);
    EXPECT_EQ(log, (Log{"a:view v1", "b:view v1", "c:view v1"}));
    EXPECT_EQ(composite->view(), &view);
    for (InteractorComponent *c : composite->components())
        EXPECT_EQ(c->view(), &view);

    log.clear();
    GlMainWidget widget;
    composite->compute(&widget);
    composite->draw(&widget);
    EXPECT_EQ(log, (Log{"a:compute", "b:compute", "c:compute", "a:draw", "b:draw", "c:draw"}));

    log.clear();
    composite->compute(nullptr);
    composite->draw(nullptr);
    EXPECT_TRUE(log.empty()) << "a null widget reaches no component";
}

// Qt runs the most recently installed event filter first, so push-back order does not come from
// simply installing the filters one after another. A change to how filters are installed must keep
// this order, also for components added later.
TEST_F(InteractorCompositeTest, EventsReachComponentsInPushBackOrderUntilOneEatsThem) {
    QObject target;
    composite->install(&target);
    EXPECT_EQ(log, (Log{"a:init", "b:init", "c:init"}));
    EXPECT_EQ(composite->installTarget(), &target);

    log.clear();
    sendUserEvent(&target);
    EXPECT_EQ(log, (Log{"a:event", "b:event", "c:event"}));

    // Added while installed: filters after the others and is initialised at once.
    composite->push_back(new RecordingComponent("eater", log, true));
    composite->push_back(new RecordingComponent("late", log));
    // Drops the entries written while the two components were added; only the event matters next.
    log.clear();
    sendUserEvent(&target);
    // "late" sits behind "eater", which returns true, so it logs nothing here. Its clear entry on
    // uninstall shows that it was installed all the same.
    EXPECT_EQ(log, (Log{"a:event", "b:event", "c:event", "eater:event"}));

    log.clear();
    composite->uninstall();
    EXPECT_EQ(log, (Log{"a:clear", "b:clear", "c:clear", "eater:clear", "late:clear"}));
    log.clear();
    sendUserEvent(&target);
    EXPECT_TRUE(log.empty()) << "no filter left after uninstall";
    composite->uninstall(); // a second uninstall does nothing
    EXPECT_TRUE(log.empty());
}

TEST_F(InteractorCompositeTest, InstallingElsewhereLeavesTheFirstTarget) {
    QObject first, second;
    // The second install comes without an uninstall between, so the composite itself has to take
    // its filters off the first target. The log is cleared afterwards, which leaves the calls made
    // during the move unchecked.
    composite->install(&first);
    composite->install(&second);
    log.clear();
    sendUserEvent(&first);
    EXPECT_TRUE(log.empty());
    sendUserEvent(&second);
    EXPECT_EQ(log, (Log{"a:event", "b:event", "c:event"}));
}

TEST_F(InteractorCompositeTest, ComponentsAreDeletedWithTheCompositeInPushBackOrder) {
    QObject target;
    composite->install(&target);
    log.clear();
    composite.reset();
    // All components are cleared before the first one is deleted, so none is cleared when a
    // sibling is already gone.
    EXPECT_EQ(log, (Log{"a:clear", "b:clear", "c:clear", "a:deleted", "b:deleted", "c:deleted"}));
    log.clear();
    sendUserEvent(&target); // the filters must be gone, not dangling
    EXPECT_TRUE(log.empty());
}

TEST_F(InteractorCompositeTest, NullComponentIsIgnoredAndNonGlComponentsSkipFrames) {
    composite->push_back(nullptr);
    composite->push_back(new PlainComponent(log));
    // Three components from SetUp plus the plain one make four; the null pointer adds no entry.
    ASSERT_EQ(composite->components().size(), 4u);
    TestView view("v");
    composite->setView(&view);
    EXPECT_EQ(log.back(), "plain:view");
    log.clear();
    GlMainWidget widget;
    composite->draw(&widget);
    // The plain component does get the view, as checked above, but adds nothing to the log when a
    // frame is drawn.
    EXPECT_EQ(log, (Log{"a:draw", "b:draw", "c:draw"}));
}

TEST_F(InteractorCompositeTest, InstallOnGlMainWidgetRegistersTheInteractorThere) {
    auto widget = std::make_unique<GlMainWidget>();
    composite->install(widget.get());
    EXPECT_EQ(widget->getInteractor(), composite.get());
    composite->uninstall();
    EXPECT_EQ(widget->getInteractor(), nullptr);

    // Installing again after an uninstall must work, and this time the composite is deleted while
    // still installed.
    composite->install(widget.get());
    composite.reset();
    EXPECT_EQ(widget->getInteractor(), nullptr) << "a deleted interactor leaves the widget";

    // And the other way round: the widget goes first, the composite must not touch it.
    composite = std::make_unique<TestComposite>();
    composite->install(widget.get());
    widget.reset();
    EXPECT_EQ(composite->installTarget(), nullptr);
    // With the target already destroyed, uninstalling has nothing to detach from and must simply
    // return.
    composite->uninstall();
}

TEST_F(InteractorCompositeTest, ActionIsCheckableWithTheText) {
    ASSERT_NE(composite->action(), nullptr);
    EXPECT_TRUE(composite->action()->isCheckable());
    EXPECT_EQ(composite->action()->text(), "Test");
}

TEST(InteractorBase, CategoryAndIconAreTheHostDefaults) {
    TestComposite interactor;
    EXPECT_EQ(interactor.category(), "Interactor");
    EXPECT_EQ(interactor.icon(), ":/corvena/gui/icons/32/plugin_interactor.png");
    QImage image(QString::fromStdString(interactor.icon()));
    // An assertion rather than an expectation, since the size of a null image would say nothing
    // more.
    ASSERT_FALSE(image.isNull()) << "the icon resource is compiled into the library";
    EXPECT_EQ(image.size(), QSize(32, 32));
    EXPECT_EQ(interactor.configurationWidget(), nullptr);
    EXPECT_EQ(interactor.priority(), 0u);
}

// The interactors are declared before the view, so the view is destroyed first, while both still
// exist; the log outlives them all.
TEST(ViewInteractor, ViewIsGivenOnceAndThePreviousInteractorUninstalled) {
    Log log;
    TestComposite first, second;
    first.push_back(new RecordingComponent("first", log));
    second.push_back(new RecordingComponent("second", log));
    TestView view("v");

    ASSERT_TRUE(view.setCurrentInteractor(&first));
    // The view arrives before init, so a component can already use it while initialising.
    EXPECT_EQ(log, (Log{"first:view v", "first:init"}));
    EXPECT_EQ(first.installTarget(), view.widget());

    log.clear();
    ASSERT_TRUE(view.setCurrentInteractor(&second));
    // The old interactor is cleared before the new one hears of the view, so the two are not
    // active on the widget together.
    EXPECT_EQ(log, (Log{"first:clear", "second:view v", "second:init"}));
    EXPECT_EQ(first.installTarget(), nullptr);

    log.clear();
    ASSERT_TRUE(view.setCurrentInteractor(&first));
    // Being uninstalled did not take the view away from "first", so on its return only init is
    // called.
    EXPECT_EQ(log, (Log{"second:clear", "first:init"})) << "the same view is not given twice";
    EXPECT_EQ(view.currentInteractor(), &first);
}

TEST(ViewInteractor, IncompatibleInteractorIsRefused) {
    // The override is private here, which does not matter: the view calls it virtually through a
    // base class.
    class Picky : public TestComposite {
        bool isCompatible(const std::string &) const override { return false; }
    } picky;
    TestComposite ok;
    TestView view("v");
    ASSERT_TRUE(view.setCurrentInteractor(&ok));
    // A refusal has to leave everything as it was: the old interactor stays current, and the
    // refused one gets neither a target nor a view.
    EXPECT_FALSE(view.setCurrentInteractor(&picky));
    EXPECT_EQ(view.currentInteractor(), &ok);
    EXPECT_EQ(picky.installTarget(), nullptr);
    EXPECT_EQ(picky.view(), nullptr);
}

TEST(ViewInteractor, DeletedInteractorLeavesTheView) {
    TestView view("v");
    auto interactor = std::make_unique<TestComposite>();
    view.setCurrentInteractor(interactor.get());
    // Deleted while current, the interactor must not leave a dangling pointer in the view. Setting
    // null afterwards counts as success even though there is nothing to uninstall.
    interactor.reset();
    EXPECT_EQ(view.currentInteractor(), nullptr);
    EXPECT_TRUE(view.setCurrentInteractor(nullptr));
}

TEST(ViewInteractor, InteractorTakenByAnotherViewStaysThere) {
    Log log;
    TestComposite shared, other;
    shared.push_back(new RecordingComponent("shared", log));
    TestView a("a"), b("b");
    a.setCurrentInteractor(&shared);
    // Taking the interactor over moves its install target to b's widget, although nothing has told
    // view a to give it up.
    b.setCurrentInteractor(&shared);
    EXPECT_EQ(shared.installTarget(), b.widget());
    // On this change view a must not uninstall its former interactor blindly, or b would lose a
    // working one.
    a.setCurrentInteractor(&other); // a's old interactor now works for b
    EXPECT_EQ(shared.installTarget(), b.widget());
    EXPECT_EQ(shared.view(), &b);
}
