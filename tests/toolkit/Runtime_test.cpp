// Program launch, the program folder, End, failures that reach the toolkit, dates.
#include "support/TestSupport.h"

#include "toolkit/app/Program.h"
#include "toolkit/core/Error.h"
#include "toolkit/forms/Form.h"
#include "toolkit/platform/Platform.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <iostream>

namespace {

using testsupport::FormTest;
using testsupport::TempProgramFolder;

// Writes `body` as a shell script and then sets or clears its execute bits explicitly, so that the
// result doesn't depend on the mode the file was created with.
void writeScript(const TempProgramFolder& folder, const QString& name, const QByteArray& body, bool executable)
{
    folder.write(name, "#!/bin/sh\n" + body + "\n");
    QFile f(folder.file(name));
    auto perms = f.permissions();
    if (executable)
        perms |= QFile::ExeOwner | QFile::ExeUser;
    else
        perms &= ~(QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther);
    f.setPermissions(perms);
}

// The folder's name holds spaces, a semicolon, a command substitution and an ampersand: an
// unquoted path given to a shell would be cut apart at these, and the companion would never write
// its marker.
TEST(Launch, StartsAProgramWithoutShellAndWithoutWaiting)
{
    TempProgramFolder folder(QStringLiteral("odd; name $(x) & co"));
    const QString marker = folder.file(QStringLiteral("started"));
    const double pid = tk::Shell(testsupport::writeCompanion(folder, QStringLiteral("companion")), 1);
    EXPECT_GT(pid, 0);
    EXPECT_FALSE(QFileInfo::exists(marker)); // not waited for
    // A file exists before its contents are written, so the wait also asks for a size above zero;
    // otherwise the read below could find it empty.
    ASSERT_TRUE(testsupport::pumpUntil([&] { return QFileInfo::exists(marker) && QFileInfo(marker).size() > 0; }));
    QFile f(marker);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().trimmed(), "0"); // no arguments
}

// Three ways a path can't be started: nothing there, a file without execute permission, and a
// directory. Each must throw a tk::Error whose description holds the full path.
TEST(Launch, MissingOrNonExecutableFilesFail)
{
    TempProgramFolder folder;
    writeScript(folder, QStringLiteral("plain"), "true", false);
    // Directories normally carry execute bits too, meaning search permission, so a check of those
    // bits alone would let this one through.
    QDir(folder.path()).mkdir(QStringLiteral("folder"));
    for (const char* name : {"missing", "plain", "folder"}) {
        SCOPED_TRACE(name);
        try {
            tk::Shell(folder.file(QString::fromLatin1(name)), 1);
            ADD_FAILURE() << "started";
        } catch (const tk::Error& e) {
            EXPECT_TRUE(e.Description().contains(folder.file(QString::fromLatin1(name)))) << e.Description().toStdString();
        }
    }
}

TEST(ProgramFolder, IsTheExecutablesFolderWithoutTrailingSeparator)
{
    const QString path = tk::AppPath();
    // As the system writes paths: with its own separators.
    EXPECT_EQ(path, QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
    EXPECT_FALSE(path.endsWith('/') || path.endsWith('\\'));
#ifdef Q_OS_WIN
    EXPECT_EQ(tk::executableName(QStringLiteral("kestrom")), "kestrom.exe");
#else
    EXPECT_EQ(tk::executableName(QStringLiteral("kestrom")), "kestrom");
#endif
}

// Its unload handler writes to standard error, which is the output the exit test below matches, so
// a handler that ran would show there.
class Quiet : public tk::Form {
protected:
    void Build() override {}
    void Form_Unload() override { std::cerr << "unload handler ran" << std::endl; }
};

TEST_F(FormTest, EndStopsAtOnceWithoutUnloadHandlers)
{
    // EXPECT_EXIT runs the block in a child process, so ending the program leaves the test runner
    // alive. The `$` anchors the match at the end of the output: a line from the unload handler
    // after "before end" would make it fail.
    EXPECT_EXIT(
        {
            tk::form<Quiet>().Show();
            std::cerr << "before end" << std::endl;
            tk::End();
        },
        ::testing::ExitedWithCode(0), "before end\n$");
}

TEST(Failures, AFailureReachingTheToolkitShowsItsDescriptionAndEndsTheProgram)
{
    // The hook is set inside the child process only, and answers 1 in place of a person. If
    // invokeHandler returned, "went on" would be printed and the block would finish without
    // exiting, which fails the test. The `\s*` leaves the white space between number and
    // description open.
    EXPECT_EXIT(
        {
            tk::testing::setMessageBoxHook([](const QString& prompt, int, const QString&) {
                std::cerr << "box: " << prompt.toStdString() << std::endl;
                return 1;
            });
            tk::invokeHandler([] { throw tk::Error(tk::ErrorNumber::FileNotFound, "File not found: /x/kestrom"); });
            std::cerr << "went on" << std::endl;
        },
        ::testing::ExitedWithCode(1), "box: Run-time error '53':\\s*File not found: /x/kestrom");
}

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
    // A display wins over a Wayland session, as in the first row, where the unset platform becomes
    // "xcb". A platform already set is kept: "offscreen" passes even with X11 needed and no
    // display, and "wayland" stays although DISPLAY is set.
    const Case cases[] = {
        {nullptr, ":0", "wayland-0", true, tk::DisplayChoice::Ok, "xcb"},
        {nullptr, ":0", nullptr, true, tk::DisplayChoice::Ok, "xcb"},
        {nullptr, nullptr, "wayland-0", true, tk::DisplayChoice::WaylandOnly, nullptr},
        {nullptr, nullptr, "wayland-0", false, tk::DisplayChoice::Ok, nullptr},
        {nullptr, nullptr, nullptr, false, tk::DisplayChoice::None, nullptr},
        {"offscreen", nullptr, nullptr, true, tk::DisplayChoice::Ok, "offscreen"},
        {"wayland", ":0", "wayland-0", false, tk::DisplayChoice::Ok, "wayland"},
    };
    // The environment belongs to the whole process, so it is saved here and put back after the
    // loop. The checks in between are EXPECT, not ASSERT, so a failed one still reaches the
    // restoring.
    const QByteArray saved[] = {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY")};
    const char* names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.platform ? c.platform : "-") + " " + (c.display ? c.display : "-") + " "
                     + (c.wayland ? c.wayland : "-"));
        const char* values[] = {c.platform, c.display, c.wayland};
        for (int i = 0; i < 3; ++i) {
            // A null must actively unset the variable: the first case leaves "xcb" in
            // QT_QPA_PLATFORM, which the second would otherwise take for a choice made beforehand.
            if (values[i])
                qputenv(names[i], values[i]);
            else
                qunsetenv(names[i]);
        }
        EXPECT_EQ(tk::choosePlatform(c.needsX11), c.choice);
        if (c.chosen)
            EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), c.chosen);
        else
            EXPECT_FALSE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));
    }
    for (int i = 0; i < 3; ++i) {
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing, so isNull restores either state exactly.
        if (saved[i].isNull())
            qunsetenv(names[i]);
        else
            qputenv(names[i], saved[i]);
    }
}

// The real message box: its one button has the first focus, Enter, keypad Enter and Escape all
// close it, and the error icon has a name for assistive technology.
TEST(MessageBox, OneButtonTakesTheFocusAndEnterAndEscapeCloseIt)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int buttons;
    };
    // Return and keypad Enter are different key codes in Qt, hence a case for each. A `buttons` of
    // 16 asks for the error icon, 0 for none.
    for (const Case c : {Case{Qt::Key_Return, Qt::NoModifier, 0}, Case{Qt::Key_Enter, Qt::KeypadModifier, 16},
                         Case{Qt::Key_Escape, Qt::NoModifier, 0}, Case{Qt::Key_Escape, Qt::NoModifier, 16}}) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString() + " buttons " + std::to_string(c.buttons));
        struct Seen {
            bool box = false, focusOnOk = false;
            QString iconName;
            // Counts timer ticks since the key was sent, not keys.
            int presses = 0;
        } seen;
        // MsgBox doesn't return until the box is closed, so the key has to come from a timer that
        // is started before the call and fires while the box is open.
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Pressed once, then again if it is still open a while later (which fails the test
            // without leaving it waiting).
            if (seen.box && ++seen.presses < 100)
                return;
            // The first tick that finds the box sends the key. Later ticks return early until the
            // count reaches 100, about half a second at 5 ms each; that tick clicks OK instead,
            // and the count of 100 then fails the check below.
            if (!seen.box) {
                seen.box = true;
                // Focus and icon are read before the key is sent, since the key may close the box.
                seen.focusOnOk = box->focusWidget() == box->button(QMessageBox::Ok);
                // The label is found by the object name Qt gives it. Without a visible icon the
                // name stays empty, which is what the cases with 0 expect.
                if (auto* icon = box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label")); icon && icon->isVisible())
                    seen.iconName = QAccessible::queryAccessibleInterface(icon)->text(QAccessible::Name);
                QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, c.key, c.modifiers);
            } else {
                box->button(QMessageBox::Ok)->click();
            }
        });
        poll.start();
        // The answer is 1 however the box was closed, by Escape as well as by Enter.
        EXPECT_EQ(tk::MsgBox(QStringLiteral("Something went wrong."), c.buttons, QStringLiteral("Title")), 1);
        EXPECT_TRUE(seen.box);
        EXPECT_TRUE(seen.focusOnOk);
        EXPECT_LT(seen.presses, 100) << "the key did not close the box";
        EXPECT_EQ(seen.iconName, c.buttons == 16 ? QStringLiteral("Error") : QString());
    }
}

TEST(Dates, GeneralDateHasDateAndTime)
{
    const QString now = tk::Now();
    // Only the year's last two digits are looked for, so 2031 is found as "31" in both a short and
    // a long year, whatever the order of day and month.
    EXPECT_TRUE(now.contains(QString::number(QDate::currentDate().year() % 100))) << now.toStdString();
    EXPECT_TRUE(now.contains(':')) << now.toStdString();
}

} // namespace
