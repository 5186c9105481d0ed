// Files that are not graphs at all, given to the viewer's window (reported once, naming the
// file, the previous graph kept) and to the headless renderer (exit status 3 and one line on
// standard error naming the file, no picture).
#include "AppSupport.h"
#include "MainWindow.h"

#include <corvena/GlMainView.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

struct Hostile {
    const char *name;
    // Makes the input in dir and returns its path.
    QString (*make)(const QTemporaryDir &dir);
    bool permissionBased; // reading it is refused by its mode bits only
};

void PrintTo(const Hostile &c, std::ostream *os) {
    *os << c.name;
}

QString emptyFile(const QTemporaryDir &dir) {
    QFile f(dir.filePath("empty.graphml"));
    f.open(QIODevice::WriteOnly);
    return f.fileName();
}
QString directory(const QTemporaryDir &dir) {
    QDir(dir.path()).mkdir("folder.gml");
    return dir.filePath("folder.gml");
}
QString missingFile(const QTemporaryDir &dir) {
    return dir.filePath("missing.gexf");
}
QString unreadableFile(const QTemporaryDir &dir) {
    QFile f(dir.filePath("unreadable.edges"));
    f.open(QIODevice::WriteOnly);
    f.write("1 2\n2 3\n");
    f.close();
    f.setPermissions(QFileDevice::WriteOwner);
    return f.fileName();
}

const Hostile hostile[] = {
    {"EmptyFile", emptyFile, false},
    {"Directory", directory, false},
    {"MissingFile", missingFile, false},
    {"UnreadableFile", unreadableFile, true},
};

class HostileInput : public ::testing::TestWithParam<Hostile> {
protected:
    void SetUp() override {
        if (GetParam().permissionBased && ::geteuid() == 0)
            GTEST_SKIP() << "running as root, where mode bits do not stop reading";
        ASSERT_TRUE(tmp.isValid());
        path = GetParam().make(tmp);
    }
    QTemporaryDir tmp;
    QString path;
};

TEST_P(HostileInput, ViewerReportsItOnceAndKeepsItsGraph) {
    cvn::viewer::MainWindow window(cvn::app::ViewKind::NodeLink);
    QStringList reports;
    window.setErrorReporter(
        [&](const QString &, const QString &message) { reports.push_back(message); });
    window.resize(640, 480);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(window.openFile(QStringLiteral(CORVENA_SOURCE_DIR "/examples/sample.gml")));
    cvn::Graph *before = window.graph();

    EXPECT_FALSE(window.openFile(path));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains(path)) << qPrintable(reports[0]);
    EXPECT_EQ(window.graph(), before);
    EXPECT_EQ(window.view()->graph(), before);
}

TEST_P(HostileInput, RendererExitsWithStatus3AndOneLineNamingTheFile) {
    const QString out = tmp.filePath("out.png");
    QProcess p;
    p.start(QStringLiteral(RENDER_PROGRAM), {path, "-o", out, "--size", "64x64"});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 3);
    // Qt's own notes about the environment (XDG_RUNTIME_DIR) may come too; the program's
    // lines start with its name.
    QStringList lines;
    for (const QString &l : QString::fromLocal8Bit(p.readAllStandardError()).split('\n'))
        if (l.startsWith(QLatin1String("corvena-render")))
            lines << l;
    ASSERT_EQ(lines.size(), 1) << qPrintable(lines.join('\n'));
    EXPECT_TRUE(lines[0].contains(path)) << qPrintable(lines[0]);
    EXPECT_FALSE(QFile::exists(out));
}

INSTANTIATE_TEST_SUITE_P(Programs, HostileInput, ::testing::ValuesIn(hostile),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
