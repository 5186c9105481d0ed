// The GraphML and GEXF readers' own XML tokenizer against Qt's reader, which it replaced for
// UTF-8 files and which still reads the others: both must give the same graph, warnings and
// errors with their lines. And the tokenizer alone: the same tokens whatever pieces the file
// arrives in; and the index of their ids.
#include "XmlTokenizer.h"
#include "ImportInternal.h"
#include "StringIndex.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTextCodec>

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

using namespace cvn;

namespace {

// Whatever a reader puts out, kept together so that describe can turn two runs into texts and
// compare them at once.
struct Read {
    bool ok = false;
    io::ReadError err;
    std::vector<std::string> warnings;
    io::RawGraph g;
};

using Reader = bool (*)(const std::string &, io::RawGraph &, io::ReadError &,
                        std::vector<std::string> &, io::Progress &);

// Calls a reader directly instead of through importGraph, so the test and not the file decides
// which of the two tokenizers does the work.
Read readWith(Reader reader, const std::string &path) {
    const ImportOptions options;
    io::Progress progress(options);
    Read r;
    r.ok = reader(path, r.g, r.err, r.warnings, progress);
    return r;
}

// What the readers give, as text: a difference shows as a line of a diff. A failed read's
// graph is dropped by the import, so only its message and warnings count.
std::string describe(const Read &r) {
    std::ostringstream out;
    // The line is printed for good reads too, where the cases expect it to be 0.
    out << (r.ok ? "ok" : "failed") << " line " << r.err.line << ": " << r.err.message << "\n";
    for (const std::string &w : r.warnings)
        out << "warning " << w << "\n";
    if (!r.ok)
        return out.str();
    const io::RawGraph &g = r.g;
    out << g.nodeCount << " nodes:";
    // Brackets show empty labels and spaces at their ends, which would be lost in a failure
    // message otherwise.
    for (const std::string &l : g.labels)
        out << " [" << l << "]";
    out << "\nedges:";
    // Edges are written as pairs in the order in which they were read, so two readers that number
    // nodes or order edges differently do not compare equal.
    for (auto [s, t] : g.edges)
        out << " " << s << "-" << t;
    out << "\n";
    for (const io::RawAttribute &a : g.attributes) {
        // A missing text default prints as a dash and an empty one as nothing, so the two stay
        // apart.
        out << a.name << (a.onNodes ? " on nodes" : " on edges") << " default " << a.numberDefault
            << "/" << a.textDefault.value_or("-") << ":";
        // Values are pairs of an index and a value, so an element without a value of its own
        // leaves no entry here and falls under the default printed above.
        for (auto [i, v] : a.numbers)
            out << " " << i << "=" << v;
        for (const auto &[i, v] : a.texts)
            out << " " << i << "=[" << v << "]";
        out << "\n";
    }
    // The positions are two parallel arrays: y must be at least as long as x.
    for (size_t i = 0; i < g.x.size(); ++i)
        out << "at " << g.x[i] << "," << g.y[i] << " ";
    // Bends are compared by their number for each entry, not by their coordinates.
    for (const auto &b : g.bends)
        out << "bends " << b.size() << " ";
    for (const auto &l : g.edgeLabels)
        out << "edge label [" << l << "] ";
    return out.str();
}

const std::string head = "<graphml><key id=\"l\" for=\"node\" attr.name=\"label\" "
                         "attr.type=\"string\"/><key id=\"w\" for=\"edge\" attr.name=\"weight\" "
                         "attr.type=\"double\"/><graph>";

// One document with its expected outcome, used for both GraphML and GEXF. The expectations are
// those for the own tokenizer; asQt adds the comparison with Qt's reader.
struct Case {
    const char *name;
    // A std::string, as many texts are joined from head and from names of thousands of characters.
    std::string text;
    const char *error; // part of the message; empty: a graph
    // The line of the error, from 1; 0 in the cases that give a graph.
    long line;
    // Qt's reader gave another line: its input filter dropped a comment's line breaks, and its
    // decoder met bad UTF-8 a block ahead, before the elements in front of it were read.
    bool asQt = true;
};

// What the tokenizer handles itself, with the message and line Qt's reader gives.
const Case cases[] = {
    {"entities and character references",
     head + "<node id=\"a&amp;&lt;&gt;&quot;&apos;&#65;&#x42;\"><data key=\"l\">x&amp;y&#233;"
            "&#x1F600;</data></node></graph></graphml>",
     "", 0},
    {"CDATA, comments and instructions in kept text",
     head + "<node id=\"a\"><data key=\"l\">p<![CDATA[<&>]]>q<!-- c -->r<?pi x?>s</data></node>"
            "</graph></graphml>",
     "", 0},
    {"comments in odd places",
     "<!-- first -->\n<?xml-stylesheet x?>" + head +
         "<!-- x --><node id=\"a\"><!-- y --><data key=\"l\"><!-- z -->v</data><!----></node>"
         "</graph></graphml><!-- after -->\n",
     "", 0},
    {"children's text in a value",
     head + "<node id=\"a\"><data key=\"l\">a<b>c<d>e</d><f/></b>g</data></node></graph></graphml>",
     "", 0},
    {"line ends and white space in values",
     head + "\r\n<node\r\n id=\"a\r\nb\tc\">\r\n<data key=\"l\">x\r\ny\ry</data></node>\r\r"
            "<edge source=\"q\" target=\"q\"/></graph></graphml>",
     "undeclared node 'q'", 9},
    {"namespaces and odd spacing",
     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<!DOCTYPE graphml [\n"
     "<!ELEMENT graphml ANY> <!-- ]> -->\n]>\n<graphml xmlns=\"http://graphml.graphdrawing.org/"
     "xmlns\" xmlns:y=\"http://www.yworks.com/xml/graphml\"><graph  ><node   id = 'a' y:z=\"1\" "
     "xml:lang=\"en\"><y:Foo/></node ><node id=\"b\"\n/></graph ></graphml >",
     "", 0},
    {"edges before their nodes",
     head + "<edge source=\"b\" target=\"a\"><data key=\"w\">2</data></edge><node id=\"a\"/>"
            "<edge source=\"a\" target=\"b\"/><node id=\"b\"/></graph></graphml>",
     "", 0},
    {"a forward reference never resolved",
     head + "\n<edge source=\"a\" target=\"b\"/>\n<edge source=\"a\"\n target=\"zz\"/>\n"
            "<node id=\"a\"/><node id=\"b\"/></graph></graphml>",
     "undeclared node 'zz'", 4},
    {"a value that is no number",
     head + "\n<node id=\"a\"/><edge source=\"a\" target=\"a\"><data key=\"w\">\n heavy\n</data>"
            "</edge></graph></graphml>",
     "", 0},
    {"a node's end inside its graphics",
     "<graphml xmlns:y=\"http://www.yworks.com/xml/graphml\"><key id=\"g\" for=\"node\" "
     "yfiles.type=\"nodegraphics\"/><graph><node id=\"a\"><data key=\"g\"><y:node/><y:Geometry "
     "x=\"1\" y=\"2\" width=\"4\" height=\"6\"/></data></node></graph></graphml>",
     "", 0},
    {"an element name Qt's reader refuses", head + "<node id=\"a\"><k$x/></node></graph></graphml>",
     "Invalid XML name.", 1},
    {"mismatched tags", head + "\n<node id=\"a\">\n</nod>\n</graph></graphml>",
     "Opening and ending tag mismatch.", 3},
    {"an unclosed tag", head + "\n<node id=\"a\">\n<node id=\"b\"/>\n</graph></graphml>\n",
     "Opening and ending tag mismatch.", 4},
    {"a truncated file", head + "\n<node id=\"a\"/>\n", "Premature end of document.", 3},
    {"a truncated tag", head + "\n<node id=\"a", "Premature end of document.", 2},
    {"a truncated comment", head + "\n<node id=\"a\"/><!-- x\n", "Premature end of document.", 3,
     false},
    {"an undeclared entity", head + "<node id=\"a\"><data key=\"l\">x&foo;y</data></node>\n",
     "Entity 'foo' not declared.", 1},
    {"a bare ampersand", head + "<node id=\"a\">\n x & y </node></graph></graphml>",
     "Expected '#' or '[a-zA-Z]', but got ' '.", 2},
    {"a surrogate reference", head + "<node id=\"a\">\n<data key=\"l\">&#xD800;</data></node>",
     "Invalid character reference.", 2},
    {"a redefined attribute", head + "<node id=\"a\"\n id=\"b\"/></graph></graphml>",
     "Attribute 'id' redefined.", 2},
    {"a redefined attribute among many",
     head + "<node id=\"a\"" +
         [] {
             std::string s;
             // Forty attributes but thirty names: a0 to a29 are new, and i = 30 gives a0 again.
             // The first repeat comes late, so it has to be found among many names, and the
             // message must name a0 and not a later repeat.
             for (int i = 0; i < 40; ++i)
                 s += " a" + std::to_string(i % 30) + "=\"1\"";
             return s;
         }() +
         "/></graph></graphml>",
     "Attribute 'a0' redefined.", 1},
    {"a prefix out of its scope",
     head + "<node id=\"a\"><y:a xmlns:y=\"u\"><y:b xmlns:y=\"v\"/></y:a>\n<y:c/></node>"
            "</graph></graphml>",
     "Namespace prefix 'y' not declared", 2},
    // Qt's reader called every long name an attribute's.
    {"a long element name", head + "<node id=\"a\">\n<" + std::string(5000, 'n') + "/></node>",
     "an element name of more than 4 KiB", 2},
    {"a long end tag name", head + "<node id=\"a\">\n</" + std::string(5000, 'n') + ">",
     "an element name of more than 4 KiB", 2},
    {"a long instruction name", head + "\n<?" + std::string(5000, 'n') + " x?>",
     "a processing instruction's name of more than 4 KiB", 2},
    {"a long attribute name", head + "<node\n" + std::string(5000, 'n') + "=\"1\"/>",
     "Length of XML attribute name exceeds implementation limits", 2},
    {"'<' in a value", head + "<node id=\"a<b\"/></graph></graphml>", "Unexpected '<'.", 1},
    {"an unquoted value", head + "<node id=a/></graph></graphml>",
     "Expected ''' or '\"', but got '[a-zA-Z]'.", 1},
    {"attributes without space", head + "<node id=\"a\"key=\"b\"/></graph></graphml>",
     "Expected '>' or '/', but got '[a-zA-Z]'.", 1},
    {"an undeclared prefix", head + "<node id=\"a\"><y:Foo/></node></graph></graphml>",
     "Namespace prefix 'y' not declared", 1},
    {"invalid UTF-8", head + "<node id=\"a\">\n\xc3\x28</node></graph></graphml>",
     "Encountered incorrectly encoded content.", 2, false},
    {"invalid UTF-8 before the root", "\xff<graphml/>", "Encountered incorrectly encoded content.",
     1},
    {"names as Qt's reader scans them",
     head + "<node id=\"a\"><data ke{=\"x\">1</data><a.b-c_d\xc3\xa9/></node></graph></graphml>",
     "", 0},
    {"a control character", head + "<node id=\"a\">\x01</node></graph></graphml>", "Unexpected ''.",
     1},
    {"']]>' in text", head + "<node id=\"a\">]]></node></graph></graphml>",
     "Sequence ']]>' not allowed in content.", 1},
    {"text before the root", "junk" + head + "</graph></graphml>", "Start tag expected.", 1},
    {"a second root", head + "<node id=\"a\"/></graph></graphml>\n<graphml/>\n",
     "Extra content at end of document.", 2},
    {"a late XML declaration", "\n<?xml version=\"1.0\"?>" + head + "</graph></graphml>",
     "XML declaration not at start of document.", 2},
    {"another XML version", "<?xml version=\"2.0\"?>" + head + "</graph></graphml>",
     "Unsupported XML version.", 1},
    {"declared entities",
     "<?xml version=\"1.0\"?>\n<!DOCTYPE graphml [\n<!ENTITY big \"xx\">\n]>\n" + head +
         "</graph></graphml>",
     "declares XML entities", 4},
};

class XmlPaths : public ::testing::Test {
protected:
    // Returns the path for the readers. The same name again replaces the earlier file, which lets
    // a table of cases share one file. Binary mode keeps \r\n and bad UTF-8 bytes as the case has
    // them.
    std::string write(const std::string &name, const std::string &text) {
        const std::string path = dir_.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    QTemporaryDir dir_;
};

// GEXF on the same tokenizer: what its reader asks of it beyond GraphML's.
const Case gexfCases[] = {
    {"declarations, values and forward edges",
     "<gexf xmlns:viz=\"v\"><graph><attributes class=\"Node\"><attribute id=\"0\" title=\"w\" "
     "type=\"Double\">"
     "<default>2.5</default></attribute><attribute id=\"1\" title=\"t\" type=\"string\"/>"
     "</attributes><attributes class=\"other\"/><edges><edge source=\"b\" target=\"a\" "
     "weight=\" 2 \"/></edges><nodes><node id=\"a\" label=\"A&amp;\"><attvalues><attvalue "
     "for=\"0\" value=\"-1.25\"/><attvalue for=\"1\" value=\"x\"/><attvalue for=\"9\"/>"
     "</attvalues><viz:position x=\"1e3\" y=\"-.5\"/><viz:color r=\"1\" g=\"2\" b=\"x\"/>"
     "</node><node id=\"b\"/></nodes></graph></gexf>",
     "", 0},
    {"a child in a default",
     "<gexf><graph><attributes class=\"node\"><attribute id=\"0\" type=\"double\">\n"
     "<default>2<b/></default></attribute></attributes></graph></gexf>",
     "Expected character data.", 2},
    {"an edge to no node",
     "<gexf><graph><nodes><node id=\"a\"/></nodes><edges>\n<edge source=\"a\" "
     "target=\"zz\"/></edges></graph></gexf>",
     "unknown node 'zz'", 2},
};

// Runs a table through the fast reader and checks it twice: against Qt's reader, which shows any
// difference in the graph or warnings, and against the table, which would show an error that both
// readers share. The checks are EXPECTs, so one failing case does not hide the next.
void expectCases(const Case *begin, const Case *end, Reader fastReader, Reader qtReader,
                 const std::function<std::string(const std::string &)> &write) {
    for (const Case *c = begin; c != end; ++c) {
        SCOPED_TRACE(c->name);
        const std::string path = write(c->text);
        const Read fast = readWith(fastReader, path);
        // Without asQt the readers may differ in the line, so the table alone decides for the fast
        // one.
        if (c->asQt) {
            EXPECT_EQ(describe(fast), describe(readWith(qtReader, path)));
        }
        // The first character of the error text is the terminator when a graph is expected, so
        // !*c->error is true just for the cases that must succeed.
        EXPECT_EQ(fast.ok, !*c->error) << fast.err.message;
        // For a case without an error text find gives 0 and not npos, so this line passes and the
        // check of ok above does the work.
        EXPECT_NE(fast.err.message.find(c->error), std::string::npos) << fast.err.message;
        EXPECT_EQ(fast.err.line, c->line);
    }
}

TEST_F(XmlPaths, TokenizerAndQtReaderAgree) {
    // Makes a writer bound to one file name, so expectCases needs to know neither the fixture nor
    // the extension. The inner lambda copies this and the pointer to a string literal, so it stays
    // valid after the outer one returns.
    const auto to = [this](const char *file) {
        return [this, file](const std::string &text) { return write(file, text); };
    };
    expectCases(std::begin(cases), std::end(cases), io::readGraphML, io::readGraphMLWithQt,
                to("case.graphml"));
    expectCases(std::begin(gexfCases), std::end(gexfCases), io::readGexf, io::readGexfWithQt,
                to("case.gexf"));
}

// Real files hold combinations that the tables do not. No outcome is written down for them: Qt's
// reader is the reference, and a file that both refuse in the same way passes too.
TEST_F(XmlPaths, ExamplesAndCorpusReadTheSame) {
    const struct {
        const char *extension;
        Reader fast, qt;
    } formats[] = {{"graphml", io::readGraphML, io::readGraphMLWithQt},
                   {"gexf", io::readGexf, io::readGexfWithQt}};
    for (const auto &f : formats) {
        // Counts over both directories of a format, for the check after the loops.
        int files = 0;
        const QString corpus = QStringLiteral("/tests/core/import/corpus/") + f.extension;
        for (const QString &dir : {QStringLiteral("/examples"), corpus}) {
            for (QDirIterator it(QStringLiteral(CORVENA_SOURCE_DIR) + dir,
                                 {QStringLiteral("*.") + f.extension}, QDir::Files,
                                 QDirIterator::Subdirectories);
                 it.hasNext(); ++files) {
                // Moves the iterator on, so it must be called once for each round; hasNext in the
                // loop's head does not move it.
                const std::string path = it.next().toStdString();
                SCOPED_TRACE(path);
                const Read fast = readWith(f.fast, path), qt = readWith(f.qt, path);
                // Qt's decoder finds bad UTF-8 a block ahead, before the elements in front of it.
                if (qt.err.message == "Encountered incorrectly encoded content.") {
                    // The fast reader may go further before it fails, or meet another error first,
                    // so its message and line are not compared; it must still refuse the file.
                    EXPECT_FALSE(fast.ok);
                } else {
                    EXPECT_EQ(describe(fast), describe(qt));
                }
            }
        }
        // A wrong directory would give the iterator nothing to visit, and the test would pass
        // without reading a file. At least three files of each format rule that out.
        EXPECT_GE(files, 3) << f.extension;
    }
}

// Files in another encoding go to Qt's reader and read as their UTF-8 twin does.
TEST_F(XmlPaths, OtherEncodingsFallBackToQt) {
    // The id and the label have letters beyond ASCII, all of them in Latin-1, so the three codecs
    // below can hold the same text. The edge names its target by such an id, so an id decoded in
    // two ways would show as an undeclared node. The line break in the value must survive as well.
    const std::string text = head + "<node id=\"\xc3\xa9t\xc3\xa9\"><data key=\"l\">"
                                    "\xc3\xa0 la\n</data></node><node id=\"b\"/><edge "
                                    "source=\"b\" target=\"\xc3\xa9t\xc3\xa9\"/></graph></graphml>";
    const std::string twin = describe(readWith(io::readGraphML, write("utf8.graphml", text)));
    // describe leaves out the graph of a failed read, so finding the label proves that the twin
    // was read. Otherwise the comparisons below could pass on equal failures.
    EXPECT_NE(twin.find("[\xc3\xa0 la\n]"), std::string::npos) << twin;
    const auto encoded = [&](const char *codec) { // UTF-16 with its byte order mark
        const QByteArray bytes =
            QTextCodec::codecForName(codec)->fromUnicode(QString::fromStdString(text));
        // The length is passed because UTF-16 text has zero bytes, and a string made from the
        // pointer alone would end at the first one.
        return std::string(bytes.constData(), size_t(bytes.size()));
    };
    const struct {
        const char *name;
        std::string text;
    } files[] = {
        {"latin1.graphml",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + encoded("ISO-8859-1")},
        {"utf16le.graphml", encoded("UTF-16LE")},
        {"utf16be.graphml", encoded("UTF-16BE")},
    };
    // Makes sure that the codec wrote the mark FF FE and then '<' as 3C 00. The explicit 4 keeps
    // the zero byte in the expected string; index 1 ties this check to the order of the table.
    EXPECT_EQ(files[1].text.substr(0, 4), std::string("\xff\xfe<\0", 4));
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(describe(readWith(io::readGraphML, write(f.name, f.text))), twin);
    }
}

// A device that gives at most `piece` bytes a read, so that every token is cut somewhere.
class Pieces : public QBuffer {
public:
    // The data goes in before open, as QBuffer takes no new data while it is open.
    Pieces(const QByteArray &data, qint64 piece) : piece_(piece) {
        setData(data);
        open(QIODevice::ReadOnly);
    }

protected:
    // QIODevice's read calls come down to this method, so the cap holds however the tokenizer
    // asks. A short read does not mean the end of the data; the next call goes on where it
    // stopped. A piece larger than the text changes nothing, which gives the uncut reading.
    qint64 readData(char *data, qint64 max) override {
        return QBuffer::readData(data, std::min(max, piece_));
    }

private:
    qint64 piece_;
};

// The tokens of a file, with their lines; the text of each <data>.
std::string tokens(const std::string &text, qint64 piece, long long limit = io::kMaxXmlToken) {
    Pieces device(QByteArray::fromStdString(text), piece);
    io::XmlTokenizer xml(device, limit);
    std::ostringstream out;
    std::string value;
    // End comes after the last token and after an error alike, so the loop needs no test for
    // errors; hasError tells the two apart afterwards.
    for (io::XmlTokenizer::Token t; (t = xml.next()) != io::XmlTokenizer::Token::End;) {
        if (t == io::XmlTokenizer::Token::EndElement) {
            // An empty element such as <y:c/> gives a start and an end token, so it appears as c
            // and then /c on the same line.
            out << "/" << xml.name() << "@" << xml.line() << " ";
            continue;
        }
        if (t == io::XmlTokenizer::Token::Dtd) {
            out << "dtd" << (xml.dtdDeclaresEntities() ? "+entities" : "") << "@" << xml.line()
                << " ";
            continue;
        }
        // What is left here is a start element. The name comes without its prefix, y:c as c, while
        // an attribute keeps its own, as y:b does; the declaration xmlns:y is not listed as an
        // attribute.
        out << xml.name();
        for (size_t i = 0; i < xml.attributeCount(); ++i)
            out << " " << xml.attributeName(i) << "=[" << xml.attributeValue(i) << "]";
        out << "@" << xml.line() << " ";
        // readElementText also takes the end tag, so a data element leaves no /data token and the
        // line printed is that of its end. A child such as <e/> is passed over inside the call and
        // gives no token either.
        if (xml.name() == "data" && xml.readElementText(value, true))
            out << "text[" << value << "]@" << xml.line() << " ";
    }
    if (xml.hasError())
        out << "error " << xml.errorString() << "@" << xml.line();
    return out.str();
}

TEST(XmlTokenizer, GivesTheSameTokensInPiecesOfAnySize) {
    // Thousands of line breaks, in plain text, a comment and CDATA, show whether lines are still
    // counted where the content is skipped or arrives in many reads.
    const std::string lines(3000, '\n');
    const std::string text =
        "\xef\xbb\xbf<?xml version=\"1.0\"?>\n<!DOCTYPE r [ <!-- ]> --> <!ENTITY e \"v\"> ]>\n"
        "<r xmlns:y=\"u\">\r\n<a y:b=\"1&amp;2\r\n3&#x20AC;\" c='\xc3\xa9'>" +
        std::string(5000, ' ') + lines + "<!--" + std::string(3000, '-') + lines +
        "--></a>\n<data>x&lt;\r\ny<![CDATA[]]]]>" + lines +
        "z<!-- ]]> --><e/>\xe2\x82\xac</data>"
        "<data/>\r<y:c\n/></r>\n";
    // The piece is far larger than the text, so this reading is never cut. It is checked against a
    // fixed string first and then serves as the reference for the cut ones.
    const std::string whole = tokens(text, 1 << 30);
    EXPECT_EQ(whole,
              "dtd+entities@2 r@3 a y:b=[1&2 3\xe2\x82\xac] c=[\xc3\xa9]@5 /a@6005 data@6006 "
              "text[x<\ny]]" +
                  lines + "z\xe2\x82\xac]@9007 data@9007 text[]@9007 c@9009 /c@9009 /r@9009 ");
    // One byte at a time cuts between any two bytes: inside the byte order mark, a reference, a
    // two-byte letter, the end of a comment. The larger sizes put the cuts elsewhere.
    for (qint64 piece : {1, 2, 3, 7, 64, 4093})
        EXPECT_EQ(tokens(text, piece), whole) << piece << " bytes a read";
    // An error cut anywhere is found with its line.
    const std::string bad = "<r>\n<a b=\"" + std::string(300, 'v') + "\xc3\x28\"/></r>";
    for (qint64 piece : {1, 5, 1 << 30})
        EXPECT_EQ(tokens(bad, piece), "r@1 error Encountered incorrectly encoded content.@2")
            << piece;
    // The declared encoding is seen however the declaration is cut.
    for (qint64 piece : {1, 1 << 30}) {
        Pieces latin1("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>", piece);
        // Asked before any call of next, so the encoding is known before a token is handed out and
        // the file can still go to Qt's reader.
        EXPECT_TRUE(io::XmlTokenizer(latin1).foreignEncoding()) << piece;
    }
}

// Tags and kept text past the limit refuse the file with one message; text, comments and CDATA
// that are skipped stream by without one.
TEST(XmlTokenizer, TagsAndKeptTextPastTheLimitAreRefused) {
    // With the limit of 1000 passed below, 1100 bytes are too many and the 900 of the first case
    // are not. Two of these in a row, where the content is skipped, pass the limit clearly.
    const std::string over(1100, 'v');
    const std::string refused =
        "error more than 1000 bytes in one tag or element text: not a graph file this reader "
        "can hold";
    // tokens keeps the text of data elements alone, so the same run of bytes is kept inside <data>
    // and skipped inside <a>. A comment inside <data> does not count towards the kept text.
    const struct {
        const char *name;
        std::string text;
        bool refused;
    } cases[] = {
        {"kept text under", "<r><data>" + std::string(900, 'v') + "</data></r>", false},
        {"kept text over", "<r><data>" + over + "</data></r>", true},
        {"kept CDATA over", "<r><data><![CDATA[" + over + "]]></data></r>", true},
        {"nested kept text over", "<r><data><label>" + over + "</label></data></r>", true},
        {"attribute over", "<r><node id=\"" + over + "\"/></r>", true},
        {"instruction over", "<?pi " + over + "?><r/>", true},
        {"skipped text", "<r><a>" + over + over + "</a></r>", false},
        {"comment", "<r><!--" + over + over + "--></r>", false},
        {"skipped CDATA", "<r><a><![CDATA[" + over + over + "]]></a></r>", false},
        {"comment in kept text", "<r><data>a<!--" + over + "-->b</data></r>", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // With 100 bytes a read the long texts arrive in many pieces, none of them near the limit,
        // so the size must be added up over the reads.
        for (qint64 piece : {1 << 30, 100}) {
            const std::string t = tokens(c.text, piece, 1000);
            // The message must be there exactly when the case says so; the other tokens are shown
            // on failure but not compared.
            EXPECT_EQ(t.find(refused) != std::string::npos, c.refused) << t;
        }
    }
}

// Ids of every shape the index files apart: numbers after the first key's prefix (in the array
// while they stay near the count), numbers with leading zeros, far numbers, other prefixes,
// short and long strings (in the table, the short ones held in their slots).
TEST(StringIndex, FindsWhatWasInsertedAndNothingElse) {
    std::vector<std::string> ids;
    for (unsigned i = 0; i < 30000; ++i) {
        const std::string n = std::to_string(i);
        // From i = 6 on, one round gives n6, n07, n800024, m9, ten x before 10, and an accented
        // letter before 11-11. No two ids are equal: n0 followed by digits never meets a plain
        // number, and the products start at 200006, above the largest plain number.
        switch (i % 6) {
        case 0:
            ids.push_back("n" + n);
            break;
        case 1:
            ids.push_back("n0" + n);
            break;
        case 2:
            // The u makes the product unsigned: the largest, 29996 * 100003 = 2999689988, fits in
            // 32 bits without a sign but not with one.
            ids.push_back("n" + std::to_string(i * 100003u));
            break;
        case 3:
            ids.push_back("m" + n);
            break;
        case 4:
            // Between 0 and 38 letters x, so the lengths fall on both sides of whatever fits in a
            // slot. At i = 40 there is none, and the id is the bare number 40.
            ids.push_back(std::string(i % 40, 'x') + n);
            break;
        default:
            ids.push_back("\xc3\xa9" + n + "-" + n);
            break;
        }
    }
    // The prefix without a number and the empty string are keys like the others and must get their
    // own places.
    ids.push_back("n");
    ids.push_back("");
    io::StringIndex index;
    for (size_t i = 0; i < ids.size(); ++i) {
        // insert gives a new key the next free number, so the result must equal the key's place in
        // ids.
        const auto [at, added] = index.insert(ids[i]);
        ASSERT_TRUE(added) << ids[i];
        ASSERT_EQ(at, i) << ids[i];
    }
    // A second pass once the index is full: whatever moved while it grew must still be found.
    // Inserting a known key again gives its old number and false, and adds nothing, or takeKeys
    // below would return more keys than ids has.
    for (size_t i = 0; i < ids.size(); ++i) {
        ASSERT_EQ(index.find(ids[i]), i) << ids[i];
        ASSERT_EQ(index.insert(ids[i]), std::make_pair(unsigned(i), false)) << ids[i];
    }
    // Near misses: n30000 is the first number past the loop, n00 would be n0 if leading zeros were
    // dropped, n-1 has a sign, "n1 " ends in a space, and m, x and the accented letter are
    // prefixes of inserted ids.
    for (const char *absent : {"n30000", "n00", "n-1", "m", "x", "nn1", "n1 ", "\xc3\xa9"})
        EXPECT_EQ(index.find(absent), io::StringIndex::kNone) << absent;
    // The keys come back in the order of insertion. This stays the last step, as the keys are
    // taken from the index here.
    EXPECT_EQ(index.takeKeys(), ids);
}

} // namespace
