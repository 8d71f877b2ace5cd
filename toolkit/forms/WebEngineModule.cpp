// The web engine module: Qt WebEngine's view behind the toolkit's WebEngineView contract.
//
// Built as a separately loaded library beside the executables, so that only a program that opens
// a web view maps the engine, and only from that moment on.
#include "toolkit/forms/WebEngineView.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <utility>

namespace {

class QtWebEngineView final : public tk::WebEngineView {
public:
    explicit QtWebEngineView(QWidget* host)
        : m_view(new QWebEngineView(host))
    {
        m_view->setContextMenuPolicy(Qt::NoContextMenu);
        QObject::connect(m_view, &QWebEngineView::loadStarted, m_view, [this] {
            ++m_loadsStarted;
            m_state = tk::PageLoad::Loading;
        });
        QObject::connect(m_view, &QWebEngineView::loadFinished, m_view,
                         [this](bool ok) { m_state = ok ? tk::PageLoad::Finished : tk::PageLoad::Failed; });
    }

    ~QtWebEngineView() override
    {
        // The widget belongs to the host; only the connections to this object must go.
        if (m_view)
            QObject::disconnect(m_view, nullptr, m_view, nullptr);
    }

    void load(const QUrl& url) override
    {
        if (!m_view)
            return;
        m_state = tk::PageLoad::Loading;
        m_view->load(url);
    }

    QUrl url() const override { return m_view ? m_view->url() : QUrl(); }
    QString title() const override { return m_view ? m_view->title() : QString(); }
    tk::PageLoad loadState() const override { return m_state; }
    int loadsStarted() const override { return m_loadsStarted; }

    void runJavaScript(const QString& script, std::function<void(const QVariant&)> done) override
    {
        if (!m_view)
            return;
        m_view->page()->runJavaScript(script, [done = std::move(done)](const QVariant& result) { done(result); });
    }

    QWidget* widget() const override { return m_view; }

private:
    QPointer<QWebEngineView> m_view;
    tk::PageLoad m_state = tk::PageLoad::Loading;
    int m_loadsStarted = 0;
};

// The programs write no file, and the engine's drawing would: Qt keeps compiled shaders in
// ~/.cache/qtshadercache-*, Mesa in ~/.cache/mesa_shader_cache and NVIDIA's driver in
// ~/.nv/GLCache. Set before the engine makes its first OpenGL context, here and in its GPU
// process, which inherits the environment; a value the user set stands. The views use the
// engine's default profile, which is off the record: its cache and cookies stay in memory.
void keepShaderCachesOffTheDisk()
{
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
    for (const auto& [name, value] : {std::pair{"QT_DISABLE_SHADER_DISK_CACHE", "1"},
                                      std::pair{"MESA_SHADER_CACHE_DISABLE", "true"},
                                      std::pair{"__GL_SHADER_DISK_CACHE", "0"}}) {
        if (!qEnvironmentVariableIsSet(name))
            qputenv(name, value);
    }
}

} // namespace

extern "C" Q_DECL_EXPORT tk::WebEngineView* tkCreateWebEngineView(QWidget* host)
{
    // The engine draws through an OpenGL context shared with the views. Programs do not create it
    // at start-up (loading the GL drivers costs every run time and tens of megabytes), so it is
    // made here, before the first view, which is the setup Qt WebEngine allows for a late start.
    static const bool initialized = [] {
        keepShaderCachesOffTheDisk();
        QtWebEngineQuick::initialize();
        return true;
    }();
    Q_UNUSED(initialized);
    return new QtWebEngineView(host);
}
