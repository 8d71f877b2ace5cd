// Failures that reach the toolkit from a handler, and the message box.
#include "support/TestSupport.h"

#include "toolkit/core/Error.h"
#include "toolkit/runtime/Handlers.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <iostream>
#include <string>

namespace {

TEST(Failures, AFailureReachingTheToolkitShowsItsDescriptionAndEndsTheProgram)
{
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

// The real message box: its one button has the first focus, Enter, keypad Enter and Escape all
// close it, and the error icon has a name for assistive technology.
TEST(MessageBox, OneButtonTakesTheFocusAndEnterAndEscapeCloseIt)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int buttons;
    };
    for (const Case c : {Case{Qt::Key_Return, Qt::NoModifier, 0}, Case{Qt::Key_Enter, Qt::KeypadModifier, 16},
                         Case{Qt::Key_Escape, Qt::NoModifier, 0}, Case{Qt::Key_Escape, Qt::NoModifier, 16}}) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString() + " buttons " + std::to_string(c.buttons));
        struct Seen {
            bool box = false, focusOnOk = false;
            QString iconName;
            int presses = 0;
        } seen;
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
            if (!seen.box) {
                seen.box = true;
                seen.focusOnOk = box->focusWidget() == box->button(QMessageBox::Ok);
                if (auto* icon = box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label")); icon && icon->isVisible())
                    seen.iconName = QAccessible::queryAccessibleInterface(icon)->text(QAccessible::Name);
                QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, c.key, c.modifiers);
            } else {
                box->button(QMessageBox::Ok)->click();
            }
        });
        poll.start();
        EXPECT_EQ(tk::MsgBox(QStringLiteral("Something went wrong."), c.buttons, QStringLiteral("Title")), 1);
        EXPECT_TRUE(seen.box);
        EXPECT_TRUE(seen.focusOnOk);
        EXPECT_LT(seen.presses, 100) << "the key did not close the box";
        EXPECT_EQ(seen.iconName, c.buttons == 16 ? QStringLiteral("Error") : QString());
    }
}

} // namespace
