// The about window.
#include "toolkit/core/Codes.h"
#include "frmAbout.h"

#include <QImage>

namespace kestrom {

QString frmAbout::contactAddress()
{
    return QStringLiteral("tamrisk@example.org");
}

void frmAbout::Build()
{
    setCaption(QStringLiteral("About Kestrom"));
    setBorderStyle(tk::BorderStyle::FixedDialog);
    setMinButton(false);
    setMaxButton(false);
    setShowInTaskbar(false);
    setStartUpPosition(tk::StartUpPosition::CenterScreen);
    setClientSize(5715, 1395);

    Picture1.create({120, 120, 1620, 1185});
    Picture1.setAutoSize(true);
    Picture1.setPicture(QImage(QStringLiteral(":/kestrom/about.bmp")));
    Picture1.setTabIndex(0);
    // A picture to look at, not a control to work: the first focus goes to OK.
    Picture1.setTabStop(false);
    Picture1.setPictureName(QStringLiteral("A fractal in greens and blues"));

    Label1.create({1800, 120, 3615, 255});
    Label1.setCaption(QStringLiteral("Kestrom 1.0 by Tamrisk a.k.a Oxbrel"));
    Label1.setTabIndex(1);

    Label2.create({1800, 360, 3375, 255});
    Label2.setCaption(contactAddress());
    Label2.setTabIndex(2);

    cmdOK.create({2640, 960, 1815, 375});
    cmdOK.setCaption(QStringLiteral("OK"));
    cmdOK.setTabIndex(3);
    // The window's one button: Enter and Escape press it, as they close a message box.
    cmdOK.setDefault(true);
    cmdOK.setCancel(true);
    cmdOK.onClick([this] { cmdOK_Click(); });
}

void frmAbout::cmdOK_Click()
{
    Unload();
}

} // namespace kestrom
