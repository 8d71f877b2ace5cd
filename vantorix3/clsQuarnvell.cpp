// The artifact engine.
#include "clsQuarnvell.h"

#include "toolkit/core/Codes.h"
#include "toolkit/app/Program.h"
#include "toolkit/app/WinApi.h"
#include "toolkit/core/Error.h"
#include "toolkit/forms/PictureBox.h"
#include "toolkit/forms/TextBox.h"

#include <new>

namespace vantorix3 {

namespace {

// Built here and thrown by the caller, so checkId and throwSubscript raise the same number and
// text.
tk::Error subscriptError()
{
    return tk::Error(tk::ErrorNumber::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
}

} // namespace

clsQuarnvell::clsQuarnvell()
{
    ProgramFolder = tk::AppPath();
    // GetPath hands this out with its trailing separator, so a file name can be appended directly.
    // A folder that already ends in one, such as a root, does not get a second.
    if (!ProgramFolder.endsWith(tk::nativeSeparator()))
        ProgramFolder += tk::nativeSeparator();
    // Both lists start with one blank entry, the slot the first AddBitmap fills.
    BitmapPaths.assign(1, QString());
    Scores.assign(1, 0);
}

tk::TextBox& clsQuarnvell::console() const
{
    if (!objConsole)
        throw tk::Error(tk::ErrorNumber::ObjectNotSet, QStringLiteral("Object variable not set (console)"));
    return *objConsole;
}

tk::PictureBox& clsQuarnvell::surface() const
{
    if (!objTest)
        throw tk::Error(tk::ErrorNumber::ObjectNotSet, QStringLiteral("Object variable not set (test picture)"));
    return *objTest;
}

// Tested against Scores, but also guards BitmapPaths, because the two grow together. The blank
// last entry passes too: after two AddBitmap calls, 0 to 2 are accepted and 3 throws.
void clsQuarnvell::checkId(std::int16_t Id) const
{
    if (Id < 0 || static_cast<std::size_t>(Id) >= Scores.size())
        throw subscriptError();
}

void clsQuarnvell::SetConsoleObject(tk::TextBox& ConsoleObject)
{
    // Stored first, because console() and ConsoleTextAdd below throw while the pointer is null.
    objConsole = &ConsoleObject;
    console().setLocked(true);
    ConsoleTextAdd(QStringLiteral("Quarnvell ") + EngineVersion + QStringLiteral(" Engine instance created."));
}

void clsQuarnvell::ConsoleTextAdd(const QString& Inp)
{
    tk::TextBox& box = console();
    // Text becomes the text it held followed by Inp and a carriage return and line feed; only the
    // new line is written, so a line costs the same however long the console has grown.
    box.appendText(Inp + QStringLiteral("\r\n"));
    // Puts the caret behind the last character.
    box.setSelStart(static_cast<int>(box.Text().size()));
}

void clsQuarnvell::SetTestObject(tk::PictureBox& TestObject)
{
    objTest = &TestObject;
    tk::PictureBox& s = surface();
    s.setAutoRedraw(false);
    s.setScaleMode(tk::ScaleMode::Pixels);
    s.setAutoSize(true);
    tk::Form& window = s.Parent();
    window.setScaleMode(tk::ScaleMode::Pixels);
    // The zeros are ignored because of the two flags; only the stacking order changes.
    tk::SetWindowPos(window.hwnd(), tk::HWND_TOPMOST, 0, 0, 0, 0, tk::SWP_NOSIZE | tk::SWP_NOMOVE);
    s.Cls();
}

void clsQuarnvell::MoveTestObject(std::int32_t objLeft, std::int32_t objTop)
{
    surface().Move(objLeft, objTop);
}

void clsQuarnvell::LoadBitmap(std::int16_t Id)
{
    checkId(Id);
    tk::PictureBox& s = surface();
    s.setPicture(tk::loadPicture(BitmapPaths[static_cast<std::size_t>(Id)]));
}

void clsQuarnvell::RecordPixels()
{
    tk::PictureBox& s = surface();
    const std::int32_t W = tk::CLng(s.ScaleWidth());
    const std::int32_t H = tk::CLng(s.ScaleHeight());
    // Emptied and sized 0 by 0 before allocating, so running out of memory leaves an empty grid
    // with matching dimensions.
    PixelGrid.clear();
    m_gridWidth = m_gridHeight = 0;
    try {
        // Negative sizes become 0 before the cast, which would otherwise turn them into huge
        // counts. A 320 by 200 surface gets 64000 cells.
        PixelGrid.assign(static_cast<std::size_t>(std::max(W, 0)) * static_cast<std::size_t>(std::max(H, 0)), 0);
    } catch (const std::bad_alloc&) {
        throw tk::Error(tk::ErrorNumber::OutOfMemory, QStringLiteral("Out of memory"));
    }
    m_gridWidth = std::max(W, 0);
    m_gridHeight = std::max(H, 0);
    s.setAutoRedraw(true);
    forEachPoint(s, [&](std::int32_t x, std::int32_t y, std::int32_t colour) { PixelGrid[cellIndex(x, y)] = colour; });
    s.setAutoRedraw(false);
}

void clsQuarnvell::TestPixels(std::int16_t Id)
{
    checkId(Id);
    std::int32_t& score = Scores[static_cast<std::size_t>(Id)];
    // Cleared before surface() can throw, so a missing picture box leaves 0 rather than the
    // previous result.
    score = 0;
    tk::PictureBox& s = surface();
    // Counted in a local, which the walk can keep in a register, and written once at the end; a
    // walk that fails partway leaves the cells counted up to the failure as the score.
    std::int32_t differing = 0;
    try {
        forEachPoint(s, [&](std::int32_t x, std::int32_t y, std::int32_t colour) {
            if (PixelGrid[cellIndex(x, y)] != colour)
                ++differing;
        });
    } catch (...) {
        score = differing;
        throw;
    }
    score = differing;
}

// The number of differing points from the last TestPixels for this entry; 0 means no difference or
// not tested yet.
std::int32_t clsQuarnvell::GetScore(std::int16_t Id) const
{
    checkId(Id);
    return Scores[static_cast<std::size_t>(Id)];
}

// Gives the highest filled index, not the number of bitmaps: -1 with none added, 0 after one, 1
// after two.
std::int32_t clsQuarnvell::GetBitmapCount() const
{
    return static_cast<std::int32_t>(BitmapPaths.size()) - 2;
}

QString clsQuarnvell::GetPath() const
{
    return ProgramFolder;
}

// Fills the blank last entry, then adds a new blank one with its score. The first path therefore
// gets index 0, the second 1.
void clsQuarnvell::AddBitmap(const QString& BitmapPath)
{
    BitmapPaths.back() = BitmapPath;
    BitmapPaths.emplace_back();
    Scores.push_back(0);
}

QString clsQuarnvell::bitmapPath(std::int16_t Id) const
{
    checkId(Id);
    return BitmapPaths[static_cast<std::size_t>(Id)];
}

// subscriptError is local to this file; this member lets code elsewhere raise the same error.
void clsQuarnvell::throwSubscript()
{
    throw subscriptError();
}

// Uses the same cellIndex mapping RecordPixels wrote with, so it returns the colour recorded at
// that point.
std::int32_t clsQuarnvell::gridCell(int x, int y) const
{
    return PixelGrid[cellIndex(x, y)];
}

} // namespace vantorix3
