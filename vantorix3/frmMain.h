// The video tester's main window: start-up, the four buttons, the score frame and the console.
#pragma once

#include "clsQuarnvell.h"

#include "toolkit/forms/Controls.h"
#include "toolkit/forms/FileListBox.h"
#include "toolkit/forms/Form.h"
#include "toolkit/forms/TextBox.h"

#include <memory>

namespace vantorix3 {

class frmMain : public tk::Form {
public:
    // The one engine of the program, created by Form_Load and kept until the program ends.
    std::unique_ptr<clsQuarnvell> Quarnvell;

    tk::CommandButton cmdAbout{*this, "cmdAbout"};
    tk::CommandButton cmdStartKestrom{*this, "cmdStartKestrom"};
    tk::FileListBox File1{*this, "File1"};
    tk::CommandButton cmdBeginChat{*this, "cmdBeginChat"};
    tk::Frame Frame1{*this, "Frame1"};
    tk::Label lblScore{*this, "lblScore"};
    tk::CommandButton cmdBeginTest{*this, "cmdBeginTest"};
    tk::TextBox txtConsole{*this, "txtConsole"};
    tk::Label lblMessages{*this, "lblMessages"};
    tk::Line Line2{*this, "Line2"};
    tk::Line Line1{*this, "Line1"};
    tk::Label lblDescription{*this, "lblDescription"};
    tk::Image Image1{*this, "Image1"};

    static QString aboutText();

protected:
    void Build() override;
    void Form_Load() override;

private:
    void cmdBeginTest_Click();
    void cmdBeginChat_Click();
    void cmdStartKestrom_Click();
    void cmdAbout_Click();
};

// The engine of the main window, as the other windows reach it; fails while there is none.
clsQuarnvell& engine();

// The program icon, 32 x 32 and 16 x 16.
QIcon programIcon();

} // namespace vantorix3
