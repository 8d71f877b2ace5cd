// Test support implementation.
#include "TestSupport.h"

#include "toolkit/app/Program.h"
#include "toolkit/core/FileNames.h"
#include "toolkit/forms/TextBox.h"
#include "toolkit/forms/WebView.h"
#include "toolkit/platform/Display.h"
#include "toolkit/platform/Platform.h"
#if defined(TEST_SUPPORT_X11)
#include "toolkit/platform/screencast/ScreenCastLoader.h"
#include "toolkit/platform/x11/X11Testing.h"
#endif
#include "toolkit/runtime/Handlers.h"
#include "toolkit/runtime/Pump.h"

#include <algorithm>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QImageReader>
#include <QThread>
#include <QTimer>

#if defined(Q_OS_UNIX)
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace testsupport {

// Sets up the surroundings toolkit tests need and takes them away again: temporary program
// folders, recorded message boxes, bounded event pumping and picture comparison. The toolkit's
// hooks are process-wide state, so FormTest clears them after a test through resetTestHooks, which
// also runs the resets that ProgramHooks objects registered. Folder helpers such as
// writeCompanion, copyFromProgramFolder and writeBitmap put their contents on disk through
// TempProgramFolder::write or a plain file copy. The waiting helpers run the event loop on the
// calling thread, so they need the application object to exist.
QString programFolder()
{
    return QStringLiteral(TEST_PROGRAM_DIR);
}

// On Unix the folder and its files are made by the file system's own bytes, so that a name that is
// not UTF-8 (kept as core/FileNames.h keeps it) is made as it stands.
TempProgramFolder::TempProgramFolder(const QString& subfolder)
{
    m_path = m_dir.path();
    if (subfolder.isEmpty())
        return;
#if defined(Q_OS_UNIX)
    // mkdir makes one level at a time, so the path grows part by part: "a/b" makes <dir>/a, then
    // <dir>/a/b. A part that already exists only makes its own mkdir fail, and the loop goes on.
    QByteArray path = tk::fileNameBytes(m_path);
    for (const QByteArray& part : tk::fileNameBytes(subfolder).split('/')) {
        path += '/' + part;
        ::mkdir(path.constData(), 0700);
    }
#else
    QDir(m_path).mkpath(subfolder);
#endif
    m_path = m_path + QDir::separator() + subfolder;
}

#if defined(Q_OS_UNIX)
namespace {

// Removes a folder and everything in it by the file system's own bytes (Qt's own removal cannot
// name what is not UTF-8).
void removeTree(int parent, const char* name)
{
    // Opened relative to the parent's descriptor, so no full path has to be built. O_NOFOLLOW
    // keeps the removal from entering a folder through a symbolic link and emptying something
    // outside the tree.
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        // After fdopendir succeeds the stream owns fd and closedir closes it; the plain close is
        // only for when it fails.
        if (DIR* dir = ::fdopendir(fd)) {
            while (const dirent* entry = ::readdir(dir)) {
                // Following ".." would climb out of the tree being removed.
                if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                    continue;
                // Files and links go here. unlinkat without AT_REMOVEDIR fails on a folder, and
                // that failure is what sends the loop down into it.
                if (::unlinkat(fd, entry->d_name, 0) != 0)
                    removeTree(fd, entry->d_name);
            }
            ::closedir(dir);
        } else {
            ::close(fd);
        }
    }
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

} // namespace
#endif

// Starts from m_dir's own path and not m_path, so that the parents of a subfolder go too. This
// body runs before m_dir's destructor, which does the removal on platforms other than Unix.
TempProgramFolder::~TempProgramFolder()
{
#if defined(Q_OS_UNIX)
    const QByteArray root = tk::fileNameBytes(m_dir.path());
    removeTree(AT_FDCWD, root.constData());
#endif
}

QString hostPath(const char* unixPath)
{
    const QString path = QString::fromUtf8(unixPath);
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(QStringLiteral("C:") + path);
#else
    return path;
#endif
}

QString writeCompanion(const TempProgramFolder& folder, const QString& baseName)
{
    const QString path = folder.file(tk::executableName(baseName));
#ifdef Q_OS_WIN
    // QFile::copy does not overwrite, so a companion left from an earlier call has to go first.
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(QStringLiteral(TEST_COMPANION), path)) << path.toStdString();
#else
    // "started" lands in the working folder, "marker" beside the script through dirname of $0. The
    // marker is written last, so once it exists the argument count has been dealt with.
    folder.write(tk::executableName(baseName),
                 "#!/bin/sh\nsleep 0.2\necho \"$#\" > started\necho started > \"$(dirname \"$0\")/marker\"\n");
    // write creates the file without execute rights. setPermissions replaces the whole set, which
    // leaves 0700.
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeUser);
#endif
    return path;
}

void TempProgramFolder::write(const QString& name, const QByteArray& bytes) const
{
#if defined(Q_OS_UNIX)
    const QByteArray target = tk::fileNameBytes(file(name));
    // An existing file is emptied and keeps its mode; 0644, narrowed by the umask, counts only for
    // a new one.
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A fatal assertion leaves only this function. The calling helper goes on, with the test
    // already marked as failed.
    ASSERT_GE(fd, 0) << name.toStdString();
    const ssize_t written = ::write(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    ::close(fd);
    ASSERT_EQ(written, bytes.size());
#else
    QFile f(file(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
#endif
}

void TempProgramFolder::copyFromProgramFolder(const QString& name, const QString& as) const
{
    QFile source(programFolder() + QDir::separator() + name);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << name.toStdString();
    write(as.isEmpty() ? name : as, source.readAll());
    // Only the owner's execute bit is carried over on Unix: a program becomes 0755, anything else
    // 0644.
    const bool program = source.permissions() & QFile::ExeOwner;
#if defined(Q_OS_UNIX)
    ::chmod(tk::fileNameBytes(file(as.isEmpty() ? name : as)).constData(), program ? 0755 : 0644);
#else
    QFile(file(as.isEmpty() ? name : as)).setPermissions(source.permissions());
    Q_UNUSED(program);
#endif
}

void TempProgramFolder::writeBitmap(const QString& name, int width, int height,
                                    const std::function<std::uint32_t(int, int)>& colourAt) const
{
    // BMP rows are padded to a multiple of four bytes. Width 3 needs 9 bytes and gets (9 + 3) & ~3
    // = 12; width 4 needs 12 and stays at 12.
    const int rowBytes = (width * 3 + 3) & ~3;
    const int dataSize = rowBytes * height;
    QByteArray bmp;
    // BMP numbers are little-endian: the low byte goes first, and put32 sends the low half first.
    auto put16 = [&](int v) { bmp.append(char(v & 0xFF)); bmp.append(char((v >> 8) & 0xFF)); };
    auto put32 = [&](qint64 v) { put16(int(v & 0xFFFF)); put16(int((v >> 16) & 0xFFFF)); };
    bmp.append("BM");
    // The file header takes 14 bytes and the info header 40, so pixels start at 54. A 3 x 2
    // picture has 2 rows of 12 bytes and a file size of 78.
    put32(54 + dataSize);
    put32(0);
    put32(54);
    put32(40);
    put32(width);
    put32(height);
    put16(1);
    put16(24);
    put32(0);
    put32(dataSize);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    // A positive height in the header means that the bottom row is stored first.
    for (int y = height - 1; y >= 0; --y) {
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = colourAt(x, y);
            row[x * 3] = char((c >> 16) & 0xFF);    // blue
            row[x * 3 + 1] = char((c >> 8) & 0xFF); // green
            row[x * 3 + 2] = char(c & 0xFF);        // red
        }
        bmp.append(row);
    }
    write(name, bmp);
}

MessageBoxRecorder::MessageBoxRecorder()
{
    // The hook holds a pointer to this object, so it must not outlast it; the destructor takes it
    // out. Every box is answered with 1, whatever buttons it asked for.
    tk::testing::setMessageBoxHook([this](const QString& prompt, int buttons, const QString& title) {
        calls.push_back({prompt, buttons, title});
        return 1;
    });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    // Puts back the real message box, not a hook set earlier, so recorders do not nest.
    tk::testing::setMessageBoxHook({});
}

QSize sizeAtScale(std::initializer_list<AtScale> sizes)
{
    const double ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    // Compared with a tolerance, since the ratio is a floating-point value.
    for (const AtScale& s : sizes)
        if (std::abs(s.ratio - ratio) < 1e-9)
            return s.size;
    // A non-fatal failure: the test goes on with an invalid size, -1 x -1.
    ADD_FAILURE() << "no size is written out for the scale " << ratio;
    return QSize();
}

namespace {

std::vector<void (*)()>& programHookResets()
{
    // Made on first use, so a static ProgramHooks object in any source can register whatever the
    // order of static initialization.
    static std::vector<void (*)()> resets;
    return resets;
}

} // namespace

ProgramHooks::ProgramHooks(void (*reset)())
{
    programHookResets().push_back(reset);
}

void resetTestHooks()
{
    tk::testing::resetForms();
    tk::testing::setMessageBoxHook({});
    tk::testing::setDisplayFault({});
    tk::testing::setDisplayReader(nullptr);
#if defined(TEST_SUPPORT_X11)
    tk::testing::setX11ReadbackDrawable(0);
    tk::screencast::testing::setModulePath(QString());
#endif
    tk::testing::setNativeMovesPerFlush(0);
    tk::testing::setAppPath(QString());
    tk::testing::setWebEngineModule(QString());
    // The gate goes back to the toolkit's constant; zero would let every DoEvents pump.
    tk::testing::setPumpGate(tk::kPumpGate);
    for (void (*reset)() : programHookResets())
        reset();
}

void FormTest::SetUp()
{
    tk::testing::resetForms();
}

void FormTest::TearDown()
{
    resetTestHooks();
    // Events still queued run now, with the hooks already put back, and not in the middle of the
    // next test.
    QCoreApplication::processEvents();
}

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so it gets a try even with a timeout of zero, and
    // a last one after the final pump.
    while (!done()) {
        if (timer.elapsed() > timeout.count())
            return false;
        // Other programs change the screen without telling us: every try reads it afresh.
        tk::touchDisplay();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is pending; the sleep keeps the loop from
        // spinning.
        QThread::msleep(1);
    }
    return true;
}

void pumpFor(std::chrono::milliseconds time)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < time.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

bool compositorScreenshotsAvailable()
{
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qEnvironmentVariable("TEST_COMPOSITOR_SCREENSHOTS") == "1";
}

QImage compositorScreenshot()
{
    if (!compositorScreenshotsAvailable())
        return {};
    // weston-screenshooter writes its picture into the current folder under a name of its own.
    QTemporaryDir dir;
    QProcess shooter;
    shooter.setWorkingDirectory(dir.path());
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    // Also false when the program could not be started. A hung one is killed and waited for
    // briefly, so that it has ended before its folder is removed.
    if (!shooter.waitForFinished(30000)) {
        shooter.kill();
        shooter.waitForFinished(1000);
        return {};
    }
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("*.png")});
    // The picture is fully loaded before the temporary folder goes.
    return files.isEmpty() ? QImage() : QImage(dir.filePath(files.front())).convertToFormat(QImage::Format_RGB32);
}

double shareOfWindowShown(const QImage& window, const QRect& landmark, const QImage& screen)
{
    if (window.isNull() || screen.isNull() || landmark.isEmpty() || !window.rect().contains(landmark))
        return 0;
    // The top byte is masked off, so an alpha difference between the two pictures does not count.
    const auto rgb = [](const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; };
    const auto landmarkAt = [&](int sx, int sy) {
        for (int y = 0; y < landmark.height(); ++y) {
            for (int x = 0; x < landmark.width(); ++x) {
                if (rgb(screen, sx + x, sy + y) != rgb(window, landmark.x() + x, landmark.y() + y))
                    return false;
            }
        }
        return true;
    };
    double best = 0;
    for (int sy = 0; sy + landmark.height() <= screen.height(); ++sy) {
        for (int sx = 0; sx + landmark.width() <= screen.width(); ++sx) {
            if (!landmarkAt(sx, sy))
                continue;
            // Where the window's top left corner would be: a landmark at (10, 20) in the window,
            // found at (110, 220) on screen, gives (100, 200). It may be negative for a window
            // partly off screen.
            const QPoint corner(sx - landmark.x(), sy - landmark.y());
            qint64 equal = 0;
            for (int y = 0; y < window.height(); ++y) {
                for (int x = 0; x < window.width(); ++x) {
                    const QPoint p = corner + QPoint(x, y);
                    // Pixels beyond the screen's edge count as not shown.
                    if (screen.rect().contains(p) && rgb(screen, p.x(), p.y()) == rgb(window, x, y))
                        ++equal;
                }
            }
            // Divided by all the window's pixels: 4000 equal ones in a 100 x 50 window give 0.8.
            // If the landmark matches in several places, the best share wins.
            best = std::max(best, static_cast<double>(equal) / (static_cast<double>(window.width()) * window.height()));
        }
    }
    return best;
}

void later(std::function<void()> action, int delayMs)
{
    // With qApp as context the action runs on the application's thread, and is dropped if the
    // application object goes first.
    QTimer::singleShot(delayMs, qApp, std::move(action));
}

void expectIconIsFile(const QIcon& icon, const QString& icoPath)
{
    SCOPED_TRACE(icoPath.toStdString());
    QImageReader file(icoPath);
    std::vector<QImage> images;
    for (int i = 0; i < file.imageCount(); ++i) {
        file.jumpToImage(i);
        images.push_back(file.read().convertToFormat(QImage::Format_ARGB32));
        ASSERT_FALSE(images.back().isNull()) << "image " << i;
    }
    // A file that cannot be read has no images; without this the loop below would compare nothing
    // and pass.
    ASSERT_FALSE(images.empty());
    const QList<QSize> sizes = icon.availableSizes();
    ASSERT_EQ(sizes.size(), qsizetype(images.size()));
    for (std::size_t i = 0; i < images.size(); ++i) {
        ASSERT_EQ(sizes[qsizetype(i)], images[i].size()) << "image " << i;
        // Asked for at ratio 1.0, so a scaled desktop does not yield a larger picture. Both sides
        // are ARGB32 because QImage's comparison needs equal formats.
        const QImage shown = icon.pixmap(images[i].size(), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(shown, images[i]) << "image " << i;
    }
}

} // namespace testsupport
