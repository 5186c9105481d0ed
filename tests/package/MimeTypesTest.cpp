// The MIME types and the desktop entry as a desktop reads them: desktop/corvena.xml compiled by
// update-mime-database into one database with the system's types (as the package's trigger
// does in /usr/share/mime), then Qt's MIME database, which follows the freedesktop.org rules a
// file manager follows, asked about graph files. A file manager offers the viewer for a file
// whose type the entry lists.
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString sourceDir = QStringLiteral(CORVENA_SOURCE_DIR);
const QString examples = sourceDir + QStringLiteral("/examples/");

struct Scratch {
    QTemporaryDir dir;
    QString error;

    Scratch() {
        const QString mime = dir.filePath(QStringLiteral("share/mime"));
        QDir().mkpath(mime + QStringLiteral("/packages"));
        // One database, as installed: magic priorities only count within one (Qt lets a
        // later folder's match win over an earlier folder's).
        QStringList packages{sourceDir + QStringLiteral("/desktop/corvena.xml")};
        const QDir system(QStringLiteral("/usr/share/mime/packages"));
        for (const QString &f : system.entryList({QStringLiteral("*.xml")}, QDir::Files))
            if (f != QLatin1String("corvena.xml")) // an installed package's, maybe older
                packages << system.filePath(f);
        if (packages.size() < 2) {
            error = QStringLiteral("no system MIME types in /usr/share/mime/packages");
            return;
        }
        for (const QString &p : packages)
            if (!QFile::copy(p, mime + QStringLiteral("/packages/") + QFileInfo(p).fileName())) {
                error = QStringLiteral("cannot copy ") + p;
                return;
            }
        // Only that database, none of the user's own; set before Qt reads any (and before
        // update-mime-database, which warns of a folder outside them).
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("home")).toLocal8Bit());
        qputenv("XDG_DATA_DIRS", dir.filePath(QStringLiteral("share")).toLocal8Bit());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PKGSYSTEM_ENABLE_FSYNC"), QStringLiteral("0")); // scratch files
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("update-mime-database"), {mime});
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0) {
            error = QStringLiteral("update-mime-database failed: ") +
                    QString::fromLocal8Bit(p.readAllStandardError()) + p.errorString();
            return;
        }
        if (const QByteArray complaints = p.readAllStandardError(); !complaints.isEmpty()) {
            error = QStringLiteral("update-mime-database: ") + QString::fromLocal8Bit(complaints);
            return;
        }
    }

    QString write(const QString &name, const QByteArray &bytes) const {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return path;
    }

    QString copy(const QString &from, const QString &name) const {
        const QString path = dir.filePath(name);
        QFile::remove(path);
        QFile::copy(from, path);
        return path;
    }
};

const Scratch &scratch() {
    static const Scratch s;
    return s;
}

QStringList desktopMimeTypes() {
    QFile f(sourceDir + QStringLiteral("/desktop/corvena.desktop"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(QLatin1String("MimeType=")))
            return line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    return {};
}

void expectTypes(const QList<QPair<QString, QString>> &files) {
    const QStringList offered = desktopMimeTypes();
    const QMimeDatabase db;
    for (const auto &[path, type] : files) {
        const QString found = db.mimeTypeForFile(path).name();
        EXPECT_EQ(found.toStdString(), type.toStdString())
            << qPrintable(QFileInfo(path).fileName());
        EXPECT_TRUE(offered.contains(found))
            << qPrintable(QFileInfo(path).fileName() + " is " + found +
                          ", which the desktop entry does not list");
    }
}

} // namespace

TEST(MimeTypes, TheDesktopEntryListsOnlyKnownTypes) {
    ASSERT_TRUE(scratch().error.isEmpty()) << qPrintable(scratch().error);
    const QStringList offered = desktopMimeTypes();
    ASSERT_FALSE(offered.isEmpty());
    const QMimeDatabase db;
    for (const QString &type : offered) {
        const QMimeType t = db.mimeTypeForName(type);
        EXPECT_TRUE(t.isValid()) << qPrintable(type);
        EXPECT_FALSE(t.comment().isEmpty()) << qPrintable(type);
    }
}

TEST(MimeTypes, GraphFilesByTheirNamesAreOfTypesTheViewerOpens) {
    const Scratch &s = scratch();
    ASSERT_TRUE(s.error.isEmpty()) << qPrintable(s.error);
    expectTypes({
        {examples + "default.graphml", "application/graphml+xml"},
        {examples + "gephi.graphml", "application/graphml+xml"},
        {examples + "yed.graphml", "application/graphml+xml"},
        {examples + "sample.gexf", "application/gexf+xml"},
        {examples + "sample.gml", "text/x-gml-graph"},
        {examples + "sample.net", "text/x-pajek"},
        {s.copy(examples + "sample.net", "sample.paj"), "text/x-pajek"},
        {s.copy(examples + "sample.net", "sample.pajek"), "text/x-pajek"},
        {examples + "sample.edges", "text/x-edge-list"},
        {s.copy(examples + "sample.edges", "sample.edgelist"), "text/x-edge-list"},
        {s.write("table.csv", "source,target\na,b\nb,c\n"), "text/csv"},
        {s.write("table.tsv", "source\ttarget\na\tb\n"), "text/tab-separated-values"},
        // "graph" on a line of its own before the bracket
        {s.write("split.gml", "Creator \"x\"\ngraph\n[\n  node [ id 1 ]\n]\n"), "text/x-gml-graph"},
    });
}

// A file manager reads the start of a file whose name says nothing.
TEST(MimeTypes, GraphFilesWithoutAKnownNameAreToldByTheirContent) {
    const Scratch &s = scratch();
    ASSERT_TRUE(s.error.isEmpty()) << qPrintable(s.error);
    expectTypes({
        {s.copy(examples + "default.graphml", "graphml-file"), "application/graphml+xml"},
        {s.copy(examples + "sample.gexf", "gexf-file"), "application/gexf+xml"},
        {s.write("gexf-draft", "<?xml version=\"1.0\"?>\n<gexf "
                               "xmlns=\"http://www.gexf.net/1.2draft\" version=\"1.2\">"
                               "<graph/></gexf>\n"),
         "application/gexf+xml"},
        {s.copy(examples + "sample.gml", "gml-file"), "text/x-gml-graph"},
        {s.copy(examples + "sample.net", "pajek-file"), "text/x-pajek"},
    });
}

// *.gml is also the Geography Markup Language, an XML format the viewer does not read.
TEST(MimeTypes, GeographyGmlIsNotTakenForAGraph) {
    const Scratch &s = scratch();
    ASSERT_TRUE(s.error.isEmpty()) << qPrintable(s.error);
    const QString path = s.write(
        "city.gml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<gml:FeatureCollection xmlns:gml=\"http://www.opengis.net/gml/3.2\">\n"
                    "  <gml:description>the geography of a graph of streets</gml:description>\n"
                    "</gml:FeatureCollection>\n");
    EXPECT_EQ(QMimeDatabase().mimeTypeForFile(path).name().toStdString(), "application/gml+xml");
}
