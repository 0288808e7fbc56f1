#pragma once
// The program's state for a test that runs its windows or reports headless
// over a fresh database in the current directory (a TempDir): set up as
// start-up sets it, and taken down so that the next test starts clean.
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "core/dictionary/dictionary.h"
#include "core/storage/sqlite_api.h"
#include "core/storage/storage.h"
#include "framework/globals.h"
#include "runtime/clock.h"
#include "runtime/dialogs.h"
#include "runtime/threads.h"
#include "runtime/window/window.h"

namespace testsupport {

// The SQLite storage installed, today fixed (the runtime's manual clock),
// backend the display, the error and INI managers as start-up sets them
// (Sutrik.INI here), a fatal error kept from ending the test process, and
// tables made, empty. Throws when SQLite or a table cannot be had.
inline void StartProgram(rt::Backend& backend, int year, int month, int day,
                         std::initializer_list<FileId> tables) {
    if (storage::sqlite().code != 0) throw std::runtime_error(storage::sqlite().text);
    storage::install();
    rt::useManualClock(year, month, day);
    rt::setBackend(&backend);
    GlobalErrors().Init(&GlobalErrorStatus);
    INIMgr().Init(".\\Sutrik.INI", 0, 0);
    rt::setFatalExitHook([](int) {});
    for (FileId id : tables) {
        rt::FileStructure& f = fileStructure(id);
        int rc = f.open();
        if (rc == rt::FileErr::NoFile) rc = f.create();
        if (rc != 0)
            throw std::runtime_error(std::string("cannot make the table ") + fileDef(id).label);
        f.close();
    }
}

// Every window shut and its thread joined (a test that stopped early leaves
// its window open: it ends, never hangs), the connections closed, and the
// storage, display, fatal exit and clock as they were before StartProgram.
inline void EndProgram() {
    rt::waitIdle(5000);
    rt::shutDownWindows();
    rt::joinAllThreads();
    storage::setTrace({});
    storage::closeAllConnections();
    rt::setStorageDriver(nullptr);
    rt::setFatalExitHook({});
    rt::setBackend(nullptr);
    rt::resetWindows();
    rt::useSystemClock();
}

}  // namespace testsupport
