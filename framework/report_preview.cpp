// The print preview: a window of its own on the report's thread, showing one
// page at a time (drawn by the display when shown), with page navigation,
// zoom and printing of a page range. The window layer scrolls the page
// (the arrow keys, Home and End; a page turned shows from its top).
#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "framework/report.h"
#include "framework/window_kit.h"
#include "framework/window_manager.h"
#include "runtime/dialogs.h"
#include "runtime/report/print.h"

namespace {

// INI section names under which each window's saved state is restored on open and stored on close.
constexpr const char* PreviewSection = "_PreviewWindow_";
constexpr const char* AskPagesSection = "_PreviewAskPagesWindow_";
// Must stay ascending, because the zoom buttons step through it with lower_bound.
constexpr std::array<int, 9> Zooms{25, 50, 75, 100, 125, 150, 200, 300, 400};
constexpr int BarHeight = 20;  // the buttons' row above the page

// Passes the tip text for both of PushButton's last two arguments.
rt::Control Button(const char* name, const char* text, rt::Rect at, const char* tip) {
    return kit::PushButton(name, text, at, tip, tip);
}

// A right-aligned entry bound to v, so an update of the control writes the typed number straight
// into the caller's variable.
rt::Control Entry(const char* name, rt::Rect at, std::int32_t& v) {
    rt::Control c;
    c.kind = rt::ControlKind::Entry;
    c.name = name;
    c.at = at;
    c.picture = "@n_5";
    c.align = rt::Align::Right;
    c.value = rt::bind(v);
    return c;
}

rt::Control Prompt(const char* name, const char* text, rt::Rect at) {
    rt::Control c;
    c.kind = rt::ControlKind::Prompt;
    c.name = name;
    c.text = kit::WindowText(text);
    c.at = at;
    return c;
}

// Asks which pages to print; false when cancelled.
bool AskPages(INIClass* ini, int pages, std::int32_t& from, std::int32_t& to) {
    rt::WindowDesc d;
    d.kind = rt::WindowKind::Child;
    d.title = "Pages to Print";
    d.at = {0, 0, 150, 62};
    d.centred = true;
    d.grey = true;
    d.font = rt::Font{"MS Sans Serif", 8};
    rt::Window w(d);
    w.add(Prompt("?FromPrompt", "From page:", {8, 10, 50, 10}));
    const int fromId = w.add(Entry("?From", {64, 9, 40, 11}, from));
    w.add(Prompt("?ToPrompt", "To page:", {8, 26, 50, 10}));
    const int toId = w.add(Entry("?To", {64, 25, 40, 11}, to));
    rt::Control ok = kit::OkButton("?OK", "OK", {30, 42, 40, 14});
    const int okId = w.add(std::move(ok));
    const int cancelId = w.add(kit::CancelButton("?Cancel", "Cancel", {80, 42, 40, 14}));
    w.open();
    if (ini) FetchWindowState(*ini, AskPagesSection, w);
    w.select(fromId);
    bool chosen = false;
    while (w.accept()) {
        if (w.event() != rt::Event::Accepted) continue;
        if (w.field() == okId) {
            w.update();
            // Clamps the range into the document. A To of 0 means the last page, and To is never
            // below From. For example, with 10 pages, From 0 and To 0 give 1 to 10, and From 7
            // with To 3 gives 7 to 7.
            from = std::clamp(from, 1, pages);
            to = std::clamp(to == 0 ? pages : to, from, pages);
            chosen = true;
            w.post(rt::Event::CloseWindow);
        } else if (w.field() == cancelId) {
            w.post(rt::Event::CloseWindow);
        } else if (w.field() == fromId || w.field() == toId) {
            // Accepting either entry only redraws, so the values are read once, when OK is
            // pressed.
            w.display();
        }
    }
    if (ini) UpdateWindowState(*ini, AskPagesSection, w);
    return chosen;
}

}  // namespace

// Returns false for a missing or page-less document; otherwise it returns whether any print run
// counted as printed.
bool PrintPreviewClass::Display(rt::report::DocumentPtr document) {
    if (!document || document->pageCount() == 0) return false;
    const int pages = static_cast<int>(document->pageCount());
    int page = 1;
    // A Zoom of zero or less starts at 100%. Other values are kept even when they are not one of
    // the steps.
    int zoom = Zoom > 0 ? Zoom : 100;
    std::int32_t goTo = 1;
    bool printed = false;

    rt::WindowDesc d;
    d.kind = rt::WindowKind::Child;
    d.title = "Print Preview";
    d.at = {0, 0, 440, 300};
    d.centred = true;
    d.resizable = true;
    d.maximized = Maximize;
    d.grey = true;
    d.font = rt::Font{"MS Sans Serif", 8};
    rt::Window w(d);
    const int printId = w.add(Button("?Print", "Print", {2, 3, 40, 14}, "Print pages"));
    const int prevId = w.add(Button("?Previous", "Previous", {46, 3, 44, 14}, "Previous page"));
    const int nextId = w.add(Button("?Next", "Next", {94, 3, 40, 14}, "Next page"));
    w.add(Prompt("?PagePrompt", "Page:", {142, 6, 22, 10}));
    const int pageNoId = w.add(Entry("?PageNo", {166, 4, 30, 12}, goTo));
    const int goId = w.add(Button("?GoTo", "Go to page", {200, 3, 50, 14}, "Go to the page"));
    const int zoomInId = w.add(Button("?ZoomIn", "Zoom in", {256, 3, 40, 14}, "Zoom in"));
    const int zoomOutId = w.add(Button("?ZoomOut", "Zoom out", {300, 3, 40, 14}, "Zoom out"));
    rt::Control of;
    of.kind = rt::ControlKind::String;
    of.name = "?PageOf";
    of.at = {346, 6, 90, 10};
    const int ofId = w.add(std::move(of));
    const int closeId =
        w.add(Button("?Close", "Close", {440 - 44, 3, 40, 14}, "Close the preview"));
    rt::Control pc;
    pc.kind = rt::ControlKind::Page;
    pc.name = "?Page";
    pc.at = {0, BarHeight, 440, 300 - BarHeight};
    const int pageId = w.add(std::move(pc));
    if (!AllowUserZoom) {
        w.hide(zoomInId);
        w.hide(zoomOutId);
    }

    auto show = [&] {
        rt::PagePayload shown = document->payload(page);
        shown.zoom = zoom;
        w.showPage(pageId, std::move(shown));
        w.control(ofId).text = "Page " + std::to_string(page) + " of " + std::to_string(pages) +
                               "   " + std::to_string(zoom) + "%";
        // Resetting goTo makes the page entry show the current page, undoing any out-of-range
        // number typed there.
        goTo = page;
        w.enable(prevId, page > 1);
        w.enable(nextId, page < pages);
        w.display();
        w.changed();
    };
    auto layout = [&] {
        const rt::Rect r = w.present();
        if (r.w > 0 && r.h > BarHeight) w.control(pageId).at = {0, BarHeight, r.w, r.h - BarHeight};
        // The Close button stays at the right edge but never left of x 440, the end of the
        // page-count text (346 + 90) plus a gap.
        w.control(closeId).at.x = std::max(346 + 90 + 4, r.w - 44);
        w.changed();
    };
    auto turn = [&](int to) {
        // Out-of-range targets are clamped, so with 5 pages a typed 9 shows page 5. The page is
        // shown again even when it doesn't change.
        to = std::clamp(to, 1, pages);
        if (to != page) {
            page = to;
        }
        show();
    };

    // Registered before opening, so Page Down and Page Up arrive as alert-key events and turn
    // pages.
    w.alert(rt::key::PageDown);
    w.alert(rt::key::PageUp);
    w.open();
    if (ini_) FetchWindowState(*ini_, PreviewSection, w);
    // Comes after the saved state is restored, so Maximize has the last word.
    if (Maximize) w.setMaximized(true);
    layout();
    show();
    w.select(nextId);
    while (w.accept()) {
        switch (w.event()) {
            case rt::Event::Sized:
            case rt::Event::OpenWindow:
                layout();
                break;
            case rt::Event::AlertKey:
                if (w.keyCode() == rt::key::PageDown) turn(page + 1);
                if (w.keyCode() == rt::key::PageUp) turn(page - 1);
                break;
            case rt::Event::Accepted: {
                const int f = w.field();
                if (f == nextId) {
                    turn(page + 1);
                } else if (f == prevId) {
                    turn(page - 1);
                } else if (f == goId || f == pageNoId) {
                    w.update(pageNoId);
                    turn(goTo);
                } else if (f == zoomInId || f == zoomOutId) {
                    // lower_bound finds the first step at or above the current zoom. Zoom in skips
                    // an exact match; zoom out takes the step below. From 110%, both buttons reach
                    // a step: in goes to 125, out goes to 100. At 400 or 25, the matching button
                    // leaves the zoom unchanged.
                    auto it = std::lower_bound(Zooms.begin(), Zooms.end(), zoom);
                    if (f == zoomInId) {
                        if (it != Zooms.end() && *it == zoom) ++it;
                        if (it != Zooms.end()) zoom = *it;
                    } else if (it != Zooms.begin()) {
                        zoom = *--it;
                    }
                    show();
                } else if (f == printId) {
                    std::int32_t from = 1, to = pages;
                    if (AskPages(ini_, pages, from, to)) {
                        if (auto target = rt::report::askPrinter(w.id(), *document, from, to)) {
                            target->from = from;
                            target->to = to;
                            // A print run also counts as printed when no renderer is available;
                            // only a failed print with a renderer shows the error.
                            if (rt::report::printDocument(*document, *target) ||
                                !rt::report::hasRenderer()) {
                                printed = true;
                            } else {
                                rt::showMessage({"Print", "The report could not be printed.",
                                                 rt::ButtonOk, rt::ButtonOk, rt::Icon::Hand});
                            }
                        }
                    }
                } else if (f == closeId) {
                    w.post(rt::Event::CloseWindow);
                }
                break;
            }
            default:
                break;
        }
    }
    if (ini_) UpdateWindowState(*ini_, PreviewSection, w);
    return printed;
}
