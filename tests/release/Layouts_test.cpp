// The windows' layouts on any desktop: every caption fits its control whatever application font
// a theme sets and whichever of the substitute faces is installed.
//
// The runner sets LAYOUT_FONTS=no-liberation where a fontconfig file hides the Liberation faces,
// and LAYOUT_THEME=qt6ct where the qt6ct platform theme sets a desktop-wide font; the tests check
// that those conditions really hold before they measure anything.
#include "kestrom/FractalMath.h"
#include "kestrom/frmAbout.h"
#include "kestrom/frmFractal.h"
#include "kestrom/frmMain.h"
#include "vantorix3/frmMain.h"

#include "support/TestSupport.h"

#include "toolkit/app/Program.h"
#include "toolkit/forms/Controls.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

using testsupport::FormTest;

// The layouts without their Load handlers: only the windows as Build makes them.
class VantorixMainLayout : public vantorix3::frmMain {
protected:
    void Form_Load() override {}
};
class FractalLayout : public kestrom::frmFractal {
protected:
    void Form_Load() override {}
};

bool hiddenLiberation() { return qgetenv("LAYOUT_FONTS") == "no-liberation"; }
bool underQt6ct() { return qgetenv("LAYOUT_THEME") == "qt6ct"; }

// A face unlike every face the layouts name: wider, serif, larger.
QFont foreignFont()
{
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSizeF(14);
    font.setItalic(true);
    font.setLetterSpacing(QFont::PercentageSpacing, 120);
    return font;
}

struct Cut {
    QString control;
    QString caption;
    QRect room;
    QRectF ink;
};

std::ostream& operator<<(std::ostream& out, const Cut& cut)
{
    return out << cut.control.toStdString() << " \"" << cut.caption.toStdString() << "\": its text reaches "
               << cut.ink.left() << ".." << cut.ink.right() << " x " << cut.ink.top() << ".." << cut.ink.bottom()
               << " px, the control shows 0.." << cut.room.width() << " x 0.." << cut.room.height();
}

// Where the text's ink lies when drawn into `room` as the controls draw it: lines broken at
// words where `wrap` is on, each line as wide as its advance, its height from the glyphs'
// own extent above and below the baseline. Relative to the room's top-left corner.
QRectF inkOf(const QString& text, const QFont& font, const QRect& room, Qt::Alignment align, bool wrap)
{
    const QFontMetricsF metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<QTextLine> lines;
    qreal height = -metrics.leading();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(wrap ? room.width() : 1e6);
        height += metrics.leading();
        line.setPosition(QPointF(0, height));
        height += line.height();
        lines.push_back(line);
    }
    layout.endLayout();
    const qreal top = align & Qt::AlignVCenter ? (room.height() - height) / 2 : 0;
    QRectF ink;
    for (const QTextLine& line : lines) {
        const QString part = text.mid(line.textStart(), line.textLength()).trimmed();
        const qreal width = metrics.horizontalAdvance(part);
        const qreal left = align & Qt::AlignHCenter ? (room.width() - width) / 2
            : align & Qt::AlignRight               ? room.width() - width
                                                    : 0;
        const QRectF glyphs = metrics.tightBoundingRect(part);
        const qreal baseline = top + line.y() + line.ascent();
        ink |= QRectF(left, baseline + glyphs.top(), width, glyphs.height());
    }
    return ink;
}

// Every caption of the window that its control shows only in part, measured with the control's
// own font in the area where the control draws its text.
std::vector<Cut> cutCaptions(QWidget* window)
{
    std::vector<Cut> cuts;
    auto check = [&](QWidget* w, const QString& text, const QRect& room, Qt::Alignment align, bool wrap) {
        const QRectF ink = inkOf(text, w->font(), room, align, wrap);
        // Anti-aliasing may spill a fraction of a pixel past the glyphs' extent.
        constexpr qreal slack = 0.5;
        if (ink.left() < -slack || ink.top() < -slack || ink.right() > room.width() + slack
            || ink.bottom() > room.height() + slack)
            cuts.push_back({w->objectName(), text, room, ink});
    };
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        const int margin = label->margin();
        const QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
        check(label, label->text(), room, label->alignment(), label->wordWrap());
    }
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        check(button, button->text(), room, Qt::AlignCenter, false);
    }
    for (QGroupBox* box : window->findChildren<QGroupBox*>()) {
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        // The title may run to the box's right edge.
        check(box, box->title(), QRect(label.topLeft(), QPoint(box->width() - 1, label.bottom())), Qt::AlignLeft, false);
    }
    return cuts;
}

void expectNoCut(tk::Form& form, const char* state)
{
    ASSERT_TRUE(form.IsLoaded());
    const std::vector<Cut> cuts = cutCaptions(form.window());
    for (const Cut& cut : cuts)
        ADD_FAILURE() << form.Caption().toStdString() << " (" << state << "): " << cut;
}

class Layouts : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        m_applicationFont = QApplication::font();
    }
    void TearDown() override
    {
        QApplication::setFont(m_applicationFont);
        FormTest::TearDown();
    }

    // Checks every window in every state its captions can take.
    void checkEveryWindow()
    {
        auto& vantorix = tk::form<VantorixMainLayout>();
        vantorix.Show();
        expectNoCut(vantorix, "at start-up");
        vantorix.lblScore.setCaption(QStringLiteral("2147483647 RazareziDedad"));
        expectNoCut(vantorix, "with the largest score");
        vantorix.Unload();

        auto& main = tk::form<kestrom::frmMain>();
        main.Show();
        expectNoCut(main, "at start-up");

        auto& about = tk::form<kestrom::frmAbout>();
        about.Show();
        expectNoCut(about, "at start-up");
        about.Unload();

        auto& fractal = tk::form<FractalLayout>();
        fractal.Show();
        fractal.lblWhen.setCaption(tk::Now());
        fractal.lblNum.setCaption(QStringLiteral("9999999"));
        for (const kestrom::FractalFunction f : kestrom::kFractalFunctions) {
            fractal.lblType.setCaption(kestrom::functionCaption(f));
            expectNoCut(fractal, qPrintable(kestrom::functionCaption(f)));
        }
        fractal.Unload();
    }

private:
    QFont m_applicationFont;
};

// What a face the layouts name turns into on this machine.
// Without the foundry that Qt adds where two foundries offer the same family ("Nimbus Sans [urw]").
std::string resolvedFace(const char* face)
{
    const QString family = QFontInfo(tk::makeFont({QString::fromLatin1(face), 9, false})).family();
    return family.section(QStringLiteral(" ["), 0, 0).toStdString();
}

TEST(Fonts, NamedFacesFallBackThroughFacesOfMatchingMetrics)
{
    struct Case {
        const char* face;
        const char* withLiberation;
        const char* withoutLiberation;
    };
    const Case cases[] = {
        {"MS Sans Serif", "Liberation Sans Narrow", "Nimbus Sans Narrow"},
        {"Arial", "Liberation Sans", "Nimbus Sans"},
        {"Courier New", "Liberation Mono", "Nimbus Mono PS"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolvedFace(c.face), hiddenLiberation() ? c.withoutLiberation : c.withLiberation);

    // The metric twins are interchangeable: a caption takes the same room in either.
    for (const Case& c : cases) {
        const QString sample = QStringLiteral("Start Kestrom 1.0 (CPU stability)");
        QFont a(QString::fromLatin1(c.withLiberation));
        QFont b(QString::fromLatin1(c.withoutLiberation));
        a.setPixelSize(11);
        b.setPixelSize(11);
        auto face = [](const QFont& f) { return QFontInfo(f).family().section(QStringLiteral(" ["), 0, 0); };
        if (face(a) != QString::fromLatin1(c.withLiberation) || face(b) != QString::fromLatin1(c.withoutLiberation))
            continue; // one of the pair is hidden in this run
        EXPECT_NEAR(QFontMetricsF(a).horizontalAdvance(sample), QFontMetricsF(b).horizontalAdvance(sample), 2.0) << c.face;
    }
}

TEST(Fonts, LayoutFontsSetEveryPropertyOfTheirOwn)
{
    for (const tk::FontChoice& wanted : {tk::FontChoice{QStringLiteral("Arial"), 15.75, true},
                                     tk::FontChoice{QStringLiteral("Courier New"), 9, false}}) {
        const QFont font = tk::makeFont(wanted);
        // Qt 6 records a family as resolved under FamiliesResolved alone.
        EXPECT_EQ(font.resolveMask() | QFont::FamilyResolved, static_cast<uint>(QFont::AllPropertiesResolved))
            << wanted.name.toStdString();
        // Nothing of a foreign application font leaks in where the layout's font is resolved against it.
        const QFont resolved = font.resolve(foreignFont());
        EXPECT_EQ(resolved, font) << wanted.name.toStdString();
    }
    EXPECT_EQ(tk::defaultFont().pixelSize(), 11);
    EXPECT_FALSE(tk::defaultFont().bold());
}

// Runs before any test installs the toolkit's font, which would put it back.
TEST_F(Layouts, EveryCaptionFitsUnderAForeignApplicationFont)
{
    QApplication::setFont(foreignFont());
    checkEveryWindow();

    // The controls show the toolkit's fonts, not the application's.
    auto& main = tk::form<kestrom::frmMain>();
    ASSERT_TRUE(main.IsLoaded());
    EXPECT_EQ(QFontInfo(main.cmdAbout.widget()->font()).family().section(QStringLiteral(" ["), 0, 0).toStdString(),
              resolvedFace("MS Sans Serif"));
    EXPECT_EQ(QFontInfo(main.lblDescription.widget()->font()).family().section(QStringLiteral(" ["), 0, 0).toStdString(),
              resolvedFace("MS Sans Serif"));
    EXPECT_FALSE(main.lblDescription.widget()->font().italic());
    // Measured under the foreign font: nothing put the toolkit's back in the meantime.
    EXPECT_EQ(QApplication::font(), foreignFont());
}

TEST_F(Layouts, EveryCaptionFitsWithTheToolkitFont)
{
    tk::installDefaultFont();
    checkEveryWindow();
}

TEST_F(Layouts, AnApplicationFontSetLaterGivesWayToTheToolkitFont)
{
    tk::installDefaultFont();
    auto& main = tk::form<kestrom::frmMain>();
    main.Show();
    const QFont before = main.lblDescription.widget()->font();

    // As a platform theme does once the program runs, and again when its settings change.
    for (int change = 0; change < 2; ++change) {
        QApplication::setFont(foreignFont());
        EXPECT_TRUE(testsupport::pumpUntil([] { return QApplication::font() == tk::defaultFont(); }));
        EXPECT_EQ(main.lblDescription.widget()->font(), before);
    }
    expectNoCut(main, "after the theme's font change");
}

// Records the application font each time it changes.
class FontChanges : public QObject {
public:
    FontChanges() { qApp->installEventFilter(this); }
    QStringList families;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == qApp && event->type() == QEvent::ApplicationFontChange)
            families << QApplication::font().family();
        return false;
    }
};

TEST_F(Layouts, EveryCaptionFitsUnderTheQt6ctTheme)
{
    if (!underQt6ct())
        GTEST_SKIP() << "runs where LAYOUT_THEME=qt6ct";
    // As the programs start: the toolkit's font, the windows, and then the event loop, in which
    // the theme sets its own font.
    const FontChanges changes;
    tk::installDefaultFont();
    tk::form<kestrom::frmMain>().Show();
    tk::form<VantorixMainLayout>().Show();
    EXPECT_TRUE(testsupport::pumpUntil([&] {
        return changes.families.contains(QStringLiteral("DejaVu Serif")) && QApplication::font() == tk::defaultFont();
    })) << "the theme's font was not seen, or stayed: " << changes.families.join(QLatin1Char(',')).toStdString();
    checkEveryWindow();
}

} // namespace
