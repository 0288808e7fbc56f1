/*
 * Window methods for keyboard focus, editing an entry's text, and the pass that accepts every
 * entry in turn. Controls are numbered 1 to controlCount(), each naming its parent (0 at the top),
 * and every walk up the parents stops after 64 steps. Focus changes go through moveFocus, which
 * sets focus_, marks the window dirty, puts the control's message into the hub and queues a
 * Selected event. Text edits go through setEdit, with caret and anchor counted in characters of
 * the control's edit text. acceptControl commits that text through the picture; navigate and
 * stepPass both record selects_, which select bumps, to tell whether a handler has moved the focus
 * since.
 */
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/text.h"
#include "runtime/window/hub.h"
#include "runtime/window/internal.h"
#include "runtime/window/window.h"

namespace rt {

using namespace detail;

// ---------------------------------------------------------------------------
// Focus

bool Window::visibleInTree(int c) const {
    // Walks up from the control: a hidden ancestor, or a Tab that is not its sheet's selected tab,
    // hides it. The guard ends the walk after 64 levels even if the parent links loop.
    int p = c;
    int guard = 0;
    while (p > 0 && guard++ < 64) {
        const Control& k = control(p);
        if (k.hidden) return false;
        if (k.kind == ControlKind::Tab && k.parent) {
            if (control(k.parent).selectedTab != p) return false;
        }
        p = k.parent;
    }
    return true;
}

// Kinds that can hold the focus; every other kind, Prompt and Tab among them, is never a focus
// target itself.
bool takesFocus(ControlKind kind) {
    switch (kind) {
        case ControlKind::Entry:
        case ControlKind::Text:
        case ControlKind::Button:
        case ControlKind::Check:
        case ControlKind::Radio:
        case ControlKind::List:
        case ControlKind::DropList:
        case ControlKind::Combo:
        case ControlKind::DropCombo:
        case ControlKind::Spin:
            return true;
        default:
            return false;
    }
}

// With byTab false (the program or a click), the skip flag and the option-box rule below do not
// apply; any disabled ancestor refuses the control either way.
bool Window::focusable(int c, bool byTab) const {
    if (c <= 0 || c > controlCount()) return false;
    const Control& k = control(c);
    if (!takesFocus(k.kind)) return false;
    if (k.disabled || !visibleInTree(c)) return false;
    for (int p = k.parent, guard = 0; p > 0 && guard < 64; p = control(p).parent, ++guard)
        if (control(p).disabled) return false;
    // Radios 5, 6 and 7 in one box with 6 chosen: Tab can land on 6 only. tabRadio calls back with
    // byTab false, so this does not recurse.
    if (byTab && k.kind == ControlKind::Radio && k.parent &&
        control(k.parent).kind == ControlKind::Option)
        return tabRadio(k.parent) == c;  // an option box is one Tab stop
    return !(byTab && k.skip);
}

bool Window::radioChosen(int radio) const {
    const Control& r = control(radio);
    // Both sides are trimmed, so a value shown as " B" chooses the radio whose radioValue is "B";
    // a box with no value chooses none.
    if (r.kind != ControlKind::Radio || !r.parent || !control(r.parent).value) return false;
    return trim(control(r.parent).value.show(nullptr)) == trim(r.radioValue);
}

int Window::tabRadio(int box) const {
    // The chosen radio if it can take the focus and is not skipped, else the first such radio in
    // number order; 0 when there is none.
    int first = 0;
    for (int c = 1; c <= controlCount(); ++c) {
        const Control& k = control(c);
        if (k.kind != ControlKind::Radio || k.parent != box || k.skip || !focusable(c, false))
            continue;
        if (radioChosen(c)) return c;
        if (!first) first = c;
    }
    return first;
}

void Window::stepRadio(int radio, int direction) {
    const int box = control(radio).parent;
    std::vector<int> radios;
    for (int c = 1; c <= controlCount(); ++c)
        if (control(c).kind == ControlKind::Radio && control(c).parent == box &&
            focusable(c, false))
            radios.push_back(c);
    // A radio that cannot take the focus is not in the list, so stepping from it does nothing;
    // skipped radios are stepped through here, unlike by Tab.
    const auto at = std::find(radios.begin(), radios.end(), radio);
    if (at == radios.end()) return;
    const int n = static_cast<int>(radios.size());
    const int i = static_cast<int>(at - radios.begin());
    // Wraps both ways: with three radios, i = 0 and direction -1 give ((-1 % 3) + 3) % 3 = 2, the
    // last one.
    navigateTo(radios[static_cast<std::size_t>(((i + direction) % n + n) % n)], true);
}

int Window::firstTabStopOn(int tab) const {
    // The lowest-numbered Tab stop that has tab among its ancestors, at any depth.
    for (int c = 1; c <= controlCount(); ++c) {
        if (!focusable(c, true)) continue;
        for (int p = control(c).parent, guard = 0; p > 0 && guard < 64;
             p = control(p).parent, ++guard)
            if (p == tab) return c;
    }
    return 0;
}

int Window::nextFocusable(int from, int direction) const {
    const int n = controlCount();
    if (n == 0) return 0;
    int c = from;
    // At most n steps, wrapping past either end; from itself is never returned, so 0 means no
    // other control takes the focus. With n = 5 and from = 4 forward it tries 5, 1, 2, 3, then
    // stops at 4.
    for (int i = 0; i < n; ++i) {
        if (direction >= 0)
            c = c >= n ? 1 : c + 1;
        else
            c = c <= 1 ? n : c - 1;
        if (c == from) break;
        if (focusable(c, true)) return c;
    }
    return 0;
}

void Window::moveFocus(int target, bool byKey) {
    if (target <= 0) return;
    Control& k = control(target);
    // A prompt passes the focus to the next focusable control after it.
    if (k.kind == ControlKind::Prompt) {
        target = nextFocusable(target, 1);
        if (!target) return;
    }
    // Reached by a key, the whole text is selected (anchor 0, caret at the end), so typing
    // replaces it.
    if (Control& t = control(target); byKey && hasValueEdit(t.kind)) {
        t.anchor = 0;
        t.caret = static_cast<int>(utf8Length(t.edit));
    }
    // The previous focus goes out in the Selected event.
    const int from = focus_;
    focus_ = target;
    dirty_ = true;
    // The status bar shows it while this window is the active one.
    std::string message = toUtf8(control(target).msg);
    {
        // The hub's window table is shared, so it is read and written only under the hub's mutex;
        // the message is kept on this window's entry even when another window is active.
        Hub& h = hub();
        std::lock_guard g(h.m);
        auto it = h.windows.find(id_);
        if (it != h.windows.end()) {
            it->second.message = std::move(message);
            if (h.active == id_) h.statusLocked(1, it->second.message);
        }
    }
    queue({Event::Selected, target, 0, false, from});
}

void Window::select(int c) {
    // Counted on every call, even one that ends up moving nothing, so a pending move or a running
    // pass can tell that the program selected something.
    ++selects_;
    // A control on a tab that is not shown brings its tab (and the tabs
    // around it) to the front first, so the focus can go there.
    if (c > 0 && c <= controlCount() && !control(c).hidden) {
        // Each enclosing tab that is not in front is chosen, innermost first.
        for (int p = control(c).parent, guard = 0; p > 0 && guard < 64;
             p = control(p).parent, ++guard) {
            const Control& k = control(p);
            if (k.kind == ControlKind::Tab && k.parent && control(k.parent).selectedTab != p) {
                chooseTab(p);
                queue({Event::NewSelection, k.parent, 0, false});  // as a chosen tab reports
            }
        }
    }
    if (c > 0 && c <= controlCount() && control(c).kind == ControlKind::Prompt)
        c = nextFocusable(c, 1);
    if (c <= 0 || c > controlCount()) return;
    // Selecting a tab shows it, then the focus goes to the next focusable control after the tab in
    // number order.
    if (control(c).kind == ControlKind::Tab) {
        chooseTab(c);
        c = nextFocusable(c, 1);
        if (!c) return;
    }
    if (!focusable(c, false)) return;  // a menu, a panel: nothing takes the focus
    // An entry the program gives the focus to (a window's first, one a
    // refusal sends the user back to) has its whole text selected, as one
    // reached by Tab: what is typed replaces the value shown.
    moveFocus(c, true);
}

// Takes what the user typed into an entry. False when the picture refuses
// it: the beep, the old value shown again, the focus kept there and the
// rejected event.
bool Window::acceptControl(int c, bool) {
    // Nothing to accept unless the user changed the text. When typedText yields nothing the entry
    // is refused; without a bound value the text is kept as typed.
    Control& k = control(c);
    if (!hasValueEdit(k.kind) || !k.edited) return true;
    bool ok = false;
    if (auto cp = typedText(k)) {
        if (k.value) {
            ok = k.value.take(pictureOf(k), *cp);
        } else {
            k.text = *cp;
            ok = true;
        }
    }
    if (!ok) {
        beep();
        display(c);
        // The focus is put back directly, not through moveFocus, so no Selected event goes out.
        focus_ = c;
        queue({Event::Rejected, c, 0, false});
        return false;
    }
    display(c);
    return true;
}

void Window::navigate(int direction) {
    const int from = focus_;
    // Edited text must be accepted before the focus leaves. On success the move is not made here
    // but left in move_, with the direction, the control and the current select count.
    if (from && hasValueEdit(control(from).kind) && control(from).edited) {
        if (!acceptControl(from, false)) return;
        queue({Event::Accepted, from, 0, true});
        move_ = PendingMove{true, direction, from, 0, false, selects_};
        return;
    }
    const int target = nextFocusable(from, direction);
    if (target && target != from) moveFocus(target, true);
}

void Window::stepTab(int direction) {
    int sheet = 0;
    // The sheet is the nearest one around the focus, else the first visible, enabled sheet.
    for (int p = focus_, guard = 0; p > 0 && guard < 64 && !sheet; p = control(p).parent, ++guard)
        if (control(p).kind == ControlKind::Sheet) sheet = p;
    for (int c = 1; c <= controlCount() && !sheet; ++c)
        if (control(c).kind == ControlKind::Sheet && visibleInTree(c) && !control(c).disabled)
            sheet = c;
    if (!sheet) return;
    std::vector<int> tabs;
    for (int c = 1; c <= controlCount(); ++c)
        if (control(c).kind == ControlKind::Tab && control(c).parent == sheet &&
            !control(c).hidden && !control(c).disabled)
            tabs.push_back(c);
    // Fewer than two tabs that can be chosen: nothing to step to.
    if (tabs.size() < 2) return;
    const auto at = std::find(tabs.begin(), tabs.end(), control(sheet).selectedTab);
    // When the selected tab is not in the list, stepping counts from the first: with three tabs,
    // direction +1 then chooses the second.
    const int i = at == tabs.end() ? 0 : static_cast<int>(at - tabs.begin());
    const int n = static_cast<int>(tabs.size());
    // Chosen through handleInput, as when the user picks the tab.
    handleInput(Input{Input::Kind::TabChosen,
                      tabs[static_cast<std::size_t>(((i + direction) % n + n) % n)]});
}

void Window::pressButton(int c) {
    Control& k = control(c);
    if (k.disabled || !visibleInTree(c)) return;
    switch (k.kind) {
        case ControlKind::Check:
            // A check flips between trueValue and falseValue; any shown value other than trueValue
            // counts as off and becomes trueValue.
            if (k.value) {
                const bool on = std::string(trim(k.value.show(nullptr))) == k.trueValue;
                k.value.take(nullptr, on ? k.falseValue : k.trueValue);
            }
            break;
        case ControlKind::Radio:
            // A radio sets its box's value and reports the box as accepted, not itself.
            if (k.parent && control(k.parent).value) {
                control(k.parent).value.take(nullptr, k.radioValue);
                dirty_ = true;
                queue({Event::Accepted, k.parent, 0, false});
                return;
            }
            break;
        default:
            break;
    }
    dirty_ = true;
    queue({Event::Accepted, c, 0, false});
}

void Window::insertText(std::string_view utf8) {
    if (!focus_) return;
    Control& k = control(focus_);
    if (!hasValueEdit(k.kind) || k.readOnly) return;
    // The selection runs between caret and anchor in characters; these are its byte offsets. With
    // "abcd", caret 1, anchor 3 and "X": "aXd", caret and anchor at 2.
    const std::size_t from =
        utf8Offset(k.edit, static_cast<std::size_t>(std::min(k.caret, k.anchor)));
    const std::size_t to =
        utf8Offset(k.edit, static_cast<std::size_t>(std::max(k.caret, k.anchor)));
    const int at =
        static_cast<int>(utf8Length(std::string_view(k.edit).substr(0, from)) + utf8Length(utf8));
    setEdit(k, k.edit.substr(0, from) + std::string(utf8) + k.edit.substr(to), at, at);
}

// ---------------------------------------------------------------------------
// Editing: the caret and the selection are the window's, so every display
// shows them alike.

void Window::setEdit(Control& k, std::string text, int caret, int anchor) {
    // An edit that takes the text past its picture's width (a key typed at
    // the end, a paste too long) is refused whole, with a beep: the entry
    // keeps what it holds (nothing is cut unseen), and a display that
    // changed its box itself is drawn back.
    if (const Picture* pic = pictureOf(k); pic && pic->kind == Picture::Kind::Text &&
                                           pic->width > 0 &&
                                           utf8Length(text) > std::size_t(pic->width)) {
        // Refused: dirty_ is set so a display that changed its own box is drawn back.
        beep();
        dirty_ = true;
        return;
    }
    const int len = static_cast<int>(utf8Length(text));
    k.edit = std::move(text);
    k.edited = true;
    // A negative caret means the end; a negative anchor means no selection; both are clamped to
    // the text's length.
    k.caret = caret < 0 ? len : std::min(caret, len);
    k.anchor = anchor < 0 ? k.caret : std::min(anchor, len);
    dirty_ = true;
}

// True when the key is an editing key, even if nothing changed (a read-only entry, the caret
// already at an end); false leaves the key to the caller.
bool Window::editKey(Control& c, int k) {
    const std::string& t = c.edit;
    const int len = static_cast<int>(utf8Length(t));
    const int lo = std::min(c.caret, c.anchor), hi = std::max(c.caret, c.anchor);
    auto at = [&](int chars) {
        return utf8Offset(t, static_cast<std::size_t>(std::max(chars, 0)));
    };
    auto replace = [&](int from, int to, std::string_view with) {
        if (c.readOnly) return;
        const int caret = from + static_cast<int>(utf8Length(with));
        setEdit(c, t.substr(0, at(from)) + std::string(with) + t.substr(at(to)), caret, caret);
    };
    auto moveTo = [&](int caret) {
        c.caret = c.anchor = std::clamp(caret, 0, len);
        dirty_ = true;
    };
    // A text box's lines: where the caret's line starts and ends (characters).
    auto lineStart = [&](int caret) {
        const std::size_t b = at(caret);
        // b == 0 keeps b - 1 from wrapping. In "ab\ncd" at caret 4, the newline at byte 2 is found
        // and the line starts at character 3.
        const std::size_t nl = b == 0 ? std::string::npos : t.rfind('\n', b - 1);
        return nl == std::string::npos ? 0 : static_cast<int>(utf8Length(t.substr(0, nl + 1)));
    };
    auto lineEnd = [&](int caret) {
        const std::size_t nl = t.find('\n', at(caret));
        return nl == std::string::npos ? len : static_cast<int>(utf8Length(t.substr(0, nl)));
    };
    const bool lines = c.kind == ControlKind::Text;
    if (key::printable(k)) {
        replace(lo, hi, encodeUtf8(k));
        return true;
    }
    switch (k) {
        case key::Backspace:
            // A selection is deleted whole; otherwise the character before the caret.
            if (lo < hi)
                replace(lo, hi, "");
            else if (c.caret > 0)
                replace(c.caret - 1, c.caret, "");
            return true;
        case key::Delete:
            if (lo < hi)
                replace(lo, hi, "");
            else if (c.caret < len)
                replace(c.caret, c.caret + 1, "");
            return true;
        case key::Left:
            // Left or Right on a selection drops it at that end; moveTo clamps a step past either
            // end.
            moveTo(lo < hi ? lo : c.caret - 1);
            return true;
        case key::Right:
            moveTo(lo < hi ? hi : c.caret + 1);
            return true;
        case key::Home:
            moveTo(lines ? lineStart(c.caret) : 0);
            return true;
        case key::End:
            moveTo(lines ? lineEnd(c.caret) : len);
            return true;
        case key::Up:
        case key::Down: {
            if (!lines) return false;
            // The column is kept, cut to the length of the line reached. In "abc\nde" with the
            // caret at 6, Up goes to line start 0 plus min(2, 3), caret 2.
            const int start = lineStart(c.caret), column = c.caret - start;
            if (k == key::Up) {
                // Up on the first line, or Down on the last, is taken but moves nothing.
                if (start == 0) return true;
                const int prev = lineStart(start - 1);
                moveTo(prev + std::min(column, start - 1 - prev));
            } else {
                const int end = lineEnd(c.caret);
                if (end >= len) return true;
                const int next = end + 1;
                moveTo(next + std::min(column, lineEnd(next) - next));
            }
            return true;
        }
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------
// The accept-all pass

void Window::acceptAll() {
    // The pass starts at control 1 with the current select count; each step is taken by stepPass.
    pass_ = Pass{true, 1, selects_};
    dirty_ = true;
}

bool Window::stepPass() {
    // Any select since the pass began ends it without accepting further.
    if (selects_ != pass_.selects) {
        pass_.active = false;  // a handler moved the focus: the pass ends there
        return false;
    }
    for (int c = pass_.next; c <= controlCount(); ++c) {
        const Control& k = control(c);
        if (!passKind(k.kind) || k.disabled || k.hidden) continue;
        // next moves past this control before it is accepted, so a later call never accepts it
        // twice.
        pass_.next = c + 1;
        // A refused entry ends the pass with its focus kept there; the check is only the control's
        // own hidden flag, not its ancestors'.
        if (!acceptControl(c, true)) {
            pass_.active = false;
            return false;
        }
        queue({Event::Accepted, c, 0, false});
        return true;
    }
    // Every control has been taken: the pass ends with Completed.
    pass_.active = false;
    queue({Event::Completed, 0, 0, false});
    return true;
}

}  // namespace rt
