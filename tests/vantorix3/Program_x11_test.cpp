// The real vantorix3 executable under Xvfb: it starts from its own folder whatever the working
// directory, and ends when its last window is closed.
#include "support/TestSupport.h"
#include "support/X11Client.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

const QString kMainTitle = QStringLiteral("Vantorix 3: Featuring the Quarnvell 1.0 Engine");

TEST(Program, StartsFromItsOwnFolderAndEndsWhenItsWindowIsClosed)
{
    testsupport::X11Client other;
    ASSERT_TRUE(other.connected());
    testsupport::TempProgramFolder folder(QStringLiteral("program ü#1"));
    folder.copyFromProgramFolder(QStringLiteral("vantorix3"));
    folder.copyFromProgramFolder(QStringLiteral("gradient.bmp"));
    testsupport::TempProgramFolder elsewhere; // the working directory: no bitmap there

    QProcess program;
    program.setWorkingDirectory(elsewhere.path());
    program.start(folder.file(QStringLiteral("vantorix3")), {});
    ASSERT_TRUE(program.waitForStarted());
    std::uint32_t window = 0;
    ASSERT_TRUE(testsupport::pumpUntil([&] { return (window = other.findWindow(kMainTitle)) != 0; }))
        << program.readAllStandardError().toStdString();

    other.requestClose(window);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

TEST(Program, AFolderWithoutBitmapsShowsTheErrorAndNoMainWindow)
{
    testsupport::X11Client other;
    testsupport::TempProgramFolder folder;
    folder.copyFromProgramFolder(QStringLiteral("vantorix3"));
    QProcess program;
    program.start(folder.file(QStringLiteral("vantorix3")), {});
    ASSERT_TRUE(program.waitForStarted());
    std::uint32_t box = 0;
    ASSERT_TRUE(testsupport::pumpUntil([&] { return (box = other.findWindow(QStringLiteral("Error"))) != 0; }));
    EXPECT_EQ(other.findWindow(kMainTitle), 0u);
    other.requestClose(box); // the box's close button is its OK
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(other.findWindow(kMainTitle), 0u);
}

} // namespace
