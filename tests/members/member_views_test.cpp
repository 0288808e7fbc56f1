// The member windows read what they show and nothing more, each read one
// bounded statement served by an index in every order: the select window
// never reads the long texts (a member's row is 20 KB); the list, through
// each of its tabs with its locator and a page down, never sorts, scans or
// skips rows, whatever the number of members sharing a key value.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/dictionary/dictionary.h"
#include "core/storage/storage.h"
#include "core/storage_fixture.h"
#include "framework/globals.h"
#include "members/browse_clanovi.h"
#include "members/select_clanovi.h"
#include "runtime/clock.h"
#include "runtime/threads.h"
#include "tests/runtime/window_harness.h"
#include "tests/support/headless_program.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace windowtest;
using storagetest::RawDb;
using storagetest::unboundedBecause;

// No window here has a message to show.
struct NoMessages : NullBackend {
    // Any dialog request, whatever its first argument, fails the running test and reports the
    // message's title and text.
    void dialog(int, const rt::DialogRequest& r) override {
        ADD_FAILURE() << "a message: " << r.message.title << ": " << r.message.text;
    }
};

// Starts the program on a fixed date with the member files open and filled. Then it keeps each
// traced statement whose text begins "SELECT t0.", so a test can check afterwards what the windows
// read.
class MemberViewsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::StartProgram(backend_, 2024, 1, 15,
                                  {FileId::CLANOVI, FileId::NACION, FileId::BRAST, FileId::STUPEM});
        // 3 000 members in 30 clubs with 40 surnames, 25 given names and
        // three ways of joining: keys that hundreds of members share.
        RawDb raw("Clanovi.sqlite");
        // One row in each code table, with code 1 and its text padded by printf to the width of
        // its field.
        ASSERT_EQ(raw.exec("INSERT INTO NACION VALUES (1, printf('%-20s', 'Bošnjak'))"), 0);
        ASSERT_EQ(raw.exec("INSERT INTO BRAST VALUES (1, printf('%-20s', 'Oženjen'))"), 0);
        ASSERT_EQ(raw.exec("INSERT INTO STUPEM VALUES (1, printf('%-30s', 'VSS'))"), 0);
        // Builds rows for i from 1 to 3000, keyed by modulo. For example, i = 1500 gives the first
        // two columns as 1 + 1500 % 3 = 1 and 1 + 1500 % 30 = 1, surname 'Prezime 20' (10500 %
        // 40), given name 'Ime 0' and JMB '0000000000542' (11878500 % 3001). Four texts padded to
        // 5000 characters make each row large.
        ASSERT_EQ(
            raw.exec(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 3000) "
                "INSERT INTO CLANOVI SELECT 1 + i % 3, 1 + i % 30, i, "
                "printf('%-25s', 'Prezime ' || (i * 7 % 40)), "
                "printf('%-20s', 'Ime ' || (i % 25)), printf('%-20s', 'Otac ' || (i % 17)), "
                "printf('%-20s', 'LK' || i), printf('%-15s', printf('%013d', i * 7919 % 3001)), "
                "70000 + i, printf('%-50s', 'Adresa ' || i), printf('%-30s', ''), i % 2, "
                "printf('%-50s', ''), i % 2, i % 2, 1, 0, 0, printf('%-10s', ''), 1 + i % 3, "
                "printf('%-5000s', 'Ranije'), printf('%-5000s', 'Priznanja'), "
                "printf('%-5000s', 'Zvanja'), 1, 1, printf('%-20s', ''), printf('%-20s', ''), "
                "printf('%-30s', ''), printf('%-60s', ''), printf('%-5000s', 'Napomena') "
                "FROM n"),
            0)
            << raw.errmsg();
        // The trace gets each statement's SQL and its bound values. The lock guards the record
        // between the thread that issues the statement and the test thread that reads it.
        storage::setTrace([this](const std::string& sql, const std::vector<std::string>& values) {
            std::lock_guard g(m_);
            if (sql.rfind("SELECT t0.", 0) == 0) statements_.push_back({sql, values});
        });
    }
    void TearDown() override {
        idle();
        testsupport::EndProgram();
    }

    struct Statement {
        std::string sql;
        std::vector<std::string> values;
    };
    // Swaps the record out under the lock, so it returns every statement kept so far and a later
    // call sees only newer ones.
    std::vector<Statement> taken() {
        std::lock_guard g(m_);
        std::vector<Statement> out;
        out.swap(statements_);
        return out;
    }
    // A count without taking the statements. ListSeeksInEachOfItsOrders compares it before and
    // after one input.
    std::size_t issued() {
        std::lock_guard g(m_);
        return statements_.size();
    }

    // Starts a procedure on a thread of its own, as the menu or a lookup
    // does, and waits for its window.
    int open(void (*procedure)(), const char* title, std::uint8_t request = 0) {
        // The procedure runs between DctInit and DctKill on its own thread. GlobalRequest is set
        // first, so the procedure sees the request passed in: 4 for SelectCLANOVI, 0 by default.
        rt::startProcedure([procedure, request] {
            DctInit();
            GlobalRequest = request;
            procedure();
            DctKill();
        });
        // The window's id, or 0 after a recorded failure when no window with that title appears.
        auto v = waitWindow(title);
        EXPECT_TRUE(v) << title << " did not open";
        return v ? v->id : 0;
    }
    // Matches a control by its name, or a tab by its text. It gives 0 and a failure when nothing
    // matches.
    static int control(int window, const std::string& nameOrText) {
        for (const auto& c : now(window)->controls)
            if (c.name == nameOrText || (c.kind == rt::ControlKind::Tab && c.text == nameOrText))
                return c.id;
        ADD_FAILURE() << "no control " << nameOrText;
        return 0;
    }
    // Rows of the window's first list control, or 0 without one. Read at the end, it gives the
    // page size the limits are checked against.
    int rowsShown(int window) {
        for (const auto& c : now(window)->controls)
            if (c.kind == rt::ControlKind::List) return static_cast<int>(c.list()->rows.size());
        return 0;
    }
    // Every statement seeks, reads at most a page (and the row it goes on
    // from) and takes none of the columns in without.
    void expectBounded(const std::vector<Statement>& all, int pageRows,
                       const std::vector<std::string>& without) {
        ASSERT_FALSE(all.empty());
        RawDb raw("Clanovi.sqlite");
        for (const Statement& st : all) {
            SCOPED_TRACE(st.sql);
            // Passes only when unboundedBecause, run against the same database, gives an empty
            // text for the statement.
            EXPECT_EQ(unboundedBecause(raw, st.sql), "");
            // The last bound value is taken as the row limit. With a page of 20 rows, a limit of
            // up to 21 passes.
            if (st.sql.find("LIMIT ?") != std::string::npos) {
                ASSERT_FALSE(st.values.empty());
                EXPECT_LE(std::stoi(st.values.back()), pageRows + 1);
            }
            // Columns are judged from the text before the first " FROM ", so a name used only in
            // WHERE or ORDER BY does not count as read.
            const std::string columns = st.sql.substr(0, st.sql.find(" FROM "));
            for (const std::string& c : without)
                EXPECT_EQ(columns.find(c), std::string::npos) << c << " is read";
        }
    }

    NoMessages backend_;
    testsupport::TempDir dir_;
    std::mutex m_;
    std::vector<Statement> statements_;
};

TEST_F(MemberViewsTest, SelectWindowReadsItsTenFieldsInEveryOrder) {
    const int w = open(SelectCLANOVI, "Članovi", 4);
    ASSERT_TRUE(w);
    const int list = control(w, "?Browse:1");
    struct Tab {
        const char* tab;
        const char* entry;
        const char* typed;
    };
    // For each tab: choose it, focus the list, send the first character as a key, type the whole
    // text into the tab's entry, press Enter, then page down and back up.
    for (const Tab& t :
         {Tab{"Šifra člana", "?CLA:M1_SIF", "1500"}, Tab{"Prezime", "?CLA:M1_PRE", "prezime 2"},
          Tab{"Ime", "?CLA:M1_IME", "ime 1"}, Tab{"JBMR", "?CLA:M1_JMB", "0000000001500"},
          Tab{"Broj članske karte", "?CLA:M1_SNU", "2"}}) {
        SCOPED_TRACE(t.tab);
        send(w, rt::Input{rt::Input::Kind::TabChosen, control(w, t.tab)});
        send(w, rt::Input{rt::Input::Kind::Focus, list});
        send(w, rt::Input{rt::Input::Kind::Key, 0, 0, static_cast<int>(t.typed[0])});
        type(w, control(w, t.entry), t.typed);
        key(w, rt::key::Enter);
        key(w, rt::key::PageDown);
        key(w, rt::key::PageUp);
    }
    const int pageRows = rowsShown(w);
    // Closing the window and joining every thread before taken() means all of the window's
    // statements are in the record.
    send(w, rt::Input{rt::Input::Kind::Close});
    rt::joinAllThreads();
    // Twenty columns that must never appear before FROM in any statement, the long texts among
    // them.
    expectBounded(taken(), pageRows,
                  {"M1_SPS", "M1_BLK", "M1_MST", "M1_KVA", "M1_ZAN", "M1_SIB", "M1_SIN",
                   "M1_STC", "M1_CDA", "M1_EVB", "M1_CLP", "M1_PRZ", "M1_NIZ", "M1_SIK",
                   "M1_SIU", "M1_FTE", "M1_FMO", "M1_EML", "M1_PUS", "M1_NAP"});
}

TEST_F(MemberViewsTest, ListSeeksInEachOfItsOrders) {
    const int w = open(BrowseCLANOVI, "Članovi PD");
    ASSERT_TRUE(w);
    const int list = control(w, "?Browse:1");
    std::size_t most = 0;
    // Keeps in most the largest number of statements any single input issued, taken as the
    // difference of issued() around it.
    auto act = [&](auto input) {
        const std::size_t before = issued();
        input();
        most = std::max(most, issued() - before);
    };
    struct Tab {
        const char* tab;
        const char* entry;
        const char* typed;
    };
    for (const Tab& t :
         {Tab{"Šifra PD", "?CLA:M1_SIP", "17"}, Tab{"Šifra člana PD", "?CLA:M1_SIF", "1500"},
          Tab{"Prezime", "?CLA:M1_PRE", "prezime 2"}, Tab{"Ime", "?CLA:M1_IME", "ime 1"},
          Tab{"Ime oca", "?CLA:M1_IOC", "otac 9"}, Tab{"JBMG", "?CLA:M1_JMB", "0000000001500"},
          Tab{"Broj član.karte", "?CLA:M1_BCL:2", "2"}}) {
        SCOPED_TRACE(t.tab);
        act([&] { send(w, rt::Input{rt::Input::Kind::TabChosen, control(w, t.tab)}); });
        send(w, rt::Input{rt::Input::Kind::Focus, list});
        send(w, rt::Input{rt::Input::Kind::Key, 0, 0, static_cast<int>(t.typed[0])});
        type(w, control(w, t.entry), t.typed);
        act([&] { key(w, rt::key::Enter); });
        // After the seek, five moves are each measured: a page down, one row down, a page up, to
        // the end and back to the start.
        for (int k :
             {rt::key::PageDown, rt::key::Down, rt::key::PageUp, rt::key::End, rt::key::Home})
            act([&] { key(w, k); });
    }
    const int pageRows = rowsShown(w);
    send(w, rt::Input{rt::Input::Kind::Close});
    rt::joinAllThreads();
    // A tab change, an Enter or a move may each issue at most four traced statements.
    EXPECT_LE(most, 4u) << "statements for one move of the user";
    // No columns are excluded here; only the seeks and the row limits are checked.
    expectBounded(taken(), pageRows, {});
}

}  // namespace
