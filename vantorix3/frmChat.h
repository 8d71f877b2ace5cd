// The chat window: the chat page from the program folder in a web view.
#pragma once

#include "toolkit/Form.h"

namespace vantorix3 {

class frmChat : public tk::Form {
protected:
    void Build() override;
};

} // namespace vantorix3
