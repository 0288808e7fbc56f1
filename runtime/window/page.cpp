// A report page control's scrolling: the window keeps where its page is shown
// from; keys move it, the display shows the page there and reports where it
// shows it (the user's scrolling with the mouse) and how far it scrolls.
#include <algorithm>
#include <utility>

#include "runtime/window/internal.h"
#include "runtime/window/window.h"

namespace rt {

using namespace detail;

namespace {

// Until the display says how much of the page it shows, a dialog unit is
// taken as 1/64 inch at zoom 100 (a dialog unit of the usual 8-point font is
// about 1.5 pixels of a 96 dpi screen).
constexpr long long DialogUnitsPerInch = 64;

int zoomOf(const PagePayload& p) {
    return p.zoom > 0 ? p.zoom : 100;
}

// How much of the page (1/1000 inch) a control so many dialog units long shows.
int seenOf(int dialogUnits, int zoom) {
    return static_cast<int>(std::max(0, dialogUnits) * 1000LL * 100 / (DialogUnitsPerInch * zoom));
}

// The position kept within how far the page scrolls.
void keepWithin(Control::PageScroll& s) {
    s.x = std::clamp(s.x, 0, s.farX);
    s.y = std::clamp(s.y, 0, s.farY);
}

}  // namespace

namespace detail {

Control::PageScroll settledScroll(const Control& c) {
    Control::PageScroll s = c.scroll;
    const int zoom = zoomOf(c.page);
    if (s.farZoom != zoom) {
        s.farX = std::max(0, c.page.width - seenOf(c.at.w, zoom));
        s.farY = std::max(0, c.page.height - seenOf(c.at.h, zoom));
        s.farZoom = 0;
    }
    keepWithin(s);
    return s;
}

PagePayload pageView(const Control& c) {
    PagePayload p = c.page;
    const Control::PageScroll s = settledScroll(c);
    p.scrollX = s.x;
    p.scrollY = s.y;
    p.farX = s.farX;
    p.farY = s.farY;
    return p;
}

}  // namespace detail

void Window::showPage(int id, PagePayload p) {
    Control& c = control(id);
    if (p.page != c.page.page) c.scroll.x = c.scroll.y = 0;
    c.page = std::move(p);
    dirty_ = true;
}

bool Window::scrollPage(int k) {
    if (k != key::Up && k != key::Down && k != key::Left && k != key::Right && k != key::Home &&
        k != key::End)
        return false;
    for (int i = 1; i <= controlCount(); ++i) {
        Control& c = control(i);
        if (c.kind != ControlKind::Page || c.disabled || !visibleInTree(i)) continue;
        Control::PageScroll s = settledScroll(c);
        // A step is a tenth of the page as it shows at zoom 100, the same
        // distance on the screen at every zoom.
        const int zoom = zoomOf(c.page);
        const int down = std::max(1, c.page.height * 10 / zoom);
        const int across = std::max(1, c.page.width * 10 / zoom);
        if (k == key::Home)
            s.y = 0;
        else if (k == key::End)
            s.y = s.farY;
        else if (k == key::Up || k == key::Down)
            s.y += k == key::Down ? down : -down;
        else
            s.x += k == key::Right ? across : -across;
        keepWithin(s);
        c.scroll = s;
        dirty_ = true;
        return true;
    }
    return false;
}

void Window::pageShownAt(int id, const Input& in) {
    Control& c = control(id);
    // Made while the display showed another page or zoom (the window has
    // turned the page since): out of date. The display compares again with
    // the view that brings the new one.
    if (in.row != c.page.page || in.amount != c.page.zoom) return;
    const Control::PageScroll was = settledScroll(c);
    Control::PageScroll s;
    s.farX = std::max(0, in.at.w);
    s.farY = std::max(0, in.at.h);
    s.farZoom = zoomOf(c.page);
    s.x = in.at.x;
    s.y = in.at.y;
    keepWithin(s);
    c.scroll = s;
    // What the display shows already draws nothing anew.
    if (s.x != was.x || s.y != was.y || s.farX != was.farX || s.farY != was.farY) dirty_ = true;
}

}  // namespace rt
