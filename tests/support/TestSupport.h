// Test support: the application fixture, temporary program folders, message box recording.
#pragma once

#include "toolkit/app/Program.h"
#include "toolkit/forms/Form.h"

#include <QDir>
#include <QIcon>
#include <QGuiApplication>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ostream>
#include <functional>
#include <initializer_list>
#include <vector>

// Readable failure messages for the Qt values tests compare.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QPoint& p, std::ostream* os) { *os << '(' << p.x() << ", " << p.y() << ')'; }
inline void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << " x " << s.height(); }
inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.width() << " x " << r.height() << " at (" << r.x() << ", " << r.y() << ')';
}

namespace testsupport {

// A size written out for each scale the test desktops have (100, 125, 150 and 200 %), so that a
// test states the figures it expects instead of working them out with the formula it checks.
// Picks the one for the primary screen's ratio; on a scale the list does not hold the test fails.
struct AtScale {
    double ratio;
    QSize size;
};
QSize sizeAtScale(std::initializer_list<AtScale> sizes);

// The build's own program folder (executables, test bitmaps, the chat page).
QString programFolder();

// An absolute path written the Unix way ("/opt/tools"), as this platform writes one: on Windows on
// drive C: with its own separators ("C:\\opt\\tools"), elsewhere as it is.
QString hostPath(const char* unixPath);

// A fresh folder that tests fill as a program folder; removed at the end of the test.
class TempProgramFolder {
public:
    explicit TempProgramFolder(const QString& subfolder = QString());
    ~TempProgramFolder();
    TempProgramFolder(const TempProgramFolder&) = delete;
    TempProgramFolder& operator=(const TempProgramFolder&) = delete;
    QString path() const { return m_path; }
    // The folder with the native separator at its end, as the programs name it.
    QString pathWithSeparator() const { return m_path + QDir::separator(); }
    QString file(const QString& name) const { return m_path + QDir::separator() + name; }
    void write(const QString& name, const QByteArray& bytes) const;
    // Copies a file of the build's program folder into this one, under `as` if given.
    void copyFromProgramFolder(const QString& name, const QString& as = QString()) const;
    // Writes a 24-bit BMP of the given size filled by colourAt(x, y) (&H00BBGGRR).
    void writeBitmap(const QString& name, int width, int height,
                     const std::function<std::uint32_t(int, int)>& colourAt) const;

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// Writes into `folder` a companion program for launch tests, under the name a program of this
// platform has (tk::executableName(baseName)), and returns its path. Started, it waits 0.2 s, then
// writes the number of its arguments to "started" in its working folder and "started" to "marker"
// beside itself: a shell script on Unix, a small Windows program on Windows.
QString writeCompanion(const TempProgramFolder& folder, const QString& baseName);

struct MessageBoxCall {
    QString prompt;
    int buttons;
    QString title;
};

// Records message boxes instead of showing them, while it lives.
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    std::vector<MessageBoxCall> calls;
};

// Puts every test hook back as a program runs without them: no form objects left, the real
// message box, no display fault, the platform's display reader and readback drawable, the
// backend's grouping of native moves, the program folder, the web engine and screen-cast modules
// from it, the pump's own time gate, and the hooks of the program a test binary links (ProgramHooks).
void resetTestHooks();

// Registers how to put back the test hooks of a program (not the toolkit's) for resetTestHooks:
// a static object of this type in a source of each test binary that links the program.
struct ProgramHooks {
    explicit ProgramHooks(void (*reset)());
};

// Every test that touches forms starts and ends with fresh form objects and no hooks left.
class FormTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Pumps events until `done` holds or the time is up; returns whether it held. The time is a
// failure bound, not a measurement: long enough for a loaded machine (a sanitizer build beside
// other builds), so that only a wait that never ends fails.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(30));
// Pumps events for a while.
void pumpFor(std::chrono::milliseconds time);

// The compositor's own picture of the screen, in a Wayland session whose compositor lets a client
// take it (run-with-weston.sh --screenshots); a null image where it cannot be had.
bool compositorScreenshotsAvailable();
QImage compositorScreenshot();
// How much of a window the screen shows: the window's own picture is looked for on `screen` by a
// landmark part of it (where the compositor put the window is its own affair), and the share of
// the window's pixels shown unchanged there is returned; 0 where the landmark is nowhere.
double shareOfWindowShown(const QImage& window, const QRect& landmark, const QImage& screen);
// Checks that `icon` holds the images of the icon file at `icoPath`, in the file's order, pixel
// for pixel.
void expectIconIsFile(const QIcon& icon, const QString& icoPath);

// Runs `action` on the next turn of the event loop, for clicks that must happen inside a pump.
void later(std::function<void()> action, int delayMs = 0);

} // namespace testsupport
