#include <corvena/PluginLister.h>
#include <corvena/PluginLoader.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace cvn {

namespace {
QString programFolder() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without an application object, /proc tells where the program lives.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}
} // namespace

std::vector<std::string> PluginLoader::defaultFolders() {
    std::vector<std::string> folders;
    const QString installed =
        QDir(programFolder()).absoluteFilePath(QStringLiteral(CORVENA_PLUGIN_RELATIVE_DIR));
    folders.push_back(QDir::cleanPath(installed).toStdString());
    const QString env = qEnvironmentVariable("CORVENA_PLUGIN_PATH");
    for (const QString &entry : env.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // A relative entry would depend on the current directory: skip it.
        if (QDir::isAbsolutePath(entry))
            folders.push_back(QDir::cleanPath(entry).toStdString());
        else
            qWarning("CORVENA_PLUGIN_PATH: ignoring relative folder \"%s\"", qPrintable(entry));
    }
    return folders;
}

std::string PluginLoader::loadModule(const std::string &file) {
    QLibrary library(QString::fromStdString(file));
    // Symbols stay local to the module; static registration needs nothing exported.
    PluginLister::instance()->setCurrentModule(file);
    const bool ok = library.load();
    PluginLister::instance()->setCurrentModule(std::string());
    // Never unloaded: the module's factories stay registered for the life of the process.
    return ok ? std::string() : library.errorString().toStdString();
}

PluginLoadReport PluginLoader::loadFolders(const std::vector<std::string> &folders) {
    PluginLoadReport report;
    const size_t messagesBefore = PluginLister::instance()->messages().size();
    for (const std::string &folderName : folders) {
        QString path = QString::fromStdString(folderName);
        if (path.isEmpty())
            continue;
        if (!QDir::isAbsolutePath(path))
            path = QDir(programFolder()).absoluteFilePath(path);
        QDir folder(path);
        if (!folder.exists())
            continue; // an absent default folder is normal
        const QStringList files =
            folder.entryList({QStringLiteral("*.so")}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QString &f : files) {
            const std::string file = folder.absoluteFilePath(f).toStdString();
            const std::string error = loadModule(file);
            if (error.empty())
                report.loaded.push_back(file);
            else
                report.errors.push_back(file + ": cannot load plug-in module: " + error);
        }
    }
    const auto &messages = PluginLister::instance()->messages();
    report.errors.insert(report.errors.end(), messages.begin() + messagesBefore, messages.end());
    return report;
}

} // namespace cvn
