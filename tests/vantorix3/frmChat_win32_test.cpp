// The chat window on Windows: the page in the system's WebBrowser control, on the window system's
// own windows (Wine's desktop in the tests). Wine has no engine to draw the page with, so what is
// checked is what the control says of itself: created, at the page's file, and filling the window.
#include "vantorix3/frmChat.h"
#include "vantorix3/frmMain.h"

#include "support/TestSupport.h"

#include "toolkit/forms/WebView.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include <windows.h>

using namespace std::chrono_literals;
using testsupport::TempProgramFolder;
using vantorix3::frmChat;
using vantorix3::frmMain;

namespace {

// Client area of the chat window: 8535 x 4935 twips.
constexpr int kClientWidth = 569;
constexpr int kClientHeight = 329;

// Where the control's own window lies in the client area of `window`, in device pixels.
QRect controlIn(HWND window, HWND page)
{
    HWND control = GetWindow(page, GW_CHILD);
    RECT r;
    if (!control || !GetWindowRect(control, &r))
        return {};
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    MapWindowPoints(nullptr, window, corners, 2);
    return QRect(QPoint(corners[0].x, corners[0].y), QPoint(corners[1].x - 1, corners[1].y - 1));
}

QString promptsOf(const testsupport::MessageBoxRecorder& boxes)
{
    QStringList prompts;
    for (const auto& call : boxes.calls)
        prompts << call.prompt;
    return prompts.join(QStringLiteral(" | "));
}

class ChatWindow : public testsupport::FormTest {};

TEST_F(ChatWindow, TheWebBrowserControlShowsThePagesFileOverTheWholeClientArea)
{
    testsupport::MessageBoxRecorder boxes;
    TempProgramFolder folder;
    folder.copyFromProgramFolder(QStringLiteral("colourbars.bmp"));
    folder.copyFromProgramFolder(QStringLiteral("chat.htm"));
    tk::testing::setAppPath(folder.path());

    frmMain& main = tk::form<frmMain>();
    main.Show();
    main.cmdBeginChat.click();
    frmChat& chat = tk::form<frmChat>();
    ASSERT_TRUE(chat.IsLoaded());
    QWidget* window = chat.window();
    ASSERT_TRUE(testsupport::pumpUntil([&] { return window->isVisible(); }));
    ASSERT_NE(chat.wbChat.page(), nullptr) << "no control: " << promptsOf(boxes).toStdString();
    EXPECT_EQ(chat.wbChat.page()->loadsStarted(), 1);

    // The control reports the address it went to: the page's file.
    const QString wanted = QFileInfo(QDir(folder.path()).filePath(QStringLiteral("chat.htm"))).absoluteFilePath();
    ASSERT_TRUE(testsupport::pumpUntil([&] { return !chat.wbChat.page()->url().isEmpty(); }, 30s));
    const QUrl reported = chat.wbChat.page()->url();
    EXPECT_TRUE(reported.isLocalFile()) << reported.toString().toStdString();
    EXPECT_EQ(reported.toLocalFile().toLower(), wanted.toLower()) << reported.toString().toStdString();

    // The control's window fills the client area, as Form_Resize gives the view all of it.
    const auto hwnd = reinterpret_cast<HWND>(window->winId());
    const auto page = reinterpret_cast<HWND>(chat.wbChat.page()->widget()->winId());
    RECT client;
    ASSERT_TRUE(GetClientRect(hwnd, &client));
    EXPECT_EQ(QSize(client.right, client.bottom), QSize(kClientWidth, kClientHeight));
    ASSERT_TRUE(testsupport::pumpUntil([&] { return controlIn(hwnd, page) == QRect(0, 0, kClientWidth, kClientHeight); }, 30s))
        << "the control lies at " << controlIn(hwnd, page).x() << ", " << controlIn(hwnd, page).y() << ", "
        << controlIn(hwnd, page).width() << " x " << controlIn(hwnd, page).height();
    EXPECT_TRUE(boxes.calls.empty()) << promptsOf(boxes).toStdString();
}

} // namespace
