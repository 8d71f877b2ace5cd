// The widget a picture box draws on, and the sunken edge it shares with the box's native face.
// Internal to the picture box's files.
#pragma once

#include <QPalette>
#include <QRect>
#include <QWidget>

class QPainter;

namespace tk {

class PictureBox;

// The sunken edge of a box, `width` device pixels on each side of `outer`: an outer and an inner
// ring, each shaded dark at the top and left and light at the bottom and right.
void drawSunkenEdge(QPainter& p, const QRect& outer, int width, const QPalette& palette);

// The widget of a picture box: draws the border and the persistent image, in device pixels, so
// that the picture is shown 1:1 on a scaled screen too. It follows its box to another screen and
// makes the box's native window once the form's own window exists.
class PictureSurface : public QWidget {
public:
    PictureSurface(PictureBox* box, QWidget* parent);
    // The box goes (its form unloads, or it is destroyed): the widget paints black until it goes.
    void detach() { m_box = nullptr; }
    PictureBox* box() const { return m_box; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PictureBox* m_box;
};

} // namespace tk
