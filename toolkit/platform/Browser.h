// A web page shown by the window system's own browser control, where it has one.
#pragma once

#include <QSize>
#include <QString>

#include <memory>

class QWidget;

namespace tk::platform {

// The window system's browser control, in place in a native widget that it fills. Windows has
// one (the WebBrowser control); elsewhere pages are shown by the toolkit's web engine module.
class EmbeddedBrowser {
public:
    virtual ~EmbeddedBrowser() = default;
    // Starts loading the local file at `absolutePath`; returns false when the control refused.
    virtual bool navigate(const QString& absolutePath) = 0;
    // The address the control is at, as it reports it (empty before it has one).
    virtual QString locationUrl() const = 0;
    virtual QString title() const = 0;
    // Whether the control's latest load has finished.
    virtual bool loaded() const = 0;
    // Gives the control the whole host, which has been given `deviceSize` (device pixels).
    virtual void fillHost(const QSize& deviceSize) = 0;
};

// Whether this platform shows pages in a browser control of its own.
bool hasEmbeddedBrowser();
// The control in place in `host` (which is made a native widget), or null with the reason in
// `why` when it cannot be created.
std::unique_ptr<EmbeddedBrowser> makeEmbeddedBrowser(QWidget* host, QString* why);

} // namespace tk::platform
