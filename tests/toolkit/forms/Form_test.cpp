// Forms: loading, showing, unloading, nesting and window state.
#include "support/TestSupport.h"

#include "toolkit/app/Program.h"
#include "toolkit/core/Error.h"
#include "toolkit/forms/Controls.h"
#include "toolkit/forms/Form.h"

#include <QGuiApplication>
#include <QScreen>

#include <functional>

namespace {

using testsupport::FormTest;

class Probe : public tk::Form {
public:
    int publicMember = 0;
    int loads = 0;
    int unloads = 0;
    int resizes = 0;
    bool visibleDuringLoad = false;
    std::function<void(Probe&)> onLoad;
    tk::Label lblInfo{*this, "lblInfo"};
    tk::CommandButton cmdGo{*this, "cmdGo"};

protected:
    void Build() override
    {
        setCaption(QStringLiteral("Probe window"));
        setClientSize(3000, 1500);
        lblInfo.create({0, 0, 1500, 300});
        lblInfo.setCaption(QStringLiteral("design"));
        cmdGo.create({0, 600, 1500, 375});
        cmdGo.setCaption(QStringLiteral("Go"));
    }
    void Form_Load() override
    {
        ++loads;
        if (onLoad)
            onLoad(*this);
        visibleDuringLoad = window() && window()->isVisible();
    }
    void Form_Unload() override { ++unloads; }
    void Form_Resize() override { ++resizes; }
};

TEST_F(FormTest, ObjectExistsBeforeLoadAndShowLoadsInsideTheCall)
{
    Probe& probe = tk::form<Probe>();
    probe.publicMember = 7;
    EXPECT_FALSE(probe.IsLoaded());
    EXPECT_EQ(probe.loads, 0);
    EXPECT_EQ(&tk::form<Probe>(), &probe); // one object, reused

    probe.Show();
    EXPECT_EQ(probe.loads, 1);
    EXPECT_FALSE(probe.visibleDuringLoad); // shown when Load returns
    ASSERT_TRUE(probe.IsLoaded());
    EXPECT_TRUE(probe.window()->isVisible());
    EXPECT_EQ(probe.window()->windowTitle(), "Probe window");
    EXPECT_EQ(probe.window()->size(), QSize(200, 100));
    EXPECT_GE(probe.resizes, 1);

    probe.Show(); // already loaded: no second Load
    EXPECT_EQ(probe.loads, 1);
    EXPECT_EQ(tk::loadedFormCount(), 1);
}

TEST_F(FormTest, FormMayShowAndUnloadItselfInsideItsLoad)
{
    Probe& probe = tk::form<Probe>();
    probe.onLoad = [](Probe& p) {
        p.Show();
        EXPECT_TRUE(p.window()->isVisible()); // shown at once, handler goes on
        p.Unload();
    };
    EXPECT_THROW(probe.Show(), tk::Error); // the Show that loaded it reports a failure
    EXPECT_FALSE(probe.IsLoaded());
    EXPECT_EQ(probe.unloads, 1);
    EXPECT_EQ(tk::loadedFormCount(), 0);

    probe.onLoad = nullptr;
    EXPECT_NO_THROW(probe.Show()); // a later Show loads it afresh
    EXPECT_EQ(probe.loads, 2);
    EXPECT_EQ(probe.publicMember, 0);
}

TEST_F(FormTest, UnloadRemovesTheWindowAtOnceAndDetachesControls)
{
    Probe& probe = tk::form<Probe>();
    probe.publicMember = 3;
    probe.Show();
    QPointer<QWidget> window = probe.window();
    probe.lblInfo.setCaption(QStringLiteral("changed"));

    probe.Unload();
    EXPECT_EQ(probe.unloads, 1);
    EXPECT_FALSE(probe.IsLoaded());
    ASSERT_TRUE(window); // deleted later, but hidden now
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(probe.publicMember, 3); // public members survive unloading

    // Code still running for the unloaded window writes nowhere and fails nothing.
    EXPECT_FALSE(probe.lblInfo.isAttached());
    probe.lblInfo.setCaption(QStringLiteral("after unload"));
    probe.lblInfo.Move(10, 10);

    probe.Unload(); // unloading an unloaded form does nothing
    EXPECT_EQ(probe.unloads, 1);

    probe.Show(); // fresh controls from the layout
    EXPECT_EQ(probe.lblInfo.widget()->property("text").toString(), "design");
}

TEST_F(FormTest, CloseBoxUnloadsThroughFormUnload)
{
    Probe& probe = tk::form<Probe>();
    probe.Show();
    probe.window()->close();
    EXPECT_EQ(probe.unloads, 1);
    EXPECT_FALSE(probe.IsLoaded());
}

TEST_F(FormTest, HandlersRunNestedInsideAPumpOfLoad)
{
    // Load pumps events; inside the pump a click shows the same form (no second Load), then a
    // second click unloads it and a third shows it again, which loads it nested.
    Probe& probe = tk::form<Probe>();
    int nestedLoads = 0;
    probe.onLoad = [&](Probe& p) {
        if (p.loads > 1) {
            ++nestedLoads;
            return;
        }
        p.Show();
        testsupport::later([&] { p.Show(); });
        testsupport::later([&] { p.Unload(); }, 5);
        testsupport::later([&] { p.Show(); }, 10);
        EXPECT_TRUE(testsupport::pumpUntil([&] { return nestedLoads == 1; }));
    };
    EXPECT_THROW(probe.Show(), tk::Error); // the outer load's form was unloaded under it
    EXPECT_EQ(probe.loads, 2);
    EXPECT_EQ(nestedLoads, 1);
    EXPECT_EQ(probe.unloads, 1);
    EXPECT_TRUE(probe.IsLoaded()); // the nested load stands
}

TEST_F(FormTest, MaximisedBorderlessWindowCoversTheWholeScreen)
{
    Probe& probe = tk::form<Probe>();
    probe.onLoad = [](Probe& p) { p.setWindowState(2); };
    probe.setBorderStyle(0);
    probe.Show();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(probe.window()->geometry(), screen);
    EXPECT_EQ(probe.WindowState(), 2);
    EXPECT_EQ(probe.ScaleWidth(), screen.width() * 15.0f); // twips by default
    probe.setScaleMode(3);
    EXPECT_EQ(probe.ScaleWidth(), static_cast<float>(screen.width()));
    EXPECT_EQ(probe.ScaleHeight(), static_cast<float>(screen.height()));
}

TEST_F(FormTest, AManualPlacePartlyOffTheScreenMovesJustEnoughToFit)
{
    // The probe is 200 x 100 pixels; the offscreen screen is 800 x 800.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(area, QRect(0, 0, 800, 800));
    const struct {
        QPoint asked, placed;
    } cases[] = {
        {{40, 30}, {40, 30}},     // on the screen: stays
        {{700, 30}, {600, 30}},   // off the right edge
        {{40, 750}, {40, 700}},   // off the bottom
        {{900, 900}, {600, 700}}, // off both
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked.x());
        tk::testing::resetForms();
        Probe& probe = tk::form<Probe>();
        probe.setStartUpPosition(0, c.asked.x() * 15, c.asked.y() * 15);
        probe.Show();
        EXPECT_EQ(probe.window()->geometry(), QRect(c.placed, QSize(200, 100)));
    }
}

} // namespace
