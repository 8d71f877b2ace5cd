// The artifact engine: test bitmaps, their recorded pixels, the on-screen comparison and the console.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace tk {
class TextBox;
class PictureBox;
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

    // For tests and diagnostics: the path registered at Id and the recorded grid's size.
    QString bitmapPath(std::int16_t Id) const;
    int gridWidth() const { return m_gridWidth; }
    int gridHeight() const { return m_gridHeight; }
    std::int32_t gridCell(int x, int y) const;

private:
    tk::TextBox& console() const;
    tk::PictureBox& surface() const;
    void checkId(std::int16_t Id) const;

    QString ProgramFolder;
    std::vector<QString> BitmapPaths;
    std::vector<std::int32_t> Scores;
    std::vector<std::int32_t> PixelGrid; // column by column: cell (x, y) at (x - 1) * H + (y - 1)
    int m_gridWidth = 0;
    int m_gridHeight = 0;
    tk::TextBox* objConsole = nullptr;
    tk::PictureBox* objTest = nullptr;
};

} // namespace vantorix3
