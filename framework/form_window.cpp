/*
 * Sets up the update form every window shares and runs it through the framework's hooks.
 * RegisterButtons registers the file for update, its history record and the history fields
 * collected by FormControls::AddField. AfterFilesOpened makes the file's relation object primary
 * and, except in view mode, primes the record. Ask sets the title by request before the event
 * loop, TakeAccepted stores on the OK control, and Kill frees a row an unfinished insert reserved.
 */
#include "framework/form_window.h"

#include "framework/globals.h"

int FormControls::AddField(rt::Window& w, int parent, const kit::FormField& f,
                           rt::FileStructure& file) {
    const int field = rt::FieldOf(file, f.name + 1).index;  // the name less its "?"
    const int control = kit::AddFormField(w, parent, f, file, field);
    // rt::FieldOf gives a 0-based index, while HistoryField::field is 1-based.
    history.push_back({control, field + 1});
    return control;
}

FormWindowProcedure::FormWindowProcedure(std::string procedure, FormFile file,
                                         const FormControls& ids, rt::Window& w,
                                         EnterByTabClass& ebt, ToolbarClass& tb,
                                         WindowResizeClass& rs)
    : WindowProcedure(std::move(procedure), w, ebt, &tb, &rs), file_(file), ids_(ids) {
    AddFiles({file_.relate});
}

std::uint8_t FormWindowProcedure::Run() {
    const std::uint8_t r = WindowProcedure::Run();
    // Judged by OriginalRequest, the request the form was opened with, not by Request.
    return OriginalRequest == ::Request::View ? ::Response::Cancelled : r;
}

void FormWindowProcedure::Ask() {
    const char* title = Request == ::Request::Insert   ? Title.insert
                        : Request == ::Request::Change ? Title.change
                        : Request == ::Request::View   ? Title.view
                                                       : "";
    // A null or empty title keeps the window's own; with the default Titles, a view request keeps
    // it.
    if (title && *title) Win->setTitle(kit::WindowText(title));
    WindowProcedure::Ask();
}

Level FormWindowProcedure::TakeAccepted() {
    const Level l = WindowProcedure::TakeAccepted();
    // Only an accept on the OK control stores the record.
    if (Win->field() == ids_.ok) {
        Update();
        // In view mode, OK closes the window after the Update call.
        if (OriginalRequest == ::Request::View) Win->post(rt::Event::CloseWindow);
    }
    return l;
}

Level FormWindowProcedure::Kill() {
    // However the window ended, an insert that did not complete leaves no
    // reserved row behind.
    if (OriginalRequest == ::Request::Insert && Response != ::Response::Completed && Primary &&
        Primary->Me && Primary->Me->Reserved())
        Primary->CancelAutoInc();
    return WindowProcedure::Kill();
}

void FormWindowProcedure::RegisterButtons() {
    AddUpdateFile(*file_.access);
    HistoryKey = rt::key::CtrlH;
    AddHistoryFile(file_.file, file_.history);
    for (const FormControls::HistoryField& h : ids_.history) AddHistoryField(h.control, h.field);
    AddItem(ids_.cancel, ::Response::Cancelled);
}

Level FormWindowProcedure::AfterFilesOpened() {
    Primary = file_.relate;
    if (Request == ::Request::View) {
        InsertAction = ChangeAction = DeleteAction = FormAction::None;
        CancelAction = FormAction::Leave;
        OkControl = 0;
        // View mode opens without priming a record, and OkControl 0 leaves no OK control.
        return Level::Benign;
    }
    ChangeAction = FormAction::Default;
    CancelAction = FormAction::Default;
    OkControl = ids_.ok;
    // Any level from PrimeUpdate other than Benign is reported as Notify.
    return PrimeUpdate() == Level::Benign ? Level::Benign : Level::Notify;
}

void FormWindowProcedure::AfterRestore() {
    if (Request == ::Request::View)
        for (const FormControls::HistoryField& h : ids_.history)
            Win->control(h.control).readOnly = true;
}
