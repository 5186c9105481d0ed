#include <corvena/PluginLister.h>
#include <corvena/PluginLoader.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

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

namespace {
bool registered(const std::string &name) {
    return contains(PluginLister::instance()->availablePlugins(), name);
}
QString copyModule(const QString &variant, const QString &to) {
    const QString target = to + "/" + variant + ".so";
    EXPECT_TRUE(QFile::copy(moduleDir + "/libtestplugin_" + variant + ".so", target))
        << qPrintable(target);
    return target;
}
} // namespace

// A damaged module, one that is not a file, or one others could have written or swapped is
// refused with one line naming it, and nothing of it runs; the same module from a folder
// of one's own then loads (each case runs in a process of its own, so nothing is loaded
// before).
TEST(PluginLoading, TruncatedPipedForeignOrWorldWritableModulesAreRefused) {
    struct Case {
        const char *name;
        // Puts the module (or what stands for it) into folder.
        std::function<void(const QString &folder)> make;
        const char *reason;
        bool needsRoot;
    };
    const Case cases[] = {
        {"truncated to 4096 bytes",
         [](const QString &folder) {
             ASSERT_EQ(::truncate(qPrintable(copyModule("ab", folder)), 4096), 0);
         },
         "truncated or damaged", false},
        {"a link to a named pipe",
         [](const QString &folder) {
             ASSERT_EQ(::mkfifo(qPrintable(folder + "/pipe"), 0600), 0);
             ASSERT_TRUE(QFile::link(folder + "/pipe", folder + "/ab.so"));
         },
         "named pipe", false},
        {"writable by every user",
         [](const QString &folder) {
             ASSERT_EQ(::chmod(qPrintable(copyModule("ab", folder)), 0777), 0);
         },
         "writable by every user", false},
        {"a link into a folder every user may write",
         [](const QString &folder) {
             const QString open = folder + "/open";
             ASSERT_TRUE(QDir(folder).mkdir("open"));
             ASSERT_EQ(::chmod(qPrintable(open), 0777), 0);
             ASSERT_TRUE(QFile::link(copyModule("ab", open), folder + "/ab.so"));
         },
         "writable by every user", false},
        {"owned by another user",
         [](const QString &folder) {
             ASSERT_EQ(::chown(qPrintable(copyModule("ab", folder)), 65534, 65534), 0);
         },
         "owned by another user", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0)
            continue; // files of another user can only be made by root
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        c.make(folder.path());
        const std::string module = folder.filePath("ab.so").toStdString();
        const std::string error = PluginLoader::loadModule(module);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        const PluginLoadReport report = PluginLoader::loadFolders({folder.path().toStdString()});
        EXPECT_TRUE(report.loaded.empty());
        // A pipe is not listed as a file at all; anything listed is refused in one line.
        EXPECT_LE(report.errors.size(), 1u);
        for (const std::string &e : report.errors)
            EXPECT_TRUE(e.find("ab.so") != std::string::npos &&
                        e.find(c.reason) != std::string::npos)
                << e;
        EXPECT_FALSE(registered("TestAlpha"));
    }

    // A folder every user may write is refused as a whole, in one line for all its modules.
    QTemporaryDir open;
    copyModule("ab", open.path());
    copyModule("dup", open.path());
    ASSERT_EQ(::chmod(qPrintable(open.path()), 0777), 0);
    const PluginLoadReport report = PluginLoader::loadFolders({open.path().toStdString()});
    EXPECT_TRUE(report.loaded.empty());
    ASSERT_EQ(report.errors.size(), 1u);
    EXPECT_TRUE(anyMentions(report.errors, open.path().toStdString(), "writable by every user"));
    EXPECT_FALSE(registered("TestAlpha"));

    QTemporaryDir own;
    copyModule("ab", own.path());
    EXPECT_EQ(PluginLoader::loadModule(own.filePath("ab.so").toStdString()), "");
    EXPECT_TRUE(registered("TestAlpha"));
}

#ifdef CORVENA_TEST_ASAN_MODULE
#if defined(__SANITIZE_ADDRESS__)
#define TEST_PROGRAM_HAS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEST_PROGRAM_HAS_ASAN 1
#endif
#endif

// A module built with AddressSanitizer, loaded into a program without it, would have the
// sanitizer's runtime end the program: it is refused with a line saying why (or, where the
// compiler leaves the runtime out of modules, by the dynamic loader), and nothing of it
// runs. A program of a sanitizer build loads it.
TEST(PluginLoading, ModulesOfASanitizerBuildAreRefusedWithoutTheSanitizer) {
    const std::string module = (moduleDir + "/libtestplugin_asan.so").toStdString();
    const std::string error = PluginLoader::loadModule(module);
#ifdef TEST_PROGRAM_HAS_ASAN
    EXPECT_EQ(error, "");
    EXPECT_TRUE(registered("TestAsan"));
#else
    EXPECT_TRUE(error.find("built with AddressSanitizer: it needs lib") != std::string::npos ||
                error.find("undefined symbol: __asan") != std::string::npos)
        << error;
    EXPECT_FALSE(registered("TestAsan"));
#endif
}
#endif

// Factories of a module that does not say which plug-in interface it was built for, or
// names another one, would be called through a different class layout: none is registered.
TEST(PluginLoading, ModulesOfAnotherPluginInterfaceRegisterNothing) {
    const struct {
        const char *variant, *plugin, *reason;
    } cases[] = {
        {"noabi", "TestNoAbi", CORVENA_PLUGIN_ABI_SYMBOL " is missing"},
        {"otherabi", "TestOtherAbi", "built for version"},
    };
    for (const auto &c : cases) {
        const std::string module =
            (moduleDir + "/libtestplugin_" + c.variant + ".so").toStdString();
        const std::string error = PluginLoader::loadModule(module);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_NE(error.find("plug-in interface"), std::string::npos) << error;
        EXPECT_FALSE(registered(c.plugin)) << c.plugin;
    }
}

TEST(PluginLoading, EmptyPluginNamesAreRefused) {
    QTemporaryDir folder;
    copyModule("emptyname", folder.path());
    const PluginLoadReport report = PluginLoader::loadFolders({folder.path().toStdString()});
    EXPECT_TRUE(anyMentions(report.errors, "emptyname.so", "empty name"));
    EXPECT_FALSE(registered(""));
    EXPECT_TRUE(registered("TestAfterEmpty"));
}

// Said before the module's static objects run, so that a crash in them is attributable.
TEST(PluginLoading, TheModuleIsNamedBeforeItsCodeRuns) {
    static QStringList messages;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &m) { messages << m; });
    const std::string module = (moduleDir + "/libtestplugin_ab.so").toStdString();
    const std::string error = PluginLoader::loadModule(module);
    qInstallMessageHandler(previous);
    ASSERT_EQ(error, "");
    const int named = messages.indexOf("loading plug-in module " + QString::fromStdString(module));
    const int ran = messages.indexOf(
        QStringLiteral("static objects of the test module registering \"TestAlpha,TestBeta,"
                       "TestGamma\""));
    ASSERT_GE(named, 0) << qPrintable(messages.join('\n'));
    EXPECT_LT(named, ran) << qPrintable(messages.join('\n'));
}

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
