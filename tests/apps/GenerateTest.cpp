// corvena-generate run as a program: each format it writes reads back as the same graph, and
// bad arguments give exit status 2 with a message naming the argument.
#include "ProgramRun.h"

#include <corvena/Property.h>
#include <corvena/io/GraphImport.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Waits at most one minute, half of runProgram's default. A run that overstays comes back with
// exitCode -1, so the exit status checks of both tests fail on it instead of hanging.
ProgramRun generate(const QStringList &args) {
    return runProgram(QStringLiteral(GENERATE_PROGRAM), args,
                      QProcessEnvironment::systemEnvironment(), QString(), 60000);
}

// No argument names a format, so the file's suffix alone picks it. The two runs for a suffix share
// one path, so the second graph, without coordinates, takes the place of the first.
TEST(GenerateProgram, EveryFormatReadsBackWithItsCounts) {
    QTemporaryDir tmp;
    for (const char *file : {"g.graphml", "g.gml", "g.net", "g.edges", "g.csv", "g.tsv"}) {
        for (const bool coordinates : {true, false}) {
            SCOPED_TRACE(std::string(file) + (coordinates ? "" : " --no-coordinates"));
            const QString path = tmp.filePath(QString::fromLatin1(file));
            QStringList args{"--nodes", "300", "--edges", "900", "--clusters", "4", "-o", path};
            if (!coordinates)
                args << "--no-coordinates";
            const ProgramRun r = generate(args);
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_TRUE(r.out.contains("300 nodes, 900 edges")) << r.out.toStdString();
            cvn::ImportOptions o;
            bool laidOut = false;
            // Latches once the importer reports its "layout" stage, whatever stages follow. The
            // callback holds laidOut by reference, so both must stay in scope until importGraph
            // returns.
            o.progress = [&](double, const std::string &stage) {
                laidOut = laidOut || stage == "layout";
                return true;
            };
            const cvn::ImportResult g = cvn::importGraph(path.toStdString(), o);
            ASSERT_TRUE(g.ok()) << g.error;
            // An edge list without coordinates holds only the nodes that have edges.
            if (coordinates || !(path.endsWith("sv") || path.endsWith(".edges")))
                EXPECT_EQ(g.graph->numberOfNodes(), 300u);
            else
                EXPECT_LE(g.graph->numberOfNodes(), 300u);
            EXPECT_EQ(g.graph->numberOfEdges(), 900u);
            // Coordinates in the file must spare the importer a layout and their absence must
            // cause one. This shows that coordinates were really written and read back, which the
            // counts alone would not.
            EXPECT_EQ(laidOut, !coordinates);
        }
    }
}

TEST(GenerateProgram, BadArgumentsSayWhatIsWrong) {
    QTemporaryDir tmp;
    const QString out = tmp.filePath("g.graphml");
    struct Case {
        QStringList args;
        int exitCode;
        const char *message;
    };
    // The row with 99999999999 does not fit 32 bits and is expected to be reported as no whole
    // number. Six clusters for five nodes breaks a rule between two options. The last row has
    // valid arguments but a missing folder, hence status 3 instead of 2.
    const Case cases[] = {
        {{"--help"}, 0, ""},
        {{"--nodes", "10", "--edges", "5", "-o", out}, 2, "are all needed"},
        {{"--nodes", "ten", "--edges", "5", "--clusters", "2", "-o", out}, 2, "'ten'"},
        {{"--nodes", "-3", "--edges", "5", "--clusters", "2", "-o", out}, 2, "'-3'"},
        {{"--nodes", "99999999999", "--edges", "5", "--clusters", "2", "-o", out},
         2,
         "whole number"},
        {{"--nodes", "0", "--edges", "0", "--clusters", "1", "-o", out}, 2, "at least 1"},
        {{"--nodes", "5", "--edges", "5", "--clusters", "6", "-o", out}, 2, "--clusters"},
        {{"--nodes", "5", "--edges", "5", "--clusters", "2", "-o", tmp.filePath("g.png")},
         2,
         "cannot tell the format"},
        {{"--nodes", "5", "--edges", "5", "--clusters", "2", "--bogus", "-o", out}, 2, "'--bogus'"},
        {{"--nodes", "5", "--edges", "5", "--clusters"}, 2, "needs a value"},
        {{"--nodes", "5", "--edges", "5", "--clusters", "2", "-o", tmp.filePath("no/g.net")},
         3,
         "cannot write"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ProgramRun r = generate(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        if (c.exitCode == 0) {
            EXPECT_TRUE(r.out.contains("usage: corvena-generate")) << r.out.toStdString();
        } else {
            EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.message))) << r.err.toStdString();
            // One line; bad arguments add a hint to --help.
            EXPECT_EQ(r.err.count('\n'), c.exitCode == 2 ? 2 : 1) << r.err.toStdString();
        }
    }
}

} // namespace

// A QCoreApplication is enough because the graph programs run as child processes and no widget is
// made here. It keeps a reference to argc, so argc has to outlive it.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
