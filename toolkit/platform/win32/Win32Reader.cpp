// The Win32 reader: what the screen shows, copied from the screen's device context (the composed
// desktop, every program's windows included), and the windows of other programs over the picture.
#include "toolkit/platform/win32/Win32Child.h"

#include <QWidget>

#include <windows.h>

#include <cstring>
#include <optional>
#include <vector>

namespace tk::platform::win32 {

namespace {

// One of the desktop compositor's calls, looked up at run time: they are not on every system.
template <typename Function>
Function compositorCall(const char* name)
{
    static const HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
    return dwm ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(dwm, name))) : nullptr;
}

// Waits for the compositor to show what has been drawn so far, where one runs: a read of the
// screen before that would find the previous frame.
void waitForComposition()
{
    using DwmFlushFn = HRESULT(WINAPI*)();
    static const auto flush = compositorCall<DwmFlushFn>("DwmFlush");
    GdiFlush();
    if (flush)
        flush();
}

// Whether the compositor hides a window that is otherwise shown (on another virtual desktop, or a
// suspended app's).
bool cloaked(HWND hwnd)
{
    using GetAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, PVOID, DWORD);
    static const auto get = compositorCall<GetAttributeFn>("DwmGetWindowAttribute");
    constexpr DWORD kCloaked = 14; // DWMWA_CLOAKED
    DWORD value = 0;
    return get && get(hwnd, kCloaked, &value, sizeof(value)) == S_OK && value != 0;
}

QRect rectOf(const RECT& r)
{
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

QString titleOf(HWND hwnd)
{
    const int length = GetWindowTextLengthW(hwnd);
    if (length <= 0)
        return {};
    std::vector<wchar_t> text(static_cast<std::size_t>(length) + 1);
    const int got = GetWindowTextW(hwnd, text.data(), length + 1);
    return QString::fromWCharArray(text.data(), got);
}

// The topmost window of another program above `ours` in the stacking order that is shown and
// meets `onScreen` (screen coordinates, device pixels). The program's own windows (its main window
// below the test window, its message boxes) are not counted: what they draw is the display's
// rendering of this program.
std::optional<CoveringWindow> windowOver(HWND ours, const QRect& onScreen)
{
    const HWND top = GetAncestor(ours, GA_ROOT);
    const DWORD self = GetCurrentProcessId();
    for (HWND w = GetTopWindow(nullptr); w && w != top; w = GetWindow(w, GW_HWNDNEXT)) {
        if (!IsWindowVisible(w) || IsIconic(w) || cloaked(w))
            continue;
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        if (process == self)
            continue;
        // A layered window made wholly transparent shows nothing.
        if (GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_LAYERED) {
            BYTE alpha = 255;
            DWORD flags = 0;
            if (GetLayeredWindowAttributes(w, nullptr, &alpha, &flags) && (flags & LWA_ALPHA) && alpha == 0)
                continue;
        }
        RECT r;
        if (!GetWindowRect(w, &r))
            continue;
        const QRect rect = rectOf(r);
        if (rect.intersects(onScreen))
            return CoveringWindow{titleOf(w), rect};
    }
    return std::nullopt;
}

class ScreenReader final : public DisplayReader {
public:
    Readback read(QWidget* window, const QRect& rect) override
    {
        if (!window || !window->internalWinId())
            return notOnScreen();
        const HWND hwnd = reinterpret_cast<HWND>(window->internalWinId());
        if (!IsWindow(hwnd) || !IsWindowVisible(hwnd) || IsIconic(hwnd))
            return notOnScreen();
        if (rect.isEmpty())
            return {QImage(rect.size(), QImage::Format_RGB32), {}};
        // The client area's origin on the screen, in device pixels (the program is aware of each
        // monitor's scale, so the window system speaks device pixels to it). Monitors left of or
        // above the primary one have negative coordinates.
        POINT origin{0, 0};
        if (!ClientToScreen(hwnd, &origin))
            return notOnScreen();
        const QRect onScreen = rect.translated(origin.x, origin.y);
        // Every pixel must lie on a monitor: between monitors of different sizes the desktop has
        // places no monitor shows, which a copy would fill with black.
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        HMONITOR handle = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONULL);
        if (!handle || !GetMonitorInfoW(handle, &monitor))
            return fail(QStringLiteral("no monitor shows the window"));
        const QRect shownBy = rectOf(monitor.rcMonitor);
        if (!shownBy.contains(onScreen))
            return fail(QStringLiteral("the picture, %1 x %2 pixels at %3, %4, lies partly outside its monitor of %5 x %6 pixels")
                            .arg(rect.width()).arg(rect.height()).arg(onScreen.x()).arg(onScreen.y())
                            .arg(shownBy.width()).arg(shownBy.height()));
        waitForComposition();
        Readback shown = copyScreen(onScreen);
        if (!shown.ok())
            return shown;
        // Asked after the pixels were copied, so that a window that came during the read is named
        // with this readback and not counted.
        if (const auto over = windowOver(hwnd, onScreen))
            return coveredBy(*over);
        return shown;
    }

private:
    static Readback fail(const QString& why) { return {{}, why}; }
    static Readback notOnScreen() { return fail(QStringLiteral("the window is not on the screen")); }

    // The screen's pixels in `onScreen`, copied with the windows drawn over others (layered ones
    // too: CAPTUREBLT), into a bitmap of our own.
    static Readback copyScreen(const QRect& onScreen)
    {
        HDC screen = GetDC(nullptr);
        if (!screen)
            return fail(QStringLiteral("the screen's device context could not be had"));
        HDC memory = CreateCompatibleDC(screen);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = onScreen.width();
        info.bmiHeader.biHeight = -onScreen.height();
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* pixels = nullptr;
        HBITMAP bitmap = memory ? CreateDIBSection(memory, &info, DIB_RGB_COLORS, &pixels, nullptr, 0) : nullptr;
        Readback result = fail(QStringLiteral("a bitmap of %1 x %2 pixels for the screen's copy could not be made")
                                   .arg(onScreen.width()).arg(onScreen.height()));
        if (bitmap) {
            HGDIOBJ old = SelectObject(memory, bitmap);
            const BOOL copied = BitBlt(memory, 0, 0, onScreen.width(), onScreen.height(), screen, onScreen.x(),
                                       onScreen.y(), SRCCOPY | CAPTUREBLT);
            GdiFlush();
            if (copied) {
                QImage image(onScreen.size(), QImage::Format_RGB32);
                const std::size_t lineBytes = static_cast<std::size_t>(onScreen.width()) * 4;
                for (int y = 0; y < onScreen.height(); ++y) {
                    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                    std::memcpy(line, static_cast<const unsigned char*>(pixels) + lineBytes * static_cast<std::size_t>(y),
                                lineBytes);
                    // The copy leaves the fourth byte as the driver has it; an RGB32 pixel's is 0xff.
                    for (int x = 0; x < onScreen.width(); ++x)
                        line[x] |= 0xff000000u;
                }
                result = {image, {}};
            } else {
                result = fail(QStringLiteral("the screen refused the copy of its pixels (error %1)").arg(GetLastError()));
            }
            SelectObject(memory, old);
            DeleteObject(bitmap);
        }
        if (memory)
            DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        return result;
    }
};

} // namespace

std::unique_ptr<DisplayReader> makeScreenReader()
{
    return std::make_unique<ScreenReader>();
}

} // namespace tk::platform::win32
