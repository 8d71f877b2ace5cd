/* Watches the picture from another program: places.exe SECONDS finds the picture's own window
   (class TkNativePicture) among the desktop's windows, asks the window system where it is as
   often as it can, and prints how many distinct places it saw it at, and the extent of them. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static HWND found;

static BOOL CALLBACK child(HWND hwnd, LPARAM unused)
{
    (void)unused;
    wchar_t name[64];
    if (GetClassNameW(hwnd, name, 64) && wcscmp(name, L"TkNativePicture") == 0) {
        found = hwnd;
        return FALSE;
    }
    return TRUE;
}

static BOOL CALLBACK top(HWND hwnd, LPARAM unused)
{
    (void)unused;
    EnumChildWindows(hwnd, child, 0);
    return found == NULL;
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    SetProcessDPIAware();
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    enum { Span = 4096 };
    static unsigned char seen[Span][Span / 8];
    int places = 0, samples = 0;
    int left = Span, right = -Span, upper = Span, lower = -Span;
    const DWORD end = GetTickCount() + (DWORD)(atof(argv[1]) * 1000);
    while (GetTickCount() < end) {
        if (!found || !IsWindow(found)) {
            found = NULL;
            EnumWindows(top, 0);
            if (!found) {
                Sleep(1);
                continue;
            }
        }
        RECT r;
        if (!GetWindowRect(found, &r))
            continue;
        ++samples;
        const int x = r.left + Span / 2, y = r.top + Span / 2;
        if (x < 0 || y < 0 || x >= Span || y >= Span)
            continue;
        if (!(seen[y][x / 8] & (1 << (x % 8)))) {
            seen[y][x / 8] |= (unsigned char)(1 << (x % 8));
            ++places;
            if (r.left < left) left = r.left;
            if (r.left > right) right = r.left;
            if (r.top < upper) upper = r.top;
            if (r.top > lower) lower = r.top;
        }
    }
    if (places == 0)
        printf("places 0 samples %d\n", samples);
    else
        printf("places %d samples %d x %d..%d y %d..%d\n", places, samples, left, right, upper, lower);
    return 0;
}
