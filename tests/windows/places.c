/* Watches the picture from another program: places.exe SECONDS finds the picture's own window
   (class TkNativePicture) among the desktop's windows, asks the window system where it is as
   often as it can, and prints how many distinct places it saw it at, then each of them
   ("at X Y", its top-left corner on the screen) in the order first seen. */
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
    static POINT order[Span * 4];
    int places = 0, samples = 0;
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
            if (places < Span * 4)
                order[places] = (POINT){r.left, r.top};
            ++places;
        }
    }
    printf("places %d samples %d\n", places, samples);
    for (int i = 0; i < places && i < Span * 4; ++i)
        printf("at %ld %ld\n", order[i].x, order[i].y);
    return 0;
}
