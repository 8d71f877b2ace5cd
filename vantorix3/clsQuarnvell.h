// The artifact engine: test bitmaps, their recorded pixels, the on-screen comparison and the console.
#pragma once

#include "toolkit/forms/PictureBox.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace tk {
class TextBox;
} // namespace tk

namespace vantorix3 {

inline const QString EngineVersion = QStringLiteral("1.0");

// The console and the test surface are held by reference; they belong to their windows, which
// outlive the engine's use of them. Every operation lets its failures (tk::Error) pass to the
// caller, leaving done what it did before the failing step.
class clsQuarnvell {
public:
    clsQuarnvell(); // Class_Initialize

    void SetConsoleObject(tk::TextBox& ConsoleObject);
    void ConsoleTextAdd(const QString& Inp);
    void SetTestObject(tk::PictureBox& TestObject);
    void MoveTestObject(std::int32_t objLeft, std::int32_t objTop);
    void LoadBitmap(std::int16_t Id);
    void RecordPixels();
    void TestPixels(std::int16_t Id);
    std::int32_t GetScore(std::int16_t Id) const;
    std::int32_t GetBitmapCount() const;
    QString GetPath() const;
    void AddBitmap(const QString& BitmapPath);

    // The path registered at Id (the test window reads the picture's size from it before loading
    // it); for tests and diagnostics also the recorded grid's size.
    QString bitmapPath(std::int16_t Id) const;
    int gridWidth() const { return m_gridWidth; }
    int gridHeight() const { return m_gridHeight; }
    std::int32_t gridCell(int x, int y) const;

private:
    tk::TextBox& console() const;
    tk::PictureBox& surface() const;
    void checkId(std::int16_t Id) const;
    // Where cell (x, y) of the recording, 1-based, is kept; fails outside the grid.
    std::size_t cellIndex(std::int32_t x, std::int32_t y) const;

    // Both passes sample x from 1 to ScaleWidth and, within it, y from 1 to ScaleHeight, inclusive:
    // column and row 0 never, one column and row past the picture always. The bounds are read when
    // each loop starts.
    template <class Visit>
    static void forEachSampledCell(tk::PictureBox& s, Visit&& visit);
    // The same walk with what Point gives at each cell. In pixels it reads one fresh picture of
    // what Point reads (the screen, or the persistent image) and takes each cell from it; a
    // screen that cannot be read fails before any cell is visited.
    template <class Visit>
    static void forEachPoint(tk::PictureBox& s, Visit&& visit);

    QString ProgramFolder;
    std::vector<QString> BitmapPaths;
    std::vector<std::int32_t> Scores;
    std::vector<std::int32_t> PixelGrid; // column by column: cell (x, y) at (x - 1) * H + (y - 1)
    int m_gridWidth = 0;
    int m_gridHeight = 0;
    tk::TextBox* objConsole = nullptr;
    tk::PictureBox* objTest = nullptr;
};

template <class Visit>
void clsQuarnvell::forEachSampledCell(tk::PictureBox& s, Visit&& visit)
{
    const auto xEnd = static_cast<std::int32_t>(s.ScaleWidth());
    for (std::int32_t x = 1; x <= xEnd; ++x) {
        const auto yEnd = static_cast<std::int32_t>(s.ScaleHeight());
        for (std::int32_t y = 1; y <= yEnd; ++y)
            visit(x, y);
    }
}

template <class Visit>
void clsQuarnvell::forEachPoint(tk::PictureBox& s, Visit&& visit)
{
    if (s.ScaleMode() != 3) {
        forEachSampledCell(s, [&](std::int32_t x, std::int32_t y) { visit(x, y, s.Point(x, y)); });
        return;
    }
    const QImage& source = s.pointSource(tk::PictureBox::Fresh::Yes);
    forEachSampledCell(s, [&](std::int32_t x, std::int32_t y) { visit(x, y, tk::PictureBox::pointAt(source, x, y)); });
}

} // namespace vantorix3
