// The file dialogs of the Qt display (the photo's "Fotos", and the one the
// printer dialog opens for a PDF file): each lists the current directory,
// where the database lies, without opening any file of it. Qt's own icons
// and "Type" column look into a file to tell its type; closing that
// descriptor of the database would drop this process's locks on it.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/qt/qt_harness.h"
#include "tests/support/open_watch.h"
#include "tests/support/temp_dir.h"

using namespace qttest;

namespace {

class QtFileDialogTest : public QtTest {
  protected:
    // The database as SQLite writes it, and names for it that do not tell
    // its type: a hard link without an extension, a symbolic link.
    void SetUp() override {
        QtTest::SetUp();
        std::string page(4096, '\0');
        page.replace(0, 16, std::string("SQLite format 3\0", 16));
        testsupport::writeFile("Clanovi.sqlite", page);
        std::filesystem::create_hard_link("Clanovi.sqlite", "clanovi");
        std::filesystem::create_symlink("Clanovi.sqlite", "baza");
    }

    // The visible file dialog, if one is open.
    static QFileDialog* fileDialog() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
        return nullptr;
    }
    // Whether the dialog has listed the directory and told each file's type.
    bool listed(QFileDialog* dialog) const {
        auto* model = dialog->findChild<QFileSystemModel*>();
        if (!model || dialog->directory() != QDir(QString::fromStdString(dir_.path().string())))
            return false;
        for (const char* name : {"Clanovi.sqlite", "clanovi", "baza"}) {
            const QModelIndex i =
                model->index(QString::fromStdString((dir_.path() / name).string()));
            if (!i.isValid() || model->type(i).isEmpty()) return false;
        }
        return true;
    }

    testsupport::TempDir dir_;
};

TEST_F(QtFileDialogTest, ListsAndAnswersTheDatabaseWithoutOpeningIt) {
    namespace fs = std::filesystem;
    testsupport::OpenWatch watch("Clanovi.sqlite");
    ASSERT_TRUE(watch.watching());
    openFrame();
    std::optional<std::string> answer;
    std::atomic<bool> answered{false};
    rt::startProcedure([&] {
        rt::FileDialogRequest r;
        r.title = "Fotos";
        r.filters = {{"All Files", "*.*"}};
        r.mustExist = true;
        answer = rt::fileDialog(r);
        answered = true;
    });
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (dialog = fileDialog()) && listed(dialog); }));
    pumpFor(200);
    EXPECT_FALSE(watch.opened()) << "the dialog opened the database to list it";

    // The user types the name and presses "Open".
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_TRUE(name);
    name->setText("Clanovi.sqlite");
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(pumpUntil([&] { return answered.load(); }));
    ASSERT_TRUE(answer);
    EXPECT_EQ(fs::path(*answer), dir_.path() / "Clanovi.sqlite");
    EXPECT_FALSE(watch.opened()) << "the dialog opened the database it answers";
}

TEST_F(QtFileDialogTest, ThePrinterDialogBrowsesForAFileWithoutOpeningTheDatabase) {
    testsupport::OpenWatch watch("Clanovi.sqlite");
    ASSERT_TRUE(watch.watching());
    openFrame();
    std::atomic<bool> answered{false};
    rt::startProcedure([&] {
        rt::DialogRequest r;
        r.kind = rt::DialogRequest::Kind::Print;
        r.message.title = "Print";
        r.pages = 1;
        rt::askDialog(std::move(r));
        answered = true;
    });
    QPrintDialog* printer = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QPrintDialog*>(w); d && d->isVisible()) printer = d;
        return printer != nullptr;
    }));
    auto* browse = printer->findChild<QAbstractButton*>("fileBrowser");
    auto* file = printer->findChild<QLineEdit*>("filename");
    ASSERT_TRUE(browse && file);
    // As it proposes a file in the current directory when that is the
    // user's own (here it lies elsewhere).
    file->setText(QString::fromStdString((dir_.path() / "print.pdf").string()));
    // The dialog "..." opens may run a loop of its own until it is closed:
    // looked at, and closed, from a timer of that loop.
    bool wasListed = false, opened = false;
    QTimer look;
    int ticks = 0;
    QObject::connect(&look, &QTimer::timeout, [&] {
        QFileDialog* d = fileDialog();
        if (d && !wasListed && listed(d)) wasListed = true;
        if (d && ((wasListed && ++ticks > 10) || ticks > 250)) {
            opened = watch.opened();
            // The user names a new file and presses "Save".
            if (auto* name = d->findChild<QLineEdit*>("fileNameEdit"))
                name->setText("izvjestaj.pdf");
            QMetaObject::invokeMethod(d, "accept");
        }
        if (!wasListed) ++ticks;
    });
    look.start(20);
    QMetaObject::invokeMethod(browse, "click", Qt::QueuedConnection);
    pumpUntil([&] { return wasListed && !fileDialog(); });
    look.stop();
    ASSERT_TRUE(wasListed);
    EXPECT_FALSE(opened) << "the dialog opened the database to list it";
    // The file named is the printer dialog's file.
    EXPECT_EQ(std::filesystem::path(file->text().toStdString()), dir_.path() / "izvjestaj.pdf");
    QMetaObject::invokeMethod(printer, "reject");
    ASSERT_TRUE(pumpUntil([&] { return answered.load(); }));
}

}  // namespace
