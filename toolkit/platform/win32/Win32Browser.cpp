// Pages on Windows: the system's WebBrowser control, hosted in place through OLE in a native widget
// of the toolkit's, which it fills.
#include "toolkit/platform/Browser.h"

#include "toolkit/platform/win32/Win32Child.h"

#include <QUrl>
#include <QWidget>

#include <windows.h>
#include <exdisp.h>
#include <ole2.h>

#include <atomic>

namespace tk::platform {

namespace {

// The site the control is in place in: the host window, with no frame menus, borders or status
// bar to share. Counted by reference as COM wants; the browser object holds one reference.
class Site final : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame {
public:
    // The host handle is only borrowed: the site never destroys that window. The count starts at 1
    // for the creator, so a new site belongs to whoever called new until that caller's Release.
    explicit Site(HWND host)
        : m_host(host)
    {
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        // Each COM interface is a separate base with its own table, so the pointer handed out must
        // be cast to the very base asked for. IUnknown is answered with the same base each time,
        // as COM compares objects by that pointer. IOleWindow is a base of both the in-place site
        // and the frame, so one of them has to be picked; both give the same window.
        if (riid == IID_IUnknown || riid == IID_IOleClientSite)
            *object = static_cast<IOleClientSite*>(this);
        else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite)
            *object = static_cast<IOleInPlaceSite*>(this);
        else if (riid == IID_IOleInPlaceUIWindow || riid == IID_IOleInPlaceFrame)
            *object = static_cast<IOleInPlaceFrame*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because the member is gone once the object has deleted
        // itself.
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

    // IOleClientSite
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override
    {
        *moniker = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override
    {
        *container = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow, for the site and the frame alike
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override
    {
        *window = m_host;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                               LPRECT clip, LPOLEINPLACEFRAMEINFO info) override
    {
        *frame = static_cast<IOleInPlaceFrame*>(this);
        // The caller receives the frame pointer as a reference of its own and releases it later;
        // without this the count would fall to zero while the site is still in use.
        AddRef();
        *document = nullptr;
        // Position and clip are both the host's whole client area, so the control fills the widget
        // from its first activation. A null document tells it that there is no document window
        // apart from the frame's.
        GetClientRect(m_host, position);
        GetClientRect(m_host, clip);
        info->fMDIApp = FALSE;
        info->hwndFrame = GetAncestor(m_host, GA_ROOT);
        info->haccel = nullptr;
        info->cAccelEntries = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return S_OK; }
    // A rectangle the control asks for is acknowledged but not applied: after activation its size
    // changes through fillHost.
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }

    // IOleInPlaceUIWindow and IOleInPlaceFrame: nothing of the frame is shared.
    HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
    // S_FALSE says the frame did not use the key, which leaves it to the control.
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

private:
    // Private, so that the object can end only through Release and cannot be put on the stack.
    ~Site() = default;
    HWND m_host;
    std::atomic<ULONG> m_references{1};
};

// Takes the pointer by reference and nulls it, so a second call, or one for an interface that was
// never obtained, does nothing.
template <typename T>
void release(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

// Takes ownership of the string: it is copied, then freed, and the caller must not touch it again.
// The length comes from the BSTR's own prefix, not from a search for a terminator.
QString takeString(BSTR text)
{
    if (!text)
        return {};
    const QString result = QString::fromWCharArray(text, static_cast<int>(SysStringLen(text)));
    SysFreeString(text);
    return result;
}

// Owns one reference through each of its COM pointers. OLE is started for the calling thread, so
// the object has to be opened, used and destroyed on the same thread. The methods after open() use
// the pointers unchecked and need an open() that succeeded.
class WebBrowser final : public EmbeddedBrowser {
public:
    ~WebBrowser() override
    {
        // The order matters: the control is closed while its site is still attached, then told to
        // let go of the site, then the references are dropped, and OLE ends last because no COM
        // object may be released after it. A half-finished open() is undone by the same path, as
        // what it never reached is still null.
        if (m_object) {
            m_object->Close(OLECLOSE_NOSAVE);
            m_object->SetClientSite(nullptr);
        }
        release(m_inPlace);
        release(m_browser);
        release(m_object);
        release(m_site);
        if (m_oleStarted)
            OleUninitialize();
    }

    // Creates the control in `host` and activates it in place; the reason on failure.
    QString open(HWND host)
    {
        m_host = host;
        const HRESULT started = OleInitialize(nullptr);
        // OLE already started on this thread gives S_FALSE, which counts as success and needs its
        // own OleUninitialize all the same.
        m_oleStarted = SUCCEEDED(started);
        if (!m_oleStarted)
            return QStringLiteral("OLE could not be started (error 0x%1)").arg(static_cast<unsigned long>(started), 8, 16, QLatin1Char('0'));
        HRESULT hr = CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                      reinterpret_cast<void**>(&m_object));
        if (FAILED(hr))
            return QStringLiteral("the WebBrowser control could not be created (error 0x%1)").arg(static_cast<unsigned long>(hr), 8, 16, QLatin1Char('0'));
        m_site = new Site(host);
        // The site must be set before the activation, during which the control asks it for the
        // window and the frame.
        m_object->SetClientSite(static_cast<IOleClientSite*>(m_site));
        RECT area;
        GetClientRect(host, &area);
        hr = m_object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(m_site), 0, host, &area);
        if (FAILED(hr))
            return QStringLiteral("the WebBrowser control could not be shown (error 0x%1)").arg(static_cast<unsigned long>(hr), 8, 16, QLatin1Char('0'));
        m_object->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&m_browser));
        m_object->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&m_inPlace));
        // The pointers are tested instead of the two results: a failed QueryInterface leaves null.
        if (!m_browser || !m_inPlace)
            return QStringLiteral("the WebBrowser control does not offer its interfaces");
        return {};
    }

    bool navigate(const QString& absolutePath) override
    {
        const QString url = QUrl::fromLocalFile(absolutePath).toString(QUrl::FullyEncoded);
        VARIANT address;
        VariantInit(&address);
        address.vt = VT_BSTR;
        address.bstrVal = SysAllocString(reinterpret_cast<const OLECHAR*>(url.utf16()));
        // An empty variant stands for each optional argument left out: flags, target frame, post
        // data and headers.
        VARIANT none;
        VariantInit(&none);
        const HRESULT hr = m_browser->Navigate2(&address, &none, &none, &none, &none);
        // Frees the address string too, since the variant owns it.
        VariantClear(&address);
        return SUCCEEDED(hr);
    }

    QString locationUrl() const override
    {
        BSTR text = nullptr;
        return SUCCEEDED(m_browser->get_LocationURL(&text)) ? takeString(text) : QString();
    }

    QString title() const override
    {
        BSTR text = nullptr;
        return SUCCEEDED(m_browser->get_LocationName(&text)) ? takeString(text) : QString();
    }

    // A failed query counts as not loaded.
    bool loaded() const override
    {
        READYSTATE state = READYSTATE_UNINITIALIZED;
        return SUCCEEDED(m_browser->get_ReadyState(&state)) && state == READYSTATE_COMPLETE;
    }

    void fillHost(const QSize& deviceSize) override
    {
        // The rectangle is in the host's client coordinates and device pixels, so 800 by 600 gives
        // 0, 0, 800, 600. It serves as both position and clip, so nothing is cut off.
        const RECT area{0, 0, deviceSize.width(), deviceSize.height()};
        m_inPlace->SetObjectRects(&area, &area);
    }

private:
    HWND m_host = nullptr;
    bool m_oleStarted = false;
    Site* m_site = nullptr;
    IOleObject* m_object = nullptr;
    IWebBrowser2* m_browser = nullptr;
    IOleInPlaceObject* m_inPlace = nullptr;
};

} // namespace

using win32::onWindowsPlatform;

// True says only that the platform can host the control; makeEmbeddedBrowser can still fail and
// give its reason.
bool hasEmbeddedBrowser()
{
    return onWindowsPlatform();
}

std::unique_ptr<EmbeddedBrowser> makeEmbeddedBrowser(QWidget* host, QString* why)
{
    auto fail = [why](const QString& reason) -> std::unique_ptr<EmbeddedBrowser> {
        if (why)
            *why = reason;
        return nullptr;
    };
    if (!onWindowsPlatform() || !host)
        return fail(QStringLiteral("there is no window to show the page in"));
    // The control needs a window handle of the host's own, and a plain Qt child widget has none;
    // winId() then creates it if needed.
    host->setAttribute(Qt::WA_NativeWindow);
    const auto hwnd = reinterpret_cast<HWND>(host->winId());
    auto browser = std::make_unique<WebBrowser>();
    const QString failure = browser->open(hwnd);
    // An empty string is success. On failure the unique_ptr destroys the browser on return, which
    // undoes the steps that open() had completed.
    if (!failure.isEmpty())
        return fail(failure);
    return browser;
}

} // namespace tk::platform
