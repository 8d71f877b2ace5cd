// Every malformed bitmap of the corpus ends its own run with a console line naming the file, and
// the program goes on; nothing crashes, nothing waits on a file, and memory stays bounded. The
// reproducers that the format defines after all load and are tested like any picture.
#include "support/Stage.h"
#include "support/TestSupport.h"

#include "corpus/BadBitmaps.h"

#include "vantorix3/frmMain.h"
#include "vantorix3/frmTest.h"

#include <QDir>
#include <QFile>
#include <QLabel>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using testsupport::FormTest;

QStringList consoleLines()
{
    QStringList lines = tk::form<vantorix3::frmMain>().txtConsole.Text().split(QStringLiteral("\r\n"));
    lines.removeLast();
    return lines;
}

QString scoreCaption()
{
    return static_cast<QLabel*>(tk::form<vantorix3::frmMain>().lblScore.widget())->text();
}

// A program folder with one good bitmap first, listed by a freshly shown main window.
void showMainOn(const testsupport::TempProgramFolder& folder)
{
    tk::testing::resetForms();
    tk::testing::setAppPath(folder.path());
    tk::form<vantorix3::frmMain>().Show();
}

void writeGoodBitmap(const testsupport::TempProgramFolder& folder, const QString& name)
{
    folder.writeBitmap(name, 30, 20, [](int x, int y) { return tk::RGB(x, y, 9); });
}

TEST_F(FormTest, EachBrokenBitmapEndsItsRunWithALineNamingIt)
{
    testsupport::TempProgramFolder scratch;
    const QList<corpus::BadBitmap> cases = corpus::writeCorpus(scratch.path());
    ASSERT_GE(cases.size(), 15);

    for (const corpus::BadBitmap& bad : cases) {
        SCOPED_TRACE(bad.name.toStdString() + ": " + bad.what.toStdString());
        testsupport::TempProgramFolder folder;
        writeGoodBitmap(folder, QStringLiteral("0-good.bmp"));
        ASSERT_TRUE(corpus::copyEntry(scratch.file(bad.name), folder.file(bad.name)));
        showMainOn(folder);
        auto& main = tk::form<vantorix3::frmMain>();
        if (!bad.listed) {
            EXPECT_EQ(main.Quarnvell->GetBitmapCount(), 0); // only the good bitmap
            main.cmdBeginTest.click();
            EXPECT_TRUE(main.txtConsole.Text().endsWith("You have no artifacts...overclock some more!\r\n"));
            continue;
        }
        ASSERT_EQ(main.Quarnvell->GetBitmapCount(), 1);

        for (int run = 0; run < 2; ++run) { // the program goes on: a second run ends the same way
            main.cmdBeginTest.click();
            const QStringList lines = consoleLines();
            ASSERT_GE(lines.size(), 3);
            EXPECT_FALSE(tk::form<vantorix3::frmTest>().IsLoaded());
            if (bad.loads) {
                EXPECT_TRUE(lines.contains("Bitmap1 reported 0 artifacts.")) << lines.join('\n').toStdString();
                EXPECT_EQ(lines.last(), "You have no artifacts...overclock some more!");
                EXPECT_EQ(scoreCaption(), "0 RazareziDedad");
                continue;
            }
            EXPECT_EQ(lines[lines.size() - 2], "Loading bitmap1");
            EXPECT_TRUE(lines.last().startsWith("Bitmap1 failed: ")) << lines.last().toStdString();
            EXPECT_TRUE(lines.last().contains(bad.name)) << lines.last().toStdString();
            if (!bad.because.isEmpty()) {
                EXPECT_TRUE(lines.last().contains(bad.because)) << lines.last().toStdString();
            }
            EXPECT_EQ(scoreCaption(), "Test not run.");
            if (run == 0)
                std::cout << lines.last().toStdString() << std::endl;
        }
    }
    EXPECT_LT(testsupport::processMemoryKb("VmHWM"), 512 * 1024) << "peak resident memory in kB";
}

#if defined(Q_OS_UNIX)
// Files swapped after the listing: a named pipe, whose opening would wait for a writer, and a
// link to a character device. Each run ends with its one failure line. Should the loader wait on
// the pipe after all, a writer opens and closes it after a while, so that the test fails instead
// of hanging.
TEST_F(FormTest, APipeOrADeviceSwappedInAfterListingEndsTheRunAtOnce)
{
    struct Swap {
        const char* name;
        const char* because;
    };
    for (const Swap swap : {Swap{"pipe.bmp", "(a named pipe, not a file)"}, Swap{"device.bmp", "(a character device, not a file)"}}) {
        SCOPED_TRACE(swap.name);
        testsupport::TempProgramFolder folder;
        writeGoodBitmap(folder, QStringLiteral("0-good.bmp"));
        const QString path = folder.file(QString::fromLatin1(swap.name));
        writeGoodBitmap(folder, QString::fromLatin1(swap.name));
        showMainOn(folder);
        auto& main = tk::form<vantorix3::frmMain>();
        ASSERT_EQ(main.Quarnvell->GetBitmapCount(), 1);

        ASSERT_TRUE(QFile::remove(path));
        const QByteArray native = QFile::encodeName(path);
        const bool pipe = QByteArray(swap.name) == "pipe.bmp";
        if (pipe)
            ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
        else
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));

        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::atomic<bool> unblocked{false};
        std::thread watchdog([&] {
            std::unique_lock lock(m);
            if (cv.wait_for(lock, std::chrono::seconds(20), [&] { return done; }) || !pipe)
                return;
            const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                unblocked = true;
                ::close(fd);
            }
        });
        main.cmdBeginTest.click();
        {
            const std::lock_guard lock(m);
            done = true;
        }
        cv.notify_one();
        watchdog.join();

        EXPECT_FALSE(unblocked) << "the loader waited for a writer on the pipe";
        const QStringList lines = consoleLines();
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines[lines.size() - 2], "Loading bitmap1");
        EXPECT_EQ(lines.last(), "Bitmap1 failed: Invalid picture: " + path + " " + swap.because);
        EXPECT_EQ(lines.filter(QStringLiteral("failed")).size(), 1);
        EXPECT_EQ(scoreCaption(), "Test not run.");
        std::cout << lines.last().toStdString() << std::endl;
    }
}
#endif

} // namespace
