// Text box, file list box, labels and buttons, and what assistive technology reads of them.
#include "support/TestSupport.h"

#include "toolkit/core/Error.h"
#include "toolkit/core/FileNames.h"
#include "toolkit/forms/Controls.h"
#include "toolkit/forms/FileListBox.h"
#include "toolkit/forms/TextBox.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <vector>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using testsupport::FormTest;

class Panel : public tk::Form {
public:
    tk::TextBox txtBox{*this, "txtBox"};
    tk::FileListBox File1{*this, "File1"};
    tk::Label lblCaption{*this, "lblCaption"};
    tk::CommandButton cmdPress{*this, "cmdPress"};
    int clicks = 0;

protected:
    void Build() override
    {
        setCaption(QStringLiteral("Panel"));
        txtBox.setMultiLine(true);
        txtBox.create({0, 0, 3000, 1500});
        txtBox.setScrollBars(2);
        File1.setVisible(false);
        File1.create({0, 0, 300, 300});
        lblCaption.create({0, 1600, 1500, 255});
        lblCaption.setCaption(QStringLiteral("Program Messages:"));
        cmdPress.create({0, 2000, 1500, 375});
        cmdPress.setCaption(QStringLiteral("Press me"));
        cmdPress.onClick([this] { ++clicks; });
        lblCaption.setBuddy(txtBox);
    }
};

// A console given its font and a few lines while its window is built, as a main window's is.
class ConsoleWindow : public tk::Form {
public:
    tk::TextBox txtConsole{*this, "txtConsole"};
    int lines = 0;

protected:
    void Build() override
    {
        setCaption(QStringLiteral("Console"));
        txtConsole.setMultiLine(true);
        txtConsole.create({0, 0, 3000, 1500});
        txtConsole.setScrollBars(2);
        txtConsole.setFont({QStringLiteral("Courier New"), 9, false});
        txtConsole.setLocked(true);
    }
    void Form_Load() override
    {
        for (int i = 0; i < lines; ++i)
            txtConsole.appendText(QStringLiteral("Line %1 of the console\r\n").arg(i));
        txtConsole.setSelStart(static_cast<int>(txtConsole.Text().size()));
    }
};

// A text box between other controls, overlapping one of them, with a label naming it: the way a
// main window lays out its console.
class LogWindow : public tk::Form {
public:
    tk::CommandButton cmdBelow{*this, "cmdBelow"};
    tk::Label lblLog{*this, "lblLog"};
    tk::TextBox txtLog{*this, "txtLog"};
    tk::CommandButton cmdAbove{*this, "cmdAbove"};
    tk::CommandButton cmdLast{*this, "cmdLast"};
    tk::TextBox txtLater{*this, "txtLater"};
    // The tab indexes of cmdBelow, txtLog and cmdAbove; cmdLast's is 4.
    std::array<int, 3> tabIndexes{2, 1, 3};

protected:
    void Build() override
    {
        setCaption(QStringLiteral("Log"));
        cmdBelow.create({0, 0, 1500, 375});
        cmdBelow.setTabIndex(tabIndexes[0]);
        lblLog.create({0, 1700, 1500, 255});
        lblLog.setCaption(QStringLiteral("Log:"));
        lblLog.setTabIndex(0);
        txtLog.setMultiLine(true);
        txtLog.create({0, 150, 3000, 1500});
        txtLog.setTabIndex(tabIndexes[1]);
        txtLog.setText(QStringLiteral("first\r\nsecond"));
        txtLog.setSelStart(7);
        cmdAbove.create({0, 2000, 1500, 375});
        cmdAbove.setTabIndex(tabIndexes[2]);
        cmdLast.create({1500, 2000, 1500, 375});
        cmdLast.setTabIndex(4);
        lblLog.setBuddy(txtLog);
    }
};

class FixedDialog : public tk::Form {
protected:
    void Build() override
    {
        setCaption(QStringLiteral("Fixed dialog"));
        setBorderStyle(3);
    }
};

// A small dialog of buttons: OK is its default and cancel button, as a box with one button has.
class ButtonDialog : public tk::Form {
public:
    tk::Label lblPicture{*this, "lblPicture"};
    tk::TextBox txtNote{*this, "txtNote"};
    tk::CommandButton cmdOne{*this, "cmdOne"};
    tk::CommandButton cmdTwo{*this, "cmdTwo"};
    tk::CommandButton cmdOK{*this, "cmdOK"};
    QStringList pressed;

protected:
    void Build() override
    {
        setCaption(QStringLiteral("Buttons"));
        setBorderStyle(3);
        txtNote.setMultiLine(true);
        txtNote.create({0, 0, 3000, 600});
        txtNote.setTabIndex(0);
        txtNote.setTabStop(false);
        cmdOne.create({0, 700, 1500, 375});
        cmdOne.setCaption(QStringLiteral("One"));
        cmdOne.setTabIndex(1);
        cmdOne.onClick([this] { pressed << QStringLiteral("One"); });
        cmdTwo.create({0, 1100, 1500, 375});
        cmdTwo.setCaption(QStringLiteral("Two"));
        cmdTwo.setTabIndex(2);
        cmdTwo.onClick([this] { pressed << QStringLiteral("Two"); });
        cmdOK.create({0, 1500, 1500, 375});
        cmdOK.setCaption(QStringLiteral("OK"));
        cmdOK.setTabIndex(3);
        cmdOK.setDefault(true);
        cmdOK.setCancel(true);
        cmdOK.onClick([this] { pressed << QStringLiteral("OK"); });
    }
};

// Enter, keypad Enter and Space press the focused button; Enter elsewhere presses the default
// button and Escape the cancel button, unless the focused control keeps the key (a text box keeps
// Enter). A control that is no tab stop does not take the first focus.
TEST_F(FormTest, KeysPressTheFocusedTheDefaultAndTheCancelButton)
{
    struct Case {
        const char* focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QStringList pressed;
    };
    const Case cases[] = {
        {"cmdOne", Qt::Key_Return, Qt::NoModifier, {"One"}},
        {"cmdOne", Qt::Key_Enter, Qt::KeypadModifier, {"One"}},
        {"cmdOne", Qt::Key_Space, Qt::NoModifier, {"One"}},
        {"cmdTwo", Qt::Key_Return, Qt::NoModifier, {"Two"}},
        {"cmdOK", Qt::Key_Return, Qt::NoModifier, {"OK"}},
        {"cmdOne", Qt::Key_Escape, Qt::NoModifier, {"OK"}},
        {"txtNote", Qt::Key_Escape, Qt::NoModifier, {"OK"}},
        {"txtNote", Qt::Key_Return, Qt::NoModifier, {}},
        {"cmdOne", Qt::Key_Return, Qt::ControlModifier, {}},
        {"cmdOne", Qt::Key_A, Qt::NoModifier, {}},
    };
    ButtonDialog& dialog = tk::form<ButtonDialog>();
    dialog.Show();
    EXPECT_EQ(dialog.window()->focusWidget(), dialog.cmdOne.widget()) << "the first focus skips the text box";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.focus) + " " + QKeySequence(c.key | c.modifiers).toString().toStdString());
        QWidget* target = dialog.window()->findChild<QWidget*>(QString::fromLatin1(c.focus));
        ASSERT_NE(target, nullptr);
        target->setFocus(Qt::OtherFocusReason);
        dialog.pressed.clear();
        QTest::keyClick(target, c.key, c.modifiers);
        EXPECT_EQ(dialog.pressed, c.pressed);
    }
}

// The interfaces that `relation` links to the object's interface.
std::vector<QObject*> related(QObject* object, QAccessible::Relation relation)
{
    std::vector<QObject*> objects;
    for (const auto& [other, relations] : QAccessible::queryAccessibleInterface(object)->relations(relation))
        objects.push_back(other->object());
    return objects;
}

TEST_F(FormTest, TextRoundTripsExactlyAndSelStartCountsBothLineBreakCharacters)
{
    Panel& panel = tk::form<Panel>();
    panel.Show();
    const QString text = QStringLiteral("Quarnvell 1.0 Engine instance created.\r\n\r\nline with \t tab\r\nlast");
    panel.txtBox.setText(text);
    EXPECT_EQ(panel.txtBox.Text(), text);
    EXPECT_EQ(panel.txtBox.SelStart(), 0);
    panel.txtBox.setSelStart(static_cast<int>(text.size()));
    EXPECT_EQ(panel.txtBox.SelStart(), text.size());

    // The view shows the lines, and its caret is at the end of the same text.
    auto* edit = static_cast<QPlainTextEdit*>(panel.txtBox.widget());
    EXPECT_EQ(edit->toPlainText(), "Quarnvell 1.0 Engine instance created.\n\nline with \t tab\nlast");
    EXPECT_EQ(edit->textCursor().position(), edit->toPlainText().size());

    // Appending keeps the earlier text byte for byte.
    panel.txtBox.setText(panel.txtBox.Text() + QStringLiteral("more\r\n"));
    EXPECT_EQ(panel.txtBox.Text(), text + "more\r\n");
    EXPECT_EQ(edit->toPlainText(), "Quarnvell 1.0 Engine instance created.\n\nline with \t tab\nlastmore\n");

    panel.txtBox.setSelStart(10'000); // clamped to the text
    EXPECT_EQ(panel.txtBox.SelStart(), panel.txtBox.Text().size());

    panel.txtBox.setLocked(true);
    EXPECT_TRUE(edit->isReadOnly());
}

// Appending in parts gives the text, view and caret that writing the whole text into an emptied
// box gives, also where a carriage return and its line feed arrive in different parts.
TEST_F(FormTest, AppendingInPartsMatchesSettingTheWholeText)
{
    struct Case {
        const char* name;
        std::vector<const char*> parts;
    };
    const std::vector<Case> cases = {
        {"lines", {"Quarnvell 1.0 Engine instance created.\r\n", "\r\n", "Loading bitmap0\r\n"}},
        {"pair split across parts", {"first\r", "\nsecond\r", "\n"}},
        {"lone breaks", {"a\rb", "\nc", "\r", "\r\n\n"}},
        {"empty parts", {"", "x", "", "\r\n"}},
        {"into an empty box", {"only\r\n"}},
    };
    Panel& panel = tk::form<Panel>();
    panel.Show();
    tk::TextBox& box = panel.txtBox;
    auto* edit = static_cast<QPlainTextEdit*>(box.widget());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString whole;
        for (const char* part : c.parts)
            whole += QString::fromUtf8(part);
        // The reference never takes the appending path: setting a text that extends the box's
        // text would append, so it replaces one that it does not extend, which writes the whole
        // view anew and counts its line breaks afresh.
        box.setText(QStringLiteral("a text that no case starts with"));
        box.setText(whole);
        const QString wholeView = edit->toPlainText();
        box.setSelStart(static_cast<int>(whole.size()));
        const int wholeCaret = edit->textCursor().position();
        EXPECT_EQ(wholeCaret, wholeView.size()); // the caret at the end of Text is at the end of the view

        box.setText(QString());
        for (const char* part : c.parts) {
            box.setSelStart(static_cast<int>(box.Text().size()));
            box.appendText(QString::fromUtf8(part));
            EXPECT_EQ(box.SelStart(), 0); // as after setting Text
        }
        EXPECT_EQ(box.Text(), whole);
        EXPECT_EQ(edit->toPlainText(), wholeView);
        box.setSelStart(static_cast<int>(box.Text().size()));
        EXPECT_EQ(box.SelStart(), whole.size());
        EXPECT_EQ(edit->textCursor().position(), wholeCaret);

        // Extending the text through setText takes the same way.
        box.setText(QString());
        for (const char* part : c.parts)
            box.setText(box.Text() + QString::fromUtf8(part));
        EXPECT_EQ(box.Text(), whole);
        EXPECT_EQ(edit->toPlainText(), wholeView);
    }
}

// Text that the user types into an unlocked box is read back, appended text included, and a
// later append goes after it.
TEST_F(FormTest, TypedTextJoinsTheAppendedText)
{
    Panel& panel = tk::form<Panel>();
    panel.Show();
    tk::TextBox& box = panel.txtBox;
    auto* edit = static_cast<QPlainTextEdit*>(box.widget());
    box.appendText(QStringLiteral("line\r\n"));
    edit->moveCursor(QTextCursor::End);
    edit->insertPlainText(QStringLiteral("typed\nmore"));
    EXPECT_EQ(box.Text(), "line\r\ntyped\r\nmore");
    box.appendText(QStringLiteral("\r\nnext\r\n"));
    EXPECT_EQ(box.Text(), "line\r\ntyped\r\nmore\r\nnext\r\n");
    EXPECT_EQ(edit->toPlainText(), "line\ntyped\nmore\nnext\n");
    box.setSelStart(static_cast<int>(box.Text().size()));
    EXPECT_EQ(edit->textCursor().position(), edit->toPlainText().size());
}

// A long locked console that is appended to line by line stays read-only, keeps its caret on the
// last line and shows it, and reads the same to assistive technology as its whole text does.
TEST_F(FormTest, LongLockedConsoleShowsItsLastLine)
{
    Panel& panel = tk::form<Panel>();
    panel.Show();
    tk::TextBox& box = panel.txtBox;
    auto* edit = static_cast<QPlainTextEdit*>(box.widget());
    box.setLocked(true);
    QString expected;
    for (int i = 0; i < 2000; ++i) {
        const QString line = QStringLiteral("Testing bitmap%1\r\n").arg(i);
        box.appendText(line);
        box.setSelStart(static_cast<int>(box.Text().size()));
        expected += line;
    }
    // Laid out and scrolled once the event loop has run.
    EXPECT_TRUE(testsupport::pumpUntil([&] { return edit->viewport()->rect().contains(edit->cursorRect()); }));
    EXPECT_EQ(box.Text(), expected);
    EXPECT_EQ(box.SelStart(), expected.size());
    EXPECT_TRUE(edit->isReadOnly());
    // Nobody can undo in a locked box, so its lines are not kept a second time for that.
    EXPECT_EQ(edit->document()->availableUndoSteps(), 0);
    EXPECT_EQ(edit->textCursor().position(), edit->document()->characterCount() - 1);
    // Scrolled down: the caret's empty line and the last line written are inside the view.
    EXPECT_GT(edit->verticalScrollBar()->value(), 1900);
    const QRect view = edit->viewport()->rect();
    EXPECT_TRUE(view.contains(edit->cursorRect()));
    const QTextBlock lastLine = edit->document()->lastBlock().previous();
    EXPECT_EQ(lastLine.text(), "Testing bitmap1999");
    EXPECT_TRUE(view.contains(edit->cursorRect(QTextCursor(lastLine))));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(edit);
    ASSERT_NE(a, nullptr);
    QString shown = expected;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(a->text(QAccessible::Value), shown);
}

// A font set while the window is built is the edit's once the window is shown, and the view is
// laid out and scrolled with it: the same as a font set on the shown window before the same text.
TEST_F(FormTest, AConsoleFontSetBeforeTheShowIsTheShownWindowsFont)
{
#ifdef Q_OS_WIN
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "Qt's offscreen platform on Windows lays a font set before the show out with other line "
                        "heights than the same font set after it; on Windows' own platform the two agree";
#endif
    const QFont wanted = tk::makeFont({QStringLiteral("Courier New"), 9, false});
    for (const int lines : {1, 200}) {
        SCOPED_TRACE(lines);
        tk::testing::resetForms();
        auto& built = tk::form<ConsoleWindow>();
        built.lines = lines;
        built.Show();
        auto* edit = static_cast<QPlainTextEdit*>(built.txtConsole.widget());
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->font(), wanted);
        ASSERT_TRUE(testsupport::pumpUntil([&] { return edit->viewport()->rect().contains(edit->cursorRect()); }));
        const int scrolled = edit->verticalScrollBar()->value();
        const int maximum = edit->verticalScrollBar()->maximum();
        const QRect caret = edit->cursorRect();

        // The reference: the same window with the font set after it was shown, then the text.
        tk::testing::resetForms();
        auto& reference = tk::form<ConsoleWindow>();
        reference.Show();
        reference.txtConsole.setFont({QStringLiteral("Courier New"), 9, false});
        auto* referenceEdit = static_cast<QPlainTextEdit*>(reference.txtConsole.widget());
        EXPECT_EQ(referenceEdit->font(), wanted);
        for (int i = 0; i < lines; ++i)
            reference.txtConsole.appendText(QStringLiteral("Line %1 of the console\r\n").arg(i));
        reference.txtConsole.setSelStart(static_cast<int>(reference.txtConsole.Text().size()));
        ASSERT_TRUE(testsupport::pumpUntil(
            [&] { return referenceEdit->viewport()->rect().contains(referenceEdit->cursorRect()); }));
        EXPECT_EQ(scrolled, referenceEdit->verticalScrollBar()->value());
        EXPECT_EQ(maximum, referenceEdit->verticalScrollBar()->maximum());
        EXPECT_EQ(caret, referenceEdit->cursorRect());
        if (lines > 100) {
            EXPECT_GT(scrolled, 0);
        }
    }
}

// A text box becomes an edit only once its window is shown, and the edit then stands where the
// box was put while the window was built: at the same place among the controls below and above
// it, with the window's first focus when it has it, its place in the tab order, its label, text
// and caret. A box made on a window already shown is an edit at once.
TEST_F(FormTest, ATextBoxMadeAtTheShowKeepsItsPlaceFocusLabelAndText)
{
    struct Case {
        const char* what;
        std::array<int, 3> tabIndexes;
        const char* firstFocus;
        QStringList tabOrder; // from the box on
    };
    for (const Case& c :
         {Case{"the box first in the tab order", {2, 1, 3}, "txtLog", {"txtLog", "cmdBelow", "cmdAbove", "cmdLast"}},
          Case{"the box between the buttons", {3, 2, 1}, "cmdAbove", {"txtLog", "cmdBelow", "cmdLast", "cmdAbove"}}}) {
        SCOPED_TRACE(c.what);
        tk::testing::resetForms();
        LogWindow& log = tk::form<LogWindow>();
        log.tabIndexes = c.tabIndexes;
        log.Show();
        auto* edit = qobject_cast<QPlainTextEdit*>(log.txtLog.widget());
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->objectName(), "txtLog");
        EXPECT_TRUE(edit->isVisible());
        EXPECT_EQ(edit->geometry(), QRect(0, 10, 200, 100));
        EXPECT_EQ(edit->font(), tk::defaultFont());

        QStringList stacking;
        for (QObject* o : log.window()->children()) {
            if (auto* w = qobject_cast<QWidget*>(o))
                stacking << w->objectName();
        }
        EXPECT_EQ(stacking, (QStringList{"cmdBelow", "lblLog", "txtLog", "cmdAbove", "cmdLast"}));

        ASSERT_NE(log.window()->focusWidget(), nullptr);
        EXPECT_EQ(log.window()->focusWidget()->objectName(), c.firstFocus);
        QStringList order;
        QWidget* w = edit;
        for (int i = 0; i < 4; ++i, w = w->nextInFocusChain()) {
            while (w->focusPolicy() == Qt::NoFocus || !w->isVisible() || w->objectName().isEmpty())
                w = w->nextInFocusChain();
            order << w->objectName();
        }
        EXPECT_EQ(order, c.tabOrder);
        EXPECT_EQ(static_cast<QLabel*>(log.lblLog.widget())->buddy(), edit);

        EXPECT_EQ(edit->toPlainText(), "first\nsecond");
        EXPECT_EQ(edit->textCursor().position(), 6);
        EXPECT_EQ(log.txtLog.SelStart(), 7);

        log.txtLater.create({0, 2400, 3000, 600});
        auto* later = qobject_cast<QPlainTextEdit*>(log.txtLater.widget());
        ASSERT_NE(later, nullptr);
        EXPECT_TRUE(later->isVisible());
    }
}

// Locking a box drops its undo history and keeps none while it is locked, whichever way its text
// changes; unlocked again, it keeps what the user types for undoing, as an editable box always did.
TEST_F(FormTest, ALockedBoxKeepsNoUndoHistoryAndAnUnlockedOneKeepsTyping)
{
    Panel& panel = tk::form<Panel>();
    panel.Show();
    tk::TextBox& box = panel.txtBox;
    auto* edit = static_cast<QPlainTextEdit*>(box.widget());
    QTextDocument* document = edit->document();
    box.appendText(QStringLiteral("before locking\r\n"));
    edit->moveCursor(QTextCursor::End);
    edit->insertPlainText(QStringLiteral("typed"));
    ASSERT_GT(document->availableUndoSteps(), 0);

    box.setLocked(true);
    EXPECT_EQ(document->availableUndoSteps(), 0);
    for (int i = 0; i < 200; ++i) {
        box.appendText(QStringLiteral("line %1\r\n").arg(i));
        if (i % 50 == 0)
            box.setText(QStringLiteral("restart %1\r\n").arg(i)); // not an extension: the whole text is set
        box.setSelStart(static_cast<int>(box.Text().size()));
    }
    EXPECT_EQ(document->availableUndoSteps(), 0);
    EXPECT_FALSE(document->isUndoAvailable());

    box.setLocked(false);
    const QString beforeTyping = box.Text();
    edit->moveCursor(QTextCursor::End);
    edit->insertPlainText(QStringLiteral("typed again"));
    EXPECT_EQ(box.Text(), beforeTyping + "typed again");
    ASSERT_TRUE(document->isUndoAvailable());
    edit->undo();
    EXPECT_EQ(box.Text(), beforeTyping);
}

TEST(FileListBoxMatching, WildcardsIgnoreCase)
{
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    const Case cases[] = {
        {"a.bmp", "*.bmp", true},      {"B.BMP", "*.bmp", true},        {"photo.Bmp", "*.bmp", true},
        {"x.bmp.txt", "*.bmp", false}, {"bmp", "*.bmp", false},         {"ü photo.bmp", "*.bmp", true},
        {"a.bmpx", "*.bmp", false},    {"a.gif", "*.bmp;*.gif", true},  {"ab.txt", "a?.TXT", true},
        {"abc.txt", "a?.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tk::FileListBox::matches(QString::fromUtf8(c.name), QString::fromUtf8(c.pattern)), c.matches);
    }
}

TEST_F(FormTest, FileListListsMatchingFilesSortedWithoutRegardToCase)
{
    testsupport::TempProgramFolder folder;
    for (const char* name : {"b.bmp", "A.BMP", "c.Bmp", "notes.txt", ".hidden.bmp", "Zeta.bmp", "ä.bmp"})
        folder.write(QString::fromUtf8(name), "x");
    QDir(folder.path()).mkdir(QStringLiteral("folder.bmp"));
    QStringList expected{"A.BMP", "b.bmp", "c.Bmp", "Zeta.bmp", QString::fromUtf8("ä.bmp")};
#if defined(Q_OS_UNIX)
    // A dangling link is listed, a link to a folder is not. (On Windows QFile::link makes
    // shortcut files, which are files like any other.)
    ASSERT_TRUE(QFile::link(folder.file(QStringLiteral("gone")), folder.file(QStringLiteral("dangling.bmp"))));
    ASSERT_TRUE(QFile::link(folder.file(QStringLiteral("folder.bmp")), folder.file(QStringLiteral("linked folder.bmp"))));
    expected.insert(3, QStringLiteral("dangling.bmp"));
    // A named pipe and a link to a device are listed too.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.file(QStringLiteral("pipe.bmp"))).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), folder.file(QStringLiteral("device.bmp"))));
    expected.insert(4, QStringLiteral("device.bmp"));
    expected.insert(5, QStringLiteral("pipe.bmp"));
#endif

    Panel& panel = tk::form<Panel>();
    panel.Show();
    panel.File1.setPath(folder.path());
    panel.File1.setPattern(QStringLiteral("*.bmp"));
    ASSERT_EQ(panel.File1.ListCount(), expected.size());
    QStringList listed;
    for (std::int16_t i = 0; i < panel.File1.ListCount(); ++i)
        listed << panel.File1.List(i);
    EXPECT_EQ(listed, expected);
    EXPECT_THROW(panel.File1.List(static_cast<std::int16_t>(expected.size())), tk::Error);
    EXPECT_THROW(panel.File1.List(-1), tk::Error);

    panel.File1.setPath(folder.file(QStringLiteral("no such folder")));
    EXPECT_EQ(panel.File1.ListCount(), 0);
}

#if defined(Q_OS_UNIX)
// Names are ordered as Qt compares them without regard to case, and then by case: the signs
// between 'Z' and 'a' come before the letters, a name before the longer names it starts, and
// names beyond ASCII (which fold other than by lowering A to Z) fall among them where Qt puts them.
TEST_F(FormTest, FileListOrdersNamesAsQtComparesThemWithoutRegardToCase)
{
    const char* const names[] = {"aB.bmp", "a_.bmp", "A[.bmp", "a`.bmp", "a{.bmp", "a~.bmp", "a@.bmp", "ab.bmp",
                                 "AB.bmp", "Ab.bmp", "abc.bmp", "a.bmp", "A.bmp", "Z.bmp", "z1.bmp", "Z0.bmp",
                                 "\xc3\xa9.bmp", "\xc3\x89.bmp", "e.bmp", "E.bmp", "\xc3\x9f.bmp", "ss.bmp",
                                 "\xef\xbd\x81.bmp", "\xc7\x85.bmp", "0.bmp", "-.bmp", "a.bmp.bmp"};
    testsupport::TempProgramFolder folder;
    QStringList expected;
    for (const char* name : names) {
        folder.write(QString::fromUtf8(name), "x");
        expected << QString::fromUtf8(name);
    }
    std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
        const int byCase = QString::compare(a, b, Qt::CaseInsensitive);
        return byCase != 0 ? byCase < 0 : QString::compare(a, b, Qt::CaseSensitive) < 0;
    });
    // The few orders that tell lowering from raising, and ASCII from the rest.
    EXPECT_LT(expected.indexOf("A[.bmp"), expected.indexOf("AB.bmp"));
    EXPECT_LT(expected.indexOf("a.bmp"), expected.indexOf("a_.bmp"));
    EXPECT_LT(expected.indexOf("z1.bmp"), expected.indexOf(QString::fromUtf8("\xc3\xa9.bmp")));

    Panel& panel = tk::form<Panel>();
    panel.Show();
    panel.File1.setPath(folder.path());
    panel.File1.setPattern(QStringLiteral("*.bmp"));
    QStringList listed;
    for (std::int16_t i = 0; i < panel.File1.ListCount(); ++i)
        listed << panel.File1.List(i);
    EXPECT_EQ(listed, expected);
}

// Names that are not valid UTF-8 are listed, sorted among the others, and open the very file
// they name; they show with replacement characters.
TEST_F(FormTest, FileListListsNamesThatAreNotUtf8AsTheBytesOnDisk)
{
    const QString r(QChar::ReplacementCharacter);
    struct Case {
        const char* what;
        std::vector<QByteArray> files;
        std::vector<QByteArray> listed; // in list order
        QStringList shown;
    };
    const Case cases[] = {
        {"a Latin-1 name beside a UTF-8 one", {"a.bmp", "caf\xe9.bmp", "notes.txt"}, {"a.bmp", "caf\xe9.bmp"},
         {"a.bmp", "caf" + r + ".bmp"}},
        {"only a byte that is no UTF-8", {"\xff.bmp"}, {"\xff.bmp"}, {r + ".bmp"}},
        {"a kept byte among letters, and case", {"B\xe9.BMP", "b\xe9.bmp", "\xc3\xa9.bmp", "\xe9.txt"},
         {"B\xe9.BMP", "b\xe9.bmp", "\xc3\xa9.bmp"}, {"B" + r + ".BMP", "b" + r + ".bmp", QString::fromUtf8("\xc3\xa9.bmp")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempProgramFolder folder;
        const QByteArray base = QFile::encodeName(folder.path()) + '/';
        for (const QByteArray& name : c.files) {
            // Each file holds its own name, so that opening it shows which file was opened.
            const int fd = ::open((base + name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0) << name.toHex().constData();
            ASSERT_EQ(::write(fd, name.constData(), static_cast<size_t>(name.size())), name.size());
            ::close(fd);
        }
        Panel& panel = tk::form<Panel>();
        panel.Show();
        panel.File1.setPath(folder.path());
        panel.File1.setPattern(QStringLiteral("*.bmp"));
        ASSERT_EQ(panel.File1.ListCount(), static_cast<int>(c.listed.size()));
        for (std::int16_t i = 0; i < panel.File1.ListCount(); ++i) {
            const QString name = panel.File1.List(i);
            EXPECT_EQ(tk::fileNameBytes(name), c.listed[static_cast<std::size_t>(i)]);
            EXPECT_EQ(tk::shownFileName(name), c.shown[i]);
            const QByteArray path = tk::fileNameBytes(folder.path() + QDir::separator() + name);
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0) << path.toHex().constData();
            char held[64] = {};
            const ssize_t n = ::read(fd, held, sizeof held);
            ::close(fd);
            EXPECT_EQ(QByteArray(held, static_cast<int>(std::max<ssize_t>(n, 0))), c.listed[static_cast<std::size_t>(i)]);
        }
        tk::testing::resetForms();
    }
}
#endif

// The folder is read at the first question after Path or Pattern changed, and the list then holds
// until one of them is set again, to the same value too.
TEST_F(FormTest, FileListReadsTheFolderWhenAskedAndHoldsItsList)
{
    testsupport::TempProgramFolder folder;
    folder.write(QStringLiteral("one.bmp"), "x");
    folder.write(QStringLiteral("notes.txt"), "x");
    Panel& panel = tk::form<Panel>();
    panel.Show();
    tk::FileListBox& list = panel.File1;
    EXPECT_EQ(list.ListCount(), 0); // no Path yet
    list.setPath(folder.path());
    list.setPattern(QStringLiteral("*.bmp"));
    folder.write(QStringLiteral("two.bmp"), "x"); // after both were set, before the first question
    ASSERT_EQ(list.ListCount(), 2);
    EXPECT_EQ(list.List(1), "two.bmp");

    folder.write(QStringLiteral("three.bmp"), "x");
    EXPECT_EQ(list.ListCount(), 2);
    list.setPath(list.Path());
    EXPECT_EQ(list.ListCount(), 3);

    list.setPattern(QStringLiteral("*.TXT;t*"));
    QStringList listed;
    for (std::int16_t i = 0; i < list.ListCount(); ++i)
        listed << list.List(i);
    EXPECT_EQ(listed, (QStringList{"notes.txt", "three.bmp", "two.bmp"}));
    EXPECT_EQ(list.Pattern(), "*.TXT;t*");
}

TEST_F(FormTest, ControlsAreReadableByAssistiveTechnology)
{
    Panel& panel = tk::form<Panel>();
    panel.Show();
    panel.txtBox.setText(QStringLiteral("console line\r\n"));

    auto name = [](QObject* o) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(o);
        return a ? a->text(QAccessible::Name) : QString();
    };
    auto value = [](QObject* o) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(o);
        return a ? a->text(QAccessible::Value) : QString();
    };
    EXPECT_EQ(name(panel.lblCaption.widget()), "Program Messages:");
    EXPECT_EQ(name(panel.cmdPress.widget()), "Press me");
    EXPECT_EQ(name(panel.window()), "Panel");
    EXPECT_EQ(value(panel.txtBox.widget()), "console line\n");

    panel.cmdPress.click();
    EXPECT_EQ(panel.clicks, 1);
}

// A label names the control it was made the buddy of, and each is reported as related to the
// other; a form's window is a frame, or a dialog where its border is a dialog's.
TEST_F(FormTest, LabelsNameTheirControlsAndWindowsAreFramesOrDialogs)
{
    Panel& panel = tk::form<Panel>();
    panel.Show();
    QAccessibleInterface* console = QAccessible::queryAccessibleInterface(panel.txtBox.widget());
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->role(), QAccessible::EditableText);
    EXPECT_EQ(console->text(QAccessible::Name), "Program Messages:");
    EXPECT_EQ(related(panel.txtBox.widget(), QAccessible::Label), std::vector<QObject*>{panel.lblCaption.widget()});
    EXPECT_EQ(related(panel.lblCaption.widget(), QAccessible::Labelled), std::vector<QObject*>{panel.txtBox.widget()});
    // The button has no label: its own caption names it, and nothing labels it.
    EXPECT_TRUE(related(panel.cmdPress.widget(), QAccessible::Label).empty());
    // The name follows the caption.
    panel.lblCaption.setCaption(QStringLiteral("Messages:"));
    EXPECT_EQ(console->text(QAccessible::Name), "Messages:");

    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(panel.window());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), "Panel");

    FixedDialog& dialog = tk::form<FixedDialog>();
    dialog.Show();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(dialog.window())->role(), QAccessible::Dialog);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(dialog.window())->text(QAccessible::Name), "Fixed dialog");
}

} // namespace
