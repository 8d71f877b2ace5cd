// Which windows of other programs lie over one of ours.
#include "toolkit/platform/x11/X11Covering.h"

#include <algorithm>
#include <vector>

namespace tk::platform::x11 {

namespace {

constexpr int kFrameDepth = 4; // frames in frames that window managers use, and some to spare

struct Tree {
    Owned<xcb_query_tree_reply_t> reply;
    const xcb_window_t* begin() const { return xcb_query_tree_children(reply.get()); }
    const xcb_window_t* end() const { return begin() + xcb_query_tree_children_length(reply.get()); }
};

Tree tree(const Connection& x, xcb_window_t window)
{
    return {x.reply(xcb_query_tree_reply, xcb_query_tree(x.raw(), window))};
}

// How a text property's bytes are written.
enum class TextEncoding { Utf8, Latin1 };

// A text property of `window` (a title), empty when it has none.
QString textProperty(const Connection& x, xcb_window_t window, xcb_atom_t property, xcb_atom_t type, TextEncoding encoding)
{
    const auto r = x.reply(xcb_get_property_reply, xcb_get_property(x.raw(), 0, window, property, type, 0, 256));
    if (!r || r->format != 8)
        return {};
    const auto* text = static_cast<const char*>(xcb_get_property_value(r.get()));
    const int length = xcb_get_property_value_length(r.get());
    return encoding == TextEncoding::Utf8 ? QString::fromUtf8(text, length) : QString::fromLatin1(text, length);
}

QString title(const Connection& x, xcb_window_t window)
{
    const QString name = textProperty(x, window, x.atom(Atom::NetWmName), x.atom(Atom::Utf8String), TextEncoding::Utf8);
    return name.isEmpty() ? textProperty(x, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, TextEncoding::Latin1) : name;
}

// Whether `window` or a window inside it (the client in a frame) was made on this connection.
bool holdsOurs(const Connection& x, xcb_window_t window, int depth)
{
    if (x.madeHere(window))
        return true;
    if (depth == 0)
        return false;
    const Tree inside = tree(x, window);
    return inside.reply && std::any_of(inside.begin(), inside.end(), [&](xcb_window_t w) { return holdsOurs(x, w, depth - 1); });
}

// The title a user knows a root's child by: its own, else that of the first window inside it
// that has one (the client in a window manager's frame).
QString titleOf(const Connection& x, xcb_window_t window, int depth)
{
    QString name = title(x, window);
    if (!name.isEmpty() || depth == 0)
        return name;
    const Tree inside = tree(x, window);
    if (!inside.reply)
        return {};
    for (const xcb_window_t w : inside) {
        name = titleOf(x, w, depth - 1);
        if (!name.isEmpty())
            break;
    }
    return name;
}

// Where the root's child that holds `window` (the window itself, or the frame a window manager
// put it in) lies in `stack`, the root's children bottom to top; stack.end() where it cannot be
// found. `stack` is asked again when the window was reparented between the answers.
const xcb_window_t* ourPlace(const Connection& x, Tree& stack, xcb_window_t window, xcb_window_t parent, bool& gone)
{
    gone = false;
    xcb_window_t top = window;
    const auto onRootLevel = [&](xcb_window_t w) { return std::find(stack.begin(), stack.end(), w) != stack.end(); };
    if (parent != x.root() && onRootLevel(parent)) {
        top = parent;
        parent = x.root();
    }
    for (int depth = 0; parent != x.root() && depth < kFrameDepth; ++depth) {
        top = parent;
        const auto up = x.reply(xcb_query_tree_reply, xcb_query_tree(x.raw(), top));
        if (!up) {
            gone = true;
            return stack.end();
        }
        parent = up->parent;
    }
    const xcb_window_t* ours = std::find(stack.begin(), stack.end(), top);
    if (ours == stack.end()) {
        // Reparented between the two answers (a window manager taking the window): ask again.
        stack = tree(x, x.root());
        if (!stack.reply) {
            gone = true;
            return nullptr;
        }
        ours = std::find(stack.begin(), stack.end(), top);
    }
    return ours;
}

// The windows of `stack` from `first` up that belong to other programs, are shown, draw and meet
// `onRoot`, topmost first; with `all` false only the topmost of them.
std::vector<OtherWindow> meeting(const Connection& x, const Tree& stack, const xcb_window_t* first, const xcb_window_t* ours,
                                 const QRect& onRoot, bool all)
{
    xcb_connection_t* c = x.raw();
    struct Candidate {
        xcb_window_t window;
        bool above;
        Pending<xcb_get_window_attributes_cookie_t> attributes;
        Pending<xcb_get_geometry_cookie_t> geometry;
    };
    std::vector<Candidate> candidates;
    candidates.reserve(static_cast<std::size_t>(stack.end() - first));
    for (const xcb_window_t* w = first; w != stack.end(); ++w) {
        if (w != ours && !x.madeHere(*w))
            candidates.push_back({*w, ours == stack.end() || w > ours, {x, xcb_get_window_attributes(c, *w)}, {x, xcb_get_geometry(c, *w)}});
    }
    // Top down: with `all` false, the first that meets is the answer, and the ones below it need
    // no more questions.
    std::vector<OtherWindow> found;
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        const auto a = x.reply(xcb_get_window_attributes_reply, it->attributes.take());
        const auto g = x.reply(xcb_get_geometry_reply, it->geometry.take());
        if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        const QRect outer(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
        if (!outer.intersects(onRoot) || holdsOurs(x, it->window, kFrameDepth))
            continue;
        found.push_back({CoveringWindow{titleOf(x, it->window, kFrameDepth), outer}, it->above});
        if (!all)
            break;
    }
    return found;
}

} // namespace

CoveringQuery::CoveringQuery(const Connection& x, xcb_window_t window)
    : m_x(x)
    , m_window(window)
    , m_rootTree(x, xcb_query_tree(x.raw(), x.root()))
    , m_ownTree(x, xcb_query_tree(x.raw(), window))
{
}

std::optional<CoveringWindow> CoveringQuery::answer(const QRect& onRoot)
{
    Tree stack{m_x.reply(xcb_query_tree_reply, m_rootTree.take())};
    auto own = m_x.reply(xcb_query_tree_reply, m_ownTree.take());
    if (!stack.reply || !own)
        return {}; // our window is gone, which the caller finds out for itself
    bool gone = false;
    const xcb_window_t* ours = ourPlace(m_x, stack, m_window, own->parent, gone);
    if (gone)
        return {};
    // Bottom to top; everything after ours is above it. Where ours is still not found, no window
    // can be ruled out, and every one counts as above.
    const xcb_window_t* first = ours == stack.end() ? stack.begin() : ours + 1;
    std::vector<OtherWindow> over = meeting(m_x, stack, first, ours, onRoot, false);
    if (over.empty())
        return std::nullopt;
    return over.front().window;
}

std::vector<OtherWindow> otherWindows(const Connection& x, xcb_window_t window, const QRect& onRoot)
{
    Tree stack{x.reply(xcb_query_tree_reply, xcb_query_tree(x.raw(), x.root()))};
    const auto own = x.reply(xcb_query_tree_reply, xcb_query_tree(x.raw(), window));
    if (!stack.reply || !own)
        return {};
    bool gone = false;
    const xcb_window_t* ours = ourPlace(x, stack, window, own->parent, gone);
    if (gone)
        return {};
    return meeting(x, stack, stack.begin(), ours, onRoot, true);
}

std::optional<CoveringWindow> windowCovering(const Connection& x, xcb_window_t window, const QRect& onRoot)
{
    return CoveringQuery(x, window).answer(onRoot);
}

} // namespace tk::platform::x11
