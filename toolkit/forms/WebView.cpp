// The web view control and the loading of the web engine module.
#include "toolkit/forms/WebView.h"

#include "toolkit/core/Error.h"
#include "toolkit/core/FileNames.h"
#include "toolkit/core/Units.h"
#include "toolkit/platform/Browser.h"
#include "toolkit/platform/Display.h"
#include "toolkit/platform/Executable.h"
#include "toolkit/platform/Module.h"

#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace tk {

namespace {

QString& moduleOverride()
{
    static QString path;
    return path;
}

// The module lies beside the executable, as "tkwebengine" with the platform's suffix; a path
// given for tests may name the file itself.
QString modulePath()
{
    if (!moduleOverride().isEmpty())
        return moduleOverride();
    return platform::moduleBesideProgram(QStringLiteral("tkwebengine"));
}

// The page's address: on Unix the file system's own bytes of its path, each escaped, so that a
// folder whose name is not UTF-8 is reached all the same.
QUrl pageUrl(const QString& path)
{
    const QString absolute = QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : QDir::current().absoluteFilePath(path);
#if defined(Q_OS_UNIX)
    return QUrl::fromEncoded("file://" + fileNameBytes(absolute).toPercentEncoding("/"), QUrl::StrictMode);
#else
    return QUrl::fromLocalFile(absolute);
#endif
}

// Qt WebEngine expects to be set up before the application object exists, and says so when it is
// loaded and set up later, which is what the module does on purpose (and which works). While the
// engine starts, these notices are dropped; every other message passes on.
class LateStartNotices {
public:
    LateStartNotices() { s_previous = qInstallMessageHandler(&LateStartNotices::handle); }
    ~LateStartNotices() { qInstallMessageHandler(s_previous); }
    LateStartNotices(const LateStartNotices&) = delete;
    LateStartNotices& operator=(const LateStartNotices&) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        static const char* const expected[] = {
            "Qt WebEngine seems to be initialized from a plugin",
            "QtWebEngineQuick::initialize() called with QCoreApplication object already created",
            "Attribute Qt::AA_ShareOpenGLContexts must be set before QCoreApplication is created",
        };
        if (type == QtWarningMsg) {
            for (const char* notice : expected) {
                if (message.startsWith(QLatin1String(notice)))
                    return;
            }
        }
        if (s_previous)
            s_previous(type, context, message);
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }

    static inline QtMessageHandler s_previous = nullptr;
};

// Opens the module (once per path: the library stays loaded for the rest of the program, since
// the engine cannot be shut down and started again) and returns its entry point.
CreateWebEngineViewFn engineEntryPoint()
{
    detail::prepareWebEngineEnvironment(platform::effectiveUserId());
    const platform::ModuleEntry module = platform::openModule(modulePath(), kCreateWebEngineViewSymbol);
    if (module.entry)
        return reinterpret_cast<CreateWebEngineViewFn>(module.entry);
    if (module.missing)
        throw Error(ErrorNumber::FileNotFound,
                    QStringLiteral("The web engine module is missing: it was looked for as %1.").arg(module.file));
    throw Error(ErrorNumber::FileNotFound,
                QStringLiteral("The web engine module %1 could not be loaded: %2").arg(module.file, module.error));
}

// A page shown by the window system's own browser control, in a native widget that fills the host
// and that the control fills in turn, whatever size the host is given.
class EmbeddedView final : public QObject, public WebEngineView {
public:
    // The view, or a failure (tk::Error) naming why the control could not be created.
    static std::unique_ptr<WebEngineView> make(QWidget* host)
    {
        auto* page = new QWidget(host);
        page->setObjectName(QStringLiteral("page"));
        QString why;
        auto browser = platform::makeEmbeddedBrowser(page, &why);
        if (!browser) {
            delete page;
            throw Error(ErrorNumber::InvalidCall, QStringLiteral("The page cannot be shown: %1.").arg(why));
        }
        return std::unique_ptr<WebEngineView>(new EmbeddedView(page, std::move(browser)));
    }
    ~EmbeddedView() override = default;

    void load(const QUrl& url) override
    {
        ++m_loads;
        m_failed = !m_browser->navigate(url.toLocalFile());
    }
    QUrl url() const override
    {
        // The control may write a file's address with the system's separators
        // ("file://C:\\folder\\page.htm"), which is no URL: it is given back as the file's URL.
        const QString location = m_browser->locationUrl();
        if (!location.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) || !location.contains(QLatin1Char('\\')))
            return QUrl(location);
        QString path = QUrl::fromPercentEncoding(location.mid(5).toUtf8()).replace(QLatin1Char('\\'), QLatin1Char('/'));
        while (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        return QUrl::fromLocalFile(path);
    }
    QString title() const override { return m_browser->title(); }
    PageLoad loadState() const override
    {
        if (m_failed)
            return PageLoad::Failed;
        return m_browser->loaded() ? PageLoad::Finished : PageLoad::Loading;
    }
    int loadsStarted() const override { return m_loads; }
    void runJavaScript(const QString&, std::function<void(const QVariant&)> done) override
    {
        // The control runs no script for the toolkit: the answer is always "no result".
        QTimer::singleShot(0, m_page, [done = std::move(done)] { done(QVariant()); });
    }
    QWidget* widget() const override { return m_page; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt resizes the page's native window itself, in device pixels; the control follows.
        if (watched == m_page && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            m_browser->fillHost(deviceSize(m_page->size(), devicePixelRatioOf(m_page)));
        return false;
    }

private:
    EmbeddedView(QWidget* page, std::unique_ptr<platform::EmbeddedBrowser> browser)
        : m_page(page)
        , m_browser(std::move(browser))
    {
        m_page->installEventFilter(this);
    }

    QWidget* m_page;
    std::unique_ptr<platform::EmbeddedBrowser> m_browser;
    int m_loads = 0;
    bool m_failed = false;
};

} // namespace

WebView::~WebView() = default;

void WebView::create(const Rect& rect)
{
    auto* host = new QWidget(containerOf(Parent(), nullptr));
    host->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    attach(host, rect);
}

void WebView::Navigate(const QString& path)
{
    QWidget* host = widget();
    if (!host)
        return;
    if (!m_view) {
        std::unique_ptr<WebEngineView> view;
        try {
            if (platform::hasEmbeddedBrowser()) {
                view = EmbeddedView::make(host);
            } else {
                const LateStartNotices quiet;
                view.reset(engineEntryPoint()(host));
            }
            if (!view)
                throw Error(ErrorNumber::InvalidCall, QStringLiteral("The web engine did not start."));
        } catch (const Error& e) {
            showNotice(e.Description());
            throw;
        }
        delete m_notice;
        host->layout()->addWidget(view->widget());
        m_view = std::move(view);
    }
    m_view->load(pageUrl(QDir::fromNativeSeparators(path)));
    touchDisplay();
}

void WebView::showNotice(const QString& text)
{
    // Plain text in the view's own area, where the page would have been.
    if (!m_notice) {
        m_notice = new QLabel(widget());
        m_notice->setObjectName(QStringLiteral("notice"));
        m_notice->setTextFormat(Qt::PlainText);
        m_notice->setWordWrap(true);
        m_notice->setAlignment(Qt::AlignCenter);
        m_notice->setMargin(12);
        m_notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
        widget()->layout()->addWidget(m_notice);
    }
    m_notice->setText(text);
    touchDisplay();
}

void WebView::detach()
{
    // The engine's widget goes with the window; its page with it.
    m_view.reset();
    Control::detach();
}

namespace detail {

void prepareWebEngineEnvironment(unsigned effectiveUser)
{
    if (effectiveUser == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

} // namespace detail

namespace testing {

void setWebEngineModule(const QString& path)
{
    moduleOverride() = path;
}

} // namespace testing

} // namespace tk
