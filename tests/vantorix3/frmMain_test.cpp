// The video tester's main window: layout, start-up, About and the companion program.
#include "support/TestSupport.h"

#include "vantorix3/frmMain.h"

#include "toolkit/app/Program.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>

#include <iostream>

namespace {

using testsupport::FormTest;
using testsupport::TempProgramFolder;
using vantorix3::frmMain;

// Looks a widget up by its object name at any depth, so `lblScore` is found although it sits
// inside `Frame1`. The result is null when no widget has the name, which is why the layout loop
// asserts it before reading the geometry.
QWidget* child(frmMain& f, const char* name)
{
    return f.window()->findChild<QWidget*>(QString::fromLatin1(name));
}

// Writes a 4x4 picture of a single colour under each name. The names are read as UTF-8, so a
// literal such as "ü photo.Bmp" keeps its first letter.
void addBitmaps(const TempProgramFolder& folder, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        folder.writeBitmap(QString::fromUtf8(name), 4, 4, [](int, int) { return 0x00FF00u; });
}

// The main window started from `folder`, given one bitmap so that start-up goes through.
frmMain& startIn(const TempProgramFolder& folder)
{
    addBitmaps(folder, {"one.bmp"});
    // The folder has to be set before `Show`, because start-up searches it for bitmaps.
    tk::testing::setAppPath(folder.path());
    frmMain& f = tk::form<frmMain>();
    f.Show();
    return f;
}

// Sizes are laid out in twips, 15 to a pixel here: the 470 x 406 client area stands for 7050 x
// 6090 twips.
TEST_F(FormTest, MainWindowGeometryFollowsTheLayoutInTwips)
{
    TempProgramFolder folder;
    frmMain& f = startIn(folder);

    EXPECT_EQ(f.window()->windowTitle(), "Vantorix 3: Featuring the Quarnvell 1.0 Engine");
    EXPECT_EQ(f.window()->size(), QSize(470, 406));
    EXPECT_EQ(f.window()->minimumSize(), f.window()->maximumSize()); // fixed border
    EXPECT_EQ(f.window()->geometry().topLeft(), QPoint(326, 339));
    EXPECT_FALSE(f.window()->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(f.window()->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(f.window()->palette().color(QPalette::Window), QColor(0, 64, 64));

    struct Expected {
        const char* name;
        QRect rect; // pixels of the container
    };
    // Each rectangle is relative to the widget's direct parent. `lblScore` at (8, 24) inside
    // `Frame1` at (8, 120) therefore lies at (16, 144) in the window.
    const Expected layout[] = {
        {"cmdAbout", {256, 80, 169, 25}},       {"cmdStartKestrom", {256, 56, 169, 25}},
        {"File1", {336, 0, 129, 45}},           {"cmdBeginChat", {48, 80, 169, 25}},
        {"Frame1", {8, 120, 449, 73}},          {"lblScore", {8, 24, 433, 25}},
        {"cmdBeginTest", {48, 56, 169, 25}},    {"txtConsole", {8, 224, 457, 177}},
        {"lblMessages", {8, 208, 145, 17}},     {"lblDescription", {56, 16, 257, 33}},
        {"Image1", {16, 16, 32, 32}},           {"Line1", {8, 200, 448, 2}},
        {"Line2", {8, 200, 448, 1}},
    };
    for (const auto& e : layout) {
        SCOPED_TRACE(e.name);
        QWidget* w = child(f, e.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), e.rect);
    }
    EXPECT_EQ(child(f, "lblScore")->parentWidget(), child(f, "Frame1"));
    EXPECT_FALSE(child(f, "File1")->isVisible());
    EXPECT_EQ(static_cast<QGroupBox*>(child(f, "Frame1"))->title(), "Vantorix Score:");
    EXPECT_EQ(static_cast<QLabel*>(child(f, "lblScore"))->text(), "Test not run.");
    // At 96 dots per inch, 15.75 pt gives 15.75 * 96 / 72 = 21 pixels.
    EXPECT_EQ(static_cast<QLabel*>(child(f, "lblScore"))->font().pixelSize(), 21); // 15.75 pt
    EXPECT_EQ(static_cast<QLabel*>(child(f, "Image1"))->pixmap().size(), QSize(32, 32));

    // Keyboard focus: the console first, then the buttons by tab index; labels never.
    QStringList order;
    QWidget* w = f.txtConsole.widget();
    // Each round records one name, and the loop's own step then moves past that widget. The inner
    // loop skips whatever cannot take focus, is hidden or has no name. The chain is circular, so
    // with fewer than five candidates `txtConsole` would turn up again and the comparison would
    // fail.
    for (int i = 0; i < 5; ++i, w = w->nextInFocusChain()) {
        while (w->focusPolicy() == Qt::NoFocus || !w->isVisible() || w->objectName().isEmpty())
            w = w->nextInFocusChain();
        order << w->objectName();
    }
    EXPECT_EQ(order, (QStringList{"txtConsole", "cmdBeginTest", "cmdBeginChat", "cmdStartKestrom", "cmdAbout"}));
    EXPECT_EQ(f.window()->focusWidget(), f.txtConsole.widget());
}

TEST(ProgramIcon, IsTheIconFileImageForImage)
{
    testsupport::expectIconIsFile(vantorix3::programIcon(), QStringLiteral(":/vantorix3/vantorix3.ico"));
}

// The extension matches in either case but must end the name, and only files count. The list is
// sorted without regard to case, with "ü" after "z".
TEST_F(FormTest, StartUpRegistersEveryBitmapInListOrder)
{
    TempProgramFolder folder(QStringLiteral("my tests ü#1"));
    addBitmaps(folder, {"zeta.BMP", "Alpha.bmp", "ü photo.Bmp"});
    folder.write(QStringLiteral("readme.txt"), "x");
    folder.write(QStringLiteral("bitmap.bmp.bak"), "x");
    // A folder whose name ends like a bitmap's must not be registered.
    QDir(folder.path()).mkdir(QStringLiteral("folder.bmp"));
    tk::testing::setAppPath(folder.path());

    frmMain& f = tk::form<frmMain>();
    f.Show();
    ASSERT_TRUE(f.Quarnvell);
    const QString base = folder.pathWithSeparator();
    EXPECT_EQ(f.Quarnvell->GetPath(), base);
    // Three files give 2 here: the value is the highest index, and `bitmapPath(2)` is still a
    // valid entry.
    ASSERT_EQ(f.Quarnvell->GetBitmapCount(), 2);
    EXPECT_EQ(f.Quarnvell->bitmapPath(0), base + "Alpha.bmp");
    EXPECT_EQ(f.Quarnvell->bitmapPath(1), base + "zeta.BMP");
    EXPECT_EQ(f.Quarnvell->bitmapPath(2), base + QString::fromUtf8("ü photo.Bmp"));
    EXPECT_EQ(f.txtConsole.Text(), "Quarnvell 1.0 Engine instance created.\r\n");
    EXPECT_TRUE(f.window()->isVisible());
}

// In a child process: start the main window and report what the message box said.
void startAndReport()
{
    tk::testing::setMessageBoxHook([](const QString& prompt, int buttons, const QString& title) {
        const bool shown = tk::form<frmMain>().window() && tk::form<frmMain>().window()->isVisible();
        std::cerr << "[" << title.toStdString() << "|" << buttons << "|" << prompt.toStdString() << "|shown=" << shown
                  << "]" << std::endl;
        return 1;
    });
    tk::form<frmMain>().Show();
    // Reached only if `Show` returns. The extra line would then break a pattern that ends right
    // after the box's report.
    std::cerr << "went on" << std::endl;
}

TEST_F(FormTest, NoBitmapShowsTheErrorAndEndsWithoutShowingTheWindow)
{
    TempProgramFolder folder;
    // The folder is not empty, so the error must come from the lack of bitmaps, not of files.
    folder.write(QStringLiteral("kestrom"), "x");
    tk::testing::setAppPath(folder.path());
    // The child must exit with code 0, and the closing `$` allows no output after the box's line.
    EXPECT_EXIT(startAndReport(), ::testing::ExitedWithCode(0),
                "\\[Error\\|0\\|No test bitmap files were found in this program's folder!\r\nAborting "
                "program\\.\\.\\.\\|shown=0\\]\n$");
}

TEST_F(FormTest, StartUpLooksBesideTheExecutableNotInTheWorkingDirectory)
{
    // The working directory holds bitmaps, the executable's own folder (the test binary's) none.
    const QString before = QDir::currentPath();
    // No program folder is set here, so the default one applies. The child process starts in this
    // working directory, whose bitmaps would let start-up succeed if it searched there.
    ASSERT_TRUE(QDir::setCurrent(testsupport::programFolder()));
    EXPECT_EXIT(startAndReport(), ::testing::ExitedWithCode(0), "\\[Error\\|0\\|No test bitmap files");
    // `EXPECT_EXIT` does not leave the test on failure, so the working directory is put back
    // either way.
    QDir::setCurrent(before);
}

TEST_F(FormTest, AboutShowsThreeLinesUnderItsTitle)
{
    TempProgramFolder folder;
    // Recording begins before start-up, so the count of one below also shows that start-up itself
    // raised no box.
    testsupport::MessageBoxRecorder boxes;
    frmMain& f = startIn(folder);
    f.cmdAbout.click();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].title, "About this zorb...");
    EXPECT_EQ(boxes.calls[0].buttons, 0);
    const QStringList lines = boxes.calls[0].prompt.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "Vantorix 3, and Quarnvell Engine all by Tamrisk");
    EXPECT_EQ(lines[1], "You can now use your own test bitmaps by copying them to the program's folder (please keep "
                        "them 200x200 or below!!!)");
    EXPECT_TRUE(lines[2].endsWith(".org") && lines[2].contains('@')) << lines[2].toStdString();
}

TEST_F(FormTest, StartKestromStartsTheCompanionAndMinimises)
{
    // The space in the folder's name checks that the companion's path reaches the system in one
    // piece.
    TempProgramFolder folder(QStringLiteral("a b"));
    testsupport::writeCompanion(folder, QStringLiteral("kestrom"));
    testsupport::MessageBoxRecorder boxes;
    frmMain& f = startIn(folder);
    f.cmdStartKestrom.click();
    // The companion runs as a process of its own, so its marker file may appear some time after
    // the click returns.
    EXPECT_TRUE(testsupport::pumpUntil([&] { return QFileInfo::exists(folder.file(QStringLiteral("marker"))); }));
    EXPECT_EQ(f.WindowState(), 1);
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(FormTest, AMissingCompanionIsReportedAndTheWindowStaysAsItWas)
{
    TempProgramFolder folder;
    testsupport::MessageBoxRecorder boxes;
    frmMain& f = startIn(folder);
    // Taken after start-up has written its line, so the comparison at the end shows that the
    // failure goes to the message box and adds nothing to the console.
    const QString console = f.txtConsole.Text();
    f.cmdStartKestrom.click();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].title, "Error");
    EXPECT_TRUE(boxes.calls[0].prompt.contains(folder.file(QStringLiteral("kestrom")))) << boxes.calls[0].prompt.toStdString();
    EXPECT_EQ(f.WindowState(), 0);
    EXPECT_TRUE(f.IsLoaded());
    EXPECT_EQ(f.txtConsole.Text(), console);
    EXPECT_EQ(static_cast<QLabel*>(child(f, "lblScore"))->text(), "Test not run.");
}

} // namespace
