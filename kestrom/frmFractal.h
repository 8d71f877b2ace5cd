// The generator window: the whole drawing run lives in its Form_Load.
//
// The run holds the user-interface thread inside Form_Load and lets other events be handled only
// in its pump-events calls (tk::DoEvents): once after showing the window, at the start of each
// level, after each caption change of lblType, after every column and after each completed
// image. Every other handler of the program runs nested in those calls, Stop, Unload and a new
// Show of this very window included.
#pragma once

#include "FractalMath.h"

#include "toolkit/Controls.h"
#include "toolkit/Form.h"
#include "toolkit/PictureBox.h"

namespace kestrom {

class frmFractal : public tk::Form {
public:
    // Set by Form_Unload, cleared by the main window before every start; it belongs to the object
    // and survives the window's unloading.
    bool StopFlag = false;

    tk::PictureBox pctGen{*this, "pctGen"};
    tk::Label Label1{*this, "Label1"};
    tk::Label lblWhen{*this, "lblWhen"};
    tk::Label Label2{*this, "Label2"};
    tk::Label lblNum{*this, "lblNum"};
    tk::CommandButton cmdStop{*this, "cmdStop"};
    tk::Label Label3{*this, "Label3"};
    tk::Label lblType{*this, "lblType"};

protected:
    void Build() override;
    void Form_Load() override;
    void Form_Unload() override;

private:
    enum class ImageEnd { Completed, Stopped };

    // Draws one image of the level in `run.k`; Stopped when StopFlag was found set after a column.
    ImageEnd drawImage(RunValues& run, FractalFunction f);
    void cmdStop_Click();
};

} // namespace kestrom
