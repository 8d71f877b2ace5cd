// The about window: the picture, the author's names and the contact address.
#pragma once

#include "toolkit/forms/Controls.h"
#include "toolkit/forms/Form.h"
#include "toolkit/forms/PictureBox.h"

namespace kestrom {

class frmAbout : public tk::Form {
public:
    tk::PictureBox Picture1{*this, "Picture1"};
    tk::Label Label1{*this, "Label1"};
    tk::Label Label2{*this, "Label2"};
    tk::CommandButton cmdOK{*this, "cmdOK"};

    // A placeholder in a reserved domain: it reaches nobody.
    static QString contactAddress();

protected:
    void Build() override;

private:
    void cmdOK_Click();
};

} // namespace kestrom
