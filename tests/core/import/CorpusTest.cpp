// Hostile input for the importers: every file under corpus/ (the fuzzers' crashers and
// hand-made cases) and generated inputs too large to keep in the tree. Each import must end
// in a graph with finite positions or in an error naming the file, never in a crash.
#include <corvena/Property.h>
#include <corvena/io/GraphImport.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

using namespace cvn;

namespace {

// Feeds damaged, oversized and odd graph files to importGraph and checks the shape of each result.
// The stored files and the generated ones go through the same helper, expectGraphOrError, and the
// generated table can also demand a graph or an error. A separate test builds large files and
// cancels their import through the progress callback. The path below comes from the source tree
// set at build time, so the tests read the corpus in place whatever the working directory is.
const QString corpusDir = QStringLiteral(CORVENA_SOURCE_DIR "/tests/core/import/corpus");

// A result has two accepted forms: no graph and an error holding the path, or a graph with no
// error, at least one node and a finite layout. The early return keeps the null graph from being
// dereferenced below. A failing ASSERT leaves only this helper, so a caller's loop goes on to its
// next file.
void expectGraphOrError(const std::string &path) {
    const ImportResult r = importGraph(path);
    // No options are passed here, so there is no callback that could ask for a cancel.
    ASSERT_FALSE(r.cancelled) << path;
    if (!r.ok()) {
        EXPECT_EQ(r.graph, nullptr) << path;
        EXPECT_NE(r.error.find(path), std::string::npos) << r.error;
        return;
    }
    EXPECT_TRUE(r.error.empty()) << path << ": " << r.error;
    const Graph &g = *r.graph;
    EXPECT_GT(g.numberOfNodes(), 0u) << path;
    const auto *layout = g.findProperty<LayoutProperty>(viewprop::Layout);
    ASSERT_NE(layout, nullptr) << path;
    // ASSERT stops at the first bad node; EXPECT would print a line for every one of them in a
    // large graph.
    for (node n : g.nodes())
        ASSERT_TRUE(layout->getNodeValue(n).isFinite()) << path << ": node " << n.id;
}

TEST(ImportCorpus, EveryFileGivesAGraphOrAnError) {
    QStringList files;
    for (QDirIterator it(corpusDir, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next();
    files.sort();
    // One folder per format, and at least the regression cases.
    for (const char *format : {"graphml", "gexf", "gml", "net", "edges", "csv"})
        EXPECT_TRUE(QDir(corpusDir + "/" + format).exists()) << format;
    ASSERT_GE(files.size(), 5);
    for (const QString &f : files) {
        SCOPED_TRACE(f.toStdString());
        expectGraphOrError(f.toStdString());
    }
}

// A 4,000-character entity referenced 600,000 times used to build a 2 GB string (and, in
// GraphML, a warning per reference): declared entities are refused with one message.
TEST(ImportCorpus, EntityAmplificationIsRefusedWithOneMessage) {
    for (const char *file :
         {"graphml/entity-amplification.graphml", "gexf/entity-amplification.gexf"}) {
        SCOPED_TRACE(file);
        const std::string path = (corpusDir + "/" + file).toStdString();
        const ImportResult r = importGraph(path);
        EXPECT_FALSE(r.ok());
        EXPECT_NE(r.error.find("declares XML entities"), std::string::npos) << r.error;
        EXPECT_NE(r.error.find(path + ": line 4: "), std::string::npos) << r.error; // the DTD's end
        EXPECT_TRUE(r.warnings.empty()) << r.warnings.size() << " warnings";
    }
}

// Reserves the whole length first, so the appends do not reallocate; n of 0 gives an empty string.
std::string repeat(const std::string &s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

// One generated file. The content is a function, so that a text of 10 MB exists only while its own
// case is being written.
struct Generated {
    const char *file;
    std::function<std::string()> content;
    // Either accepts both forms that expectGraphOrError allows; Error and Graph each demand one of
    // them. Inside this struct the enumerator Graph hides the class of that name.
    enum Outcome { Either, Error, Graph } outcome;
};

const Generated generated[] = {
    {"deep-nesting.graphml",
     [] {
         // The 100,000 opening and closing tags balance, so depth is the only thing unusual about
         // this XML.
         return "<graphml><graph><node id=\"a\"/>" + repeat("<x>", 100000) +
                repeat("</x>", 100000) + "</graph></graphml>\n";
     },
     Generated::Either},
    {"deep-nesting.gexf",
     [] {
         return "<gexf><graph><nodes><node id=\"a\">" + repeat("<x>", 100000) +
                repeat("</x>", 100000) + "</node></nodes></graph></gexf>\n";
     },
     Generated::Either},
    {"deep-list.gml",
     [] {
         return "graph [ node [ id 1 ] a " + repeat("[ b ", 100000) + repeat("] ", 100000) + "]\n";
     },
     Generated::Either},
    {"deep-graphics.gml",
     [] {
         // The same nesting, but inside a node's graphics; the last three brackets close graphics,
         // node and graph.
         return "graph [ node [ id 1 graphics [ x 1 y 2 a " + repeat("[ b ", 100000) +
                repeat("] ", 100000) + "] ] ]\n";
     },
     Generated::Either},
    // igraph's scanner takes time that grows with the square of a word's length (a 70 MB key:
    // hours); words past 4 KiB are refused before it sees them.
    {"long-key.gml", [] { return "graph [ node [ id 1 " + std::string(5 << 20, 'k') + " 1 ] ]\n"; },
     Generated::Error},
    {"huge-numbers.gml",
     [] {
         return "graph [ node [ id 1 graphics [ x 1e400 y -1e400 w 1e39 ] ] node [ id 2 "
                "graphics [ x 3.4e38 y 3.4e38 ] ] node [ id 99999999999999999999 ] edge [ "
                "source 1 target 2 graphics [ Line [ point [ x 1e308 y 1e999 ] ] ] ] ]\n";
     },
     Generated::Either},
    {"huge-numbers.edges",
     [] {
         return "[nodes]\na 1e999 0\nb 3.4e38 3.4e38 1e39\nc -3.4e38 -3.4e38\n[edges]\na b "
                "1e999\nb c -1e999\n99999999999999999999999 1\n";
     },
     Generated::Graph},
    {"huge-numbers.net",
     [] {
         return "*Vertices 3\n1 \"a\" 1e400 1e400 0\n2 \"b\" 3.4e38 -3.4e38 0\n3 \"c\" 0 0 "
                "0\n*Edges\n1 2 1e999\n2 3\n";
     },
     Generated::Either},
    {"huge-vertex-count.net", [] { return std::string("*Vertices 99999999999999999999\n"); },
     Generated::Error},
    // A quote never closed would make the rest of the file one field: a row is refused past
    // 64 MB.
    {"unclosed-quote-over-65-megabytes.csv",
     [] { return "Source,Target\nA,\"" + repeat("B,C\n", 65 << 18) + "\n"; }, Generated::Error},
    // Ten thousand columns of one row each: attributes cost the values given.
    {"wide-table.csv",
     [] {
         std::string header = "source,target", row = "a,b";
         for (int i = 0; i < 10000; ++i) {
             header += ",c" + std::to_string(i);
             row += "," + std::to_string(i);
         }
         return header + "\n" + row + "\n";
     },
     Generated::Graph},
    // The count past a 255-byte read buffer, and spellings that a lax scan would miss.
    {"vertex-count-past-255-bytes.net",
     [] { return "*Vertices" + std::string(247, ' ') + "4294967297\n*Edges\n1 2\n"; },
     Generated::Error},
    {"vertex-count-with-sign.net", [] { return std::string("*Vertices +99999999999\n"); },
     Generated::Error},
    {"vertex-count-after-vertical-tab.net",
     [] { return std::string("*Vertices\v\f0099999999999\n"); }, Generated::Error},
    {"long-vertex-line.net",
     [] { return "*Vertices 2\n1 \"" + std::string(10 << 20, 'a') + "\" 0 0\n*Edges\n1 2\n"; },
     Generated::Graph},
    {"huge-numbers.gexf",
     [] {
         return "<gexf><graph><nodes><node id=\"a\"><viz:position x=\"1e400\" y=\"3e38\"/>"
                "</node><node id=\"b\"><viz:position x=\"3.4e38\" y=\"-3.4e38\"/><viz:size "
                "value=\"1e999\"/></node></nodes><edges><edge source=\"a\" target=\"b\" "
                "weight=\"1e999\"/></edges></graph></gexf>\n";
     },
     Generated::Either},
    {"long-line.edges", [] { return "1 2\n" + std::string(10 << 20, 'x') + " 3\n4 5\n"; },
     Generated::Graph},
    {"long-separator-line.edges", [] { return "1 2\n" + std::string(10 << 20, ' ') + "\n"; },
     Generated::Graph},
    {"nul-bytes.edges", [] { return std::string("1 2\n\0\0\0 3\n", 10); }, Generated::Error},
    // Past the first 4 KiB, which is all the binary check looks at.
    {"late-nul-bytes.edges", [] { return repeat("1 2\n", 2000) + std::string("a\0b c\0d\n", 8); },
     Generated::Either},
    {"late-nul-bytes.graphml",
     [] {
         return "<graphml><graph>" + repeat("<node id=\"n\"/>", 1) +
                repeat("<!-- padding -->", 400) + std::string("<node id=\"a\0b\"/>", 16) +
                "</graph></graphml>\n";
     },
     Generated::Error},
    {"late-nul-bytes.gml",
     [] {
         return "graph [ " + repeat("comment \"padding\" ", 400) +
                std::string("node [ id 1 label \"a\0b\" ] ]\n", 28);
     },
     Generated::Either},
    {"invalid-utf8.graphml",
     [] {
         return "<graphml><key id=\"l\" for=\"node\" attr.name=\"label\" attr.type=\"string\"/>"
                "<graph><node id=\"\xff\xfe\"><data key=\"l\">\xc3\x28\xed\xa0\x80</data>"
                "</node></graph></graphml>\n";
     },
     Generated::Error},
    {"invalid-utf8.gexf",
     [] {
         return "<gexf><graph><nodes><node id=\"\xc3\x28\" label=\"\xff\"/></nodes></graph>"
                "</gexf>\n";
     },
     Generated::Error},
    {"invalid-utf8.edges", [] { return std::string("\xc3\x28 \xff\xfe\n\xed\xa0\x80 a\n"); },
     Generated::Graph},
    {"invalid-utf8.gml",
     [] { return std::string("graph [ node [ id 1 label \"\xc3\x28\xff\" ] ]\n"); },
     Generated::Either},
    {"invalid-utf8.net",
     [] { return std::string("*Vertices 2\n1 \"\xff\xfe\"\n2 \"\xc3\x28\"\n"); },
     Generated::Either},
};

TEST(ImportCorpus, GeneratedHostileInputs) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    for (const Generated &c : generated) {
        SCOPED_TRACE(c.file);
        const std::string path = tmp.filePath(QString::fromLatin1(c.file)).toStdString();
        {
            // The inner block closes the file, and so flushes it, before the import opens it.
            // Binary mode and a write by length keep NUL bytes and line ends as generated.
            std::ofstream out(path, std::ios::binary);
            const std::string text = c.content();
            out.write(text.data(), std::streamsize(text.size()));
            ASSERT_TRUE(out.good());
        }
        expectGraphOrError(path);
        // The helper returns nothing, so a case with a fixed outcome is imported a second time to
        // look at ok().
        if (c.outcome != Generated::Either) {
            const ImportResult r = importGraph(path);
            EXPECT_EQ(r.ok(), c.outcome == Generated::Graph) << r.error;
        }
    }
}

// One element of 10^6 attributes, or 200,000 namespace declarations and as many prefixed
// attributes, took the duplicate check and the prefix lookup hours: each name was compared
// with all before it. Qt's reader, for files in other encodings, does the same inside: files
// for it are refused past 1,000. Each import runs in a child that an alarm ends after a
// minute; read in linear time, they take about a second.
TEST(ImportCorpus, ElementsWithAMillionAttributesAreReadInLinearTime) {
    const auto attributes = [](const char *prefix, size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i)
            s += std::string(" ") + prefix + std::to_string(i) + "=\"u\"";
        return s;
    };
    const std::string million = attributes("a", 1000000);
    const struct {
        const char *file;
        std::string text;
        const char *error; // null: a graph
    } cases[] = {
        {"attributes.graphml",
         "<graphml><graph><node id=\"n\"" + million + "/></graph></graphml>\n", nullptr},
        {"attributes.gexf",
         "<gexf><graph><nodes><node id=\"n\"" + million + "/></nodes></graph></gexf>\n", nullptr},
        {"namespaces.graphml",
         "<graphml" + attributes("xmlns:p", 200000) + "><graph><node id=\"n\"" +
             [] {
                 std::string s;
                 for (int i = 0; i < 200000; ++i)
                     s += " p" + std::to_string(i) + ":a=\"\"";
                 return s;
             }() +
             "/></graph></graphml>\n",
         nullptr},
        {"attributes-latin1.graphml",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<graphml><graph>\n<node id=\"n\"" +
             million + "/></graph></graphml>\n",
         ": line 3: more than 1,000 attributes on one element"},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir tmp;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = tmp.filePath(c.file).toStdString();
        {
            std::ofstream out(path, std::ios::binary);
            out << c.text;
        }
        EXPECT_EXIT(
            {
                ::alarm(60);
                const ImportResult r = importGraph(path);
                const bool expected = c.error ? r.error.find(c.error) != std::string::npos
                                              : r.ok() && r.graph->numberOfNodes() == 1;
                std::fprintf(stderr, "%s\n", r.error.c_str());
                tmp.remove(); // the child wrote its own copy and skips destructors
                std::_Exit(expected ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// A large file cancelled at the first report of the reading stage: the import stops there,
// early in the file (a GML file was read whole by igraph before anything could cancel it),
// without another report and without a graph.
TEST(ImportCancel, AtTheFirstReadingReportOfALargeFile) {
    QTemporaryDir tmp;
    struct Case {
        const char *name;
        std::function<void(std::ofstream &)> write;
    } cases[] = {
        {"million.edges",
         [](std::ofstream &out) {
             // The product passes 2^32 from i = 542,363 on; unsigned arithmetic wraps by
             // definition, so the file is the same on every run, and the modulo keeps each end
             // below 50,000. Line i = 7 reads "7 5433".
             for (unsigned i = 0; i < 1000000; ++i)
                 out << i % 50000 << ' ' << (i * 7919u) % 50000 << '\n';
         }},
        {"large.gml",
         [](std::ofstream &out) {
             out << "graph [\n";
             // Ids 0 to 49,999 are all declared, so every edge end written below names an existing
             // node.
             for (unsigned i = 0; i < 50000; ++i)
                 out << "  node [ id " << i << " label \"n" << i << "\" ]\n";
             for (unsigned i = 0; i < 300000; ++i)
                 out << "  edge [ source " << i % 50000 << " target " << (i * 7919u) % 50000
                     << " ]\n";
             out << "]\n";
         }},
        // The XML readers report every 65,536 elements: enough of them to be early.
        {"large.graphml",
         [](std::ofstream &out) {
             out << "<graphml><graph>\n";
             for (unsigned i = 0; i < 50000; ++i)
                 out << "<node id=\"" << i << "\"/>\n";
             // With a million edges, the first 65,536 elements are about 6% of the file's
             // elements, which leaves room under the 0.1 limit checked below.
             for (unsigned i = 0; i < 1000000; ++i)
                 out << "<edge source=\"" << i % 50000 << "\" target=\"" << (i * 7919u) % 50000
                     << "\"/>\n";
             out << "</graph></graphml>\n";
         }},
        {"large.gexf",
         [](std::ofstream &out) {
             out << "<gexf><graph><nodes>\n";
             for (unsigned i = 0; i < 50000; ++i)
                 out << "<node id=\"" << i << "\"/>\n";
             out << "</nodes><edges>\n";
             for (unsigned i = 0; i < 1000000; ++i)
                 out << "<edge source=\"" << i % 50000 << "\" target=\"" << (i * 7919u) % 50000
                     << "\"/>\n";
             out << "</edges></graph></gexf>\n";
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.filePath(c.name).toStdString();
        {
            std::ofstream out(path);
            c.write(out);
        }
        ImportOptions options;
        int callsAfterCancel = 0;
        bool cancelled = false;
        double cancelledAt = -1;
        // Returning false asks the import to stop. The call that cancels is not counted; any later
        // one is, and gets false again. Reports with fraction 0 are let through, so the cancel
        // falls after some of the file has been read.
        options.progress = [&](double fraction, const std::string &stage) {
            if (cancelled) {
                ++callsAfterCancel;
                return false;
            }
            if (stage == "reading" && fraction > 0) {
                cancelled = true;
                cancelledAt = fraction;
            }
            return !cancelled;
        };
        const ImportResult r = importGraph(path, options);
        // Needed beside the next check: if no report came, cancelledAt would still be -1 and pass
        // as early.
        EXPECT_TRUE(cancelled) << "the reader never reported progress";
        EXPECT_LT(cancelledAt, 0.1) << "the first report came late in the file";
        EXPECT_TRUE(r.cancelled);
        // A cancel is a third outcome, told by its flag alone: no error text and no graph.
        EXPECT_TRUE(r.error.empty()) << r.error;
        EXPECT_EQ(r.graph, nullptr);
        EXPECT_EQ(callsAfterCancel, 0);
    }
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv); // the GEXF and GraphML readers use Qt's file and XML classes
    ::testing::InitGoogleTest(&argc, argv);
    // The result is non-zero when a test fails, and app lives until all of them have run.
    return RUN_ALL_TESTS();
}
