// The clubs' document counters: one row per club, listed by club code and
// kept through the form. Only the buttons act on the list: neither its keys
// nor its right-click menu insert, change or delete.
#include "activities/counters.h"

#include "core/dictionary/dictionary.h"
#include "framework/form_window.h"
#include "framework/list_window.h"
#include "framework/window_kit.h"

// Each thread keeps its own copy, and the form gets its address as the history record of the file
// it edits.
thread_local DOKAN_Record History::DOK;

namespace {

// Short names for the alignments in the list's column specs.
constexpr rt::Align R = rt::Align::Right;
constexpr rt::Align C = rt::Align::Center;

// The list's view, its browse and the form all use this one DOKAN file structure.
rt::FileStructure& Counters() {
    return fileStructure(FileId::DOKAN);
}

// ---------------------------------------------------------------------------
// The list

struct ListControls {
    // Ids that `w.add` returns; they stay zero until `BuildList` fills them in.
    int list = 0, insert = 0, change = 0, del = 0, sheet = 0, close = 0;
};

// clang-format off
ListControls BuildList(rt::Window& w) {
    ListControls c;
    // Columns 1 and 2 match the order in which `SetUpBrowse` adds the fields: `D1_SIP`, then
    // `D1_BRJ`.
    c.list = w.add(kit::ListBox({8, 23, 155, 130}, kit::BrowsingMessage(Counters().def()),
                                {{"Šifra PD", 1, 38, R, 2, C, "@n_3"},
                                 {"Broj dokumenta", 2, 80, R, 2, C, "@n_8"}}));
    c.insert = w.add(kit::ActionButton("?INSERT:2", "Upis", {8, 158, 49, 14}, "Insert a Record", true));
    c.change = w.add(kit::ActionButton("?CHANGE:2", "Promjena", {55, 158, 55, 14}, "Change the Record", true));
    // The flag is set through the id that `add` returned, so the button must already be in the
    // window.
    w.control(c.change).isDefault = true;
    c.del = w.add(kit::ActionButton("?DELETE:2", "Brisanje", {114, 158, 49, 14}, "Delete the Record", true));
    // The sheet runs from y 4 to y 176, so the close button at y 180 sits below it, outside the
    // tab.
    c.sheet = kit::AddSheet(w, "?CURRENTTAB", {4, 4, 163, 172});
    kit::AddTab(w, c.sheet, "?TAB:2", "Podaci");
    c.close = w.add(kit::CloseButton("Zatvori", {118, 180, 49, 14}));
    return c;
}
// clang-format on

// The keys Insert, Ctrl+Enter and Delete and the right-click menu's update
// items are turned off before the alerts are set.
class CountersBrowse : public BrowseClass {
  public:
    void SetAlerts() override {
        EditViaPopup = false;
        BrowseClass::SetAlerts();
    }
};

class CountersList : public ListWindowProcedure {
  public:
    CountersList(const ListControls& c, rt::Window& w, EnterByTabClass& ebt, ToolbarClass& tb,
                 WindowResizeClass& rs)
        : ListWindowProcedure("BrowseDOKUM", Relate::DOKAN, c.list, c.close, w, ebt, tb, rs),
          c_(c),
          counters_(Counters()),
          BRW1_View(counters_) {
        // The browse opens the form through this procedure for insert, change and delete.
        UpdateProcedure = UpdateDOKAN;
    }

  protected:
    void AfterRestore() override { BRW1.AskProcedure = 1; }

    void SetUpBrowse() override {
        // The browse reads rows through `BRW1_View` into `Queue_Browse_1` and shows them in the
        // list control.
        BRW1.Init(c_.list, Queue_Browse_1.ViewPosition, BRW1_View, Queue_Browse_1, *Relate::DOKAN,
                  *this);
        BRW1.InsertControl = c_.insert;
        BRW1.ChangeControl = c_.change;
        BRW1.DeleteControl = c_.del;
        // Sets `RetainRow` to false on the list's browse.
        BRW1.RetainRow = false;
        BRW1_Sort0_StepClass.Init(StepOption::Alpha);
        // The only order is by the `KeyD1_SIP` key, and the locator searches on the club code.
        AddOrder(BRW1, &BRW1_Sort0_StepClass, rt::KeyOf(counters_, "DOK:KeyD1_SIP"),
                 BRW1_Sort0_Locator, 0, rt::FieldOf(counters_, "DOK:D1_SIP"));
        for (const char* f : {"DOK:D1_SIP", "DOK:D1_BRJ"}) BRW1.AddField(rt::FieldOf(counters_, f));
    }

  private:
    // A reference to the controls that `BuildList` returned, so they must outlive this window.
    const ListControls& c_;
    rt::FileStructure& counters_;
    // Built from `counters_`, so it must stay declared after it, because members are initialized
    // in declaration order.
    rt::View BRW1_View;
    StepLongClass BRW1_Sort0_StepClass;
    StepLocatorClass BRW1_Sort0_Locator;
    BrowseQueue Queue_Browse_1;
    CountersBrowse BRW1;  // last: ended before the view and queue it reads
};

// ---------------------------------------------------------------------------
// The form

// clang-format off
FormControls BuildForm(rt::Window& w) {
    rt::FileStructure& d = Counters();
    FormControls c;
    // The sheet spans y 4 to 48, and the buttons at y 52 lie below it.
    const int sheet = kit::AddSheet(w, "?CURRENTTAB", {4, 4, 145, 44});
    const int tab = kit::AddTab(w, sheet, "?TAB:1", "Podaci");
    // `AddField` returns the entry's id, and the id one below it is taken as its prompt further
    // down.
    const int clubEntry =
        c.AddField(w, tab, {"Šifra PD:", {31, 20}, "?DOK:D1_SIP", {72, 20, 29, 10}, "@n_3", false, "Šifra PD"}, d);
    c.AddField(w, tab, {"Broj dokumenta:", {8, 34}, "?DOK:D1_BRJ", {72, 34, 67, 10}, "@n_8", false,
                        "Broj dokumenta"}, d);
    c.ok = w.add(kit::OkButton("?OK", "Uredu", {41, 52}));
    c.cancel = w.add(kit::CancelButton("?CANCEL", "Izlaz", {94, 52}));
    c.first = clubEntry - 1;  // its prompt: the focus lands in the entry
    return c;
}
// clang-format on

class CounterForm : public FormWindowProcedure {
  public:
    // The form edits the DOKAN file and keeps its history in this thread's `History::DOK`.
    CounterForm(const FormControls& c, rt::Window& w, EnterByTabClass& ebt, ToolbarClass& tb,
                WindowResizeClass& rs)
        : FormWindowProcedure(
              "UpdateDOKAN",
              FormFile{Counters(), accessOf(FileId::DOKAN), relateOf(FileId::DOKAN), &History::DOK},
              c, w, ebt, tb, rs) {}
};

}  // namespace

void BrowseDOKUM() {
    // Opens a child window 171 wide and 198 high, builds its controls with `BuildList`, and runs
    // `CountersList` over them.
    RunWindow<CountersList>(kit::ChildWindowDesc(171, 198, "Brojač izvjještaja"), BuildList);
}

void UpdateDOKAN() {
    // Does the same for the form: a 153 by 70 window, `BuildForm`'s controls and `CounterForm`.
    RunWindow<CounterForm>(kit::ChildWindowDesc(153, 70, "Brojač izvještaja"), BuildForm);
}
