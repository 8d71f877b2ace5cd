// The Win32 picture window: a child window of the top-level window's own whose face is a bitmap it
// paints itself.
#include "toolkit/platform/win32/Win32Child.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace tk::platform::win32 {

namespace {

const wchar_t kClassName[] = L"TkNativePicture";

// A child window whose face is a device-independent bitmap. The window system keeps its place
// among its parent's pixels: a move copies what it shows to the new place and paints nothing of
// the parent until the parent's next paint, so thousands of moves cost a call each and wake no
// one. It takes no input (hit tests pass through to the window under it) and never erases.
class Win32Child final : public platform::NativeChild {
public:
    explicit Win32Child(HWND parent, WId parentId)
        : m_parentId(parentId)
    {
        registerClass();
        // A parent that let its own painting reach its children's places would paint over the
        // picture whenever Qt draws the window.
        const LONG_PTR style = GetWindowLongPtrW(parent, GWL_STYLE);
        if (!(style & WS_CLIPCHILDREN))
            SetWindowLongPtrW(parent, GWL_STYLE, style | WS_CLIPCHILDREN);
        m_hwnd = CreateWindowExW(WS_EX_NOPARENTNOTIFY, kClassName, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 1, 1, parent,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
        if (m_hwnd)
            SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~Win32Child() override
    {
        // When Qt has destroyed the top-level window, the window system destroyed this one with it.
        if (m_hwnd && IsWindow(m_hwnd)) {
            SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
            DestroyWindow(m_hwnd);
        }
        if (m_bitmap)
            DeleteObject(m_bitmap);
    }
    Win32Child(const Win32Child&) = delete;
    Win32Child& operator=(const Win32Child&) = delete;

    bool created() const { return m_hwnd != nullptr; }
    std::uint32_t id() const override
    {
        // Window handles are 32-bit values, also in 64-bit processes.
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(m_hwnd));
    }
    WId parentId() const override { return m_parentId; }
    void setGeometry(const QRect& rect) override
    {
        SetWindowPos(m_hwnd, nullptr, rect.x(), rect.y(), std::max(1, rect.width()), std::max(1, rect.height()),
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    }
    void move(QPoint pos) override
    {
        SetWindowPos(m_hwnd, nullptr, pos.x(), pos.y(), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    }
    void setVisible(bool visible) override { ShowWindow(m_hwnd, visible ? SW_SHOWNA : SW_HIDE); }
    void setFace(const QImage& face) override
    {
        if (face.isNull())
            return;
        const QImage bits = face.convertToFormat(QImage::Format_RGB32);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = bits.width();
        info.bmiHeader.biHeight = -bits.height(); // top-down, as QImage's lines
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* pixels = nullptr;
        HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
        if (!bitmap)
            return;
        // Format_RGB32 is 0xffRRGGBB, which is a 32-bit DIB's B, G, R, x in memory.
        const std::size_t lineBytes = static_cast<std::size_t>(bits.width()) * 4;
        for (int y = 0; y < bits.height(); ++y)
            std::memcpy(static_cast<unsigned char*>(pixels) + lineBytes * static_cast<std::size_t>(y),
                        bits.constScanLine(y), lineBytes);
        if (m_bitmap)
            DeleteObject(m_bitmap);
        m_bitmap = bitmap;
        m_faceSize = bits.size();
        // Painted now, not at the next pump: what is read back after this shows the new face.
        RedrawWindow(m_hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_NOERASE);
    }

private:
    static void registerClass()
    {
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = &Win32Child::procedure;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = kClassName;
            return RegisterClassExW(&wc) != 0;
        }();
        (void)registered;
    }
    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<Win32Child*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        switch (message) {
        case WM_NCHITTEST:
            return HTTRANSPARENT;
        case WM_ERASEBKGND:
            return 1; // the face covers the whole window
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(hwnd, &paint);
            if (self && self->m_bitmap) {
                HDC source = CreateCompatibleDC(dc);
                HGDIOBJ old = SelectObject(source, self->m_bitmap);
                BitBlt(dc, 0, 0, self->m_faceSize.width(), self->m_faceSize.height(), source, 0, 0, SRCCOPY);
                SelectObject(source, old);
                DeleteDC(source);
            }
            EndPaint(hwnd, &paint);
            return 0;
        }
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
        }
    }

    WId m_parentId;
    HWND m_hwnd = nullptr;
    HBITMAP m_bitmap = nullptr;
    QSize m_faceSize;
};

} // namespace

std::unique_ptr<NativeChild> makeChild(QWidget* topLevel)
{
    if (!topLevel || !topLevel->internalWinId())
        return nullptr;
    const WId id = topLevel->internalWinId();
    auto child = std::make_unique<Win32Child>(reinterpret_cast<HWND>(id), id);
    if (!child->created())
        return nullptr;
    return child;
}

} // namespace tk::platform::win32
