// Under X: a picture box on a native window of its own changes the screen without a Qt event (each
// new face it gives that window), and the box's kept readback must not outlive such a change (the rule in
// Controls.h). Nothing pumps events between the change and the read here.
#include "support/TestSupport.h"

#include "toolkit/app/Program.h"
#include "toolkit/core/Codes.h"
#include "toolkit/forms/PictureBox.h"
#include "toolkit/platform/Display.h"
#include "toolkit/platform/Platform.h"

#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <vector>

namespace {

using testsupport::FormTest;

class NativeBoard : public tk::Form {
public:
    tk::PictureBox pctNative{*this, "pctNative"};

protected:
    void Build() override
    {
        setClientSize(15 * 300, 15 * 240);
        setStartUpPosition(tk::StartUpPosition::Manual, 15 * 40, 15 * 30);
        setBackColor(tk::RGB(0, 0, 0));
        pctNative.setNativeWindow(true);
        pctNative.create({15 * 20, 15 * 20, 15 * 200, 15 * 160});
        pctNative.setScaleMode(tk::ScaleMode::Pixels);
        pctNative.setBackColor(tk::RGB(90, 90, 90));
    }
};

// What the screen shows now where the box's interior was when the readback was kept, read past the
// box's snapshot.
QImage shownAt(tk::PictureBox& box, const QRect& rect)
{
    tk::Readback shown = tk::displayReader().read(box.widget()->window(), rect);
    return shown.ok() ? shown.image : QImage();
}

struct Change {
    const char* what;
    std::function<void(tk::PictureBox&)> apply;
};

TEST_F(FormTest, ChangesToANativePictureWindowEndTheKeptReadback)
{
    if (!tk::platform::hasNativeChildren())
        GTEST_SKIP() << "the platform gives a picture box no native window";
    const std::vector<Change> changes = {
        {"drawing, repainted", [](tk::PictureBox& p) {
             for (int x = 0; x < 150; ++x)
                 p.PSet(x, 40, tk::RGB(255, 128, 0));
             p.flushPaint(tk::PictureBox::Paint::Now, tk::PumpClock::now());
         }},
        {"a new back colour", [](tk::PictureBox& p) { p.setBackColor(tk::RGB(20, 160, 200)); }},
        {"a picture", [](tk::PictureBox& p) {
             QImage picture(60, 50, QImage::Format_RGB32);
             picture.fill(qRgb(200, 0, 200));
             p.setPicture(picture);
         }},
    };
    NativeBoard& board = tk::form<NativeBoard>();
    board.Show();
    tk::PictureBox& box = board.pctNative;
    ASSERT_TRUE(testsupport::pumpUntil([&] {
        const QImage& shown = box.pointSource(tk::PictureBox::Fresh::Yes);
        return shown.pixel(10, 10) == qRgb(90, 90, 90);
    })) << "the box never showed";
    ASSERT_NE(box.nativeWindowId(), 0u);
    // The interior's place in the window, as the box reads it: the back colour inside, black around.
    const QImage whole = shownAt(box, QRect(QPoint(0, 0), box.widget()->window()->size()));
    ASSERT_FALSE(whole.isNull());
    QRect interior;
    for (int y = 0; y < whole.height() && interior.isNull(); ++y)
        for (int x = 0; x < whole.width(); ++x)
            if (whole.pixel(x, y) == qRgb(90, 90, 90)) {
                interior = QRect(QPoint(x, y), box.image().size());
                break;
            }
    ASSERT_FALSE(interior.isNull());
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const QImage before = box.pointSource(tk::PictureBox::Fresh::Yes);
        ASSERT_EQ(before, shownAt(box, interior)) << "the box reads another place than its interior";
        change.apply(box);
        QImage now;
        QElapsedTimer waited;
        waited.start();
        while ((now = shownAt(box, interior)) == before && waited.elapsed() < 5000)
            QThread::msleep(5); // the X server and any compositor act without our event loop
        ASSERT_NE(now, before) << "the change never showed on the screen";
        EXPECT_EQ(box.pointSource(), now) << "Point read a picture the change had replaced";
    }
}

} // namespace
