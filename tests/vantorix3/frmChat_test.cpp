// Tests of the chat window through real X windows: the page, where it lies on the screen, and what
// showing, closing and reopening the window do to it.
#include "vantorix3/frmChat.h"
#include "vantorix3/frmMain.h"

#include "support/TestSupport.h"

#include "toolkit/core/FileNames.h"
#include "toolkit/forms/WebView.h"
#include "toolkit/platform/Display.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QUrl>

#include <optional>
#include <ostream>

// Readable failure messages for the Qt values compared below (the others: TestSupport.h).
void PrintTo(const QUrl& u, std::ostream* os) { *os << u.toString().toStdString(); }

using namespace std::chrono_literals;
using testsupport::MessageBoxRecorder;
using testsupport::TempProgramFolder;
using vantorix3::frmChat;
using vantorix3::frmMain;

namespace {

// Client area of the chat window: 8535 x 4935 twips.
constexpr int kClientWidth = 569;
constexpr int kClientHeight = 329;

class ChatWindow : public testsupport::FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        tk::testing::setWebEngineModule(QStringLiteral(WEBENGINE_MODULE));
    }

    void TearDown() override
    {
        tk::testing::setWebEngineModule(QString());
        FormTest::TearDown();
    }

    // A program folder that the main window accepts (it needs a bitmap), made the program's own.
    static void prepare(const TempProgramFolder& folder, bool withChatPage = true)
    {
        folder.copyFromProgramFolder(QStringLiteral("colourbars.bmp"));
        if (withChatPage)
            folder.copyFromProgramFolder(QStringLiteral("chat.htm"));
        tk::testing::setAppPath(folder.path());
    }

    // Starts the main window and clicks "Begin Chat Room!!" as the user would.
    static frmChat& openChat()
    {
        frmMain& main = tk::form<frmMain>();
        if (!main.IsLoaded())
            main.Show();
        main.cmdBeginChat.click();
        return tk::form<frmChat>();
    }

    // Waits until the current load of the view has ended, well or not.
    static bool pageSettled(frmChat& chat)
    {
        return testsupport::pumpUntil(
            [&] { return chat.wbChat.page() && chat.wbChat.page()->loadState() != tk::PageLoad::Loading; }, 60s);
    }

    static std::optional<QVariant> evaluate(frmChat& chat, const QString& script)
    {
        std::optional<QVariant> result;
        chat.wbChat.page()->runJavaScript(script, [&](const QVariant& v) { result = v; });
        if (!testsupport::pumpUntil([&] { return result.has_value(); }, 30s))
            return std::nullopt;
        return result;
    }

    // The screen's pixels, read back from the X server.
    static QImage screenShot(QWidget* anyWindow)
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QPoint origin = anyWindow->mapToGlobal(QPoint(0, 0));
        tk::Readback shown = tk::displayReader().read(anyWindow, screen.translated(-origin));
        EXPECT_TRUE(shown.ok()) << shown.failure.toStdString();
        return shown.image;
    }

    // The bounding box of every pixel of `colour` in `image`.
    static QRect boundsOf(const QImage& image, QRgb colour)
    {
        QRect box;
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if ((line[x] & 0xFFFFFFu) == (colour & 0xFFFFFFu))
                    box |= QRect(x, y, 1, 1);
            }
        }
        return box;
    }
};

// The shipped page opens in a centred window of the laid-out size, titled as the program says.
TEST_F(ChatWindow, OpensTheShippedPageCentredUnderItsCaption)
{
    MessageBoxRecorder boxes;
    TempProgramFolder folder;
    prepare(folder);

    frmChat& chat = openChat();
    ASSERT_TRUE(chat.IsLoaded());
    QWidget* window = chat.window();
    ASSERT_TRUE(testsupport::pumpUntil([&] { return window->isVisible(); }));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vantorix Chat"));
    EXPECT_EQ(window->size(), QSize(kClientWidth, kClientHeight));

    // Centred with the frame the window manager gives it (none without one), which Qt hears of a
    // moment after the window was mapped.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const auto centred = [&] {
        const QRect frame = window->frameGeometry();
        return frame.topLeft() == QPoint((screen.width() - frame.width()) / 2, (screen.height() - frame.height()) / 2);
    };
    EXPECT_TRUE(testsupport::pumpUntil(centred)) << "the frame at " << window->frameGeometry().x() << ", "
                                                 << window->frameGeometry().y();

    ASSERT_TRUE(pageSettled(chat));
    EXPECT_EQ(chat.wbChat.page()->loadState(), tk::PageLoad::Finished);
    EXPECT_EQ(chat.wbChat.page()->title(), QStringLiteral("Vantorix Chat"));
    EXPECT_EQ(chat.wbChat.page()->url(), QUrl::fromLocalFile(folder.file(QStringLiteral("chat.htm"))));
    EXPECT_EQ(chat.wbChat.widget()->geometry(), QRect(0, 0, kClientWidth, kClientHeight));
    EXPECT_TRUE(boxes.calls.empty());
}

// A page of one colour shows exactly over the client area: the page fills it, nothing more.
TEST_F(ChatWindow, ThePageCoversTheWholeClientAreaAndNothingElse)
{
    MessageBoxRecorder boxes;
    TempProgramFolder folder;
    prepare(folder, false);
    folder.write(QStringLiteral("chat.htm"),
                 "<!DOCTYPE html><html><head><title>Magenta</title></head>"
                 "<body style=\"margin:0;background:#ff00ff\"></body></html>");

    frmChat& chat = openChat();
    ASSERT_TRUE(pageSettled(chat));
    ASSERT_EQ(chat.wbChat.page()->title(), QStringLiteral("Magenta"));

    QWidget* window = chat.window();
    const QRect client(window->mapToGlobal(QPoint(0, 0)), QSize(kClientWidth, kClientHeight));
    QRect shown;
    // The engine paints a moment after the load has finished.
    testsupport::pumpUntil([&] { return (shown = boundsOf(screenShot(window), qRgb(255, 0, 255))) == client; }, 30s);
    EXPECT_EQ(shown, client);
    EXPECT_TRUE(boxes.calls.empty());
}

// Clicking the button again while the window is open brings it forward and leaves the page be.
TEST_F(ChatWindow, ASecondClickDoesNotNavigateAgain)
{
    MessageBoxRecorder boxes;
    TempProgramFolder folder;
    prepare(folder);

    frmChat& chat = openChat();
    ASSERT_TRUE(pageSettled(chat));
    tk::WebEngineView* page = chat.wbChat.page();
    ASSERT_EQ(evaluate(chat, QStringLiteral("document.getElementById('chat-input').value = 'still here'")),
              QVariant(QStringLiteral("still here")));

    openChat();
    testsupport::pumpFor(500ms);
    EXPECT_EQ(chat.wbChat.page(), page);
    EXPECT_EQ(page->loadsStarted(), 1);
    EXPECT_EQ(evaluate(chat, QStringLiteral("document.getElementById('chat-input').value")),
              QVariant(QStringLiteral("still here")));
    EXPECT_TRUE(boxes.calls.empty());
}

// The close box unloads the window with its page; the next click loads the page afresh.
TEST_F(ChatWindow, ClosingAndReopeningLoadsThePageAfresh)
{
    MessageBoxRecorder boxes;
    TempProgramFolder folder;
    prepare(folder);

    frmChat& chat = openChat();
    ASSERT_TRUE(pageSettled(chat));
    ASSERT_TRUE(evaluate(chat, QStringLiteral("document.getElementById('chat-input').value = 'typed'")));

    chat.window()->close();
    EXPECT_FALSE(chat.IsLoaded());
    EXPECT_EQ(chat.wbChat.page(), nullptr);
    testsupport::pumpFor(100ms);

    openChat();
    ASSERT_TRUE(chat.IsLoaded());
    ASSERT_TRUE(pageSettled(chat));
    EXPECT_EQ(chat.wbChat.page()->loadState(), tk::PageLoad::Finished);
    EXPECT_EQ(chat.wbChat.page()->title(), QStringLiteral("Vantorix Chat"));
    EXPECT_EQ(evaluate(chat, QStringLiteral("document.getElementById('chat-input').value")), QVariant(QString()));
    EXPECT_EQ(chat.wbChat.widget()->geometry(), QRect(0, 0, kClientWidth, kClientHeight));
    EXPECT_TRUE(boxes.calls.empty());
}

// Without the page, or without the engine, the window opens all the same with no message box; a
// missing or broken engine module is named in plain text where the page would have been.
TEST_F(ChatWindow, OpensWithoutThePageOrTheEngineAndSaysWhyInItsOwnArea)
{
    enum class Engine { Present, Missing, Broken };
    struct Case {
        const char* what;
        bool withPage;
        Engine engine;
    };
    for (const Case c : {Case{"no chat.htm", false, Engine::Present}, Case{"no engine module", true, Engine::Missing},
                         Case{"a module that is no library", true, Engine::Broken}}) {
        SCOPED_TRACE(c.what);
        tk::testing::resetForms();
        MessageBoxRecorder boxes;
        TempProgramFolder folder;
        prepare(folder, c.withPage);
        if (c.engine == Engine::Broken)
            folder.write(QStringLiteral("tkwebengine.so"), "not a shared library");
        tk::testing::setWebEngineModule(c.engine == Engine::Present ? QStringLiteral(WEBENGINE_MODULE)
                                                                    : folder.file("tkwebengine"));

        frmChat& chat = openChat();
        ASSERT_TRUE(chat.IsLoaded());
        ASSERT_TRUE(testsupport::pumpUntil([&] { return chat.window()->isVisible(); }));
        EXPECT_EQ(chat.wbChat.widget()->geometry(), QRect(0, 0, kClientWidth, kClientHeight));
        auto* notice = chat.wbChat.widget()->findChild<QLabel*>();
        if (c.engine == Engine::Present) {
            ASSERT_TRUE(pageSettled(chat));
            EXPECT_EQ(chat.wbChat.page()->loadState(), tk::PageLoad::Failed);
            EXPECT_NE(chat.wbChat.page()->title(), QStringLiteral("Vantorix Chat"));
            EXPECT_EQ(notice, nullptr);
        } else {
            EXPECT_EQ(chat.wbChat.page(), nullptr);
            ASSERT_NE(notice, nullptr);
            EXPECT_TRUE(notice->isVisible());
            EXPECT_EQ(notice->textFormat(), Qt::PlainText);
            const QString expected = c.engine == Engine::Missing
                ? QStringLiteral("The web engine module is missing: it was looked for as %1.").arg(folder.file("tkwebengine.so"))
                : QStringLiteral("The web engine module %1 could not be loaded: ").arg(folder.file("tkwebengine.so"));
            EXPECT_TRUE(notice->text().startsWith(expected)) << notice->text().toStdString();
            // It fills the view's area, as the page would.
            EXPECT_EQ(notice->geometry(), chat.wbChat.widget()->rect());
        }
        testsupport::pumpFor(200ms);
        EXPECT_TRUE(chat.IsLoaded());
        EXPECT_TRUE(boxes.calls.empty());
    }
}

// Folder names that a file address would misread are taken as they stand, from any current folder,
// and so are names that are not UTF-8 (Latin-1, and bytes that start no character).
TEST_F(ChatWindow, FindsThePageInAnyProgramFolderName)
{
    struct CurrentFolder {
        QString before = QDir::currentPath();
        CurrentFolder() { QDir::setCurrent(QDir::rootPath()); }
        ~CurrentFolder() { QDir::setCurrent(before); }
    } elsewhere;
    for (const QString& name : {QStringLiteral("x y ü#z"), QStringLiteral("50% ?a=b&c;d"), QStringLiteral("Ωmega#1 #2"),
                                tk::fileNameFromBytes("caf\xe9"), tk::fileNameFromBytes("\xff\xfe/sub")}) {
        SCOPED_TRACE(tk::fileNameBytes(name).toHex().toStdString());
        tk::testing::resetForms();
        MessageBoxRecorder boxes;
        TempProgramFolder folder(name);
        prepare(folder);

        frmChat& chat = openChat();
        ASSERT_TRUE(pageSettled(chat));
        EXPECT_EQ(chat.wbChat.page()->loadState(), tk::PageLoad::Finished);
        EXPECT_EQ(chat.wbChat.page()->title(), QStringLiteral("Vantorix Chat"));
        // The address holds the path's bytes, each escaped.
        EXPECT_EQ(QByteArray::fromPercentEncoding(chat.wbChat.page()->url().toEncoded()),
                  "file://" + tk::fileNameBytes(folder.file(QStringLiteral("chat.htm"))));
        EXPECT_TRUE(boxes.calls.empty());
    }
}

// The engine refuses to start as root with its sandbox on; for anyone else the sandbox stays on.
TEST(WebEngineEnvironment, TurnsTheSandboxOffForRootOnly)
{
    struct Case {
        unsigned user;
        std::optional<QByteArray> before;
        std::optional<QByteArray> after;
    };
    const QByteArray name = "QTWEBENGINE_DISABLE_SANDBOX";
    const std::optional<QByteArray> saved =
        qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    for (const Case& c : {Case{0, std::nullopt, "1"}, Case{1000, std::nullopt, std::nullopt},
                          Case{1000, QByteArray("1"), QByteArray("1")}, Case{0, QByteArray("0"), QByteArray("0")}}) {
        SCOPED_TRACE(c.user);
        if (c.before)
            qputenv(name, *c.before);
        else
            qunsetenv(name);
        tk::detail::prepareWebEngineEnvironment(c.user);
        const std::optional<QByteArray> now =
            qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        EXPECT_EQ(now, c.after);
    }
    if (saved)
        qputenv(name, *saved);
    else
        qunsetenv(name);
}

} // namespace
