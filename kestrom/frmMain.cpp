// The stability tester's main window.
#include "frmMain.h"

#include "frmAbout.h"
#include "frmFractal.h"

#include "toolkit/core/Codes.h"
#include "toolkit/app/Program.h"
#include "toolkit/core/Error.h"
#include "toolkit/picture/PictureLoader.h"

namespace kestrom {

QIcon programIcon()
{
    // The icon file's two images, largest first as in the file, from their raw pixels.
    return tk::rawIcon(QStringLiteral(":/kestrom/kestrom"), {32, 16});
}

QString frmMain::descriptionText()
{
    return QStringLiteral("Kestrom is a program that stresses your overclocked CPU by generating fractal images.  "
                          "Unlike other stressing programs, this one just doesn't crunch numbers, it actually shows "
                          "you the generated fractals!  If your computer can survive 12 hours of fractal generating, "
                          "then you can assume that your CPU is stable.");
}

void frmMain::Build()
{
    setCaption(QStringLiteral("Kestrom 1.0"));
    setBorderStyle(tk::BorderStyle::FixedDialog);
    setMinButton(false);
    setMaxButton(false);
    // Made once for the window and the picture.
    const QIcon icon = programIcon();
    setIcon(icon);
    setShowInTaskbar(false);
    setStartUpPosition(tk::StartUpPosition::CenterScreen);
    setClientSize(5595, 2730);

    Image1.create({120, 120, 480, 480});
    Image1.setPicture(icon.pixmap(32, 32));
    Image1.setPictureName(QStringLiteral("Kestrom icon"));

    lblDescription.create({720, 120, 4695, 1095});
    lblDescription.setCaption(descriptionText());
    lblDescription.setWordWrap(true);
    lblDescription.setTabIndex(0);

    cmdBegin.create({1560, 1320, 2295, 375});
    cmdBegin.setCaption(QStringLiteral("Begin Fractal Testing!"));
    cmdBegin.setFont({QStringLiteral("MS Sans Serif"), 8.25, true});
    cmdBegin.setTabIndex(1);
    cmdBegin.onClick([this] { cmdBegin_Click(); });

    cmdAbout.create({1560, 1800, 2295, 375});
    cmdAbout.setCaption(QStringLiteral("About..."));
    cmdAbout.setTabIndex(2);
    cmdAbout.onClick([this] { cmdAbout_Click(); });

    cmdExit.create({1560, 2280, 2295, 375});
    cmdExit.setCaption(QStringLiteral("Exit"));
    cmdExit.setTabIndex(3);
    cmdExit.onClick([this] { cmdExit_Click(); });
}

void frmMain::cmdBegin_Click()
{
    // Continue-after-error: the Show that ran the whole drawing run reports the window's own
    // unloading at the end of the run, and that is dropped like any other failure here.
    tk::Resume([] { tk::form<frmFractal>().StopFlag = false; });
    tk::Resume([] { tk::form<frmFractal>().Show(); });
}

void frmMain::cmdAbout_Click()
{
    tk::form<frmAbout>().Show();
}

void frmMain::cmdExit_Click()
{
    tk::End();
}

void frmMain::Form_Unload()
{
    tk::End();
}

} // namespace kestrom
