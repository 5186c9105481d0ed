// The programs as a user runs them: exit codes and messages for bad arguments and bad
// input, the renderer's PNG against a grab of a view of the same size, --set on a test
// interactor's panel, waiting for an interactor that holds its drawing back.
#include "CommandLine.h"
#include "GraphLoading.h"
#include "ProgramRun.h"

#include <corvena/GlMainView.h>
#include <corvena/GlMainWidget.h>
#include <corvena/NavigationInteractor.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

const QString examples = QStringLiteral(CORVENA_SOURCE_DIR "/examples");
const QString defaultGraph = examples + QStringLiteral("/default.graphml");

ProgramRun run(const QString &program, const QStringList &args,
               const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
               const QString &workingDirectory = QString()) {
    return runProgram(program, args, env, workingDirectory);
}

ProgramRun render(const QStringList &args) {
    return run(QStringLiteral(RENDER_PROGRAM), args);
}

struct Case {
    QStringList args;
    int exitCode;
    const char *message;
};

QString describe(const QStringList &args, const ProgramRun &r) {
    return args.join(' ') + " -> " + QString::number(r.exitCode) + ": " + r.err;
}

/// Mean absolute channel difference, and the share of pixels off by more than 48.
std::pair<double, double> difference(const QImage &a, const QImage &b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    long off = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
            const int d[] = {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))};
            sum += d[0] + d[1] + d[2];
            off += std::max({d[0], d[1], d[2]}) > 48;
        }
    const double n = double(x.width()) * x.height();
    return {sum / (3 * n), off / n};
}

} // namespace

TEST(Programs, ArgumentAndInputErrors) {
    QTemporaryDir tmp;
    const QString out = tmp.filePath("out.png");
    const Case cases[] = {
        {{}, 2, "no graph file"},
        {{defaultGraph}, 2, "no output file"},
        {{defaultGraph, "-o", out, "--size", "0x0"}, 2, "out of range"},
        {{defaultGraph, "-o", out, "--size", "100000x100000"}, 2, "out of range"},
        {{defaultGraph, "-o", out, "--frames", "-3"}, 2, "--frames"},
        {{defaultGraph, "-o", out, "--bogus"}, 2, "unknown option \"--bogus\""},
        {{defaultGraph, "-o", tmp.path()}, 2, "is a folder"},
        {{defaultGraph, "-o", tmp.filePath("no/such/dir/x.png")}, 2, "does not exist"},
        {{defaultGraph, "-o", out, "--interactor", "Nope"}, 2, "unknown interactor \"Nope\""},
        {{defaultGraph, "-o", out, "--set", "x=1"}, 2, "no configuration panel"},
        {{examples + "/malformed/truncated.graphml", "-o", out}, 3, "truncated.graphml"},
        {{examples + "/malformed/binary.graphml", "-o", out}, 3, "binary.graphml"},
        {{examples + "/malformed/empty.net", "-o", out}, 3, "empty.net"},
        {{tmp.filePath("missing.gml"), "-o", out}, 3, "no such file"},
        {{examples, "-o", out}, 3, "is a folder"},
    };
    for (const Case &c : cases) {
        const ProgramRun r = render(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << qPrintable(describe(c.args, r));
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message)))
            << qPrintable(describe(c.args, r));
        EXPECT_FALSE(QFile::exists(out)) << qPrintable(describe(c.args, r));
    }

    const ProgramRun help = render({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char *s : {"Exit status", "2  bad arguments", "3  bad input", "4  rendering"})
        EXPECT_TRUE(help.out.contains(QString::fromUtf8(s))) << s;

    const Case viewerCases[] = {
        {{"--view", "tree"}, 2, "unknown view \"tree\""},
        {{"--frobnicate"}, 2, "unknown option"},
        {{"a.gml", "b.gml"}, 2, "only one graph file"},
        {{"--interactor", "Nope"}, 2, "unknown interactor \"Nope\""},
    };
    for (const Case &c : viewerCases) {
        const ProgramRun r = run(QStringLiteral(VIEWER_PROGRAM), c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << qPrintable(describe(c.args, r));
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message)))
            << qPrintable(describe(c.args, r));
    }
    EXPECT_EQ(run(QStringLiteral(VIEWER_PROGRAM), {"--help"}).exitCode, 0);
}

// --version and --help answer without a display: the build makes the man pages from them.
TEST(Programs, VersionAndHelpWithoutADisplay) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    const QPair<QString, QString> programs[] = {
        {QStringLiteral(VIEWER_PROGRAM), QStringLiteral("corvena")},
        {QStringLiteral(RENDER_PROGRAM), QStringLiteral("corvena-render")},
        {QStringLiteral(GENERATE_PROGRAM), QStringLiteral("corvena-generate")}};
    for (const auto &[program, name] : programs) {
        const ProgramRun version = run(program, {"--version"}, env);
        EXPECT_EQ(version.exitCode, 0) << qPrintable(name + ": " + version.err);
        EXPECT_EQ(version.out, name + QStringLiteral(" " CORVENA_EXPECTED_VERSION "\n"));
        EXPECT_EQ(version.err, QString());
        const ProgramRun help = run(program, {"--help"}, env);
        EXPECT_EQ(help.exitCode, 0) << qPrintable(name + ": " + help.err);
        EXPECT_TRUE(help.out.contains(QStringLiteral("--version"))) << qPrintable(name);
        EXPECT_EQ(help.err, QString());
    }
}

namespace {

QByteArray contents(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

void putFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
    f.write(bytes);
}

} // namespace

// Each output's folder and name are checked, and the outputs against each other, before the
// graph is read: refused with status 2 and the reason, the files already there untouched.
TEST(Programs, OutputsThatCannotBeWrittenAreRefusedBeforeRendering) {
    QTemporaryDir tmp;
    const QString good = tmp.filePath("good.png"), plain = tmp.filePath("plain");
    putFile(good, "the picture of an earlier run");
    putFile(plain, "a file, not a folder");
    ASSERT_TRUE(QFile::link(good, tmp.filePath("link.png")));
    ASSERT_TRUE(QDir(tmp.path()).mkdir("sub"));
    const struct {
        QStringList outputs;
        const char *message;
    } cases[] = {
        {{"-o", plain + "/out.png"}, "cannot be written: not a directory"},
        {{"-o", good, "--field", plain + "/f.npy"}, "--field: "},
        {{"-o", good, "--density", tmp.filePath("no/such/d.npy")}, "does not exist"},
        {{"-o", good, "--field", tmp.filePath("sub/../good.png")}, "-o and --field name the same"},
        {{"-o", good, "--density", tmp.filePath("link.png")}, "-o and --density name the same"},
        {{"-o", tmp.filePath("new.png"), "--field", tmp.filePath("f.npy"), "--density",
          tmp.filePath("./f.npy")},
         "--field and --density name the same"},
        {{"-o", tmp.filePath("sub")}, "it is a folder, not a file"},
    };
    for (const auto &c : cases) {
        const QStringList args = QStringList{defaultGraph} + c.outputs;
        const ProgramRun r = render(args);
        EXPECT_EQ(r.exitCode, 2) << qPrintable(describe(args, r));
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << qPrintable(describe(args, r));
        EXPECT_EQ(contents(good), "the picture of an earlier run");
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files).size(), 3) << "nothing new";
    }

    // Mode bits do not stop root.
    if (::geteuid() == 0)
        return;
    ASSERT_EQ(::chmod(qPrintable(tmp.filePath("sub")), 0555), 0);
    const ProgramRun r = render({defaultGraph, "-o", tmp.filePath("sub/out.png")});
    ::chmod(qPrintable(tmp.filePath("sub")), 0755);
    EXPECT_EQ(r.exitCode, 2) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("cannot be written: permission denied")) << qPrintable(r.err);
}

// Outputs are replaced only by complete files: a run that fails before writing, whose write
// fails (a file size limit stands for a full disk) or that is killed while it writes leaves
// the earlier files byte for byte, and nothing beside them.
TEST(Programs, AGoodOutputSurvivesARunThatFailsOrIsKilledWhileWriting) {
    QTemporaryDir tmp;
    const QString picture = tmp.filePath("out.png"), field = tmp.filePath("field.npy");
    const QStringList outputs{"-o",     picture,        "--field",
                              field,    "--interactor", "GraphSplattingInteractor",
                              "--size", "640x480"};
    // 4 KB in 512-byte blocks: below the picture and the field.
    const QString limited = QStringLiteral("ulimit -f 8; exec \"$0\" \"$@\"");
    const QString ignoring = QStringLiteral("trap '' XFSZ; ") + limited;
    const struct {
        const char *name;
        QString shell; // empty: run directly
        QStringList args;
        int exitCode;
        QString message;
    } cases[] = {
        {"unknown interactor",
         {},
         {defaultGraph, "-o", picture, "--interactor", "Nope"},
         2,
         "unknown interactor"},
        {"graph that fails to import",
         {},
         QStringList{examples + "/malformed/truncated.graphml"} + outputs,
         3,
         "truncated.graphml"},
        {"picture write fails", ignoring, QStringList{defaultGraph} + outputs, 4,
         "-o: " + picture + " cannot be written: file too large"},
        {"killed while writing the picture", limited, QStringList{defaultGraph} + outputs, -2, ""},
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MESA_SHADER_CACHE_DISABLE", "true"); // no other file grows during the run
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        putFile(picture, "the picture of an earlier run");
        putFile(field, "the field of an earlier run");
        const ProgramRun r =
            c.shell.isEmpty()
                ? run(QStringLiteral(RENDER_PROGRAM), c.args, env)
                : run("/bin/sh", QStringList{"-c", c.shell, RENDER_PROGRAM} + c.args, env);
        EXPECT_EQ(r.exitCode, c.exitCode) << qPrintable(describe(c.args, r));
        EXPECT_TRUE(r.err.contains(c.message)) << qPrintable(describe(c.args, r));
        EXPECT_EQ(contents(picture), "the picture of an earlier run");
        EXPECT_EQ(contents(field), "the field of an earlier run");
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList({"field.npy", "out.png"}));
    }

    // The field's write fails after the picture was written whole (32 x 32: a picture
    // below the limit, a field above it).
    const QString fresh = tmp.filePath("new.png");
    const QStringList small{
        defaultGraph, "-o",   fresh, "--field", field, "--interactor", "GraphSplattingInteractor",
        "--size",     "32x32"};
    ProgramRun r = run("/bin/sh", QStringList{"-c", ignoring, RENDER_PROGRAM} + small, env);
    EXPECT_EQ(r.exitCode, 4) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("--field: " + field + " cannot be written: file too large"))
        << qPrintable(r.err);
    EXPECT_EQ(contents(field), "the field of an earlier run");
    EXPECT_EQ(QImage(fresh).size(), QSize(32, 32));

    // A replaced file keeps its permissions, a new one gets the usual ones.
    ASSERT_EQ(::chmod(qPrintable(field), 0640), 0);
    ASSERT_TRUE(QFile::remove(fresh));
    r = run(QStringLiteral(RENDER_PROGRAM), small, env);
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_GT(contents(field).size(), 32 * 32 * 4);
    struct stat st;
    ASSERT_EQ(::stat(qPrintable(field), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_EQ(::stat(qPrintable(fresh), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

#ifdef MAKE_DEFAULT_GRAPH_PROGRAM
// Options are answered or refused, never taken for the output file's name.
TEST(Programs, MakeDefaultGraphArguments) {
    struct Expect {
        QStringList args;
        int exitCode;
        bool usageOnStdout, usageOnStderr;
        const char *written; // the file the run leaves in its folder, if any
    };
    const Expect cases[] = {
        {{"--help"}, 0, true, false, nullptr},
        {{"-h"}, 0, true, false, nullptr},
        {{"out.graphml", "--help"}, 0, true, false, nullptr},
        {{"--output"}, 2, false, true, nullptr},
        {{"-"}, 2, false, true, nullptr},
        {{}, 2, false, true, nullptr},
        {{"a.graphml", "b.graphml"}, 2, false, true, nullptr},
        {{"out.graphml"}, 0, false, false, "out.graphml"},
    };
    for (const Expect &c : cases) {
        QTemporaryDir tmp;
        const ProgramRun r = run(QStringLiteral(MAKE_DEFAULT_GRAPH_PROGRAM), c.args,
                                 QProcessEnvironment::systemEnvironment(), tmp.path());
        const QString what = describe(c.args, r);
        EXPECT_EQ(r.exitCode, c.exitCode) << qPrintable(what);
        EXPECT_EQ(r.out.startsWith("usage: "), c.usageOnStdout) << qPrintable(what);
        EXPECT_EQ(r.err.contains("usage: "), c.usageOnStderr) << qPrintable(what);
        const QStringList left = QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(left, c.written ? QStringList{c.written} : QStringList()) << qPrintable(what);
    }
}
#endif

namespace {
// The programs that check for a display, with arguments that would otherwise do work.
QList<QPair<QString, QStringList>> displayPrograms(const QTemporaryDir &tmp) {
    QList<QPair<QString, QStringList>> programs{
        {QStringLiteral(RENDER_PROGRAM), {defaultGraph, "-o", tmp.filePath("x.png")}},
        {QStringLiteral(VIEWER_PROGRAM), {defaultGraph}}};
#ifdef SOAK_PROGRAM
    programs.append({QStringLiteral(SOAK_PROGRAM), {"--frames", "1"}});
#endif
    return programs;
}
} // namespace

// No display, or a platform other than xcb: status 4 and the reason, before Qt would abort.
TEST(Programs, WithoutADisplayTheySaySo) {
    struct Case {
        const char *what, *platform; // nullptr: DISPLAY unset
        const char *message;
    };
    const Case cases[] = {
        {"DISPLAY unset", nullptr, "no X display: DISPLAY is not set"},
        {"DISPLAY unset on xcb", "xcb", "no X display: DISPLAY is not set"},
        {"another platform", "nonexistent",
         "QT_QPA_PLATFORM is \"nonexistent\", but the views need the xcb platform"},
    };
    QTemporaryDir tmp;
    for (const Case &c : cases) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (c.platform)
            env.insert("QT_QPA_PLATFORM", c.platform);
        if (!c.platform || std::strcmp(c.platform, "xcb") == 0) {
            env.remove("DISPLAY");
            env.remove("WAYLAND_DISPLAY");
        }
        for (const auto &[program, args] : displayPrograms(tmp)) {
            const QString what = QFileInfo(program).fileName() + ", " + c.what;
            const ProgramRun r = run(program, args, env);
            EXPECT_EQ(r.exitCode, 4) << qPrintable(what + ": " + r.err);
            EXPECT_TRUE(r.err.startsWith(QFileInfo(program).fileName() + ": " + c.message))
                << qPrintable(what + ": " + r.err);
        }
    }
}

// Reading and laying out a file is bounded too: an import that runs for seconds (a tree of
// 3,000,000 nodes without coordinates) is cancelled at --import-timeout, with a progress line
// while it runs and status 3, no picture.
TEST(Programs, RendererImportAndLayoutWithoutTimeLimit) {
    QTemporaryDir tmp;
    const QString file = tmp.filePath("tree.net");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const int nodes = 3000000;
        QByteArray text = "*Vertices " + QByteArray::number(nodes) + "\n*Edges\n";
        for (int i = 2; i <= nodes; ++i)
            text += QByteArray::number(i / 2) + ' ' + QByteArray::number(i) + '\n';
        f.write(text);
    }
    const QString out = tmp.filePath("tree.png");
    const ProgramRun r = render({file, "-o", out, "--import-timeout", "2"});
    EXPECT_EQ(r.exitCode, 3) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains(file + ": not read and laid out within 2 s (--import-timeout)"))
        << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains(QRegularExpression("corvena-render: [a-z]+: [0-9]+ % after")))
        << qPrintable(r.err);
    EXPECT_FALSE(QFile::exists(out));
}

namespace {
// A small drawing (30 nodes on a fixed pseudo-random layout in the unit square, a tree of
// edges) with its coordinates scaled by scale about shift and node sides of size.
void writeDrawing(const QString &path, double scale, double shift, double size) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray text = "graph [\n directed 0\n";
    unsigned seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) & 0xFFFF) / 65535.0;
    };
    const auto number = [](double v) { return QByteArray::number(v, 'g', 17); };
    for (int i = 0; i < 30; ++i) {
        const double x = (next() - 0.5) * scale + shift, y = (next() - 0.5) * scale + shift;
        text += " node [ id " + QByteArray::number(i) + " graphics [ x " + number(x) + " y " +
                number(y) + " w " + number(size) + " h " + number(size) + " fill \"#3060C0\" ] ]\n";
    }
    for (int i = 1; i < 30; ++i)
        text += " edge [ source " + QByteArray::number(i) + " target " + QByteArray::number(i / 3) +
                " ]\n";
    f.write(text + "]\n");
}
} // namespace

// A drawing near the ends of float's range gives the picture of its copy scaled to unit
// size, or, where single precision cannot resolve it, one warning saying so. Coordinates past
// 1e18 are scaled at the import (they drew blank near 3.4e38), with one warning of their own.
TEST(Programs, DegenerateDrawingsLookLikeTheirUnitScaledCopyOrWarnOnce) {
    QTemporaryDir tmp;
    auto renderDrawing = [&](const QString &name, double scale, double shift, double size,
                             QImage *picture) {
        const QString file = tmp.filePath(name + ".gml"), out = tmp.filePath(name + ".png");
        writeDrawing(file, scale, shift, size);
        const ProgramRun r = render({file, "-o", out, "--size", "160x160"});
        EXPECT_EQ(r.exitCode, 0) << qPrintable(name + ": " + r.err);
        *picture = QImage(out);
        EXPECT_EQ(r.err.split('\n').filter("were scaled by").size(),
                  std::abs(scale) / 2 + std::abs(shift) > 1e18 ? 1 : 0)
            << qPrintable(name + ": " + r.err);
        return r.err.split('\n').filter("single-precision").size();
    };
    QImage unit, huge;
    ASSERT_EQ(renderDrawing("unit", 1, 0, 0.04, &unit), 0);
    ASSERT_FALSE(unit.isNull());
    const struct {
        const char *name;
        double scale, size;
    } drawable[] = {
        {"extent 1e-7", 1e-7, 0.04e-7},
        {"extent 1e30", 1e30, 0.04e30},
        {"extent 1e37", 1e37, 0.04e37}, // its depth range overflowed floats
        {"extent 6.6e38", 6.6e38, 0.04 * 6.6e38},
    };
    for (const auto &c : drawable) {
        QImage picture;
        EXPECT_EQ(renderDrawing(c.name, c.scale, 0, c.size, &picture), 0) << c.name;
        ASSERT_EQ(picture.size(), unit.size()) << c.name;
        const auto [mean, offShare] = difference(picture, unit);
        EXPECT_LT(mean, 1.0) << c.name;
        EXPECT_LT(offShare, 0.005) << c.name;
    }
    // Nodes of side 1e37 cover the view, as nodes of side 1 at coordinates 1e-37 apart do.
    QImage big, bigUnit;
    EXPECT_EQ(renderDrawing("sides 1e37", 1, 0, 1e37, &big), 0);
    EXPECT_EQ(renderDrawing("sides 1", 1e-37, 0, 1, &bigUnit), 0);
    EXPECT_LT(difference(big, bigUnit).first, 1.0);

    // An extent of 1e-7 at 1 is less than one float step there.
    EXPECT_EQ(renderDrawing("extent 1e-7 at 1", 1e-7, 1, 0.04e-7, &huge), 1);
}

// The display check passed but Qt's platform plug-in could not start (here: a platform
// name the check lets through that names no plug-in): the documented status 4 and one
// line, not an abort.
TEST(Programs, FatalPlatformErrorAfterTheDisplayCheckExitsWithStatus4) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb-no-such-variant");
    QTemporaryDir tmp;
    for (const auto &[program, args] : displayPrograms(tmp)) {
        const ProgramRun r = run(program, args, env);
        EXPECT_EQ(r.exitCode, 4) << qPrintable(program + ": " + r.err);
        const QString name = QFileInfo(program).fileName();
        const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(lines.filter(name + ": ").size(), 1) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(name + ": cannot start the display connection: "))
            << qPrintable(r.err);
        EXPECT_FALSE(QFile::exists(tmp.filePath("x.png")));
    }
}

// The programs' check before reading said "no such file" for a symbolic link loop and a path
// under a closed folder: each gives the system's reason, in the importer's words.
TEST(GraphLoading, PathsThatCannotBeOpenedSayWhy) {
    QTemporaryDir tmp;
    const QByteArray dir = QFile::encodeName(tmp.path());
    ASSERT_EQ(::symlink(dir + "/b.gml", dir + "/a.gml"), 0);
    ASSERT_EQ(::symlink(dir + "/a.gml", dir + "/b.gml"), 0);
    ASSERT_EQ(::mkdir(dir + "/closed", 0700), 0);
    QFile::copy(defaultGraph, tmp.filePath("closed/g.graphml"));
    ASSERT_EQ(::chmod(dir + "/closed", 0), 0);
    QFile(tmp.filePath("plain")).open(QIODevice::WriteOnly);
    struct Case {
        QString path;
        const char *message;
        bool asRoot; // false: permissions do not bind root
    };
    const Case cases[] = {
        {tmp.filePath("missing.gml"), "cannot open the file: no such file", true},
        {tmp.filePath("a.gml"), "cannot open the file: the path runs in a loop of symbolic links",
         true},
        {tmp.filePath("closed/g.graphml"), "cannot open the file: permission denied", false},
        {tmp.filePath("plain/x.gml"), "cannot open the file: a part of the path is not a folder",
         true},
        {tmp.path(), "is a folder, not a graph file", true},
    };
    for (const Case &c : cases) {
        if (!c.asRoot && ::geteuid() == 0)
            continue;
        const cvn::app::LoadedGraph loaded = cvn::app::loadGraph(c.path);
        EXPECT_FALSE(loaded.ok());
        EXPECT_TRUE(loaded.error.startsWith(c.path + ": " + c.message)) << qPrintable(loaded.error);
    }
    ::chmod(dir + "/closed", 0700); // so that the folder can be removed
}

// Arguments were decoded as the locale's text, which turned a name's byte 0xff into U+FFFD:
// such a file was "not found". The bytes come back for the system, and the renderer opens it.
TEST(GraphLoading, ArgumentBytesThatAreNotUtf8ReachTheFile) {
    const char *names[] = {"plain.graphml",
                           "\xc3\xa9t\xc3\xa9.graphml",
                           "\xff.graphml",
                           "latin1-\xe9-\xe0.graphml",
                           "cut-\xc3.graphml",
                           "overlong-\xc0\xaf.graphml",
                           "surrogate-\xed\xa0\x80.graphml",
                           "emoji-\xf0\x9f\x99\x82.graphml"};
    QTemporaryDir tmp;
    const QByteArray dir = QFile::encodeName(tmp.path());
    for (const char *name : names) {
        const QByteArray path = dir + "/" + name;
        const QString text = cvn::app::argumentText(path.constData());
        EXPECT_EQ(cvn::app::fileNameBytes(text), path) << name;
        ASSERT_TRUE(QFile::copy(defaultGraph, tmp.filePath("source.graphml")) ||
                    QFile::exists(tmp.filePath("source.graphml")));
        ASSERT_EQ(::rename(dir + "/source.graphml", path), 0) << name;
        const cvn::app::LoadedGraph loaded = cvn::app::loadGraph(text);
        EXPECT_TRUE(loaded.ok()) << name << ": " << qPrintable(loaded.error);
        if (std::strcmp(name, "\xff.graphml") != 0)
            ::unlink(path); // QTemporaryDir cannot remove names that are not UTF-8
    }
    // The renderer given the raw bytes (QProcess would pass them as text: a shell makes them).
    const QString out = tmp.filePath("out.png");
    const ProgramRun r =
        run("/bin/sh", {"-c", "exec \"$0\" \"$1/$(printf '\\377.graphml')\" -o \"$2\" --size 64x64",
                        QStringLiteral(RENDER_PROGRAM), tmp.path(), out});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(QFile::exists(out));
    ::unlink(dir + "/\xff.graphml");
}

TEST(Programs, RendererPictureMatchesTheView) {
    QTemporaryDir tmp;
    const QString out = tmp.filePath("graph.png");
    const QSize size(640, 420);
    const ProgramRun r = render({defaultGraph, "-o", out, "--size", "640x420"});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.out.contains(out));
    const QImage png(out);
    ASSERT_EQ(png.size(), size);

    // The same graph in a view of the same size, grabbed as the viewer would.
    cvn::app::LoadedGraph loaded = cvn::app::loadGraph(defaultGraph);
    ASSERT_TRUE(loaded.ok()) << qPrintable(loaded.error);
    cvn::GlMainView view;
    cvn::GlMainWidget *gl = view.getGlMainWidget();
    gl->setFixedSize(size);
    gl->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gl));
    view.setGraph(loaded.graph.get());
    const QImage grab = gl->grabImage(size.width(), size.height());
    ASSERT_EQ(grab.size(), size);
    const auto [mean, offShare] = difference(png, grab);
    EXPECT_LT(mean, 1.0);
    EXPECT_LT(offShare, 0.005);
    view.setGraph(nullptr);
}

// --scale draws the view again at a multiple of its size: the same picture, sharper; a
// picture beyond the GPU's limit is refused with the limit named and no file.
TEST(Programs, RendererScaleKeepsThePicture) {
    QTemporaryDir tmp;
    const QString one = tmp.filePath("1x.png"), three = tmp.filePath("3x.png");
    ProgramRun r = render({defaultGraph, "-o", one, "--size", "320x200"});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    r = render({defaultGraph, "-o", three, "--size", "320x200", "--scale", "3"});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    const QImage small(one), big(three);
    ASSERT_EQ(big.size(), QSize(960, 600));
    const QImage down = big.convertToFormat(QImage::Format_RGB888)
                            .scaled(small.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const auto [mean, offShare] = difference(small, down);
    EXPECT_LT(mean, 6.0);
    EXPECT_LT(offShare, 0.05);

    const QString huge = tmp.filePath("huge.png");
    r = render({defaultGraph, "-o", huge, "--size", "8192x8192", "--scale", "16"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("--scale 16: 131072 x 131072 pixels is above this GPU's "
                               "largest picture of"))
        << qPrintable(r.err);
    EXPECT_FALSE(QFileInfo::exists(huge));
}

// --progressive: the splat drawn in pieces over frames, written once complete, is the picture
// drawn in one frame, with every setting that keeps something across frames; an interactor
// that never draws in pieces writes its picture as without it.
TEST(Programs, RendererProgressivePictureIsTheSingleFrameOne) {
    QTemporaryDir tmp;
    const QString graph = tmp.filePath("clustered.edges");
    // 150,000 edges: two or three pieces with a budget of 1 ms.
    const ProgramRun made =
        run(QStringLiteral(GENERATE_PROGRAM),
            {"--nodes", "5000", "--edges", "150000", "--clusters", "8", "-o", graph});
    ASSERT_EQ(made.exitCode, 0) << qPrintable(made.err);
    const struct Case {
        const char *name;
        QStringList args;
        bool splat;
    } cases[] = {
        {"relief", {"--interactor", "GraphSplattingInteractor"}, true},
        {"colour mapping and colour bar",
         {"--interactor", "GraphSplattingInteractor", "--set", "bumpmapGB=false", "--legend"},
         true},
        {"equalised mapping, extremes held",
         {"--interactor", "GraphSplattingInteractor", "--set", "equalisedMappingCB=true", "--set",
          "adjustSplattingToZoomCB=false"},
         true},
        {"twice the view's size",
         {"--interactor", "GraphSplattingInteractor", "--scale", "2"},
         true},
        {"navigation", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString single = tmp.filePath("single.png"), pieces = tmp.filePath("pieces.png");
        const QStringList base = QStringList{graph, "--size", "320x240"} + c.args;
        ProgramRun r = render(base + QStringList{"-o", single});
        ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
        // The smallest budget where there is one: the fewest edges a piece holds.
        const QStringList budget{"--set", "frameBudgetSP=1"};
        r = render(base + QStringList{"-o", pieces, "--progressive"} +
                   (c.splat ? budget : QStringList()));
        ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
        // Pieces of at least 50,000 edges, or of what the view's full-view passes cost.
        static const QRegularExpression inPieces("progressive: the picture took [23] frames");
        EXPECT_EQ(r.out.contains(inPieces), c.splat) << qPrintable(r.out);
        const QImage a(single), b(pieces);
        ASSERT_FALSE(a.isNull());
        EXPECT_EQ(a.size(), b.size());
        EXPECT_TRUE(a.convertToFormat(QImage::Format_RGB888) ==
                    b.convertToFormat(QImage::Format_RGB888))
            << "mean difference " << difference(a, b).first;
    }
}

// --bundle: the splat of the bundled edges, taken once they are made, covers less of the
// picture than the straight edges' does; an interactor that cannot bundle is refused.
TEST(Programs, RendererBundleDrawsTheBundledEdges) {
    QTemporaryDir tmp;
    const QString straight = tmp.filePath("straight.png"), bundled = tmp.filePath("bundled.png");
    const QStringList base{defaultGraph, "--size", "400x300", "--interactor",
                           "GraphSplattingInteractor"};
    ProgramRun r = render(base + QStringList{"-o", straight});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    r = render(base + QStringList{"-o", bundled, "--bundle"});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    const auto covered = [](const QImage &image) {
        const QRgb background = image.pixel(0, 0);
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixel(x, y) != background;
        return n;
    };
    const QImage a(straight), b(bundled);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_LT(covered(b), covered(a) * 3 / 4);

    r = render({defaultGraph, "-o", tmp.filePath("nav.png"), "--bundle"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("--bundle: the interactor \"NavigationInteractor\" does not "
                               "bundle edges"))
        << qPrintable(r.err);
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("nav.png")));
}

// --labels draws the node labels, the yEd boxes' inside their boxes, over the graph and over
// the splat; without it the picture has none.
TEST(Programs, RendererLabelsOnlyWhenAsked) {
    QTemporaryDir tmp;
    const QString yed = examples + QStringLiteral("/yed.graphml");
    for (const QStringList &interactor :
         {QStringList(), QStringList{"--interactor", "GraphSplattingInteractor"}}) {
        SCOPED_TRACE(qPrintable(interactor.join(' ')));
        const QString plain = tmp.filePath("plain.png"), labelled = tmp.filePath("labels.png");
        const QStringList base = QStringList{yed, "--size", "400x300"} + interactor;
        ProgramRun r = render(base + QStringList{"-o", plain});
        ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
        r = render(base + QStringList{"-o", labelled, "--labels"});
        ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
        const QImage a(plain), b(labelled);
        ASSERT_EQ(a.size(), b.size());
        int changed = 0, onBackground = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) {
                    ++changed;
                    onBackground += QColor(a.pixel(x, y)) == QColor(Qt::white);
                }
        EXPECT_GT(changed, 100);
        if (interactor.isEmpty()) {
            EXPECT_EQ(onBackground, 0) << "a box label left its box";
        }
    }
}

TEST(Programs, ScatterPlotAndFrameTimes) {
    QTemporaryDir tmp;
    const QString out = tmp.filePath("scatter.png");
    const ProgramRun r = render(
        {defaultGraph, "-o", out, "--size", "300x200", "--view", "scatter-plot", "--frames", "5"});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.out.contains(QRegularExpression("frames: 5, median [0-9.]+ ms, slowest "
                                                  "[0-9.]+ ms")))
        << qPrintable(r.out);
    const QImage png(out);
    ASSERT_EQ(png.size(), QSize(300, 200));
    long drawn = 0;
    for (int y = 0; y < png.height(); ++y)
        for (int x = 0; x < png.width(); ++x)
            drawn += qGray(png.pixel(x, y)) < 230;
    EXPECT_GT(drawn, 300);
}

TEST(Programs, SetControlsOfATestInteractor) {
    QTemporaryDir tmp;
    const QString out = tmp.filePath("set.png");
    const QStringList base{defaultGraph,    "-o",           out,
                           "--size",        "200x150",      "--plugins",
                           TEST_PLUGIN_DIR, "--interactor", "TestSettingsInteractor"};
    const Case cases[] = {
        {{"--set", "nosuchCB=1"}, 2, "unknown control \"nosuchCB\""},
        {{"--set", "fillCB=perhaps"}, 2, "not a truth value"},
        {{"--set", "marginSP=101"}, 2, "out of range (min 0, max 100)"},
        {{"--set", "marginSP=ten"}, 2, "not a whole number"},
        {{"--set", "alphaSP=1e999"}, 2, "not a number"},
        {{"--set", "alphaSP=-0.5"}, 2, "out of range"},
        {{"--set", "colorCB=Purple"}, 2, "no item \"Purple\""},
        {{"--set", "infoLabel=x"}, 2, "cannot be set"},
        {{"--set", "lockedSP=1"}, 2, "disabled"},
        {{"--set", "fillCB=1", "--set", "bogusSP=2"}, 2, "unknown control \"bogusSP\""},
    };
    for (const Case &c : cases) {
        const ProgramRun r = render(base + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << qPrintable(describe(c.args, r));
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message)))
            << qPrintable(describe(c.args, r));
        EXPECT_FALSE(QFile::exists(out));
    }

    // The settings reach the interactor, and its held-back drawing is waited for: the
    // picture is the green rectangle it paints, 20 pixels in from the edges.
    const ProgramRun ok =
        render(base + QStringList{"--set", "fillCB=on", "--set", "colorCB=Green", "--set",
                                  "marginSP=20", "--set", "frameGB=true", "--set", "narrowRB=1"});
    ASSERT_EQ(ok.exitCode, 0) << qPrintable(ok.err);
    const QImage png(out);
    ASSERT_EQ(png.size(), QSize(200, 150));
    EXPECT_EQ(png.pixel(100, 75), qRgb(0, 255, 0));
    EXPECT_EQ(png.pixel(21, 21), qRgb(0, 255, 0));
    EXPECT_NE(png.pixel(5, 5), qRgb(0, 255, 0)) << "the margin";

    // Paints between the timed frames (here the interactor's own requests) are not counted.
    const ProgramRun busy = render(base + QStringList{"--set", "repaintCB=on", "--frames", "3"});
    ASSERT_EQ(busy.exitCode, 0) << qPrintable(busy.err);
    EXPECT_TRUE(busy.out.contains("frames: 3, median")) << qPrintable(busy.out);

    // An interactor that never draws makes the renderer give up, saying so.
    QFile::remove(out);
    const ProgramRun held = render(base + QStringList{"--set", "holdCB=true", "--timeout", "2"});
    EXPECT_EQ(held.exitCode, 4) << qPrintable(held.err);
    EXPECT_TRUE(held.err.contains("did not draw within 2 s")) << qPrintable(held.err);
    EXPECT_FALSE(QFile::exists(out));
}

// The splatting panel offers the graph's numeric properties as weights once the graph is
// shown: --set picks one (the weighted picture of docs/reading-aids.md), and a name the
// graph does not have is refused with the graph's choices.
TEST(Programs, SetWeightPropertyOfTheGraph) {
    QTemporaryDir tmp;
    const QStringList base{defaultGraph,
                           "--size",
                           "160x120",
                           "--interactor",
                           "GraphSplattingInteractor",
                           "--set",
                           "nodeSplattingRB=true",
                           "--set",
                           "bumpmapGB=false"};
    const QString plain = tmp.filePath("plain.png"), weighted = tmp.filePath("weighted.png");
    ProgramRun r = render(base + QStringList{"-o", plain});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    r = render(base + QStringList{"--set", "weightPropertyCB=cluster", "-o", weighted});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_GT(difference(QImage(plain), QImage(weighted)).first, 1.0);

    r = render(base + QStringList{"--set", "weightPropertyCB=nosuch", "-o", plain});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("no item \"nosuch\" (items: \"(none: 1 each)\", \"cluster\")"))
        << qPrintable(r.err);
}

// A module whose plug-in name is taken is refused in one line naming both files, printed
// once.
TEST(Programs, DuplicatePluginNamesAreReportedOnce) {
    QTemporaryDir tmp;
    const QString copy = tmp.filePath("copy.so");
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(TEST_PLUGIN_DIR "/libtestsettings_interactor.so"), copy));
    const ProgramRun r = render({defaultGraph, "-o", tmp.filePath("out.png"), "--size", "32x32",
                                 "--plugins", TEST_PLUGIN_DIR, "--plugins", tmp.path()});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_EQ(r.err.count("\"TestSettingsInteractor\" is already taken"), 1) << qPrintable(r.err);
    const QString line = r.err.split('\n').filter("already taken").value(0);
    EXPECT_TRUE(line.contains(copy) && line.contains("libtestsettings_interactor.so"))
        << qPrintable(line);
}

namespace {
void writeText(const QString &path, const QByteArray &text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}
} // namespace

// A file without coordinates is laid out once: --save-graph keeps the layout, and the saved
// file draws the same picture without a layout of its own.
TEST(Programs, SavedGraphDrawsTheSamePicture) {
    QTemporaryDir tmp;
    const QString table = tmp.filePath("friends.csv");
    QByteArray text = "Source,Target,Weight,Kind\n";
    for (int i = 1; i < 60; ++i)
        text += "Person " + QByteArray::number(i / 3) + ",Person " + QByteArray::number(i) + "," +
                QByteArray::number(i % 5 + 1) + (i % 2 ? ",school\n" : ",work\n");
    writeText(table, text);
    const QString saved = tmp.filePath("friends.graphml");
    const QString first = tmp.filePath("first.png"), second = tmp.filePath("second.png");
    const ProgramRun a = render({table, "-o", first, "--size", "480x360", "--save-graph", saved});
    ASSERT_EQ(a.exitCode, 0) << qPrintable(a.err);
    EXPECT_TRUE(a.out.contains(saved + " (GraphML)")) << qPrintable(a.out);
    const ProgramRun b = render({saved, "-o", second, "--size", "480x360"});
    ASSERT_EQ(b.exitCode, 0) << qPrintable(b.err);
    EXPECT_FALSE(b.err.contains("warning")) << qPrintable(b.err);
    const QImage p(first), q(second);
    ASSERT_EQ(p.size(), q.size());
    const auto [mean, offShare] = difference(p, q);
    EXPECT_LT(mean, 0.5);
    EXPECT_LT(offShare, 0.002);

    const ProgramRun same = render({table, "-o", first, "--save-graph", first});
    EXPECT_EQ(same.exitCode, 2);
    EXPECT_TRUE(same.err.contains("-o and --save-graph name the same file"))
        << qPrintable(same.err);
}

// A project's networks: the first is drawn with a warning naming the others, --network
// draws another, one past them is bad input.
TEST(Programs, NetworkOfAProject) {
    QTemporaryDir tmp;
    const QString project = tmp.filePath("two.paj");
    writeText(project, "*Network small\n*Vertices 2\n1 a 0.1 0.1\n2 b 0.9 0.9\n*Edges\n1 2\n"
                       "*Network large\n*Vertices 3\n1 a 0.1 0.1\n2 b 0.9 0.1\n3 c 0.5 0.9\n"
                       "*Edges\n1 2\n2 3\n");
    const QString out = tmp.filePath("net.png");
    const ProgramRun first = render({project, "-o", out});
    ASSERT_EQ(first.exitCode, 0) << qPrintable(first.err);
    EXPECT_TRUE(first.err.contains("the file holds 2 networks (1 'small', 2 'large'); network 1 "
                                   "'small' is read"))
        << qPrintable(first.err);
    const ProgramRun second = render({project, "-o", out, "--network", "2"});
    ASSERT_EQ(second.exitCode, 0) << qPrintable(second.err);
    EXPECT_TRUE(second.err.contains("network 2 'large' is read")) << qPrintable(second.err);
    const ProgramRun past = render({project, "-o", out, "--network", "3"});
    EXPECT_EQ(past.exitCode, 3);
    EXPECT_TRUE(past.err.contains("there is no network 3: the file holds 2 networks"))
        << qPrintable(past.err);
    EXPECT_EQ(render({project, "-o", out, "--network", "0"}).exitCode, 2);
}

// A graph of one node drew one square filling the view and an empty splat (no edges to
// splat): the node is a small square in the middle, splatted as a node.
TEST(Programs, OneNodeIsASmallSquareAndItsSplatShows) {
    QTemporaryDir tmp;
    const QString file = tmp.filePath("one.net");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("*Vertices 1\n");
    }
    for (const QStringList &args :
         {QStringList{}, QStringList{"--interactor", "GraphSplattingInteractor"}}) {
        SCOPED_TRACE(qPrintable(args.join(' ')));
        const QString out = tmp.filePath("one.png");
        const ProgramRun r = render(QStringList{file, "-o", out, "--size", "320x240"} + args);
        ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
        const QImage png(out);
        ASSERT_EQ(png.size(), QSize(320, 240));
        long drawn = 0;
        for (int y = 0; y < png.height(); ++y)
            for (int x = 0; x < png.width(); ++x)
                drawn += qGray(png.pixel(x, y)) < 230;
        EXPECT_GT(drawn, 4) << "nothing drawn";
        EXPECT_LT(drawn, 320 * 240 / 20) << "the node fills the view";
        EXPECT_LT(qGray(png.pixel(160, 120)), 230) << "not in the middle";
    }
}
