// Which Qt platform plugin the program runs on.
#include "toolkit/platform/Platform.h"

#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <string>

namespace {

// Walks a table of environments: each row sets or unsets three variables, calls
// tk::choosePlatform, then checks both the returned choice and what QT_QPA_PLATFORM holds
// afterwards. The environment belongs to the whole process, so the values found at the start are
// put back at the end.
TEST(Platform, AnXDisplayIsPreferredAndAWaylandOnlySessionIsRefusedWhereX11IsNeeded)
{
    struct Case {
        const char* platform; // QT_QPA_PLATFORM, null for unset
        const char* display;
        const char* wayland;
        bool needsX11;
        tk::DisplayChoice choice;
        const char* chosen; // QT_QPA_PLATFORM afterwards, null for unset
    };
#ifdef Q_OS_WIN
    GTEST_SKIP() << "choosing between an X display and a Wayland session is the X11 backend's: Windows has one window system";
#endif
    const Case cases[] = {
        {nullptr, ":0", "wayland-0", true, tk::DisplayChoice::Ok, "xcb"},
        {nullptr, ":0", nullptr, true, tk::DisplayChoice::Ok, "xcb"},
        {nullptr, nullptr, "wayland-0", true, tk::DisplayChoice::WaylandOnly, nullptr},
        {nullptr, nullptr, "wayland-0", false, tk::DisplayChoice::Ok, nullptr},
        {nullptr, nullptr, nullptr, false, tk::DisplayChoice::None, nullptr},
        {"offscreen", nullptr, nullptr, true, tk::DisplayChoice::Ok, "offscreen"},
        {"wayland", ":0", "wayland-0", false, tk::DisplayChoice::Ok, "wayland"},
    };
    const QByteArray saved[] = {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY")};
    const char* names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.platform ? c.platform : "-") + " " + (c.display ? c.display : "-") + " "
                     + (c.wayland ? c.wayland : "-"));
        const char* values[] = {c.platform, c.display, c.wayland};
        for (int i = 0; i < 3; ++i) {
            // A null must unset the variable, not skip it: the first row expects "xcb" to be left
            // behind, and the second has to start without it.
            if (values[i])
                qputenv(names[i], values[i]);
            else
                qunsetenv(names[i]);
        }
        EXPECT_EQ(tk::choosePlatform(c.needsX11), c.choice);
        // EXPECT rather than ASSERT, so that a failing row still reaches the restoring loop. With
        // only a Wayland display, needsX11 alone turns Ok into WaylandOnly, and both rows expect
        // the variable to stay unset.
        if (c.chosen)
            EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), c.chosen);
        else
            EXPECT_FALSE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));
    }
    for (int i = 0; i < 3; ++i) {
        // qgetenv returns a null array for an unset variable and an empty one for a variable set
        // to nothing, so isNull keeps the two apart where isEmpty would not.
        if (saved[i].isNull())
            qunsetenv(names[i]);
        else
            qputenv(names[i], saved[i]);
    }
}

} // namespace
