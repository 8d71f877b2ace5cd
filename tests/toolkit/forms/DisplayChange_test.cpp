// The display-change rule (Controls.h): after any setter has changed what the screen shows under a
// picture box, the box's kept readback is not served again. Each row changes one property of a
// control lying over the box (or of the box itself), lets Qt paint without the toolkit's pump, and
// compares what Point would read with what the screen shows now.
#include "support/TestSupport.h"

#include "toolkit/app/Program.h"
#include "toolkit/core/Codes.h"
#include "toolkit/forms/Controls.h"
#include "toolkit/forms/PictureBox.h"
#include "toolkit/forms/TextBox.h"
#include "toolkit/platform/Display.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QThread>

#include <functional>
#include <vector>

namespace {

using testsupport::FormTest;

// A box filling most of the window, and over it one control of each kind.
class Board : public tk::Form {
public:
    tk::PictureBox pctUnder{*this, "pctUnder"};
    tk::Label lblOver{*this, "lblOver"};
    tk::CommandButton cmdOver{*this, "cmdOver"};
    tk::Frame fraOver{*this, "fraOver"};
    tk::Line linOver{*this, "linOver"};
    tk::Image imgOver{*this, "imgOver"};
    tk::TextBox txtOver{*this, "txtOver"};

protected:
    void Build() override
    {
        setClientSize(15 * 320, 15 * 240);
        pctUnder.create({0, 0, 15 * 320, 15 * 240});
        pctUnder.setScaleMode(tk::ScaleMode::Pixels);
        pctUnder.setBorderStyle(tk::BorderStyle::None);
        pctUnder.setBackColor(tk::RGB(0, 0, 0));
        lblOver.create({15 * 10, 15 * 10, 15 * 90, 15 * 30});
        lblOver.setCaption(QStringLiteral("label"));
        cmdOver.create({15 * 110, 15 * 10, 15 * 90, 15 * 30});
        cmdOver.setCaption(QStringLiteral("button"));
        fraOver.create({15 * 210, 15 * 10, 15 * 90, 15 * 60});
        fraOver.setCaption(QStringLiteral("frame"));
        linOver.create(15 * 10, 15 * 100, 15 * 300, 15 * 100);
        imgOver.create({15 * 10, 15 * 120, 15 * 60, 15 * 60});
        txtOver.create({15 * 110, 15 * 120, 15 * 190, 15 * 60});
        txtOver.setText(QStringLiteral("text"));
    }
};

QPixmap filled(const QColor& colour)
{
    QPixmap p(40, 40);
    p.fill(colour);
    return p;
}

// What the screen shows now on the box's interior, read past the box's snapshot.
QImage shownUnder(tk::PictureBox& box)
{
    QWidget* s = box.widget();
    const QRect rect(s->mapTo(s->window(), QPoint(box.borderPixels(), box.borderPixels())), box.image().size());
    tk::Readback shown = tk::displayReader().read(s->window(), rect);
    return shown.ok() ? shown.image : QImage();
}

struct Change {
    const char* setter;
    std::function<void(Board&)> apply;
};

TEST_F(FormTest, EveryChangeOfWhatTheScreenShowsEndsTheKeptReadback)
{
    const std::vector<Change> changes = {
        {"Label::setCaption", [](Board& b) { b.lblOver.setCaption(QStringLiteral("another caption")); }},
        {"Label::setBackColor", [](Board& b) { b.lblOver.setBackColor(tk::RGB(200, 30, 30)); }},
        {"Label::setForeColor", [](Board& b) { b.lblOver.setForeColor(tk::RGB(30, 200, 30)); }},
        {"Label::setBackStyle", [](Board& b) { b.lblOver.setBackStyle(tk::BackStyle::Transparent); }},
        {"Label::setAlignment", [](Board& b) { b.lblOver.setAlignment(tk::Alignment::RightJustify); }},
        {"Label::setBorderStyle", [](Board& b) { b.lblOver.setBorderStyle(tk::BorderStyle::FixedSingle); }},
        {"Label::setFont", [](Board& b) { b.lblOver.setFont({QStringLiteral("Sans"), 14, true}); }},
        {"CommandButton::setCaption", [](Board& b) { b.cmdOver.setCaption(QStringLiteral("pressed")); }},
        {"CommandButton::setStyle", [](Board& b) { b.cmdOver.setBackColor(tk::RGB(20, 20, 220)); b.cmdOver.setStyle(tk::ButtonStyle::Graphical); }},
        {"Frame::setCaption", [](Board& b) { b.fraOver.setCaption(QStringLiteral("another frame")); }},
        {"Frame::setBackColor", [](Board& b) { b.fraOver.setBackColor(tk::RGB(220, 220, 20)); }},
        {"Line::setBorderColor", [](Board& b) { b.linOver.setBorderColor(tk::RGB(255, 255, 255)); }},
        {"Line::setBorderWidth", [](Board& b) { b.linOver.setBorderWidth(6); }},
        {"Image::setPicture", [](Board& b) { b.imgOver.setPicture(filled(Qt::magenta)); }},
        // Short texts, which stay inside the box in any font the platform has.
        {"TextBox::setText", [](Board& b) { b.txtOver.setText(QStringLiteral("another")); }},
        {"TextBox::setText (appending)", [](Board& b) { b.txtOver.setText(QStringLiteral("another, more")); }},
        {"TextBox::setBackColor", [](Board& b) { b.txtOver.setBackColor(tk::RGB(10, 120, 120)); }},
        {"Control::Move", [](Board& b) { b.lblOver.Move(15 * 20, 15 * 40); }},
        {"Control::Move with a size", [](Board& b) { b.cmdOver.Move(15 * 120, 15 * 50, 15 * 60, 15 * 20); }},
        {"Control::setVisible", [](Board& b) { b.fraOver.setVisible(false); }},
        {"PictureBox::setBackColor", [](Board& b) { b.pctUnder.setBackColor(tk::RGB(40, 0, 60)); }},
        {"PictureBox::setPicture", [](Board& b) { b.pctUnder.setPicture(filled(Qt::cyan).toImage()); }},
        {"PictureBox::PSet", [](Board& b) { for (int x = 0; x < 300; ++x) b.pctUnder.PSet(x, 230, tk::RGB(255, 128, 0)); }},
        {"PictureBox::Cls", [](Board& b) { b.pctUnder.Cls(); }},
    };
    Board& board = tk::form<Board>();
    board.Show();
    ASSERT_TRUE(testsupport::pumpUntil([&] { return !shownUnder(board.pctUnder).isNull(); }));
    for (const Change& change : changes) {
        SCOPED_TRACE(change.setter);
        const QImage before = board.pctUnder.pointSource(tk::PictureBox::Fresh::Yes);
        ASSERT_FALSE(before.isNull());
        change.apply(board);
        // Qt paints the change when it next handles events; the toolkit's pump, which would end
        // every readback by itself, is not run. The drawing's own repaint is asked as the pump asks.
        board.pctUnder.flushPaint(tk::PictureBox::Paint::Now, tk::PumpClock::now());
        QImage now;
        QElapsedTimer waited;
        waited.start();
        while ((now = shownUnder(board.pctUnder)) == before && waited.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        ASSERT_NE(now, before) << "the change never showed on the screen";
        EXPECT_EQ(board.pctUnder.pointSource(), now) << "Point read a picture the change had replaced";
    }
}

} // namespace
