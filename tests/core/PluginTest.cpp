#include <corvena/PluginLister.h>
#include <corvena/PluginLoader.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

using namespace cvn;

namespace {
const QString moduleDir = QStringLiteral(CORVENA_TEST_MODULE_DIR);

bool contains(const std::vector<std::string> &v, const std::string &s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}
bool anyMentions(const std::vector<std::string> &v, const std::string &a, const std::string &b) {
    return std::any_of(v.begin(), v.end(), [&](const std::string &m) {
        return m.find(a) != std::string::npos && m.find(b) != std::string::npos;
    });
}
} // namespace

// One test: the lister is process-wide, so the steps depend on each other.
TEST(PluginLoading, RegistersInOrderRefusesTakenNamesAndReportsBrokenModules) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Files load by name: "a_" first, then the module that re-uses a taken name, then junk.
    ASSERT_TRUE(QFile::copy(moduleDir + "/libtestplugin_ab.so", folder.filePath("a_plugins.so")));
    ASSERT_TRUE(QFile::copy(moduleDir + "/libtestplugin_dup.so", folder.filePath("b_dup.so")));
    {
        QFile junk(folder.filePath("c_junk.so"));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("this is not a shared library\n");
    }

    PluginLoadReport report = PluginLoader::loadFolders({folder.path().toStdString()});
    EXPECT_EQ(report.loaded.size(), 2u);

    PluginLister *lister = PluginLister::instance();
    const auto names = lister->availablePlugins();
    ASSERT_GE(names.size(), 3u);
    auto pos = [&](const std::string &n) { return std::find(names.begin(), names.end(), n); };
    EXPECT_LT(pos("TestAlpha"), pos("TestBeta")) << "registration order is kept";
    EXPECT_LT(pos("TestBeta"), pos("TestGamma"));
    EXPECT_EQ(std::count(names.begin(), names.end(), "TestAlpha"), 1);

    // The duplicate's refusal names the name and both modules; the junk file names its file.
    EXPECT_TRUE(anyMentions(report.errors, "\"TestAlpha\" is already taken", "a_plugins.so"));
    EXPECT_TRUE(anyMentions(report.errors, "b_dup.so", "TestAlpha"));
    EXPECT_TRUE(anyMentions(report.errors, "c_junk.so", "cannot load"));

    const PluginInformation *info = lister->pluginInformation("TestAlpha");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->group, "Tests");
    EXPECT_NE(info->moduleFile.find("a_plugins.so"), std::string::npos);

    std::unique_ptr<Plugin> made(lister->getPluginObject("TestBeta", nullptr));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name(), "TestBeta");
    EXPECT_EQ(made->major(), "2");
    EXPECT_EQ(made->minor(), "7");
    EXPECT_EQ(made->corvenaMajor(), "4");
    EXPECT_EQ(made->corvenaMinor(), "0");
    EXPECT_EQ(lister->getPluginObject("NoSuchPlugin", nullptr), nullptr);
}

TEST(PluginLoading, RelativeAndEmptyFoldersNeverMeanTheCurrentDirectory) {
    QTemporaryDir cwd;
    ASSERT_TRUE(QFile::copy(moduleDir + "/libtestplugin_cwd.so", cwd.filePath("cwd_plugin.so")));
    const QString old = QDir::currentPath();
    QDir::setCurrent(cwd.path());
    qputenv("CORVENA_PLUGIN_PATH", ".:relative:");
    const auto folders = PluginLoader::defaultFolders();
    PluginLoadReport report = PluginLoader::loadFolders(folders);
    PluginLoader::loadFolders({"", "."});
    qunsetenv("CORVENA_PLUGIN_PATH");
    QDir::setCurrent(old);

    EXPECT_FALSE(contains(PluginLister::instance()->availablePlugins(), "TestFromCwd"));
    for (const auto &f : folders)
        EXPECT_TRUE(QDir::isAbsolutePath(QString::fromStdString(f))) << f;
}

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
