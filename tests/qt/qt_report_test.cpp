// Report pages through Qt: printed to a PDF file and read back with
// pdftotext (the printed output itself, Croatian letters included), on the
// GUI thread and on a procedure thread as the preview prints; and the
// preview's page drawn by its widget.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "framework/report.h"
#include "runtime/backend/qt/report_page.h"
#include "runtime/report/report.h"
#include "runtime/text.h"
#include "tests/qt/qt_harness.h"
#include "tests/support/temp_dir.h"

namespace rr = rt::report;

namespace {

std::string pdfText(const std::string& pdf) {
    const std::string txt = pdf + ".txt";
    const std::string cmd = "pdftotext -layout '" + pdf + "' '" + txt + "'";
    if (std::system(cmd.c_str()) != 0) return "<pdftotext failed>";
    std::ifstream in(txt);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Two pages: a header with the page number, a line per detail.
rr::DocumentPtr TwoPages(std::string& name) {
    rr::Report r;
    r.jobTitle = "CLANAR Report";
    r.x = 200;
    r.y = 1500;
    r.w = 8000;
    r.h = 2 * 219;
    r.font = rt::Font{"Arial", 8};
    r.header = rr::Band{"?Header", 200, 250, 8000, 1000};
    rr::Control page;
    page.kind = rr::Control::Kind::Field;
    page.value = rr::Source::pageNumber();
    page.picture = "@n_4";
    page.x = 100;
    page.y = 100;
    r.header.add(page);
    rr::Control title;
    title.kind = rr::Control::Kind::String;
    title.text = *rt::fromUtf8("Pregled članarine");
    title.x = 3000;
    title.y = 400;
    title.hasFont = true;
    title.font = rt::Font{"Arial", 11, true};
    r.header.add(title);
    rr::Band d{"?Detail1", 0, 0, 8000, 219};
    rr::Control f;
    f.kind = rr::Control::Kind::Field;
    f.value = rr::Source::of(name);
    f.picture = "@s65";
    f.x = 1573;
    f.y = 42;
    f.w = 4021;
    d.add(f);
    rr::Control line;
    line.kind = rr::Control::Kind::Line;
    line.x = 0;
    line.y = 210;
    line.w = 7000;
    d.add(line);
    r.details.push_back(std::move(d));
    rr::Run run(r);
    for (const char* n : {"Šimić, Đuro, Čedomir", "Žužić, Ćiro, Ana", "Horvat, Marko, Ivan"}) {
        name = *rt::fromUtf8(n);
        run.print(0);
    }
    return run.finish();
}

class QtReport : public qttest::QtTest {
  protected:
    // Shows doc in the preview, maximized, on a procedure thread of its own
    // (done once the preview is closed): the preview window's id once it is
    // drawn, its photos made (within the time given), 0 when it is not.
    int openPreview(const rr::DocumentPtr& doc, std::atomic<bool>& done,
                    std::chrono::milliseconds within = std::chrono::seconds(5)) {
        rt::startProcedure([doc, &done] {
            PrintPreviewClass preview;
            preview.Maximize = true;
            preview.Display(doc);
            done = true;
        });
        int id = 0;
        if (!pumpUntil(
                [&] {
                    for (auto& v : rt::views())
                        if (v->title == "Print Preview") id = v->id;
                    return id && rt::waitIdle(0);
                },
                within))
            return 0;
        settle();
        return id;
    }
    // The two pages of TwoPages in the preview, in the frame.
    int openTwoPages(std::atomic<bool>& done) {
        openFrame();
        std::string name;
        return openPreview(TwoPages(name), done);
    }
    // The widget that draws the preview's page.
    QWidget* pageWidget(int preview) {
        const auto pr = backend_->probe();
        for (const auto& c : rt::view(preview)->controls)
            if (c.kind == rt::ControlKind::Page)
                return pr.widget(preview, c.id)
                    ->findChild<QWidget*>(QStringLiteral("rtPageWidget"));
        return nullptr;
    }
};

}  // namespace

TEST_F(QtReport, PagesPrintedToPdfReadBackWithTheirLettersAndPageBreaks) {
    testsupport::TempDir dir;
    std::string name;
    auto doc = TwoPages(name);
    ASSERT_EQ(doc->pageCount(), 2u);
    const std::string pdf = (dir.path() / "r.pdf").string();
    rr::PrintTarget t;
    t.file = pdf;
    // As the preview prints: on the report's own thread.
    bool ok = false;
    std::thread([&] { ok = rt::renderDocument(*doc, t); }).join();
    ASSERT_TRUE(ok);
    const std::string text = pdfText(pdf);
    EXPECT_NE(text.find("Pregled članarine"), std::string::npos) << text;
    EXPECT_NE(text.find("Šimić, Đuro, Čedomir"), std::string::npos) << text;
    EXPECT_NE(text.find("Žužić, Ćiro, Ana"), std::string::npos) << text;
    // The page break: pdftotext ends each page with a form feed.
    const auto ff = text.find('\f');
    ASSERT_NE(ff, std::string::npos);
    EXPECT_LT(text.find("Žužić"), ff);
    EXPECT_GT(text.find("Horvat, Marko, Ivan"), ff);
    // A page range prints those pages only.
    t.from = t.to = 2;
    ASSERT_TRUE(rt::renderDocument(*doc, t));
    const std::string second = pdfText(pdf);
    EXPECT_EQ(second.find("Šimić"), std::string::npos);
    EXPECT_NE(second.find("Horvat, Marko, Ivan"), std::string::npos);
    // The file is A4 portrait.
    const std::string info = pdf + ".info";
    ASSERT_EQ(std::system(("pdfinfo '" + pdf + "' > '" + info + "'").c_str()), 0);
    std::ifstream in(info);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_NE(s.str().find("pts (A4)"), std::string::npos) << s.str();
    EXPECT_NE(s.str().find("CLANAR Report"), std::string::npos) << s.str();
}

TEST_F(QtReport, TextIsDrawnWhereTheEngineMeasuredIt) {
    // The engine's width of a text and the width Qt draws it in, at the
    // printer's resolution, agree within a few thousandths of an inch.
    const rt::Font arial{"Arial", 8};
    const std::string s = "Kovačević, Željko, Đurđa 1.234.567,89";
    QImage img(9000, 300, QImage::Format_RGB32);
    img.setDotsPerMeterX(47244);  // 1200 dpi
    img.setDotsPerMeterY(47244);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        rt::PageItem i;
        i.kind = rt::PageItem::Kind::Text;
        i.x = 0;
        i.y = 0;
        i.w = 8000;
        i.h = 200;
        i.text = s;
        i.font = arial;
        rt::drawPageItems(p, {i}, 1.2, 1200);
    }
    int right = 0;
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (qGray(img.pixel(x, y)) < 128) right = x;
    const double drawn = right / 1.2;  // thousandths of an inch
    const int measured = rr::textWidth(arial, s);
    EXPECT_NEAR(drawn, measured, 15) << "drawn " << drawn << ", measured " << measured;
}

// At every zoom the preview draws the page as the printer does, scaled: each
// text begins and ends where the engine measured it, so a value set just
// after its label never runs into it (as a font of a few pixels whose
// advances are rounded to whole pixels would make it).
TEST_F(QtReport, EveryZoomDrawsTheTextsWhereThePageHasThem) {
    const rt::Font arial{"Arial", 8}, title{"Arial", 11, true};
    const std::string label = "Broj matičnog kartona";
    const int labelWidth = rr::textWidth(arial, label);
    struct Case {
        std::string text;
        rt::Font font;
        int x, w;
        rt::Align align;
    } cases[] = {
        {label, arial, 490, labelWidth, rt::Align::Left},
        {"388", arial, 490 + labelWidth + 30, 600, rt::Align::Left},  // the value beside it
        {"1.234.567,89", arial, 2500, 1500, rt::Align::Right},
        {"Kovačević, Željko, Đurđa", arial, 4100, 3000, rt::Align::Left},
        {"Pregled članarine", title, 4100, 3500, rt::Align::Center},
    };
    // The columns a text's ink covers, drawn alone at the preview's scale.
    auto ink = [](const Case& c, double scale) {
        QImage img(static_cast<int>(8300 * scale), static_cast<int>(300 * scale) + 2,
                   QImage::Format_RGB32);
        img.setDotsPerMeterX(3780);  // 96 dpi, as the offscreen screen
        img.setDotsPerMeterY(3780);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            rt::PageItem i;
            i.kind = rt::PageItem::Kind::Text;
            i.x = c.x;
            i.y = 50;
            i.w = c.w;
            i.h = 200;
            i.text = c.text;
            i.font = c.font;
            i.align = c.align;
            rt::drawPageItems(p, {i}, scale, 96);
        }
        int left = img.width(), right = -1;
        for (int x = 0; x < img.width(); ++x)
            for (int y = 0; y < img.height(); ++y)
                if (qGray(img.pixel(x, y)) < 160) {
                    left = std::min(left, x);
                    right = x;
                }
        return std::pair{left, right + 1};
    };
    for (int zoom : {50, 75, 100, 200}) {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        const double scale = 96 / 1000.0 * zoom / 100;
        // Glyphs' side bearings leave their ink a little inside their
        // advances; a pixel more for the rasterizing.
        const double slack = 15 * scale + 1;
        int labelEnd = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            const int measured = rr::textWidth(c.font, c.text);
            const int start = c.align == rt::Align::Right    ? c.x + c.w - measured
                              : c.align == rt::Align::Center ? c.x + (c.w - measured) / 2
                                                             : c.x;
            const auto [left, right] = ink(c, scale);
            EXPECT_NEAR(left, start * scale, slack);
            EXPECT_NEAR(right, (start + measured) * scale, slack);
            if (c.text == label) labelEnd = right;
            if (c.text == "388") {
                EXPECT_LT(labelEnd, left) << "the value over its label";
            }
        }
    }
}

TEST_F(QtReport, NumbersWiderThanTheirBoxesPrintWholeToPdf) {
    // The fee reports' amounts in their boxes, at widths the boxes do not
    // hold: the printed page shows every digit and sign, the mark whole.
    struct Line {
        std::int64_t cents;
        const char* picture;
        int w;
        bool bold;
        const char* printed;
    } lines[] = {
        {-1234567, "@n-14.`2", 521, false, "-12.345,67"},
        {-99999999999, "@n-15.`2", 719, false, "-999.999.999,99"},
        {11234567891, "@n-14.`2", 771, true, "112.345.678,91"},
        {99999999999, "@n-13.`2", 646, false, "#############"},
    };
    rt::Money amount;
    rr::Report r;
    r.x = 200;
    r.y = 1000;
    r.w = 8000;
    r.h = 9000;
    r.font = rt::Font{"Arial", 8};
    for (const Line& l : lines) {
        rr::Band d{"?Detail", 0, 0, 8000, 219};
        rr::Control f;
        f.kind = rr::Control::Kind::Field;
        f.value = rr::Source::of(amount);
        f.picture = l.picture;
        f.x = 6000;
        f.w = l.w;
        f.align = rt::Align::Right;
        f.hasFont = true;
        f.font = rt::Font{"Arial", 8, l.bold};
        d.add(f);
        r.details.push_back(std::move(d));
    }
    rr::Run run(r);
    for (std::size_t i = 0; i < std::size(lines); ++i) {
        amount = rt::Money{lines[i].cents};
        run.print(static_cast<int>(i));
    }
    auto doc = run.finish();
    testsupport::TempDir dir;
    const std::string pdf = (dir.path() / "numbers.pdf").string();
    rr::PrintTarget t;
    t.file = pdf;
    ASSERT_TRUE(rt::renderDocument(*doc, t));
    const std::string text = pdfText(pdf);
    for (const Line& l : lines)
        EXPECT_NE(text.find(l.printed), std::string::npos) << l.printed << "\n" << text;
}

// A photo on a page: drawn at the resolution of the device it is drawn on
// (a page drawn small first leaves the printer no blurred copy), and drawn
// as its file now holds it.
TEST_F(QtReport, APhotoIsDrawnAtEachDevicesResolutionAsItsFileNowIs) {
    testsupport::TempDir dir;
    const QString file = QString::fromStdString((dir.path() / "photo.png").string());
    // Stripes a pixel wide, which scaling down and up again blurs to grey.
    QImage stripes(200, 100, QImage::Format_RGB32);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : 0);
    ASSERT_TRUE(stripes.save(file));
    rt::PageItem photo;
    photo.kind = rt::PageItem::Kind::Image;
    photo.w = 2000;
    photo.h = 1000;
    photo.text = file.toStdString();
    auto draw = [&](double scale) {
        QImage img(static_cast<int>(std::lround(2000 * scale)),
                   static_cast<int>(std::lround(1000 * scale)), QImage::Format_RGB32);
        img.fill(qRgb(0, 0, 200));
        QPainter p(&img);
        rt::drawPageItems(p, {photo}, scale, 96);
        return img;
    };
    auto sharpPairs = [](const QImage& img) {
        int n = 0;
        for (int x = 1; x < img.width(); ++x)
            n += std::abs(qGray(img.pixel(x, 50)) - qGray(img.pixel(x - 1, 50))) > 200;
        return n;
    };
    const QImage small = draw(0.02);  // 40 x 20 pixels
    EXPECT_NEAR(qGray(small.pixel(20, 10)), 128, 30);
    EXPECT_EQ(small.pixel(20, 10), draw(0.02).pixel(20, 10));
    EXPECT_GT(sharpPairs(draw(0.1)), 190);  // every pixel of the file
    EXPECT_GT(sharpPairs(draw(0.1)), 190);
    // A print beside the preview: two threads drawing it at once, the
    // preview at ever new sizes (more of them than are kept).
    int printed = 0;
    std::thread print([&] {
        for (int n = 0; n < 30; ++n) printed += sharpPairs(draw(0.1)) > 190;
    });
    for (int n = 0; n < 100; ++n) draw(0.02 + n * 0.0001);
    print.join();
    EXPECT_EQ(printed, 30);

    QImage red(200, 100, QImage::Format_RGB32);
    red.fill(qRgb(220, 20, 20));
    ASSERT_TRUE(red.save(file));
    EXPECT_EQ(draw(0.1).pixel(100, 50), qRgb(220, 20, 20));
    std::ofstream(photo.text) << "no picture any more";
    EXPECT_EQ(draw(0.1).pixel(100, 50), qRgb(0, 0, 200));  // nothing drawn
}

// The preview through the Qt display: a maximized window whose page is
// drawn by its widget when shown; "Next" shows the next page.
TEST_F(QtReport, PreviewDrawsThePageItShowsAndPagesOn) {
    std::atomic<bool> done{false};
    const int id = openTwoPages(done);
    ASSERT_TRUE(id);
    QWidget* page = pageWidget(id);
    ASSERT_TRUE(page);
    EXPECT_TRUE(rt::view(id)->maximized);
    // Drawn when shown: the grab paints it; dark pixels are its text.
    QImage img = page->grab().toImage();
    EXPECT_EQ(page->property("rtPage").toInt(), 1);
    EXPECT_GT(page->property("rtItems").toInt(), 0);
    int dark = 0;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            if (qGray(img.pixel(x, y)) < 100) ++dark;
    EXPECT_GT(dark, 20);
    // A4 at zoom 100: the paper's own size at the screen's resolution.
    EXPECT_NEAR(page->width(), 8.268 * page->logicalDpiX(), 2);
    const auto v = rt::view(id);
    int next = 0;
    for (const auto& c : v->controls)
        if (c.name == "?Next") next = c.id;
    ASSERT_TRUE(next);
    rt::input(id, rt::Input{rt::Input::Kind::Click, next});
    settle();
    EXPECT_EQ(pageWidget(id)->property("rtPage").toInt(), 2);
    rt::input(id, rt::Input{rt::Input::Kind::Close});
    ASSERT_TRUE(pumpUntil([&] { return done.load(); }));
}

// The preview's page scrolls where the window layer says, and the user's
// own scrolling in the display (a drag of the bar, the wheel) goes back to
// it: the next key goes on from there. The area shows the part of the page
// the view's position names; End shows the page's foot.
TEST_F(QtReport, PreviewPageShowsTheWindowsPositionAndReportsTheUsersScroll) {
    std::atomic<bool> done{false};
    const int id = openTwoPages(done);
    ASSERT_TRUE(id);
    QWidget* page = pageWidget(id);
    ASSERT_TRUE(page);
    auto* area = qobject_cast<QScrollArea*>(page->parentWidget()->parentWidget());
    ASSERT_TRUE(area);
    QScrollBar* bar = area->verticalScrollBar();
    const double scale = page->logicalDpiX() / 1000.0;  // zoom 100
    auto payload = [&] {
        for (const auto& c : rt::view(id)->controls)
            if (const rt::PagePayload* p = c.page()) return *p;
        return rt::PagePayload{};
    };
    auto px = [&](int mils) { return static_cast<int>(std::lround(mils * scale)); };
    // The part of the page in sight starts where the view's position is.
    auto shownFrom = [&] { return page->visibleRegion().boundingRect().top(); };
    auto key = [&](int k) {
        rt::Input in{rt::Input::Kind::Key};
        in.key = k;
        rt::input(id, in);
        settle();
    };
    ASSERT_GT(bar->maximum(), 0) << "the A4 page fits the window";
    EXPECT_EQ(shownFrom(), 0);

    key(rt::key::Down);
    key(rt::key::Down);
    EXPECT_EQ(payload().scrollY, 2 * rt::report::A4Height / 10);
    EXPECT_EQ(bar->value(), px(payload().scrollY));
    EXPECT_EQ(shownFrom(), bar->value());
    // As far as the page goes in this area: its foot at the area's.
    key(rt::key::End);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(px(payload().scrollY), bar->maximum());
    EXPECT_EQ(payload().scrollY, payload().farY);
    EXPECT_EQ(page->visibleRegion().boundingRect().bottom(), page->height() - 1);
    key(rt::key::Home);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(shownFrom(), 0);

    // The user's scrolling, reported: the window's position follows, and
    // Down goes on from there.
    struct Way {
        const char* what;
        std::function<void()> scroll;
    };
    const Way ways[] = {
        {"the bar dragged",
         [&] {
             bar->setSliderDown(true);
             bar->setSliderPosition(bar->maximum() / 2);
             bar->setSliderDown(false);
         }},
        {"the wheel turned towards the user",
         [&] {
             QWidget* vp = area->viewport();
             const QPointF at(vp->width() / 2.0, vp->height() / 2.0);
             QWheelEvent e(at, vp->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(vp, &e);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        key(rt::key::Home);
        const int before = bar->value();
        way.scroll();
        const int moved = bar->value();
        ASSERT_GT(moved, before);
        settle();
        EXPECT_EQ(bar->value(), moved) << "the view put the bar back";
        EXPECT_EQ(px(payload().scrollY), moved);
        key(rt::key::Down);
        EXPECT_EQ(bar->value(), px(payload().scrollY));
        EXPECT_NEAR(bar->value(), moved + px(rt::report::A4Height / 10), 1);
    }

    // A view made before the window took the user's latest scroll, shown
    // after the one that took it, leaves the bar where the user put it.
    key(rt::key::Home);
    ways[1].scroll();
    settle();
    const rt::ViewPtr before = rt::view(id);
    ways[1].scroll();
    const int moved = bar->value();
    // Qt's events not run meanwhile: the window takes the report and hands
    // its view in, which waits to be drawn.
    auto handedIn = [&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            if (px(payload().scrollY) == moved && !backend_->drawn()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    ASSERT_TRUE(handedIn());
    backend_->show(before);
    settle();
    EXPECT_EQ(bar->value(), moved);
    EXPECT_EQ(px(payload().scrollY), moved);

    // A page turned shows from its top.
    key(rt::key::PageDown);
    EXPECT_EQ(page->property("rtPage").toInt(), 2);
    EXPECT_EQ(payload().scrollY, 0);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(shownFrom(), 0);
    rt::input(id, rt::Input{rt::Input::Kind::Close});
    ASSERT_TRUE(pumpUntil([&] { return done.load(); }));
}

// The preview makes a page's photos on the photo threads and keeps what it
// drew: with photos of 8000 x 8000 (a quarter of a gigabyte each, decoded)
// on three pages, a key that turns the page is shown at once while the page
// before is still having its photo made; each page shows its photo once it
// is made, and a page shown again draws its photo in its first paint.
TEST_F(QtReport, PreviewTurnsPagesAtOnceWhileLargePhotosAreMade) {
    testsupport::TempDir dir;
    // Three photos for each round (a second round has new ones, none made
    // before).
    ASSERT_TRUE(qttest::writeLargePhotos(dir.path(), 0, 3));
    openFrame();
    // Long enough for a photo made under the sanitizers.
    constexpr auto PhotosMade = std::chrono::seconds(60);

    // One round: a preview of three cards with a photo each, its pages
    // turned by keys while their photos are made. What was late, if any.
    auto round = [&](int first, bool last) -> std::string {
        std::string path;
        rr::Report r;
        r.x = 200;
        r.y = 400;
        r.w = 8000;
        r.h = 10000;
        rr::Band d{"?Detail1", 0, 0, 8000, 10000};  // a card a page
        rr::Control photo;
        photo.kind = rr::Control::Kind::Image;
        photo.x = 2979;
        photo.y = 875;
        photo.w = 1615;
        photo.h = 1333;
        photo.value = rr::Source::of(path);
        d.add(photo);
        r.details.push_back(std::move(d));
        rr::Run run(r);
        for (int n = first; n < first + 3; ++n) {
            path = (dir.path() / ("big" + std::to_string(n) + ".png")).string();
            run.print(0);
        }
        auto doc = run.finish();
        EXPECT_EQ(doc->pageCount(), 3u);

        std::atomic<bool> done{false};
        const int id = openPreview(doc, done, PhotosMade);
        if (!id) return "no preview shown";
        QWidget* page = pageWidget(id);
        if (!page) return "no page shown";
        // The share of dark pixels in the middle of the photo's box: the
        // photo is black but for thin lines, the paper white.
        auto photoShown = [&] {
            const double scale = page->logicalDpiX() / 1000.0;
            const QImage img = page->grab().toImage();
            const QRect box(static_cast<int>((r.x + photo.x + 400) * scale),
                            static_cast<int>((r.y + photo.y + 300) * scale),
                            static_cast<int>(800 * scale), static_cast<int>(700 * scale));
            int dark = 0, all = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x, ++all)
                    dark += qGray(img.pixel(x, y)) < 100;
            return dark * 2 > all;
        };
        EXPECT_EQ(page->property("rtPage").toInt(), 1);
        EXPECT_TRUE(photoShown());

        // Keys from another thread, each once the page the key before turned
        // to is shown (its photo then asked for); the GUI thread notes when
        // it shows each key's page.
        using Clock = std::chrono::steady_clock;
        const int keys[] = {rt::key::PageDown, rt::key::PageDown, rt::key::PageUp, rt::key::PageUp};
        const int pages[] = {2, 3, 2, 1};
        constexpr int Keys = 4;
        qttest::KeyTimes sent(Keys), shown(Keys);
        std::atomic<int> seen{0};
        std::thread user([&] {
            for (int n = 0; n < Keys; ++n) {
                const auto until = Clock::now() + std::chrono::seconds(10);
                while (seen.load() < n && Clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                sent[n] = Clock::now();
                rt::Input in{rt::Input::Kind::Key};
                in.key = keys[n];
                rt::input(id, in);
            }
        });
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (seen.load() < Keys && Clock::now() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const int n = seen.load();
            if (page->property("rtPage").toInt() == pages[n]) {
                shown[n] = Clock::now();
                seen = n + 1;
            }
        }
        user.join();
        std::string late;
        if (seen.load() != Keys) late = "pages not turned";
        late += qttest::keysShownLate(sent, shown, 0, seen.load(), 1);
        if (late.empty() || last) {
            // Back on the first page, which was drawn before: its photo is
            // drawn at once, nothing asked of the photo threads.
            EXPECT_TRUE(photoShown());
            // Every page shows its photo once it is made.
            for (int n : {2, 3}) {
                SCOPED_TRACE(n);
                rt::Input in{rt::Input::Kind::Key};
                in.key = rt::key::PageDown;
                rt::input(id, in);
                EXPECT_TRUE(pumpUntil([] { return rt::waitIdle(0); }, PhotosMade));
                EXPECT_EQ(page->property("rtPage").toInt(), n);
                EXPECT_TRUE(photoShown());
            }
        }
        rt::input(id, rt::Input{rt::Input::Kind::Close});
        EXPECT_TRUE(pumpUntil([&] { return done.load(); }));
        return late;
    };
    // A key late in one round and on time in the next was the machine (a
    // virtual one shares its processors with others); a GUI thread that
    // waits on a photo is late in every round.
    const std::string firstRound = round(0, false);
    if (!firstRound.empty()) {
        ASSERT_TRUE(qttest::writeLargePhotos(dir.path(), 3, 3));
        EXPECT_EQ(round(3, true), "") << "late in both rounds; the first:" << firstRound;
    }
}
