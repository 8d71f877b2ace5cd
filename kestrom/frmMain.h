// The stability tester's main window: the description and the Begin, About and Exit buttons.
#pragma once

#include "toolkit/forms/Controls.h"
#include "toolkit/forms/Form.h"

#include <QIcon>

namespace kestrom {

class frmMain : public tk::Form {
public:
    tk::Image Image1{*this, "Image1"};
    tk::Label lblDescription{*this, "lblDescription"};
    tk::CommandButton cmdBegin{*this, "cmdBegin"};
    tk::CommandButton cmdAbout{*this, "cmdAbout"};
    tk::CommandButton cmdExit{*this, "cmdExit"};

    static QString descriptionText();

protected:
    void Build() override;
    // Closing the main window ends the program, a drawing run in progress included.
    void Form_Unload() override;

private:
    // Runs nested inside the drawing run's pumps when pressed during a run.
    void cmdBegin_Click();
    void cmdAbout_Click();
    void cmdExit_Click();
};

// The program icon, 32 x 32 and 16 x 16 in 16 colours.
QIcon programIcon();

} // namespace kestrom
