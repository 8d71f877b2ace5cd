// The main and about windows: start-up, layout, the About window and ending the program.
#include "KestromTest.h"

#include "kestrom/frmAbout.h"

#include <QAccessible>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace {

using kestrom::frmAbout;
using kestrom::frmFractal;
using kestrom::frmMain;
using kestromtest::KestromTest;
using kestromtest::PumpWatcher;
using kestromtest::runUntil;
using testsupport::later;

QPoint screenCentre()
{
    return QGuiApplication::primaryScreen()->geometry().center();
}

TEST(ProgramIcon, IsTheIconFileImageForImage)
{
    testsupport::expectIconIsFile(kestrom::programIcon(), QStringLiteral(":/kestrom/kestrom.ico"));
}

class MainWindow : public KestromTest {};

TEST_F(MainWindow, StartsAloneCentredWithItsLayout)
{
    auto& main = showMain();
    QWidget* w = main.window();
    ASSERT_TRUE(w && w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Kestrom 1.0");
    EXPECT_EQ(w->size(), QSize(373, 182));
    EXPECT_EQ(w->minimumSize(), w->maximumSize()); // fixed dialog
    EXPECT_FALSE(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(w->windowIcon().isNull());
    EXPECT_LE((w->geometry().center() - screenCentre()).manhattanLength(), 1);
    // Neither the generator nor the about window exists yet.
    EXPECT_EQ(tk::detail::findForm(typeid(frmFractal)), nullptr);
    EXPECT_EQ(tk::detail::findForm(typeid(frmAbout)), nullptr);
    EXPECT_EQ(tk::loadedFormCount(), 1);

    const struct {
        const tk::Control* control;
        QRect rect;
        QString caption;
    } layout[] = {
        {&main.Image1, {8, 8, 32, 32}, {}},                  // 120, 120, 480, 480 twips
        {&main.lblDescription, {48, 8, 313, 73}, frmMain::descriptionText()}, // 720, 120, 4695, 1095
        {&main.cmdBegin, {104, 88, 153, 25}, "Begin Fractal Testing!"},      // 1560, 1320, 2295, 375
        {&main.cmdAbout, {104, 120, 153, 25}, "About..."},                   // 1560, 1800, 2295, 375
        {&main.cmdExit, {104, 152, 153, 25}, "Exit"},                        // 1560, 2280, 2295, 375
    };
    for (const auto& c : layout) {
        SCOPED_TRACE(c.control->name());
        EXPECT_EQ(c.control->widget()->geometry(), c.rect);
        if (!c.caption.isEmpty()) {
            EXPECT_EQ(c.control->widget()->property("text").toString(), c.caption);
        }
    }
    EXPECT_EQ(frmMain::descriptionText().count(QStringLiteral(".  ")), 1);
    EXPECT_EQ(frmMain::descriptionText().count(QStringLiteral("!  ")), 1);
    EXPECT_TRUE(static_cast<QLabel*>(main.lblDescription.widget())->wordWrap());
    EXPECT_EQ(static_cast<QLabel*>(main.Image1.widget())->pixmap().size(), QSize(32, 32));
    EXPECT_TRUE(main.cmdBegin.widget()->font().bold());
    EXPECT_FALSE(main.cmdAbout.widget()->font().bold());
    // Tab order: Begin, About, Exit.
    EXPECT_EQ(main.cmdBegin.widget()->nextInFocusChain(), main.cmdAbout.widget());
    EXPECT_EQ(main.cmdAbout.widget()->nextInFocusChain(), main.cmdExit.widget());
}

TEST_F(MainWindow, AboutOpensOnceAndOkClosesItWithoutEndingTheProgram)
{
    auto& main = showMain();
    main.cmdAbout.click();
    auto& about = tk::form<frmAbout>();
    ASSERT_TRUE(about.IsLoaded());
    QWidget* w = about.window();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "About Kestrom");
    // The picture (tab index 0) is no tab stop: the first focus is on OK.
    EXPECT_EQ(w->focusWidget(), about.cmdOK.widget());
    EXPECT_EQ(w->size(), QSize(381, 93));
    EXPECT_TRUE(w->windowIcon().isNull()); // the toolkit's default icon
    EXPECT_LE((w->geometry().center() - screenCentre()).manhattanLength(), 1);

    // The picture box took the picture's size, laid out like the rest of the window: each of its
    // 104 x 75 pixels a logical pixel, inside a border of 2 logical pixels.
    struct AtScale {
        double ratio;
        QSize widget;   // logical pixels
        QSize interior; // device pixels
    };
    const AtScale table[] = {{1.0, {108, 79}, {104, 75}},
                              {1.25, {109, 80}, {130, 94}},
                              {1.5, {108, 80}, {156, 113}},
                              {2.0, {108, 79}, {208, 150}}};
    const double r = about.Picture1.widget()->devicePixelRatioF();
    const AtScale* at = std::find_if(std::begin(table), std::end(table), [r](const AtScale& a) { return a.ratio == r; });
    ASSERT_NE(at, std::end(table)) << "no sizes for a ratio of " << r;
    EXPECT_EQ(about.Picture1.widget()->geometry(), QRect(QPoint(8, 8), at->widget));
    EXPECT_EQ(about.Picture1.image().size(), at->interior);
    EXPECT_NEAR(about.Picture1.ScaleWidth(), at->interior.width() * 15 / r, 1e-3); // twips
    const QImage picture = QImage(":/kestrom/about.bmp").convertToFormat(QImage::Format_RGB32);
    const QImage shown = about.Picture1.image();
    if (r == 1.0) {
        EXPECT_EQ(shown, picture);
    } else if (r == 2.0) {
        // A whole scale repeats each pixel.
        int wrong = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                wrong += shown.pixel(x, y) != picture.pixel(x / 2, y / 2);
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_EQ(about.Label1.Caption(), "Kestrom 1.0 by Tamrisk a.k.a Oxbrel");
    EXPECT_TRUE(about.Label2.Caption().endsWith("@example.org"));
    EXPECT_EQ(about.cmdOK.widget()->geometry(), QRect(176, 64, 121, 25)); // 2640, 960, 1815, 375 twips

    main.cmdAbout.click();
    EXPECT_EQ(about.window(), w); // only one about window

    about.cmdOK.click();
    EXPECT_FALSE(about.IsLoaded());
    EXPECT_TRUE(main.IsLoaded());

    // The close box unloads it too.
    main.cmdAbout.click();
    ASSERT_TRUE(about.IsLoaded());
    about.window()->close();
    EXPECT_FALSE(about.IsLoaded());
    EXPECT_TRUE(main.IsLoaded());

    // So do Enter, keypad Enter and Escape, wherever the focus is in it.
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool onPicture;
    };
    for (const Key k : {Key{Qt::Key_Return, Qt::NoModifier, false}, Key{Qt::Key_Enter, Qt::KeypadModifier, false},
                        Key{Qt::Key_Escape, Qt::NoModifier, false}, Key{Qt::Key_Return, Qt::NoModifier, true},
                        Key{Qt::Key_Escape, Qt::NoModifier, true}}) {
        SCOPED_TRACE(QKeySequence(k.key | k.modifiers).toString().toStdString() + (k.onPicture ? " on the picture" : ""));
        main.cmdAbout.click();
        ASSERT_TRUE(about.IsLoaded());
        QWidget* focus = k.onPicture ? about.Picture1.widget() : about.cmdOK.widget();
        focus->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(focus, k.key, k.modifiers);
        EXPECT_FALSE(about.IsLoaded());
        EXPECT_TRUE(main.IsLoaded());
    }
}

// Pictures are named for assistive technology: the icon and the about picture.
TEST_F(MainWindow, PicturesHaveAccessibleNames)
{
    const auto image = [](const tk::Control& c) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c.widget());
        if (!a)
            return QStringLiteral("no interface");
        return (a->role() == QAccessible::Graphic ? QStringLiteral("image ") : QStringLiteral("not an image "))
            + a->text(QAccessible::Name);
    };
    auto& main = showMain();
    EXPECT_EQ(image(main.Image1), "image Kestrom icon");
    main.cmdAbout.click();
    EXPECT_EQ(image(tk::form<frmAbout>().Picture1), "image A fractal in greens and blues");
}

TEST_F(MainWindow, AboutDuringARunOpensWhileTheRunGoesOn)
{
    auto& main = showMain();
    auto& gen = tk::form<frmFractal>();
    bool asked = false, aboutOpenDuringRun = false;
    runUntil(main, gen, [&] {
        if (gen.lblNum.Caption() == "1" && !asked) {
            asked = true;
            later([&] { main.cmdAbout.click(); });
        }
        if (gen.lblNum.Caption() != "2")
            return false;
        aboutOpenDuringRun = tk::form<frmAbout>().IsLoaded();
        return true;
    });
    EXPECT_TRUE(aboutOpenDuringRun);
    EXPECT_TRUE(tk::form<frmAbout>().IsLoaded()); // it stays open after the run
    EXPECT_EQ(gen.lblNum.Caption(), "2");
}

// The two ways the program ends: the Exit button and the main window's close box.
enum class EndBy { ExitButton, CloseBox };

class ProgramEnd : public KestromTest, public ::testing::WithParamInterface<EndBy> {};

// Watches the generator's window: if it is hidden or closed the way an unload would do it, the
// process leaves with status 3, which the death test below reports.
class UnloadDetector : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide || event->type() == QEvent::Close)
            std::_Exit(3);
        return false;
    }
};

TEST_P(ProgramEnd, DuringARunEndsAtOnceWithoutUnloadingTheGenerator)
{
    const EndBy how = GetParam();
    EXPECT_EXIT(
        {
            auto& main = showMain();
            auto& gen = tk::form<frmFractal>();
            UnloadDetector detector;
            bool asked = false;
            PumpWatcher watcher([&] {
                if (asked || !gen.IsLoaded() || gen.lblNum.Caption() != "1")
                    return;
                asked = true;
                gen.window()->installEventFilter(&detector);
                later([&] {
                    if (how == EndBy::ExitButton)
                        main.cmdExit.click();
                    else
                        main.window()->close();
                    std::_Exit(4); // still running after the request to end
                });
            });
            main.cmdBegin.click();
            std::_Exit(5); // the run ended instead of the program
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Both, ProgramEnd, ::testing::Values(EndBy::ExitButton, EndBy::CloseBox),
                         [](const auto& info) { return info.param == EndBy::ExitButton ? "ExitButton" : "CloseBox"; });

} // namespace
