// resetTestHooks: a hook one test sets is gone in the next. The first test sets each hook that can
// be seen cheaply and sees it work; the second, which GoogleTest runs after it, sees none of them.
#include "support/TestSupport.h"

#include "toolkit/core/Error.h"
#include "toolkit/forms/PictureBox.h"
#include "toolkit/platform/Display.h"
#if defined(TEST_SUPPORT_X11)
#include "toolkit/platform/screencast/ScreenCastLoader.h" // built with the X11 backend
#endif

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using testsupport::FormTest;

const QString kHookedFolder = QStringLiteral("/hooked-folder");
const QString kHookedModule = QStringLiteral("/hooked-folder/tkscreencast");

// What the hooks of the first test saw or left behind; the second reads it.
bool hooksWereSet = false;
int hookedBoxes = 0;
int queuedCallsRun = 0;

class Canvas : public tk::Form {
public:
    tk::PictureBox pctBox{*this, "pctBox"};

protected:
    void Build() override
    {
        setClientSize(6000, 4500);
        pctBox.create({300, 300, 1500, 1500});
        pctBox.setScaleMode(3);
        pctBox.setBackColor(tk::RGB(10, 20, 30));
    }
};

// A display that shows one colour everywhere.
class OneColourReader final : public tk::DisplayReader {
public:
    tk::Readback read(QWidget*, const QRect& rect) override
    {
        QImage image(rect.size(), QImage::Format_RGB32);
        image.fill(qRgb(1, 2, 3));
        return {std::move(image), {}};
    }
};

QString screenCastFailure()
{
#if defined(TEST_SUPPORT_X11)
    QString why;
    const auto cast = tk::screencast::createScreenCast(&why);
    return cast ? QString() : why;
#else
    return {}; // no screen-cast reader in this build
#endif
}

void queueCall()
{
    QMetaObject::invokeMethod(qApp, [] { ++queuedCallsRun; }, Qt::QueuedConnection);
}

TEST_F(FormTest, HooksSetInOneTest)
{
    tk::testing::setAppPath(kHookedFolder);
    EXPECT_EQ(tk::AppPath(), kHookedFolder);

    tk::testing::setMessageBoxHook([](const QString&, int, const QString&) {
        ++hookedBoxes;
        return 1;
    });
    EXPECT_EQ(tk::MsgBox(QStringLiteral("hooked"), 0, QStringLiteral("Title")), 1);
    EXPECT_EQ(hookedBoxes, 1);

#if defined(TEST_SUPPORT_X11)
    tk::screencast::testing::setModulePath(kHookedModule);
    EXPECT_TRUE(screenCastFailure().contains(kHookedModule)) << screenCastFailure().toStdString();
#endif

    tk::testing::setPumpGate(0us);
    tk::DoEvents(); // a real pump, just now
    tk::testing::setPumpGate(std::chrono::duration_cast<std::chrono::microseconds>(1h));
    queueCall();
    tk::DoEvents();
    EXPECT_EQ(queuedCallsRun, 0) << "a pump within the gate handled events";

    Canvas& c = tk::form<Canvas>();
    c.Show();
    tk::testing::setDisplayReader(std::make_unique<OneColourReader>());
    EXPECT_EQ(c.pctBox.Point(5, 5), static_cast<std::int32_t>(tk::RGB(1, 2, 3)));
    tk::testing::setDisplayFault([](QWidget*, const QRect&, QImage& image) { image.invertPixels(); });
    tk::touchDisplay();
    EXPECT_EQ(c.pctBox.Point(5, 5), static_cast<std::int32_t>(tk::RGB(254, 253, 252)));
    hooksWereSet = true;
}

TEST_F(FormTest, HooksAreGoneInTheNextTest)
{
    if (!hooksWereSet)
        GTEST_SKIP() << "runs after FormTest.HooksSetInOneTest, which did not run";

    EXPECT_NE(tk::AppPath().toStdString(), kHookedFolder.toStdString());

    // The real box, closed by its button.
    bool boxShown = false;
    QTimer close;
    close.setInterval(5);
    QObject::connect(&close, &QTimer::timeout, &close, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxShown = true;
            box->button(QMessageBox::Ok)->click();
        }
    });
    close.start();
    tk::MsgBox(QStringLiteral("real"), 0, QStringLiteral("Title"));
    close.stop();
    EXPECT_TRUE(boxShown);
    EXPECT_EQ(hookedBoxes, 1);

    EXPECT_FALSE(screenCastFailure().contains(kHookedModule)) << screenCastFailure().toStdString();

    // Well past the pump's own gate after the last real pump.
    tk::DoEvents();
    QThread::msleep(50);
    const int queuedBefore = queuedCallsRun;
    queueCall();
    tk::DoEvents();
    EXPECT_EQ(queuedCallsRun, queuedBefore + 1) << "the pump's gate is still the first test's";

    // The platform's reader, unfaulted: the box's own colour once the window is drawn (until then
    // a readback fails).
    Canvas& c = tk::form<Canvas>();
    c.Show();
    std::int32_t shown = -1;
    const bool read = testsupport::pumpUntil([&] {
        try {
            shown = c.pctBox.Point(5, 5);
        } catch (const tk::Error&) {
        }
        return shown == static_cast<std::int32_t>(tk::RGB(10, 20, 30));
    });
    EXPECT_TRUE(read) << "the box reads as " << std::hex << shown;
}

} // namespace
