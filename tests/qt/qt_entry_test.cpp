// What the Qt face's entry box does with an edit that would take the text past
// the entry's picture width: the user's own keys and a paste from the
// clipboard are refused whole with a beep, the box showing what the entry
// holds, and nothing cut reaches the field.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <string>

#include "runtime/text.h"
#include "tests/qt/qt_harness.h"

using namespace qttest;

namespace {

// send delivers a press and a release straight to the widget, then waits for the program to settle
// before the test looks at the box.
class QtEntryTest : public QtTest {
  protected:
    void send(QWidget* w, int key, const QString& text = {},
              Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent down(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(w, &down);
        QKeyEvent up(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(w, &up);
        settle();
    }
};

TEST_F(QtEntryTest, TypingOrPastingPastTheWidthIsRefusedWithABeep) {
    // Static so the captureless build function can bind it; 25 bytes, as wide as the picture @s25.
    static char surname[25];
    rt::assignFixed(surname, sizeof surname, "");
    openFrame();
    const int id = open("Width", {}, [](rt::Window& w) {
        rt::Control e;
        e.kind = rt::ControlKind::Entry;
        e.name = "?CLA:M1_PRE";
        e.picture = "@s25";
        e.at = {10, 10, 100, 10};
        e.value = rt::bindText(surname, sizeof surname);
        w.add(e);
        rt::Control b;
        b.kind = rt::ControlKind::Button;
        b.name = "?OK";
        b.text = "OK";
        b.at = {10, 30, 40, 14};
        w.add(b);
    });
    // Control 1 is the entry, the first one added; control 2 is the OK button.
    auto* box = qobject_cast<QLineEdit*>(backend_->probe().widget(id, 1));
    ASSERT_TRUE(box);
    rt::input(id, rt::Input{rt::Input::Kind::Focus, 1});
    settle();
    const std::string full = "Abcdefghijklmnopqrstuvwxy";  // 25
    // The key code comes from the letter's place in the alphabet: 'c' gives Qt::Key_A + 2, which
    // is Key_C, and the character itself is the text.
    for (char c : full) send(box, Qt::Key_A + (std::toupper(c) - 'A'), QString(QChar(c)));
    ASSERT_EQ(box->text().toStdString(), full);

    struct Case {
        const char* what;
        std::function<void()> edit;
    } cases[] = {
        {"a 26th key typed", [&] { send(box, Qt::Key_Z, "z"); }},
        {"26 characters pasted over the text",
         [&] {
             QApplication::clipboard()->setText("Zyxwvutsrqponmlkjihgfedcba");
             box->selectAll();
             send(box, Qt::Key_V, {}, Qt::ControlModifier);
         }},
        {"one character pasted at the end",
         [&] {
             QApplication::clipboard()->setText("z");
             box->end(false);
             send(box, Qt::Key_V, {}, Qt::ControlModifier);
         }},
    };
    // Every edit must add exactly one beep and leave the box showing the same 25 characters.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint64_t beeps = rt::beeps();
        c.edit();
        EXPECT_EQ(rt::beeps(), beeps + 1);
        EXPECT_EQ(box->text().toStdString(), full);
    }
    // Focus moves to the button and the window closes before the field is checked.
    rt::input(id, rt::Input{rt::Input::Kind::Focus, 2});
    settle();
    rt::input(id, rt::Input{rt::Input::Kind::Close});
    settle();
    // Compares all 25 bytes with no terminator, so the field holds exactly the typed text and
    // nothing of either paste.
    EXPECT_EQ(std::string(surname, sizeof surname), full);
}

}  // namespace
