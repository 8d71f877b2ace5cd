// Web view control: a page shown by the web engine, which is loaded only when first needed.
//
// The control's widget is a plain host that exists while its form is loaded, so a window with a
// web view opens at the cost of an empty widget. The engine module is opened, and the engine's
// view created inside the host, by the first Navigate of each load; unloading the form destroys
// the view and its page. Where the module cannot be loaded Navigate fails, and the host says so in
// plain text, naming the file it looked for.
#pragma once

#include "toolkit/forms/Controls.h"
#include "toolkit/forms/WebEngineView.h"

#include <QPointer>

#include <memory>

namespace tk {

class WebView : public Control {
public:
    using Control::Control;
    ~WebView() override;
    void create(const Rect& rect);

    // Starts loading the local file `path`, a plain path (no URL scheme); it becomes a file URL
    // here, so spaces, non-ASCII letters, '#', '%' and '?' in it are taken as they stand. Returns
    // without waiting for the page. Fails (tk::Error) when the engine module cannot be loaded or
    // the engine does not start. Does nothing while the form is unloaded.
    void Navigate(const QString& path);

    // The engine's view of this load, null before its first Navigate.
    WebEngineView* page() const { return m_view.get(); }

protected:
    void detach() override;

private:
    void showNotice(const QString& text);

    std::unique_ptr<WebEngineView> m_view;
    QPointer<QLabel> m_notice;
};

namespace detail {
// Turns the engine's sandbox off when `effectiveUser` is root, for the engine refuses to start
// as root with it on; for any other user the sandbox stays. A value the user set stands.
void prepareWebEngineEnvironment(unsigned effectiveUser);
} // namespace detail

namespace testing {
// Loads the engine module from `path` (a file name with or without its suffix) instead of the
// executable's folder; empty restores the default.
void setWebEngineModule(const QString& path);
} // namespace testing

} // namespace tk
