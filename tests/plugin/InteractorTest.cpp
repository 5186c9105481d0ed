// The plug-in module as the host meets it: loaded from its folder, registered, created by
// name through the plug-in lister and used only through the host's interactor interface.
#include <corvena/GLInteractor.h>
#include <corvena/GlMainView.h>
#include <corvena/GlMainWidget.h>
#include <corvena/Interactor.h>
#include <corvena/MouseNKeysNavigator.h>
#include <corvena/PluginLister.h>
#include <corvena/PluginLoader.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <memory>

using namespace cvn;

namespace {

// Loads the module once per process, however many tests run in it. ASSERT_EQ returns from the
// function on failure, which is why this returns void, and it does so before the flag is set, so a
// later call tries again.
void loadModule() {
    static bool loaded = false;
    if (loaded)
        return;
    const std::string file = QDir(QStringLiteral(CORVENA_PLUGIN_DIR))
                                 .filePath("libGraphSplattingInteractor.so")
                                 .toStdString();
    const std::string error = PluginLoader::loadModule(file);
    ASSERT_EQ(error, "") << file;
    loaded = true;
}

// Creates a plug-in by name and hands ownership to the caller. The object is held as a Plugin
// until the cast succeeds and only then released, so one that is not an Interactor is destroyed
// here and the caller gets null. An absent plug-in gives null as well, since dynamic_cast accepts
// a null pointer.
std::unique_ptr<Interactor> make(const std::string &name) {
    std::unique_ptr<Plugin> p(PluginLister::instance()->getPluginObject(name, nullptr));
    auto *interactor = dynamic_cast<Interactor *>(p.get());
    if (interactor)
        p.release();
    return std::unique_ptr<Interactor>(interactor);
}

} // namespace

TEST(PluginModule, RegistersBothFactoriesNodeLinkFirstAndItsIcon) {
    loadModule();
    const auto names = PluginLister::instance()->availablePlugins();
    auto nodeLink = std::find(names.begin(), names.end(), "GraphSplattingInteractor");
    auto scatter = std::find(names.begin(), names.end(), "ScatterPlotSplatting");
    ASSERT_NE(nodeLink, names.end());
    ASSERT_NE(scatter, names.end());
    // Both iterators point into the same list, so comparing them compares registration places as
    // the lister reports them. The assertions above rule out end(), which would make the
    // comparison meaningless.
    EXPECT_LT(nodeLink, scatter);
    // The ":/" path names a Qt resource, not a file on disk. A failed load gives a null image of
    // size 0 by 0, so the size check also proves that the icon was found.
    EXPECT_EQ(QImage(":/i_graph_splatting.png").size(), QSize(128, 128));
}

TEST(PluginModule, MetadataAndCompatibility) {
    loadModule();
    // The fields are compared as plain text. The two plug-ins write their date and host release in
    // different forms, and each form has to stay exactly as listed.
    struct Meta {
        const char *plugin, *author, *date, *info, *release, *hostRelease, *group;
    };
    const Meta expected[] = {
        {"GraphSplattingInteractor", "Corvena Team", "21/10/2009", "Graph Splatting", "1.1", "4.0",
         "Visualization"},
        {"ScatterPlotSplatting", "Corvena Team", "02/04/09", "Scatter Plot splatting", "1.1",
         "4.0.0", "Visualization"},
    };
    for (const Meta &m : expected) {
        SCOPED_TRACE(m.plugin);
        std::unique_ptr<Interactor> i = make(m.plugin);
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->name(), m.plugin);
        EXPECT_EQ(i->author(), m.author);
        EXPECT_EQ(i->date(), m.date);
        EXPECT_EQ(i->info(), m.info);
        EXPECT_EQ(i->release(), m.release);
        EXPECT_EQ(i->corvenaRelease(), m.hostRelease);
        EXPECT_EQ(i->group(), m.group);
        EXPECT_EQ(i->category(), "Interactor");
        EXPECT_EQ(i->icon(), ":/corvena/gui/icons/32/plugin_interactor.png");
        EXPECT_EQ(i->priority(), 0u);
    }
    // View names must match exactly: the lower-case spelling and the empty name suit neither
    // interactor. The answers are also needed before construct(), which this test never calls.
    const struct {
        const char *view;
        bool nodeLink, scatter;
    } views[] = {{"Node Link Diagram view", true, false},
                 {"Scatter Plot 2D view", false, true},
                 {"node link diagram view", false, false},
                 {"", false, false}};
    std::unique_ptr<Interactor> nodeLink = make("GraphSplattingInteractor");
    std::unique_ptr<Interactor> scatter = make("ScatterPlotSplatting");
    for (const auto &v : views) {
        SCOPED_TRACE(v.view);
        EXPECT_EQ(nodeLink->isCompatible(v.view), v.nodeLink);
        EXPECT_EQ(scatter->isCompatible(v.view), v.scatter);
    }
}

TEST(PluginModule, ConstructMakesTheNavigatorThenTheRendererAndThePanel) {
    loadModule();
    std::unique_ptr<Interactor> i = make("GraphSplattingInteractor");
    EXPECT_EQ(i->configurationWidget(), nullptr) << "no panel before construct()";
    i->construct();
    auto *composite = dynamic_cast<GLInteractorComposite *>(i.get());
    ASSERT_NE(composite, nullptr);
    // The order is part of the contract: the navigator comes first and the splatting component
    // second.
    const auto components = composite->components();
    ASSERT_EQ(components.size(), 2u);
    EXPECT_NE(dynamic_cast<MouseNKeysNavigator *>(components[0]), nullptr);
    // The module is used only through the host's interface, so its own classes are recognised by
    // their meta-object names. The navigator is a host class, so a cast works for it.
    EXPECT_STREQ(components[1]->metaObject()->className(),
                 "cvn::GraphSplattingInteractorComponent");
    ASSERT_NE(i->configurationWidget(), nullptr);
    EXPECT_STREQ(i->configurationWidget()->metaObject()->className(),
                 "GraphSplattingInteractorConfigWidget");
    EXPECT_EQ(i->action()->text(), "Graph Splatting");
    EXPECT_FALSE(i->action()->icon().isNull());
}

TEST(PluginModule, ScatterPlotInteractorForwardsToOneNodeLinkInteractor) {
    loadModule();
    std::unique_ptr<Interactor> scatter = make("ScatterPlotSplatting");
    // Before construct(): the forwarded panel is the node-link interactor's, still absent.
    EXPECT_EQ(scatter->configurationWidget(), nullptr);
    scatter->construct();
    // A QPointer turns null when its widget is deleted, which lets the last check see the panel's
    // destruction without touching freed memory.
    QPointer<QWidget> panel = scatter->configurationWidget();
    ASSERT_FALSE(panel.isNull());
    EXPECT_EQ(scatter->configurationWidget(), panel.data()) << "one node-link interactor";
    EXPECT_EQ(scatter->group(), "Visualization");
    ASSERT_NE(scatter->action(), nullptr);
    EXPECT_EQ(scatter->action()->text(), "Graph Splatting");

    GlMainView view;
    // Runs the whole life cycle in order: set the view, install, uninstall, clear the view. The
    // interactor is then destroyed while the view still exists and no longer refers to it as its
    // current one.
    scatter->setView(&view);
    EXPECT_EQ(scatter->view(), &view);
    scatter->install(view.getGlMainWidget());
    scatter->uninstall();
    scatter->setView(nullptr);

    scatter.reset();
    EXPECT_TRUE(panel.isNull()) << "the node-link interactor and its panel go with it";
}

TEST(PluginModule, ScatterPlotInteractorWithoutANodeLinkOneDoesNothing) {
    // Each case runs in a process of its own, so here the lister knows no node-link
    // interactor: a module registering only the scatter-plot factory is loaded instead.
    const std::string file = QDir(QStringLiteral(SCATTER_ONLY_MODULE)).absolutePath().toStdString();
    // Loads the file directly because loadModule() would bring in the node-link factory too, and
    // there would then be something to forward to.
    ASSERT_EQ(PluginLoader::loadModule(file), "");
    std::unique_ptr<Interactor> scatter = make("ScatterPlotSplatting");
    ASSERT_NE(scatter, nullptr);
    // With no target, each forwarded getter falls back to an empty answer: null for pointers, 0
    // for the priority and an empty string for the group.
    EXPECT_EQ(scatter->configurationWidget(), nullptr);
    EXPECT_EQ(scatter->priority(), 0u);
    EXPECT_EQ(scatter->action(), nullptr);
    EXPECT_EQ(scatter->view(), nullptr);
    EXPECT_EQ(scatter->group(), "");
    // These calls have no result to compare; the test passes if they return normally with nothing
    // to forward to.
    scatter->construct();
    GlMainView view;
    scatter->setView(&view);
    scatter->install(view.getGlMainWidget());
    scatter->uninstall();
    // Compatibility does not depend on the node-link interactor, so the answer is the same as when
    // one exists.
    EXPECT_TRUE(scatter->isCompatible("Scatter Plot 2D view"));
}
