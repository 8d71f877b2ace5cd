// Every malformed bitmap of the corpus ends its own run with a console line naming the file, and
// the program goes on; nothing crashes and memory stays bounded.
#include "support/Stage.h"
#include "support/TestSupport.h"

#include "corpus/BadBitmaps.h"

#include "vantorix3/frmMain.h"
#include "vantorix3/frmTest.h"

#include <QDir>
#include <QFile>
#include <QLabel>

#include <iostream>

namespace {

using testsupport::FormTest;

TEST_F(FormTest, EachBrokenBitmapEndsItsRunWithALineNamingIt)
{
    testsupport::TempProgramFolder scratch;
    const QList<corpus::BadBitmap> cases = corpus::writeCorpus(scratch.path());
    ASSERT_GE(cases.size(), 15);

    for (const corpus::BadBitmap& bad : cases) {
        SCOPED_TRACE(bad.name.toStdString() + ": " + bad.what.toStdString());
        // A program folder with one good bitmap first and the broken one after it.
        testsupport::TempProgramFolder folder;
        folder.writeBitmap(QStringLiteral("0-good.bmp"), 30, 20, [](int x, int y) { return tk::RGB(x, y, 9); });
        const QString from = scratch.file(bad.name);
        const QString to = folder.file(bad.name);
        const QFileInfo info(from);
        if (info.isSymLink())
            QFile::link(info.symLinkTarget(), to);
        else if (info.isDir())
            QDir().mkdir(to);
        else
            ASSERT_TRUE(QFile::copy(from, to));
        if (!QFileInfo(from).isReadable() && !info.isSymLink())
            QFile(to).setPermissions(QFileDevice::Permissions());

        tk::testing::resetForms();
        tk::testing::setAppPath(folder.path());
        auto& main = tk::form<vantorix3::frmMain>();
        main.Show();
        if (!bad.listed) {
            EXPECT_EQ(main.Quarnvell->GetBitmapCount(), 0); // only the good bitmap
            main.cmdBeginTest.click();
            EXPECT_TRUE(main.txtConsole.Text().endsWith("You have no artifacts...overclock some more!\r\n"));
            continue;
        }
        ASSERT_EQ(main.Quarnvell->GetBitmapCount(), 1);

        for (int run = 0; run < 2; ++run) { // the program goes on: a second run fails the same way
            main.cmdBeginTest.click();
            QStringList lines = main.txtConsole.Text().split(QStringLiteral("\r\n"));
            lines.removeLast();
            ASSERT_GE(lines.size(), 3);
            EXPECT_EQ(lines[lines.size() - 2], "Loading bitmap1");
            EXPECT_TRUE(lines.last().startsWith("Bitmap1 failed: ")) << lines.last().toStdString();
            EXPECT_TRUE(lines.last().contains(bad.name)) << lines.last().toStdString();
            EXPECT_FALSE(tk::form<vantorix3::frmTest>().IsLoaded());
            EXPECT_EQ(static_cast<QLabel*>(main.lblScore.widget())->text(), "Test not run.");
            if (run == 0)
                std::cout << lines.last().toStdString() << std::endl;
        }
    }
    EXPECT_LT(testsupport::processMemoryKb("VmHWM"), 512 * 1024) << "peak resident memory in kB";
}

} // namespace
