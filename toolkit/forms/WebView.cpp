// The web view control and the loading of the web engine module.
#include "toolkit/forms/WebView.h"

#include "toolkit/core/Error.h"
#include "toolkit/core/FileNames.h"
#include "toolkit/platform/Display.h"
#include "toolkit/platform/Executable.h"
#include "toolkit/platform/Module.h"

#include <QDir>
#include <QLabel>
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
            const LateStartNotices quiet;
            view.reset(engineEntryPoint()(host));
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
