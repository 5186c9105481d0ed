// Files of a few bytes that ask for millions of nodes, and every file of the importers' crash
// corpus, given to the headless renderer under an address-space limit of 4 GB and a time
// bound: each ends with a picture, or with exit status 3 or 4 and one line naming the file,
// never with a signal.
#include "ProgramRun.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct BigDeclaration {
    const char *name;
    const char *file;
    const char *text;
};

void PrintTo(const BigDeclaration &c, std::ostream *os) {
    *os << c.name;
}

const BigDeclaration declarations[] = {
    // The largest count the import allows: imported, it used to crash in the GL driver while
    // drawing, at 3.4 GB, after a glBufferData that had failed unseen.
    {"VertexCountAtTheImportLimitCrashedInTheDriver", "limit.net", "*Vertices 16777216\n"},
    // Nodes placed at the centre of two: read in a second, then more than 300 s and 3.25 GB
    // of drawing, silently, far past the import's budget.
    {"NodesAtTheCentreDrewPastTheBudget", "centre.net",
     "*Vertices 6000000\n1 \"a\" 0.0 0.0\n2 \"b\" 1.0 1.0\n"},
};

class DrawingBudget : public ::testing::TestWithParam<BigDeclaration> {};

// corvena-render's lines that are not warnings or progress: what it says of the failure.
QStringList failureLines(const QString &err) {
    QStringList lines;
    for (const QString &l : err.split('\n'))
        if (l.startsWith(QLatin1String("corvena-render: ")) &&
            !l.startsWith(QLatin1String("corvena-render: warning: ")) && !l.contains(" % after "))
            lines << l;
    return lines;
}

// Runs corvena-render on path under the limits; a picture, or one clear line naming the file.
void expectBoundedRun(const QString &path, const QString &out) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit in the address-space limit";
#endif
    // The limit is set in a shell that then becomes the renderer; --import-timeout bounds
    // the whole run, drawing included.
    const ProgramRun r =
        runProgram("/bin/sh",
                   {"-c", "ulimit -v 4000000 && exec \"$0\" \"$@\"", RENDER_PROGRAM, path, "-o",
                    out, "--size", "320x240", "--import-timeout", "50"},
                   QProcessEnvironment::systemEnvironment(), QString(), 60000);
    ASSERT_NE(r.exitCode, -1) << "did not finish within 60 s";
    ASSERT_NE(r.exitCode, -2) << "crashed:\n" << qPrintable(r.err);
    if (r.exitCode == 0) {
        EXPECT_TRUE(QFile::exists(out));
        return;
    }
    EXPECT_TRUE(r.exitCode == 3 || r.exitCode == 4) << r.exitCode << "\n" << qPrintable(r.err);
    const QStringList lines = failureLines(r.err);
    ASSERT_EQ(lines.size(), 1) << qPrintable(r.err);
    EXPECT_TRUE(lines[0].contains(path)) << qPrintable(lines[0]);
    EXPECT_FALSE(QFile::exists(out));
}

TEST_P(DrawingBudget, EndsWithAPictureOrOneClearLineUnderA4GbLimit) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString path = tmp.filePath(GetParam().file);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(GetParam().text);
    }
    expectBoundedRun(path, tmp.filePath("out.png"));
}

INSTANTIATE_TEST_SUITE_P(Programs, DrawingBudget, ::testing::ValuesIn(declarations),
                         [](const auto &p) { return std::string(p.param.name); });

// The default graph's splat exported at 6 and 8 times 1280x800 (7680x4800, 10240x6400) under
// the same limit: the splat's images in memory of the frame made on the CPU threw bad_alloc
// through the frame at 8 (an abort), and at 6 the driver then ran out of room compiling the
// relief's shader (a segfault). A picture, or status 4 and one line saying what failed.
TEST(DrawingBudgetScaled, AnExportAtAHighScaleEndsWithAPictureOrOneClearLine) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit in the address-space limit";
#endif
    for (const char *scale : {"6", "8"}) {
        SCOPED_TRACE(std::string("--scale ") + scale);
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        const QString out = tmp.filePath("out.png");
        const ProgramRun r =
            runProgram("/bin/sh",
                       {"-c", "ulimit -v 4000000 && exec \"$0\" \"$@\"", RENDER_PROGRAM,
                        CORVENA_SOURCE_DIR "/examples/default.graphml", "-o", out, "--size",
                        "1280x800", "--scale", scale, "--interactor", "GraphSplattingInteractor"},
                       QProcessEnvironment::systemEnvironment(), QString(), 120000);
        ASSERT_NE(r.exitCode, -1) << "did not finish within 120 s";
        ASSERT_NE(r.exitCode, -2) << "crashed:\n" << qPrintable(r.err);
        if (r.exitCode == 0) {
            EXPECT_TRUE(QFile::exists(out));
            continue;
        }
        EXPECT_EQ(r.exitCode, 4) << qPrintable(r.err);
        EXPECT_EQ(failureLines(r.err).size(), 1) << qPrintable(r.err);
        EXPECT_FALSE(QFile::exists(out));
    }
}

// The files the importers once crashed or hung on, relative to the corpus folder.
std::vector<std::string> corpusFiles() {
    std::vector<std::string> files;
    const std::filesystem::path root = CORVENA_SOURCE_DIR "/tests/core/import/corpus";
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files.push_back(entry.path().lexically_relative(root).string());
    std::sort(files.begin(), files.end());
    return files;
}

class CorpusFileDrawn : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusFileDrawn, EndsWithAPictureOrOneClearLineUnderA4GbLimit) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    expectBoundedRun(QStringLiteral(CORVENA_SOURCE_DIR "/tests/core/import/corpus/") +
                         QString::fromStdString(GetParam()),
                     tmp.filePath("out.png"));
}

INSTANTIATE_TEST_SUITE_P(Programs, CorpusFileDrawn, ::testing::ValuesIn(corpusFiles()),
                         [](const auto &p) {
                             std::string name = p.param;
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
