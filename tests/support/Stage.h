// Small pieces shared by the X11 tests and the benchmarks: a stage like the test window, on which
// the engine's cycle can be run by hand, and the process's memory figures.
#pragma once

#include "toolkit/forms/Form.h"
#include "toolkit/forms/PictureBox.h"
#include "toolkit/forms/TextBox.h"

#include <fstream>
#include <string>

namespace testsupport {

// Black, borderless, maximised, with the picture as its own X window and a console for the engine.
class Stage : public tk::Form {
public:
    tk::PictureBox pctTest{*this, "pctTest"};
    tk::TextBox txtConsole{*this, "txtConsole"};

protected:
    void Build() override
    {
        setWindowState(2);
        setBorderStyle(0);
        setBackColor(tk::RGB(0, 0, 0));
        txtConsole.setVisible(false);
        txtConsole.create({0, 0, 300, 300});
        pctTest.setNativeWindow(true);
        pctTest.create({1800, 1440, 4335, 3495});
    }
};

// A figure of /proc/self/status in kilobytes: "VmRSS" (resident now) or "VmHWM" (peak resident).
inline long processMemoryKb(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == field + ":") {
            status >> value;
            return value;
        }
        status.ignore(1 << 10, '\n');
    }
    return 0;
}

} // namespace testsupport
