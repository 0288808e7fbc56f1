/*
 * Turns a window's controls into the snapshot a display draws. display() copies bound values into
 * the edit text, and update() writes edited text back into the values. makeView() builds a
 * WindowView and reuses each control's previous ControlView from shown_ when nothing it shows has
 * changed, so unchanged controls are shared and not converted again. publish() runs only while the
 * window is open and dirty_: it numbers the view, swaps it into the hub under the hub lock, hands
 * it to the backend, and only then starts reading the pictures askPictures() asked for.
 */
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "runtime/image/fit.h"
#include "runtime/text.h"
#include "runtime/window/hub.h"
#include "runtime/window/internal.h"
#include "runtime/window/window.h"

namespace rt {

using namespace detail;

// ---------------------------------------------------------------------------
// Display

std::string Window::shown(const Control& c) const {
    // A bound control shows its value formatted through its picture; an unbound one shows its
    // plain text.
    if (c.value) return c.value.show(pictureOf(c));
    return c.text;
}

// c selects one control, or every control when c is 0; an out-of-range c changes no control but
// still sets dirty_. Example: an edit text "abc" with caret 1 that becomes "abcd" puts caret and
// anchor at 4, while an unchanged "abc" keeps caret 1.
void Window::display(int c) {
    auto one = [this](Control& k) {
        if (hasValueEdit(k.kind)) {
            std::string now = editText(k, shown(k));
            // The same text keeps its caret; another one puts it at the end.
            const int len = static_cast<int>(utf8Length(now));
            if (now != k.edit) k.caret = k.anchor = len;
            // Clamping keeps caret and anchor within the character count even when the text did
            // not change.
            k.caret = std::min(k.caret, len);
            k.anchor = std::min(k.anchor, len);
            k.edit = std::move(now);
            // Clearing edited stops update() from taking the text just shown back as something the
            // user typed.
            k.edited = false;
        }
    };
    if (c == 0)
        for (auto& k : controls_) one(k);
    else if (c > 0 && c <= controlCount())
        one(control(c));
    dirty_ = true;
}

// The reverse of display(): only a bound value-edit control the user has edited is written back.
// If typedText refuses the text, or take() rejects it, edited stays set, so a later call tries
// again.
void Window::update(int c) {
    auto one = [this](Control& k) {
        if (!hasValueEdit(k.kind) || !k.edited || !k.value) return;
        if (auto cp = typedText(k)) {
            if (k.value.take(pictureOf(k), *cp)) k.edited = false;
        }
    };
    if (c == 0)
        for (auto& k : controls_) one(k);
    else if (c > 0 && c <= controlCount())
        one(control(c));
}

// The row count comes from the rowCount callback, 0 when there is none; a negative count gives no
// rows. Example: with 3 columns, a 2-cell row gets an empty third cell and a 4-cell row loses its
// fourth.
std::vector<ListRow> Window::listRows(const Control& c) const {
    std::vector<ListRow> out;
    const int rows = c.rowCount ? c.rowCount() : 0;
    const std::size_t columns = c.columns.size();
    out.reserve(static_cast<std::size_t>(std::max(rows, 0)));
    for (int r = 1; r <= rows; ++r) {
        ListRow row = c.row ? c.row(r) : ListRow{};
        if (row.size() != columns) {
            // One cell per column: missing cells are empty, extra ones dropped.
            ListRow::Builder b;
            for (std::size_t i = 0; i < columns; ++i) b.add(i < row.size() ? row[i] : "");
            row = b.build();
        }
        out.push_back(std::move(row));
    }
    return out;
}

ViewPtr Window::makeView() const {
    auto v = std::make_shared<WindowView>();
    v->id = id_;
    v->thread = currentThread();
    v->kind = desc_.kind;
    // The title is converted to UTF-8 only when its source text changed since the last view;
    // titleSource_ and titleShown_ cache it across calls of this const method.
    if (titleSource_ != desc_.title) {
        titleSource_ = desc_.title;
        titleShown_ = toUtf8(desc_.title);
    }
    v->title = titleShown_;
    v->at = at_;
    v->present = present();
    v->minSize = minSize_;
    v->maximized = maximized_;
    v->minimized = minimized_;
    v->placed = placed_;
    v->resizable = desc_.resizable;
    v->titleBar = desc_.titleBar;
    v->border = desc_.border;
    v->systemMenu = desc_.systemMenu;
    v->grey = desc_.grey;
    v->font = desc_.font;
    v->statusWidths = desc_.statusWidths;
    {
        Hub& h = hub();
        std::lock_guard g(h.m);
        Loop* l = h.top(id_);
        // The window takes input only while it is the top window of its loop and that loop is not
        // inside a dialog.
        v->enabled = l && Hub::isTop(*l, id_) && !l->inDialog;
        v->active = h.active == id_;
        activeShown_ = v->active;
        if (desc_.kind == WindowKind::Frame) v->status = h.status;
    }
    v->serial = serial_;
    v->inputsTaken = inputsTaken_;
    // shown_ keeps one entry per control, control i at i - 1, holding what its last view was made
    // from.
    shown_.resize(controls_.size());
    v->controls.reserve(controls_.size());
    for (int i = 1; i <= controlCount(); ++i) {
        const Control& c = control(i);
        // What may change without the control itself changing: its place in
        // the tree, the focus, a bound value, a list's rows.
        const bool visible = visibleInTree(i);
        bool enabled = !c.disabled;
        // A control is disabled when any ancestor is; the walk stops after 64 parents.
        for (int p = c.parent, guard = 0; p > 0 && guard < 64; p = control(p).parent, ++guard)
            if (control(p).disabled) enabled = false;
        const bool focused = focus_ == i;
        // The text shown before conversion (an entry's edit text is UTF-8 already).
        std::string bound;
        const std::string* text = &c.text;
        if (hasValueEdit(c.kind)) {
            text = &c.edit;
        } else if (c.value && c.kind != ControlKind::Option && c.kind != ControlKind::Check) {
            // A bound string shows its value; an option box and a check box
            // keep their captions (their value picks a radio, ticks the box).
            bound = c.value.show(pictureOf(c));
            text = &bound;
        }
        bool checked = false;
        if (c.kind == ControlKind::Check && c.value)
            checked = std::string(trim(c.value.show(nullptr))) == c.trueValue;
        if (c.kind == ControlKind::Radio) checked = radioChosen(i);
        Shown& m = shown_[static_cast<std::size_t>(i - 1)];
        const ListPayload* wasList = m.view ? m.view->list() : nullptr;
        // The rows are asked for only when the list's version moved on since
        // its last view (or it keeps none).
        std::vector<ListRow> rows;
        bool sameRows = false;
        if (c.kind == ControlKind::List) {
            std::optional<std::uint64_t> version;
            if (c.rowsVersion) version = c.rowsVersion();
            // Rows count as unchanged only with a previous list view, a version from rowsVersion,
            // and that version equal to the stored one; a list without rowsVersion has its rows
            // read for every view.
            sameRows = wasList && version && m.rows == version;
            if (!sameRows) rows = listRows(c);
            m.rows = version;
        }

        if (m.view) {
            const ControlView& o = *m.view;
            const ListPayload* ol = wasList;
            // Each payload test is true for a control of another kind, so only the control's own
            // kind is compared.
            const bool list = c.kind != ControlKind::List ||
                              (ol && ol->highlight == c.highlight && ol->thumb == c.thumb &&
                               ol->lineHeight == c.lineHeight && (sameRows || ol->rows == rows) &&
                               m.columns == c.columns);
            const SheetPayload* os = o.sheet();
            const bool sheet =
                c.kind != ControlKind::Sheet || (os && os->selectedTab == c.selectedTab);
            const ImagePayload* oi = o.image();
            const bool picture = c.kind != ControlKind::Image ||
                                 (oi && m.image == c.image.version && oi->mode == c.pictureMode);
            const PagePayload* op = std::get_if<PagePayload>(&o.payload);
            const bool page = c.kind != ControlKind::Page || (op && *op == pageView(c));
            // Every field the view shows matches the last view's, so the same shared ControlView
            // goes into this view and nothing is rebuilt.
            if (list && sheet && picture && page && o.kind == c.kind && o.at == c.at &&
                o.parent == c.parent && o.hidden == c.hidden && o.visible == visible &&
                o.enabled == enabled && o.focused == focused && o.isDefault == c.isDefault &&
                o.readOnly == c.readOnly && o.hasFont == c.hasFont && o.font == c.font &&
                o.align == c.align && o.indent == c.indent && o.bevelOuter == c.bevelOuter &&
                o.bevelInner == c.bevelInner && o.bevelStyle == c.bevelStyle && o.fill == c.fill &&
                o.checked == checked && o.caret == c.caret && o.anchor == c.anchor &&
                m.name == c.name && m.text == *text && m.msg == c.msg && m.tip == c.tip) {
                v->controls.push_back(m.view);
                continue;
            }
        }

        // A text that did not change is taken as the last view had it,
        // converted already.
        const ControlView* was = m.view.get();
        // Reuses the previous view's UTF-8 text when the source text equals the one that view was
        // made from, and converts it otherwise.
        auto converted = [was](const std::string& now, const std::string& before,
                               std::string ControlView::*field) {
            return was && before == now ? was->*field : toUtf8(now);
        };
        auto cv = std::make_shared<ControlView>();
        cv->id = i;
        cv->kind = c.kind;
        cv->name = converted(c.name, m.name, &ControlView::name);
        cv->at = c.at;
        cv->parent = c.parent;
        cv->hidden = c.hidden;
        cv->visible = visible;
        cv->enabled = enabled;
        cv->focused = focused;
        cv->isDefault = c.isDefault;
        cv->readOnly = c.readOnly;
        cv->hasFont = c.hasFont;
        cv->font = c.font;
        cv->align = c.align;
        cv->indent = c.indent;
        cv->msg = converted(c.msg, m.msg, &ControlView::msg);
        cv->tip = converted(c.tip, m.tip, &ControlView::tip);
        cv->bevelOuter = c.bevelOuter;
        cv->bevelInner = c.bevelInner;
        cv->bevelStyle = c.bevelStyle;
        cv->fill = c.fill;
        // An edit text is UTF-8 already and is taken without conversion.
        cv->text = hasValueEdit(c.kind) ? *text : converted(*text, m.text, &ControlView::text);
        cv->checked = checked;
        cv->caret = c.caret;
        cv->anchor = c.anchor;
        if (c.kind == ControlKind::List) {
            ListPayload& l = cv->payload.emplace<ListPayload>();
            // The columns converted once, and again only when they change.
            if (const ListPayload* wl = was ? was->list() : nullptr; wl && m.columns == c.columns) {
                l.columns = wl->columns;
            } else {
                std::vector<Column> columns = c.columns;
                for (auto& col : columns) {
                    col.header = toUtf8(col.header);
                    col.group = toUtf8(col.group);
                }
                l.columns = ColumnList(std::move(columns));
            }
            // Unchanged rows share the previous view's row blocks, so no cell text is copied.
            if (sameRows)
                l.rows = wasList->rows;
            else
                l.rows = std::move(rows);
            l.highlight = c.highlight;
            l.thumb = c.thumb;
            l.lineHeight = c.lineHeight;
        } else if (c.kind == ControlKind::Sheet) {
            cv->payload = SheetPayload{c.selectedTab};
        } else if (c.kind == ControlKind::Page) {
            cv->payload = pageView(c);
        } else if (c.kind == ControlKind::Image) {
            const Control::ImageState& s = c.image;
            ImagePayload& p = cv->payload.emplace<ImagePayload>();
            p.path = toUtf8(s.path);
            p.mode = c.pictureMode;
            if (s.loaded) {
                p.loaded = true;
                p.file = s.file;
                p.width = s.width;
                p.height = s.height;
                p.pixelsWidth = s.pixelsWidth;
                p.pixelsHeight = s.pixelsHeight;
                p.pixels = s.pixels;
                // Stretch draws over the whole control; Fit asks fitImage for a box inside the
                // control that keeps the picture's proportions.
                if (c.pictureMode == ImagePayload::Mode::Stretch) {
                    p.drawn = c.at;
                } else {
                    const image::Box b =
                        image::fitImage({c.at.x, c.at.y, c.at.w, c.at.h}, s.width, s.height);
                    p.drawn = {b.x, b.y, b.w, b.h};
                }
            }
        }
        // The sources are recorded so the next makeView can compare against them and reuse this
        // view.
        m.view = cv;
        m.name = c.name;
        m.text = *text;
        m.msg = c.msg;
        m.tip = c.tip;
        m.columns = c.columns;
        m.image = c.image.version;
        v->controls.push_back(std::move(cv));
    }
    return v;
}

// Nothing is published until the window is open, or after it is closed, or when nothing has marked
// it dirty.
void Window::publish() {
    if (!opened_ || closed_ || !dirty_) return;
    dirty_ = false;
    // The serial grows before makeView, so the new view carries the new number.
    ++serial_;
    const std::vector<int> pictures = askPictures();
    ViewPtr v = makeView();
    Hub& h = hub();
    Backend* b;
    ViewPtr old;  // let go only once the display has the new one
    {
        std::lock_guard g(h.m);
        auto it = h.windows.find(id_);
        // When the hub no longer holds this window, the serial has still grown but no view is
        // shown and no picture is read.
        if (it == h.windows.end()) return;
        old = std::exchange(it->second.view, v);
        b = h.backend;
    }
    if (b) b->show(v);
    // The files are read once the display has the view: waking a reader
    // must not hold up the page it belongs to.
    for (int c : pictures)
        readPicture(id_, c, control(c).image.generation, control(c).image.path, control(c).at);
}

}  // namespace rt
