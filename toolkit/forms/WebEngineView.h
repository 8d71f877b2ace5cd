// The contract between the web view control and the separately loaded web engine module.
//
// The engine is big (its library takes a long time to map and relocate, its processes take
// hundreds of megabytes), so programs do not link it: the module is opened the first time a page
// is navigated to, and everything the toolkit needs of it goes through this header. It holds only
// an abstract class and the entry point's signature, so the module builds against Qt alone.
#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

class QWidget;

namespace tk {

enum class PageLoad { Loading, Finished, Failed };

// One page view made by the engine module inside a host widget of the toolkit, filling it. The
// view's widget is a child of the host and goes with it; this object only speaks for it and must
// be destroyed no later than the host.
class WebEngineView {
public:
    virtual ~WebEngineView() = default;

    // Starts loading `url` and returns at once; the page shows when it has loaded.
    virtual void load(const QUrl& url) = 0;

    // What the view shows and how far it got with the latest load.
    virtual QUrl url() const = 0;
    virtual QString title() const = 0;
    virtual PageLoad loadState() const = 0;
    // Loads started so far in this view, navigations by the page itself included.
    virtual int loadsStarted() const = 0;

    // Runs a script in the page and hands its result to `done` later, on the UI thread.
    virtual void runJavaScript(const QString& script, std::function<void(const QVariant&)> done) = 0;

    virtual QWidget* widget() const = 0;
};

// The module's one exported function: a new view inside `host`, or null when the engine cannot
// start. The caller owns the result.
using CreateWebEngineViewFn = WebEngineView* (*)(QWidget* host);
inline constexpr const char* kCreateWebEngineViewSymbol = "tkCreateWebEngineView";

} // namespace tk
