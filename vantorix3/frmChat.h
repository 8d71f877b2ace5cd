// The chat window: the chat page from the program folder in a web view.
#pragma once

#include "toolkit/forms/Form.h"
#include "toolkit/forms/WebView.h"

namespace vantorix3 {

class frmChat : public tk::Form {
public:
    tk::WebView wbChat{*this, "wbChat"};

protected:
    void Build() override;
    // Navigates to the page; whatever fails there is dropped and the window opens without it.
    void Form_Load() override;
    // The view takes the whole client area.
    void Form_Resize() override;
};

} // namespace vantorix3
