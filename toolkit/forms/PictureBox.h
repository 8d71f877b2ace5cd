// Picture box: a drawing surface with a persistent image, Point and PSet.
//
// The surface always keeps its picture and drawings in a QImage and paints from it, so it keeps
// its contents when covered. AutoRedraw decides what Point reads: True reads that image (the
// picture exactly as loaded), False reads what the display shows at that place.
//
// Which call to use when:
//   Plotting (all draw the same pixel for the same x, y and colour; PictureColumn.h)
//     PSet(x, y, c)                  one point here and there
//     PictureBox::Column             many points of one x in a row, between two pumps
//     ColumnPlotter::PSet(x, y, c)   a loop that plots column after column and keeps PSet's shape
//     ColumnPlotter::pointsAt(x)     the same, the column held as a value in the loop's registers
//                                    (Points::PSet), handed back with endPoints
//     PictureBox::ColumnPixels       what the three above share; not used on its own
//   Reading
//     Point(x, y)                    one point, in scale units, by AutoRedraw's rule
//     pointSource(fresh)             the whole interior as one picture in device pixels (one
//                                    readback of the screen with AutoRedraw False)
//     PointReader(source)(x, y)      many points of one pointSource picture, in device pixels
//     pointAt(source, x, y)          one point of such a picture
//     image()                        a copy of the persistent image, whatever AutoRedraw says
//
// The box's files, a job each: PictureBox.cpp (properties, sizing and rescaling), PictureSurface
// (the widget and its paint), PictureColumn (column plotting), PictureReadback.cpp (what Point
// reads), PictureMotion.cpp (the native window, its series of moves and the coalesced painting
// the pump carries out).
#pragma once

#include "toolkit/core/Codes.h"
#include "toolkit/core/Units.h"
#include "toolkit/forms/Controls.h"
#include "toolkit/picture/PictureLoader.h"
#include "toolkit/runtime/Pump.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

namespace tk {

namespace platform {
class NativeChild;
}

class PictureSurface;

// Sizes, Point, PSet and Move in pixels (ScaleMode::Pixels) are device pixels of the screen, whatever
// its scale: a picture covers exactly its own number of screen pixels, shown 1:1. Twips are the
// layouts' unit, 15 to a logical pixel (1440 to the inch at the screen's DPI), so layouts grow
// with the scale, and so does a picture shown in a box that measures in twips: there each of its
// pixels covers a logical pixel, like the layout around it (see pictureDeviceSize).
//
// The interior and the border are in device pixels, worked out from the layout at the ratio of
// the screen the box is on (see Units.h); when the window goes to a screen of another scale they
// are worked out again, and the box keeps the place Qt keeps for it.
class PictureBox : public Control {
public:
    PictureBox(Form& form, const char* name);
    ~PictureBox() override;
    void create(const Rect& rect, Frame* frame = nullptr);

    void setAutoRedraw(bool on);
    bool AutoRedraw() const { return m_autoRedraw; }
    void setScaleMode(int mode);                 // ScaleMode::
    int ScaleMode() const { return static_cast<int>(m_scaleMode); }
    void setAutoSize(bool on);
    bool AutoSize() const { return m_autoSize; }
    void setBorderStyle(int style);              // BorderStyle::None or FixedSingle (2 pixels at 96 dpi, sunken)
    void setBackColor(OleColor color);
    void setForeColor(OleColor color) { m_foreColor = color; }
    // Gives the surface a window of the window system's own, so that moving it is a window move on
    // screen, placed in exact device pixels (see platform::NativeChild). Set before create().
    void setNativeWindow(bool on) { m_nativeWanted = on; }
    void setVisible(bool visible) override;

    // The interior without the border, in the box's scale units.
    float ScaleWidth() const { return scaled(m_interior.width()); }
    float ScaleHeight() const { return scaled(m_interior.height()); }
    // The border's width on each side, in device pixels.
    int borderPixels() const { return borderPixels(ratio()); }

    void Cls();
    // Assigns a picture (from loadPicture); with AutoSize the box takes its size.
    void setPicture(const QImage& picture);
    const QImage& Picture() const { return m_picture; }
    // A copy of the persistent image: picture plus drawings. (The box's own image is never shared,
    // so that PSet can write to it directly.)
    QImage image() const { return m_image.copy(); }

    // The colour at (x, y) as &H00BBGGRR; -1 outside the interior. With AutoRedraw False it reads
    // the screen, and fails (tk::Error) when the screen cannot be read.
    std::int32_t Point(double x, double y);
    // What Point reads, as one picture of the interior in device pixels: the persistent image with
    // AutoRedraw True, else one readback of the screen (failing like Point), taken afresh with
    // Fresh::Yes and otherwise kept until anything of ours may have changed the screen.
    enum class Fresh { No, Yes };
    const QImage& pointSource(Fresh fresh = Fresh::No);
    // A run that reads the screen through this box: beginScreenRun before its window shows (the
    // reader may ask the desktop's leave to see the screen), checkScreenAtRest with the picture at
    // rest before the run moves it. Each returns the reader's line for the user when the screen
    // will be read otherwise than usual, or cannot be compared as the run began (else empty).
    QString beginScreenRun();
    QString checkScreenAtRest();
    // Point's rule for the pixels of one picture from pointSource(), for callers that walk the
    // interior themselves: the picture's size and lines are looked up once, each pixel is read inline.
    class PointReader {
    public:
        explicit PointReader(const QImage& source)
            : m_bits(source.constBits())
            , m_stride(source.bytesPerLine())
            , m_width(source.width())
            , m_height(source.height())
        {
        }
        std::int32_t operator()(int x, int y) const
        {
            if (x < 0 || y < 0 || x >= m_width || y >= m_height)
                return -1;
            return fromRgb(reinterpret_cast<const QRgb*>(m_bits + static_cast<qsizetype>(y) * m_stride)[x]);
        }

    private:
        const uchar* m_bits;
        qsizetype m_stride;
        int m_width;
        int m_height;
    };
    static std::int32_t pointAt(const QImage& source, int x, int y) { return PointReader(source)(x, y); }

    // Plots a point; points outside the interior are clipped silently. Any 32-bit value draws:
    // system colours as themselves, everything else by its low 24 bits.
    void PSet(double x, double y, std::int32_t color)
    {
        int px = 0;
        int py = 0;
        if (!inside(x, y, px, py))
            return;
        m_bits[static_cast<std::ptrdiff_t>(py) * m_stride + px] = plotRgb(color);
        markDirty(px, py);
    }

    // The plotting types of PictureColumn.h.
    struct ColumnPixels;
    class Column;

    using Control::Move;
    // Left and top in the container's scale units (device pixels when it measures in pixels).
    void Move(double left, double top) override;
    double Left() const override;
    double Top() const override;
    // The top-left corner in device pixels of the container, as the last Move (or the layout)
    // placed it.
    QPoint devicePos() const { return m_pos; }
    // The window system's id of the surface's own window, where it has one (else 0).
    std::uint32_t nativeWindowId() const;

    // Ends a series of direct moves: the window it is on is repainted where the picture went.
    // Returns whether there was a series to end.
    bool commitMove();
    // Repaints what drawing changed: at most once per display frame (kDisplayFrame) with
    // Paint::WhenDue, which sets a timer for the rest of the frame where it is too early, or at
    // once with Paint::Now (`now` is the pump's time). Returns whether it asked for a repaint now.
    enum class Paint { WhenDue, Now };
    bool flushPaint(Paint when, PumpClock::time_point now);

private:
    friend class PictureSurface;
    void detach() override;
    // Device pixels per logical pixel of the screen the box is on, asked of the unit model.
    double ratio() const;
    bool inPixels() const { return m_scaleMode == ScaleModeKind::Pixels; }
    int borderPixels(double ratio) const { return m_borderStyle == BorderStyle::FixedSingle ? singleBorderPixels(ratio) : 0; }
    // Device pixels as scale units; in pixels without asking the ratio, as loops ask at every point.
    float scaled(int pixels) const
    {
        return inPixels() ? static_cast<float>(pixels) : static_cast<float>(deviceToTwips(pixels, ratio()));
    }
    // Whether (x, y) in scale units lies on the interior, and which pixel it is. A point is inside
    // exactly when its pixel units are in [0, size); there truncation is the floor. NaN and huge
    // values fail the comparisons before any conversion.
    bool inside(double x, double y, int& px, int& py) const
    {
        double ux = x;
        double uy = y;
        if (!inPixels()) {
            const double r = ratio();
            ux = twipsToDevice(x, r);
            uy = twipsToDevice(y, r);
        }
        if (!(ux >= 0 && uy >= 0 && ux < m_interior.width() && uy < m_interior.height()))
            return false;
        px = static_cast<int>(ux);
        py = static_cast<int>(uy);
        return true;
    }
    // A drawn point changes the screen only when it is painted, which comes with the events the
    // display epoch already counts; here only the area to paint grows. Tests and stores only
    // where it grows: after the first points of a drawing they are all predicted and store
    // nothing, where unconditional stores would be read back by the very next point.
    void markDirty(int x, int y)
    {
        if (x < m_dirtyX0)
            m_dirtyX0 = x;
        if (x > m_dirtyX1)
            m_dirtyX1 = x;
        if (y < m_dirtyY0)
            m_dirtyY0 = y;
        if (y > m_dirtyY1)
            m_dirtyY1 = y;
    }
    bool isDirty() const { return m_dirtyX1 >= 0; }
    void clearDirty()
    {
        m_dirtyX0 = m_dirtyY0 = std::numeric_limits<int>::max();
        m_dirtyX1 = m_dirtyY1 = -1;
    }
    // Container units to device pixels and back.
    double toDevice(double units) const
    {
        return isInsideFrame() ? twipsToDevice(units, ratio()) : Parent().toDevicePixels(units);
    }
    double fromDevice(double pixels) const
    {
        return isInsideFrame() ? deviceToTwips(pixels, ratio()) : Parent().fromDevicePixels(pixels);
    }
    QSize outerSize() const
    {
        const int b = borderPixels();
        return m_interior + QSize(2 * b, 2 * b);
    }
    // What the interior's size follows: the layout (its logical size less the border), the
    // picture (AutoSize), or a device size of its own (a border changed on a box sized otherwise
    // than by the layout keeps the box's outer size).
    enum class Sizing { Layout, Picture, Device };
    QSize interiorFor(double ratio) const;
    // The device pixels the picture covers in the image.
    QSize shownPictureSize(double ratio) const { return pictureDeviceSize(m_picture.size(), m_scaleMode, ratio); }
    void resizeInterior(int width, int height);
    void resetImage();
    // The box is on a screen of another scale: interior, border and place are worked out again.
    void rescale();
    // The image is about to be replaced: open columns draw no more.
    void cutColumns();
    // The interior's place in the top-level window of the box's widget `s`, in device pixels (the
    // native child made first where the box draws on one).
    QRect interiorOnWindow(QWidget* s);
    // The widget's logical geometry that holds the device geometry.
    void placeWidget();
    // The box at m_pos with its outer size: the widget, and the native child where there is one.
    void place();
    QRect outerRect() const { return QRect(m_pos, outerSize()); }
    // Hands the box's pending moves and paints to the pump, and takes them back.
    void enlist();
    void delist();
    // Ends the open series of moves, if any, repainting `touched` (device pixels).
    void endSeries(const QRect& touched);
    // The native window, made once the form's own window exists.
    platform::NativeChild* child();
    void showFace();
    QImage face() const;
    PictureSurface* surface() const;

    bool m_autoRedraw = false;
    ScaleModeKind m_scaleMode = ScaleModeKind::Twips;
    bool m_autoSize = false;
    int m_borderStyle = BorderStyle::FixedSingle;
    Sizing m_sizing = Sizing::Layout;
    QSize m_layoutSize; // logical pixels, as the layout gave them
    bool m_nativeWanted = false; // setNativeWindow: draw on a native window where the platform has them
    bool m_onChild = false;      // as created: a native child window shows the picture, the widget stays hidden
    OleColor m_backColor = SystemColor::ButtonFace;
    OleColor m_foreColor = SystemColor::ButtonText;
    QImage m_picture;
    QImage m_image;
    QSize m_shownPicture; // device pixels the picture covers in m_image
    Column* m_columns = nullptr;
    QRgb* m_bits = nullptr;      // m_image's pixels, which only this box holds
    std::ptrdiff_t m_stride = 0; // pixels per line of m_image
    QSize m_interior;            // device pixels
    QPoint m_pos;                // device pixels of the container: where a native child is

    std::unique_ptr<platform::NativeChild> m_child;
    bool m_inSeries = false;
    WId m_seriesWindow = 0; // the window the open series is on, as beginMoveSeries gave it
    QRect m_seriesArea;     // device pixels the picture covered during the series

    int m_dirtyX0 = std::numeric_limits<int>::max(), m_dirtyY0 = std::numeric_limits<int>::max();
    int m_dirtyX1 = -1, m_dirtyY1 = -1;
    std::optional<PumpClock::time_point> m_lastPaint; // none before the first paint
    bool m_paintTimerArmed = false;

    QImage m_snapshot;
    std::uint64_t m_snapshotEpoch = 0;
    bool m_snapshotValid = false;
};

} // namespace tk

#include "toolkit/forms/PictureColumn.h" // the plotting types belong to every user of the box

