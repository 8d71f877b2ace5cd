// The executable's folder, program start and module loading on Unix, by the file system's own bytes:
// Qt's own calls turn a name that is not UTF-8 into one that names no file.
#include "toolkit/platform/Executable.h"

#include "toolkit/core/FileNames.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tk::platform {

namespace {

QByteArray folderOf(const QByteArray& file)
{
    const qsizetype slash = file.lastIndexOf('/');
    if (slash < 0)
        return QByteArray(".");
    return slash == 0 ? QByteArray("/") : file.left(slash);
}

// Reads all of `size` bytes, through interruptions; false on a short read.
bool readAll(int fd, void* data, std::size_t size)
{
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

QString executableFolder()
{
    QByteArray target(PATH_MAX, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", target.data(), static_cast<std::size_t>(target.size()));
        if (n < 0) // no /proc: what Qt finds
            return QCoreApplication::applicationDirPath();
        if (n < target.size()) {
            target.truncate(n);
            break;
        }
        target.resize(target.size() * 2);
    }
    // A running executable that was deleted or replaced is named "... (deleted)".
    static const QByteArray deleted(" (deleted)");
    if (target.endsWith(deleted) && ::access(target.constData(), F_OK) != 0)
        target.chop(deleted.size());
    return fileNameFromBytes(folderOf(target));
}

StartResult startProgram(const QString& path, std::int64_t& pid)
{
    QByteArray file = fileNameBytes(path);
    if (!file.isEmpty() && !file.startsWith('/')) {
        // The program starts in its own folder: a relative path is taken from the current one here.
        QByteArray current(PATH_MAX, '\0');
        if (!::getcwd(current.data(), static_cast<std::size_t>(current.size())))
            return StartResult::Failed;
        current.truncate(static_cast<qsizetype>(std::strlen(current.constData())));
        file = current + '/' + file;
    }
    struct stat st {};
    if (file.isEmpty() || ::stat(file.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return StartResult::NotFound;
    if (::access(file.constData(), X_OK) != 0)
        return StartResult::NotExecutable;

    // Everything the child needs is made here, before the fork: after it, in a process with
    // threads, only the spawn itself runs.
    const QByteArray folder = folderOf(file);
    char* const argv[] = {const_cast<char*>(file.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return StartResult::Failed;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return StartResult::Failed;
    }
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // A session of its own, every signal as the system has it, and the program's own folder as
    // the current one.
    bool ready = posix_spawn_file_actions_addchdir_np(&actions, folder.constData()) == 0
        && posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0
        && posix_spawnattr_setsigmask(&attributes, &none) == 0 && posix_spawnattr_setsigdefault(&attributes, &all) == 0;
    int report[2] = {-1, -1};
    ready = ready && ::pipe2(report, O_CLOEXEC) == 0;
    StartResult result = StartResult::Failed;
    if (ready) {
        // The program is started by a child that ends at once, so that the program is nobody's
        // child here and the system collects it when it ends, whenever that is.
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(report[0]);
            struct {
                int error;
                pid_t pid;
            } outcome{0, 0};
            outcome.error = posix_spawn(&outcome.pid, file.constData(), &actions, &attributes, argv, environ);
            [[maybe_unused]] const ssize_t written = ::write(report[1], &outcome, sizeof outcome);
            ::_exit(0);
        }
        ::close(report[1]);
        if (child > 0) {
            struct {
                int error;
                pid_t pid;
            } outcome{-1, 0};
            const bool told = readAll(report[0], &outcome, sizeof outcome);
            int status = 0;
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            if (told && outcome.error == 0) {
                pid = outcome.pid;
                result = StartResult::Started;
            } else if (told && (outcome.error == EACCES || outcome.error == ENOEXEC)) {
                result = StartResult::NotExecutable;
            } else if (told && outcome.error == ENOENT) {
                result = StartResult::NotFound;
            }
        }
        ::close(report[0]);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

unsigned effectiveUserId()
{
    return static_cast<unsigned>(::geteuid());
}

bool fileExists(const QString& path)
{
    struct stat st {};
    return ::stat(fileNameBytes(path).constData(), &st) == 0;
}

void* loadModuleSymbol(const QString& path, const char* symbol, QString& error)
{
    const QByteArray file = fileNameBytes(path);
    void* module = ::dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = ::dlerror();
        error = why ? fileNameFromBytes(why) : QStringLiteral("the module could not be loaded");
        return nullptr;
    }
    void* entry = ::dlsym(module, symbol);
    if (!entry)
        error = QStringLiteral("the module has no entry point %1").arg(QLatin1String(symbol));
    return entry;
}

} // namespace tk::platform
