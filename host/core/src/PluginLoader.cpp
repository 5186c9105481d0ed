#include <corvena/PluginLister.h>
#include <corvena/PluginLoader.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

bool writableByAll(const struct stat &st) {
    return (st.st_mode & S_IWOTH) != 0;
}

// Anyone could drop a module into a folder every user may write, or swap one there.
std::string folderProblem(const std::string &folder) {
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && writableByAll(st))
        return "the folder is writable by every user, so its plug-in modules are not loaded";
    return {};
}

std::string typeName(mode_t mode) {
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// The names of the libraries the module needs (DT_NEEDED), read as the dynamic loader
// finds them: the dynamic segment's string table located through the load segments. Only
// what lies within segments already checked against the file is read; anything else gives
// no names.
std::vector<std::string> neededLibraries(int fd, const std::vector<ElfW(Phdr)> &segments) {
    using Dyn = ElfW(Dyn);
    const auto dynamic = std::find_if(segments.begin(), segments.end(), [](const ElfW(Phdr) & ph) {
        return ph.p_type == PT_DYNAMIC;
    });
    if (dynamic == segments.end())
        return {};
    std::vector<Dyn> entries(dynamic->p_filesz / sizeof(Dyn));
    const auto bytes = static_cast<ssize_t>(entries.size() * sizeof(Dyn));
    if (::pread(fd, entries.data(), size_t(bytes), off_t(dynamic->p_offset)) != bytes)
        return {};
    unsigned long long table = 0, tableSize = 0;
    std::vector<unsigned long long> offsets;
    for (const Dyn &d : entries) {
        if (d.d_tag == DT_NULL)
            break;
        if (d.d_tag == DT_STRTAB)
            table = d.d_un.d_ptr;
        else if (d.d_tag == DT_STRSZ)
            tableSize = d.d_un.d_val;
        else if (d.d_tag == DT_NEEDED)
            offsets.push_back(d.d_un.d_val);
    }
    for (const ElfW(Phdr) & ph : segments) {
        if (ph.p_type != PT_LOAD || table < ph.p_vaddr || table - ph.p_vaddr >= ph.p_filesz)
            continue;
        const unsigned long long start = table - ph.p_vaddr;
        std::string strings(std::min<unsigned long long>(tableSize, ph.p_filesz - start), '\0');
        const auto length = static_cast<ssize_t>(strings.size());
        if (::pread(fd, strings.data(), strings.size(), off_t(ph.p_offset + start)) != length)
            return {};
        std::vector<std::string> names;
        for (unsigned long long offset : offsets)
            if (offset < strings.size())
                names.emplace_back(strings.c_str() + offset);
        return names;
    }
    return {};
}

// AddressSanitizer's runtime ends a program that did not start with it when a module
// linked against it loads ("does not come first in initial library list").
bool isAddressSanitizerRuntime(const std::string &library) {
    for (const char *prefix :
         {"libasan.so", "libhwasan.so", "libclang_rt.asan", "libclang_rt.hwasan"})
        if (library.rfind(prefix, 0) == 0)
            return true;
    return false;
}

bool alreadyLoaded(const std::string &library) {
    void *handle = ::dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

// The dynamic loader maps what the headers describe: parts beyond the end of the file
// would fault on first access instead of failing the load.
std::string elfProblem(int fd, off_t size) {
    using Ehdr = ElfW(Ehdr);
    using Phdr = ElfW(Phdr);
    const std::string notElf = "not a shared library (no valid ELF header)";
    Ehdr eh;
    if (size < off_t(sizeof eh) || ::pread(fd, &eh, sizeof eh, 0) != ssize_t(sizeof eh))
        return notElf;
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0)
        return notElf;
    Ehdr native{};
    native.e_ident[EI_CLASS] = sizeof(void *) == 8 ? ELFCLASS64 : ELFCLASS32;
    if (eh.e_ident[EI_CLASS] != native.e_ident[EI_CLASS])
        return "an ELF file for another word size than this program's";
    if (eh.e_type != ET_DYN)
        return "an ELF file but not a shared library";
    const auto fileSize = static_cast<unsigned long long>(size);
    // Offsets and sizes are unsigned; written so that nothing overflows.
    auto fits = [fileSize](unsigned long long offset, unsigned long long length) {
        return offset <= fileSize && length <= fileSize - offset;
    };
    const std::string truncated =
        "truncated or damaged: its ELF headers describe more than the file's " +
        std::to_string(fileSize) + " bytes";
    if (eh.e_phnum == 0 || eh.e_phentsize != sizeof(Phdr) ||
        !fits(eh.e_phoff, static_cast<unsigned long long>(eh.e_phnum) * sizeof(Phdr)))
        return truncated;
    if (eh.e_shoff != 0 &&
        !fits(eh.e_shoff, static_cast<unsigned long long>(eh.e_shnum) * eh.e_shentsize))
        return truncated;
    std::vector<Phdr> segments(eh.e_phnum);
    const auto bytes = static_cast<ssize_t>(segments.size() * sizeof(Phdr));
    if (::pread(fd, segments.data(), size_t(bytes), off_t(eh.e_phoff)) != bytes)
        return truncated;
    for (const Phdr &ph : segments)
        if (ph.p_type != PT_NULL && !fits(ph.p_offset, ph.p_filesz))
            return truncated;
    for (const std::string &library : neededLibraries(fd, segments))
        if (isAddressSanitizerRuntime(library) && !alreadyLoaded(library))
            return "built with AddressSanitizer: it needs " + library +
                   ", which this program was not started with, and the sanitizer would end "
                   "the program as the module loads; load it into a program built with the "
                   "same sanitizer";
    return {};
}

// Why file must not be loaded; empty when it may. real is set to the file behind any links.
std::string moduleProblem(const std::string &file, std::string *real) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(file.c_str(), nullptr),
                                                         &std::free);
    if (!resolved)
        return std::strerror(errno);
    *real = resolved.get();
    struct stat st;
    if (::stat(real->c_str(), &st) != 0)
        return std::strerror(errno);
    if (!S_ISREG(st.st_mode))
        return typeName(st.st_mode) + ", not a regular file";
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return "owned by another user (uid " + std::to_string(st.st_uid) +
               "); only modules owned by you or by root are loaded";
    if (writableByAll(st))
        return "writable by every user";
    const std::string folder = real->substr(0, real->rfind('/') + 1);
    if (const std::string p = folderProblem(folder); !p.empty())
        return "in " + folder + ": " + p;
    // Not blocking, should it have been swapped for a pipe meanwhile.
    const int fd = ::open(real->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0)
        return std::strerror(errno);
    std::string problem;
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != st.st_ino ||
        opened.st_dev != st.st_dev)
        problem = "changed while it was checked";
    else
        problem = elfProblem(fd, opened.st_size);
    ::close(fd);
    return problem;
}

} // namespace

std::string PluginLoader::loadModule(const std::string &file) {
    std::string real;
    if (std::string problem = moduleProblem(file, &real); !problem.empty())
        return problem;
    // Said before the load: a module that crashes in its static objects is named.
    qInfo("loading plug-in module %s", file.c_str());
    // Symbols stay local to the module; static registration needs nothing exported but the
    // interface version.
    PluginLister *lister = PluginLister::instance();
    lister->beginModule(file);
    void *handle = ::dlopen(real.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        lister->endModule(false);
        const char *why = ::dlerror();
        return why ? why : "the dynamic loader refused it";
    }
    // Never unloaded: registered factories live for the life of the process, and a refused
    // module's static objects may have handed themselves to Qt.
    const auto *abi = static_cast<const int *>(::dlsym(handle, CORVENA_PLUGIN_ABI_SYMBOL));
    std::string problem;
    if (!abi)
        problem = "not a plug-in module for this program: it does not say which plug-in "
                  "interface it was built for (" CORVENA_PLUGIN_ABI_SYMBOL
                  " is missing; see CORVENA_PLUGIN_MODULE in corvena/Plugin.h)";
    else if (*abi != CORVENA_PLUGIN_ABI_VERSION)
        problem = "built for version " + std::to_string(*abi) +
                  " of the plug-in interface, but this program has version " +
                  std::to_string(CORVENA_PLUGIN_ABI_VERSION) + "; rebuild it against this one";
    lister->endModule(problem.empty());
    return problem;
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
        if (const std::string p = folderProblem(folder.absolutePath().toStdString()); !p.empty()) {
            report.errors.push_back(folder.absolutePath().toStdString() + ": " + p);
            continue;
        }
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
