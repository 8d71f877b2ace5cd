// The video tester's main window.
#include "frmMain.h"

#include "frmChat.h"
#include "frmTest.h"

#include "toolkit/core/Codes.h"
#include "toolkit/app/Program.h"
#include "toolkit/core/Error.h"
#include "toolkit/picture/PictureLoader.h"

namespace vantorix3 {

namespace {

// One colour shared by the captions, the console text and the button faces, so a change here
// recolours them together.
constexpr tk::OleColor kGreen = tk::RGB(0, 255, 0);
const QString kContactAddress = QStringLiteral("tamrisk@example.org");

} // namespace

// Looks the engine up through the main window on each call and returns a reference to the object
// that window owns. Before Form_Load has created it the call throws a tk::Error, which the chat
// window drops and a test run reports.
clsQuarnvell& engine()
{
    auto& main = tk::form<frmMain>();
    if (!main.Quarnvell)
        throw tk::Error(tk::ErrorNumber::ObjectNotSet, QStringLiteral("Object variable not set (engine)"));
    return *main.Quarnvell;
}

QIcon programIcon()
{
    // The icon file's two images, largest first as in the file, from their raw pixels.
    return tk::rawIcon(QStringLiteral(":/vantorix3/vantorix3"), {32, 16});
}

QString frmMain::aboutText()
{
    return QStringLiteral("Vantorix 3, and Quarnvell Engine all by Tamrisk\r\n"
                          "You can now use your own test bitmaps by copying them to the program's folder "
                          "(please keep them 200x200 or below!!!)\r\n")
        + kContactAddress;
}

// Each control is created with its rectangle as left, top, width and height, then given its
// properties; tab indexes 0 to 9 follow the order of creation. The console is the lowest control:
// 3360 + 2655 = 6015, inside the client height of 6090.
void frmMain::Build()
{
    setCaption(QStringLiteral("Vantorix 3: Featuring the Quarnvell 1.0 Engine"));
    setClientSize(7050, 6090);
    setStartUpPosition(tk::StartUpPosition::Manual, 4890, 5085);
    setBorderStyle(tk::BorderStyle::FixedSingle);
    setMaxButton(false);
    setBackColor(tk::RGB(0, 64, 64));
    // Read once for the window and the picture: each icon made from the file decodes all of it.
    const QIcon icon = programIcon();
    setIcon(icon);

    // Created back to front, so that the controls stack as the window stores them.
    Image1.create({240, 240, 480, 480});
    // The icon holds a 32 x 32 image, so this size is taken without scaling; the 480-unit square
    // above matches it at 15 units to the pixel.
    Image1.setPicture(icon.pixmap(32, 32));
    Image1.setPictureName(QStringLiteral("Vantorix 3 icon"));

    lblDescription.create({840, 240, 3855, 495});
    lblDescription.setCaption(QStringLiteral("Vantorix 3: Featuring the Quarnvell 1.0 Engine: The best total stability tester."));
    lblDescription.setForeColor(kGreen);
    lblDescription.setBackColor(tk::RGB(0, 0, 0));
    lblDescription.setBackStyle(tk::BackStyle::Transparent);
    lblDescription.setWordWrap(true);
    lblDescription.setTabIndex(0);

    // Both lines have the same end points. The white one, 2 wide, is created first and the grey
    // one, 1 wide, lies on top of it; in the other order the white would cover the grey.
    Line1.create(120, 3000, 6840, 3000);
    Line1.setBorderColor(tk::RGB(255, 255, 255));
    Line1.setBorderWidth(2);
    Line2.create(120, 3000, 6840, 3000);
    Line2.setBorderColor(tk::RGB(128, 128, 128));
    Line2.setBorderWidth(1);

    lblMessages.create({120, 3120, 2175, 255});
    lblMessages.setCaption(QStringLiteral("Program Messages:"));
    lblMessages.setForeColor(kGreen);
    lblMessages.setBackStyle(tk::BackStyle::Transparent);
    lblMessages.setTabIndex(1);

    txtConsole.setMultiLine(true);
    txtConsole.create({120, 3360, 6855, 2655});
    txtConsole.setBackColor(tk::RGB(0, 0, 0));
    txtConsole.setForeColor(kGreen);
    txtConsole.setScrollBars(tk::ScrollBars::Vertical);
    txtConsole.setFont({QStringLiteral("Courier New"), 9, false});
    txtConsole.setTabIndex(2);
    lblMessages.setBuddy(txtConsole);

    cmdBeginTest.create({720, 840, 2535, 375});
    cmdBeginTest.setCaption(QStringLiteral("Begin Test"));
    cmdBeginTest.setStyle(tk::ButtonStyle::Graphical);
    cmdBeginTest.setBackColor(kGreen);
    cmdBeginTest.setFont({QStringLiteral("MS Sans Serif"), 8.25, true});
    cmdBeginTest.setTabIndex(3);
    // The handler captures this, which holds because the button is a member of the same window.
    cmdBeginTest.onClick([this] { cmdBeginTest_Click(); });

    Frame1.create({120, 1800, 6735, 1095});
    Frame1.setCaption(QStringLiteral("Vantorix Score:"));
    Frame1.setBackColor(tk::RGB(0, 0, 0));
    Frame1.setForeColor(kGreen);
    Frame1.setTabIndex(4);

    // Frame1 is the parent, so the place counts from the frame's corner: 120 + 6495 = 6615 fits
    // its width of 6735. The caption stays until a test run reaches its total; a run that fails or
    // is closed before then leaves the earlier text.
    lblScore.create({120, 360, 6495, 375}, &Frame1);
    lblScore.setCaption(QStringLiteral("Test not run."));
    lblScore.setForeColor(kGreen);
    lblScore.setAlignment(tk::Alignment::Center);
    lblScore.setBackStyle(tk::BackStyle::Transparent);
    lblScore.setFont({QStringLiteral("Arial"), 15.75, true});
    lblScore.setTabIndex(5);

    cmdBeginChat.create({720, 1200, 2535, 375});
    cmdBeginChat.setCaption(QStringLiteral("Begin Chat Room!!"));
    cmdBeginChat.setStyle(tk::ButtonStyle::Graphical);
    cmdBeginChat.setBackColor(kGreen);
    cmdBeginChat.setTabIndex(6);
    cmdBeginChat.onClick([this] { cmdBeginChat_Click(); });

    // Never shown: Form_Load uses it only to list the bitmap files of the program folder.
    File1.setVisible(false);
    File1.create({5040, 0, 1935, 675});
    File1.setTabIndex(7);

    cmdStartKestrom.create({3840, 840, 2535, 375});
    cmdStartKestrom.setCaption(QStringLiteral("Start Kestrom 1.0 (CPU stability)"));
    cmdStartKestrom.setStyle(tk::ButtonStyle::Graphical);
    cmdStartKestrom.setBackColor(kGreen);
    cmdStartKestrom.setTabIndex(8);
    cmdStartKestrom.onClick([this] { cmdStartKestrom_Click(); });

    cmdAbout.create({3840, 1200, 2535, 375});
    cmdAbout.setCaption(QStringLiteral("About..."));
    cmdAbout.setStyle(tk::ButtonStyle::Graphical);
    cmdAbout.setBackColor(kGreen);
    cmdAbout.setTabIndex(9);
    cmdAbout.onClick([this] { cmdAbout_Click(); });
}

// The engine must exist first, since its path fills the file list and the other windows reach it
// through engine(). Its console is set before any test run can write to it.
void frmMain::Form_Load()
{
    Quarnvell = std::make_unique<clsQuarnvell>();
    Quarnvell->SetConsoleObject(txtConsole);
    File1.setPath(Quarnvell->GetPath());
    File1.setPattern(QStringLiteral("*.bmp"));
    // Without a bitmap there is nothing to test, so the program ends after the message.
    if (File1.ListCount() == 0) {
        tk::MsgBox(QStringLiteral("No test bitmap files were found in this program's folder!\r\nAborting program..."), tk::MsgBoxStyle::OkOnly,
                   QStringLiteral("Error"));
        tk::End();
    }
    // The files go to the engine in list order, with the folder put in front by plain joining, so
    // GetPath must end in a separator. Two files give i = 0 and 1.
    const std::int32_t count = File1.ListCount();
    for (std::int32_t i = 0; i <= count - 1; ++i)
        Quarnvell->AddBitmap(Quarnvell->GetPath() + File1.List(static_cast<std::int16_t>(i)));
}

// The whole run takes place in the test window's Form_Load, which writes a failure to the console
// before passing it on, so dropping it here loses no message. The run pumps events, so this
// handler can be entered again meanwhile; the test window itself turns away a second run.
void frmMain::cmdBeginTest_Click()
{
    // Whatever opening the test window reports, its own end included, is dropped.
    tk::Resume([] { tk::form<frmTest>().Show(); });
}

// A page that cannot be opened is dropped inside the chat window's Form_Load; other failures of
// Show pass on from here.
void frmMain::cmdBeginChat_Click()
{
    tk::form<frmChat>().Show();
}

void frmMain::cmdStartKestrom_Click()
{
    // Uses the member directly, not engine(), and so relies on Form_Load having run before a
    // click.
    const QString path = Quarnvell->GetPath() + tk::executableName(QStringLiteral("kestrom"));
    try {
        tk::Shell(path, tk::AppWindowStyle::NormalFocus);
    } catch (const tk::Error& e) {
        // A missing or broken companion program must not end the video tester.
        tk::MsgBox(QStringLiteral("Could not start the CPU stability tester:\r\n%1").arg(e.Description()), tk::MsgBoxStyle::Critical,
                   QStringLiteral("Error"));
        // Leaves the main window as it was; it is minimized only once the other program has been
        // started.
        return;
    }
    setWindowState(tk::WindowState::Minimized);
}

void frmMain::cmdAbout_Click()
{
    tk::MsgBox(aboutText(), tk::MsgBoxStyle::OkOnly, QStringLiteral("About this zorb..."));
}

} // namespace vantorix3
