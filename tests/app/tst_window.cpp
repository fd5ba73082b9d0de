// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The main window in-process: its frame and settings, the setup file and the
// logos, focus and scrolling, the keys in both modes, the menu, and the display
// stage.

#include "tests/app/form_fixture.h"
#include "tests/support/case_name.h"

#include "controls/dtmisc.h"
#include "resources/bitmaps.h"
#include "text/cp1252.h"
#include "toolkit/bevelline.h"
#include "toolkit/bevelpanel.h"
#include "toolkit/image.h"
#include "toolkit/label3d.h"
#include "toolkit/plainpanel.h"
#include "toolkit/readonlyedit.h"
#include "toolkit/scrollbox.h"

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

using namespace vandrelle;
using namespace vandrelle::test;

namespace {

using WindowTest = FormTest;

// Where the view stood each time the texture beneath the panels was painted, while
// the log lives.
struct PaintLog : QObject {
    explicit PaintLog(TForm1& form) : box(form.ScrollBox1), texture(form.TiledBitmap3) {
        texture->installEventFilter(this);
    }
    ~PaintLog() override { texture->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            positions.push_back(box->position());
        return false;
    }
    ScrollBox* box;
    QWidget* texture;
    QList<int> positions;
};

// --- the frame and the controls' settings -------------------------------------

TEST_F(WindowTest, FixedFrameWithTheClientAreaBelowTheMenu) {
    auto form = makeForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Vandrelle"));
    EXPECT_EQ(form->client()->size(), QSize(632, 434));
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    showAndActivate(*form);
    // The menu bar lies above the client area, which keeps its size.
    EXPECT_EQ(form->client()->size(), QSize(632, 434));
    EXPECT_GE(form->client()->y(), form->MainMenu1->geometry().bottom() + 1);
    // All of it shows: nothing of the client area is cut off at the bottom.
    EXPECT_EQ(form->client()->geometry().bottom(), form->height() - 1);
    const QRect screen = form->screen()->availableGeometry();
    EXPECT_LE(qAbs(form->frameGeometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(qAbs(form->frameGeometry().center().y() - screen.center().y()), 1);
}

TEST_F(WindowTest, ControlsCarryTheFormsSettings) {
    auto form = makeForm();
    EXPECT_EQ(form->RzLabel2->text(), QStringLiteral("Vandrelle"));
    EXPECT_EQ(form->RzLabel2->font().pixelSize(), 37);
    EXPECT_TRUE(form->RzLabel2->font().bold() && form->RzLabel2->font().italic());
    EXPECT_EQ(form->RzLabel2->textColor(), QColor(128, 128, 0));
    EXPECT_EQ(form->RzPanel3->bevelOuter(), Bevel::Lowered);
    EXPECT_EQ(form->RzPanel3->bevelInner(), Bevel::Raised);
    EXPECT_EQ(form->RzPanel3->borderWidth(), 3);
    EXPECT_EQ(form->RzPanel3->borderSides(), 0);
    for (BevelPanel* panel : {form->RzPanel1, form->RzPanel16, form->RzPanel9}) {
        EXPECT_EQ(panel->bevelOuter(), Bevel::Raised);
        EXPECT_EQ(panel->bevelInner(), Bevel::Lowered);
        EXPECT_EQ(panel->borderWidth(), 3);
        EXPECT_EQ(panel->borderSides(), 0);
    }
    EXPECT_EQ(form->RzPanel4->bevelOuter(), Bevel::Raised);
    EXPECT_EQ(form->RzPanel4->bevelInner(), Bevel::None);
    EXPECT_EQ(form->RzPanel4->bevelSides(), SideTop | SideBottom);
    EXPECT_EQ(form->Bevel15->style(), Bevel::Raised);
    EXPECT_EQ(form->Panel1->bevelOuter(), Bevel::Lowered);
    EXPECT_EQ(form->Panel1->color(), QColor(192, 192, 192));
    EXPECT_EQ(form->Panel3->color(), QColor(0, 0, 128));
    EXPECT_EQ(form->ScrollBox1->color(), QColor(0, 0, 128));
    EXPECT_TRUE(form->Image1->Stretch());
    for (TTiledBitmap* tiled : {form->TiledBitmap1, form->TiledBitmap2, form->TiledBitmap3})
        EXPECT_EQ(tiled->Bitmap().size(), QSize(300, 225));

    EXPECT_EQ(form->LCPU->font().pixelSize(), 11);
    EXPECT_TRUE(form->LCPU->font().bold());
    EXPECT_EQ(form->LCPU->palette().color(QPalette::Text), QColor(0, 0, 128));
    EXPECT_TRUE(form->LCPU->isReadOnly());
    EXPECT_EQ(form->Label21->font().pixelSize(), 13);
    EXPECT_FALSE(form->Label21->font().bold());
    EXPECT_EQ(form->Label21->palette().color(QPalette::WindowText), QColor(0, 0, 0));
}

TEST_F(WindowTest, MenuHoldsTheFiveItemsWithoutShortcuts) {
    auto form = makeForm();
    EXPECT_EQ(form->Options1->title(), QStringLiteral("&Options"));
    const QList<QAction*> items = form->Options1->actions();
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0], form->Scrolling1);
    EXPECT_EQ(items[0]->text(), QStringLiteral("&Smooth Scrolling"));
    EXPECT_TRUE(items[0]->isCheckable());
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->text(), QStringLiteral("&About..."));
    EXPECT_TRUE(items[3]->isSeparator());
    EXPECT_EQ(items[4]->text(), QStringLiteral("E&xit"));
    for (QAction* item : items)
        EXPECT_TRUE(item->shortcut().isEmpty());
}

// --- focus and the scroll area --------------------------------------------------

TEST_F(WindowTest, OpensWithLModelFocusedAtPosition17) {
    auto form = makeForm();
    EXPECT_EQ(form->ScrollBox1->position(), 450);
    showAndActivate(*form);
    EXPECT_EQ(QApplication::focusWidget(), form->LModel);
    EXPECT_EQ(form->ScrollBox1->position(), 17);
}

TEST_F(WindowTest, TheFirstFrameIsAlreadyAt17) {
    auto form = makeForm();
    PaintLog log(*form);
    form->show();
    // Shown, not yet active, nothing painted yet: the view is where the focus will put it.
    EXPECT_FALSE(form->isActiveWindow());
    EXPECT_EQ(form->ScrollBox1->position(), 17);
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->TiledBitmap3->repaint();
    EXPECT_EQ(QApplication::focusWidget(), form->LModel);
    ASSERT_FALSE(log.positions.isEmpty());
    EXPECT_EQ(log.positions, QList<int>(log.positions.size(), 17));
}

TEST_F(WindowTest, FocusComingBackScrollsNothing) {
    auto form = makeForm();
    showAndActivate(*form);
    press(*form, Qt::Key_End); // jump or smooth, it ends at 450
    EXPECT_EQ(form->ScrollBox1->position(), 450);
    EXPECT_EQ(QApplication::focusWidget(), form->LModel);

    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    showAndActivate(*form);
    EXPECT_EQ(QApplication::focusWidget(), form->LModel);
    EXPECT_EQ(form->ScrollBox1->position(), 450);

    // A click on another box brings it into view.
    QTest::mouseClick(form->LCPU, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), form->LCPU);
    EXPECT_EQ(form->ScrollBox1->position(), 17);
}

// --- the scrolling keys ---------------------------------------------------------

struct KeyCase {
    const char* name;
    bool smooth;
    int from;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QList<int> positions; // every position the view moves to, in order
    int steps;            // of a smooth loop; 0 for a jump or a key that does not scroll
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

QList<int> every3(int from, int to) {
    QList<int> out;
    for (int p = from; p <= to; p += 3)
        out.push_back(p);
    return out;
}

class WindowKeys : public FormTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(WindowKeys, MoveTheViewNeverTheFocus) {
    const KeyCase& c = GetParam();
    auto form = makeForm();
    showAndActivate(*form);
    form->state().smoothScrolling = c.smooth;
    form->ScrollBox1->setPosition(c.from);
    QSignalSpy moves(form->ScrollBox1->verticalScrollBar(), &QScrollBar::valueChanged);
    press(*form, c.key, c.modifiers);
    QList<int> seen;
    for (const auto& args : moves)
        seen.push_back(args.at(0).toInt());
    EXPECT_EQ(seen, c.positions);
    EXPECT_EQ(QApplication::focusWidget(), form->LModel);
    // The step counter ends at the loop's count; each step waited out its floor.
    EXPECT_EQ(form->state().stepCounter, c.steps);
    EXPECT_EQ(floorsWaited_, c.steps);
    EXPECT_EQ(now_ - StepPacer::Clock::time_point{}, c.steps * kSmoothStepFloor);
}

const Qt::KeyboardModifiers kNone = Qt::NoModifier;
INSTANTIATE_TEST_SUITE_P(
    Window, WindowKeys,
    ::testing::Values(
        KeyCase{"SmoothHomeFrom17", true, 17, Qt::Key_Home, kNone, {16, 14, 11, 7, 2, 0}, 30},
        KeyCase{"SmoothDownFrom449", true, 449, Qt::Key_Down, kNone, {450}, 8},
        KeyCase{"SmoothUpFrom20", true, 20, Qt::Key_Up, kNone, {18, 16, 14, 12, 10, 8, 6, 4}, 8},
        KeyCase{"SmoothPageDownFrom17", true, 17, Qt::Key_PageDown, kNone, every3(20, 329), 104},
        KeyCase{"SmoothEndAt450", true, 450, Qt::Key_End, kNone, {}, 30},
        KeyCase{"JumpPageDownFrom17", false, 17, Qt::Key_PageDown, kNone, {329}, 0},
        KeyCase{"JumpPageDownFrom329", false, 329, Qt::Key_PageDown, kNone, {450}, 0},
        KeyCase{"JumpShiftPageDown", false, 17, Qt::Key_PageDown, Qt::ShiftModifier, {329}, 0},
        KeyCase{"JumpCtrlEnd", false, 17, Qt::Key_End, Qt::ControlModifier, {450}, 0},
        KeyCase{"JumpHome", false, 300, Qt::Key_Home, kNone, {0}, 0},
        KeyCase{"JumpUpAt0", false, 0, Qt::Key_Up, kNone, {}, 0},
        KeyCase{"LeftScrollsNothing", false, 100, Qt::Key_Left, kNone, {}, 0},
        KeyCase{"LetterScrollsNothing", true, 100, Qt::Key_A, kNone, {}, 0}),
    test::ByName{});

TEST_F(WindowTest, KeysStillReachTheEditBox) {
    Record record;
    record.at62(0, "Tower");
    auto form = makeForm(dump(record));
    showAndActivate(*form);
    form->state().smoothScrolling = false;
    form->LModel->setCursorPosition(0);
    press(*form, Qt::Key_End);
    EXPECT_EQ(form->ScrollBox1->position(), 450);
    EXPECT_EQ(form->LModel->cursorPosition(), 5);
    press(*form, Qt::Key_Home);
    EXPECT_EQ(form->ScrollBox1->position(), 0);
    EXPECT_EQ(form->LModel->cursorPosition(), 0);
}

TEST_F(WindowTest, MenuBarKeysDoNotScroll) {
    auto form = makeForm();
    showAndActivate(*form);
    form->state().smoothScrolling = false;
    // Alt alone hands the keyboard to the menu bar; from then on the keys work
    // the menu and leave the view where it is.
    QTest::keyClick(form->LModel, Qt::Key_Alt);
    EXPECT_EQ(QApplication::focusWidget(), form->MainMenu1);
    QTest::keyClick(form->MainMenu1, Qt::Key_End);
    QTest::keyClick(form->MainMenu1, Qt::Key_Down);
    EXPECT_EQ(form->ScrollBox1->position(), 17);
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    popup->close();
}

TEST_F(WindowTest, SmoothStepsArePaintedOneByOne) {
    auto form = makeForm();
    showAndActivate(*form);
    form->state().smoothScrolling = true;
    QCoreApplication::processEvents();
    PaintLog log(*form);
    press(*form, Qt::Key_Down);
    // Every step shows before the next one is taken: the panels glide.
    EXPECT_EQ(log.positions, (QList<int>{19, 21, 23, 25, 27, 29, 31, 33}));
}

TEST_F(WindowTest, ScrollingMenuItemTogglesTheMode) {
    setupFile("SCROLL\r\n");
    auto form = makeForm();
    showAndActivate(*form);
    EXPECT_TRUE(form->Scrolling1->isChecked());
    EXPECT_TRUE(form->state().smoothScrolling);

    form->Scrolling1->trigger();
    EXPECT_FALSE(form->Scrolling1->isChecked());
    EXPECT_FALSE(form->state().smoothScrolling);
    QSignalSpy moves(form->ScrollBox1->verticalScrollBar(), &QScrollBar::valueChanged);
    press(*form, Qt::Key_Home);
    EXPECT_EQ(moves.size(), 1);

    form->Scrolling1Click(form->Scrolling1);
    EXPECT_TRUE(form->Scrolling1->isChecked());
    EXPECT_TRUE(form->state().smoothScrolling);
    moves.clear();
    press(*form, Qt::Key_Down);
    EXPECT_EQ(moves.size(), 8);
}

// --- the setup file and the logos -----------------------------------------------

struct SetupCase {
    const char* name;
    std::optional<std::string> bytes;          // the file's bytes, when it is a file
    std::function<int(const char* name)> make; // or what else stands under its name
    bool framesShown;
    const char* logo; // the bitmap both images show; empty: no picture
    bool smooth;
};

void PrintTo(const SetupCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowSetup : public FormTest, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(WindowSetup, ChoosesTheLogosAndTheMode) {
    const SetupCase& c = GetParam();
    if (c.bytes)
        setupFile(*c.bytes);
    if (c.make) {
        ASSERT_EQ(c.make(kSetupFileName), 0);
    }
    auto form = makeForm();
    EXPECT_EQ(form->Panel1->isHidden(), !c.framesShown);
    EXPECT_EQ(form->Panel2->isHidden(), !c.framesShown);
    EXPECT_EQ(form->state().smoothScrolling, c.smooth);
    EXPECT_EQ(form->Scrolling1->isChecked(), c.smooth);

    const QPixmap first = form->Image1->Picture();
    const QPixmap second = form->Image2->Picture();
    const std::string logo = c.logo;
    EXPECT_EQ(first.isNull(), logo.empty());
    EXPECT_EQ(second.isNull(), logo.empty());
    if (!logo.empty()) {
        const QImage expected = loadBitmap(logo).convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(first.toImage().convertToFormat(QImage::Format_RGB32), expected);
        EXPECT_EQ(second.toImage().convertToFormat(QImage::Format_RGB32), expected);
        EXPECT_NE(first.cacheKey(), second.cacheKey());
    }
    // ReadHiddensector ran after the setup file, and nothing was reported.
    EXPECT_EQ(form->LHDType->text(), QStringLiteral("AUTO-CONFIGURE"));
}

INSTANTIATE_TEST_SUITE_P(
    Window, WindowSetup,
    ::testing::Values(
        SetupCase{"Missing", {}, {}, false, "", true},
        // None of these can be read as a text file: as if the file were missing.
        SetupCase{"Directory", {}, [](const char* n) { return ::mkdir(n, 0755); }, false, "", true},
        SetupCase{"Fifo", {}, [](const char* n) { return ::mkfifo(n, 0644); }, false, "", true},
        SetupCase{
            "Device", {}, [](const char* n) { return ::symlink("/dev/null", n); }, false, "", true},
        SetupCase{"Empty", "", {}, true, "", false},
        SetupCase{"QLOnly", "QL\r\n", {}, true, "QLLOGO", false},
        SetupCase{"ScrollOnly", "SCROLL\r\n", {}, true, "", true},
        SetupCase{"QLThenHAV", "QL\r\nHAV\r\n", {}, true, "HAVLOGO", false},
        SetupCase{"ScrollThenNoScroll", "SCROLL\r\nNO SCROLL\r\n", {}, true, "", false},
        SetupCase{"CrOnly", "TOR\rSCROLL\r", {}, true, "TORLOGO", true},
        SetupCase{"LfOnly", "TOR\nSCROLL\n", {}, true, "", false},
        SetupCase{"EndMark", "HAV\r\n\x1aSCROLL\r\nQL\r\n", {}, true, "HAVLOGO", false},
        SetupCase{"CaseAndBlanks",
                  "ql\r\n TOR\r\nHAV \r\nscroll\r\nNO  SCROLL\r\nSCROLL \r\n",
                  {},
                  true,
                  "",
                  false},
        SetupCase{
            "LongLine", std::string(300, 'x') + "\r\nQL\r\nSCROLL", {}, true, "QLLOGO", true}),
    test::ByName{});

TEST_F(WindowTest, AReadErrorGivesTheErrorBoxAndSkipsTheSectors) {
    // A regular file that opens and then fails its first read.
    ASSERT_EQ(::symlink("/proc/self/mem", kSetupFileName), 0);
    Record record;
    record.at62(0, "Tower");
    auto form = makeForm(dump(record));
    ASSERT_EQ(errorBoxCalls_.size(), 1u);
    EXPECT_EQ(errorBoxCalls_[0].title, QStringLiteral("Vandrelle"));
    EXPECT_EQ(errorBoxCalls_[0].text, QStringLiteral("sysconf.dat: Input/output error."));
    errorBoxCalls_.clear();
    // The hidden sectors were not read: every box shows its own name.
    for (const Field field : kDisplayStageOrder)
        EXPECT_EQ(form->editFor(field)->text(), QString::fromLatin1(fieldName(field).data()));
    // The file opened, so the frames stay and the flag is off, with the check.
    EXPECT_FALSE(form->Panel1->isHidden());
    EXPECT_FALSE(form->state().smoothScrolling);
    EXPECT_FALSE(form->Scrolling1->isChecked());
    showAndActivate(*form);
    EXPECT_EQ(form->ScrollBox1->position(), 17);
}

// A setup file of many brand lines costs its reading, not a load of the logos per line:
// each image is given its picture once, the last brand line's.
TEST_F(WindowTest, ManyBrandLinesLoadTheLogosOnce) {
    std::string bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += i % 2 ? "QL\r\n" : "HAV\r\n";
    setupFile(bytes + "TOR\r\nSCROLL\r\n");
    auto form = makeForm();
    QSignalSpy first(form->Image1, &Image::pictureChanged);
    QSignalSpy second(form->Image2, &Image::pictureChanged);
    form->DetermineSetup();
    EXPECT_EQ(first.size(), 1);
    EXPECT_EQ(second.size(), 1);
    const QImage tor = loadBitmap("TORLOGO").convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(form->Image1->Picture().toImage().convertToFormat(QImage::Format_RGB32), tor);
    EXPECT_EQ(form->Image2->Picture().toImage().convertToFormat(QImage::Format_RGB32), tor);
    EXPECT_TRUE(form->state().smoothScrolling);
    EXPECT_TRUE(form->Scrolling1->isChecked());
}

// A read error partway through a file, as a failing disk gives one: while armed, the
// file with this device and inode gives its bytes to the first `goodReads` reads and
// then fails them with EIO. Every other read is the system's.
struct FailingReads {
    std::atomic<bool> armed{false};
    dev_t device = 0;
    ino_t inode = 0;
    int goodReads = 0;
};
FailingReads failingReads;

class FailReadsOf {
public:
    FailReadsOf(const char* path, int goodReads) {
        struct stat st {};
        EXPECT_EQ(::stat(path, &st), 0) << path;
        failingReads.device = st.st_dev;
        failingReads.inode = st.st_ino;
        failingReads.goodReads = goodReads;
        failingReads.armed = true;
    }
    ~FailReadsOf() { failingReads.armed = false; }
    FailReadsOf(const FailReadsOf&) = delete;
    FailReadsOf& operator=(const FailReadsOf&) = delete;
};

TEST_F(WindowTest, AReadErrorPartwayKeepsWhatTheLinesBeforeItChose) {
    // The first read takes the brand and scroll lines and part of a long line; the lines
    // after it are never read.
    setupFile("HAV\r\nSCROLL\r\n" + std::string(64 * 1024, 'x') + "\r\nQL\r\nNO SCROLL\r\n");
    Record record;
    record.at62(0, "Tower");
    std::unique_ptr<TForm1> form;
    {
        const FailReadsOf failing(kSetupFileName, 1);
        form = makeForm(dump(record));
    }
    ASSERT_EQ(errorBoxCalls_.size(), 1u);
    EXPECT_EQ(errorBoxCalls_[0].text, QStringLiteral("sysconf.dat: Input/output error."));
    errorBoxCalls_.clear();
    const QImage hav = loadBitmap("HAVLOGO").convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(form->Image1->Picture().toImage().convertToFormat(QImage::Format_RGB32), hav);
    EXPECT_EQ(form->Image2->Picture().toImage().convertToFormat(QImage::Format_RGB32), hav);
    EXPECT_FALSE(form->Panel1->isHidden());
    EXPECT_TRUE(form->state().smoothScrolling);
    EXPECT_TRUE(form->Scrolling1->isChecked());
    EXPECT_EQ(form->LModel->text(), QStringLiteral("LModel"));
}

// --- where the setup file is found ----------------------------------------------

// The places a setup file may lie, in the order they are looked at.
enum Place : unsigned { Nowhere = 0, Here = 1, Home = 2, First = 4, Second = 8 };

// Each place's file shows something of its own: which one the window read.
struct PlacedSetup {
    Place place;
    const char* folder; // of ConfigFolders; nullptr for the current directory
    const char* bytes;
    bool framesShown;
    const char* logo;
    bool smooth;
};
const PlacedSetup kPlacedSetups[] = {
    {Nowhere, nullptr, nullptr, false, "", true}, // as if there were no file
    {Here, nullptr, "QL\r\n", true, "QLLOGO", false},
    {Home, "home", "TOR\r\n", true, "TORLOGO", false},
    {First, "first", "HAV\r\n", true, "HAVLOGO", false},
    {Second, "second", "SCROLL\r\n", true, "", true},
};

struct SearchCase {
    const char* name;
    unsigned files; // the places that hold their file
    std::function<void(const ConfigFolders&)> arrange;
    Place read;
};

void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << c.name;
}

class SetupSearch : public FormTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SetupSearch, ReadsTheFirstFileFound) {
    const SearchCase& c = GetParam();
    for (const PlacedSetup& placed : kPlacedSetups) {
        if ((c.files & placed.place) == 0 || placed.bytes == nullptr)
            continue;
        if (placed.folder == nullptr)
            setupFile(placed.bytes);
        else
            config().writeSetup(placed.folder, placed.bytes);
    }
    if (c.arrange)
        c.arrange(config());
    auto form = makeForm();
    const PlacedSetup& want = *std::find_if(std::begin(kPlacedSetups), std::end(kPlacedSetups),
                                            [&](const auto& p) { return p.place == c.read; });
    EXPECT_EQ(form->Panel1->isHidden(), !want.framesShown);
    EXPECT_EQ(form->state().smoothScrolling, want.smooth);
    EXPECT_EQ(form->Scrolling1->isChecked(), want.smooth);
    const std::string logo = want.logo;
    ASSERT_EQ(form->Image1->Picture().isNull(), logo.empty());
    if (!logo.empty()) {
        EXPECT_EQ(form->Image1->Picture().toImage().convertToFormat(QImage::Format_RGB32),
                  loadBitmap(logo).convertToFormat(QImage::Format_RGB32));
    }
}

auto makeHere(std::function<int(const char*)> make) {
    return [make](const ConfigFolders&) {
        ASSERT_EQ(make(kSetupFileName), 0);
    };
}

INSTANTIATE_TEST_SUITE_P(
    Window, SetupSearch,
    ::testing::Values(
        SearchCase{"NoFileAnywhere", Nowhere, {}, Nowhere},
        SearchCase{"CurrentDirectoryBeforeAll", Here | Home | First | Second, {}, Here},
        SearchCase{"CurrentDirectoryBeforeTheSystem", Here | Second, {}, Here},
        SearchCase{"UserFolderWhenNoneIsHere", Home | First | Second, {}, Home},
        SearchCase{"UserFolderAlone", Home, {}, Home},
        SearchCase{"FirstSystemFolderBeforeTheSecond", First | Second, {}, First},
        SearchCase{"SecondSystemFolderLast", Second, {}, Second},
        // Whatever stands here under the name is the file, even one that cannot be read.
        SearchCase{"DirectoryHereStopsTheSearch", Home | First,
                   makeHere([](const char* n) { return ::mkdir(n, 0755); }), Nowhere},
        SearchCase{"FifoHereStopsTheSearch", Home,
                   makeHere([](const char* n) { return ::mkfifo(n, 0644); }), Nowhere},
        SearchCase{"DanglingLinkHereStopsTheSearch", Home,
                   makeHere([](const char* n) { return ::symlink("nowhere", n); }), Nowhere},
        // Away from here, only a regular file is a setup file.
        SearchCase{"DirectoryInTheUserFolderIsPassedOver", First,
                   [](const ConfigFolders& config) {
                       ASSERT_TRUE(QDir().mkdir(config.setupPath("home")));
                   },
                   First},
        // A relative folder would be looked for under the current directory.
        SearchCase{"RelativeFolderIsNoConfigurationFolder", Second,
                   [](const ConfigFolders& config) {
                       ASSERT_TRUE(QDir().mkpath(QStringLiteral("relative/vandrelle")));
                       std::ofstream("relative/vandrelle/sysconf.dat") << "QL\r\n";
                       qputenv("XDG_CONFIG_HOME", "relative");
                       qputenv("XDG_CONFIG_DIRS",
                               "relative:" + QFile::encodeName(config.path("second")));
                   },
                   Second},
        // Without $XDG_CONFIG_HOME, the user's folder is ~/.config.
        SearchCase{"UserFolderDefaultsToDotConfig", Nowhere,
                   [](const ConfigFolders& config) {
                       const QString user = config.path("user");
                       ASSERT_TRUE(QDir().mkpath(user + QStringLiteral("/.config/vandrelle")));
                       std::ofstream(
                           QFile::encodeName(user + "/.config/vandrelle/sysconf.dat").toStdString())
                           << "TOR\r\n";
                       qputenv("HOME", QFile::encodeName(user));
                       qunsetenv("XDG_CONFIG_HOME");
                   },
                   Home}),
    test::ByName{});

TEST_F(WindowTest, AReadErrorNamesTheFileThatWasFound) {
    const QString found = config().setupPath("first");
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), found));
    auto form = makeForm();
    ASSERT_EQ(errorBoxCalls_.size(), 1u);
    EXPECT_EQ(errorBoxCalls_[0].text, found + QStringLiteral(": Input/output error."));
    errorBoxCalls_.clear();
    EXPECT_EQ(form->LModel->text(), QStringLiteral("LModel"));
}

TEST_F(WindowTest, LogosAreStretchedPixelForPixel) {
    setupFile("TOR\r\n");
    auto form = makeForm();
    const QImage shown = form->Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(124, 51));
    // Stretched without smoothing, the picture keeps its own colours: no pixel is a
    // blend of two neighbours.
    EXPECT_EQ(test::foreignPixels(shown, loadBitmap("TORLOGO")), 0);
}

// --- the display stage ----------------------------------------------------------

TEST_F(WindowTest, EachBoxShowsItsDecodedText) {
    Record record;
    record.at62(0x000, std::string_view("Tow\0\0er", 7))
        .at62(0x050, std::string_view("\xFF\x03\x10\x3F", 4)) // 1023 cylinders, 16 heads, 63
        .at62(0x06F, std::string_view("\xC8\x00", 2))         // 200 MHz
        .at62(0x081, "3\xAB\" 1.44 MB")
        .at62(0x104, std::string_view("\xF8\x03", 2))
        .at63(0x003, "Caf\xE9 modem")
        .at63(0x0EE, "\x01")
        .at63(0x1DF, "\x04");
    auto form = makeForm(dump(record));
    EXPECT_EQ(form->LModel->text(), QStringLiteral("Tower"));
    EXPECT_EQ(form->LCyl->text(), QStringLiteral("1023"));
    EXPECT_EQ(form->LHD1->text(), QStringLiteral("527.97 MB"));
    EXPECT_EQ(form->LSpeed->text(), QStringLiteral("200 MHz"));
    EXPECT_EQ(form->LFloppy1->text(), QString::fromUtf8("3\u00BD\" 1.44 MB"));
    EXPECT_EQ(form->LSerialPort1->text(), QStringLiteral("03F8 (COM1)"));
    EXPECT_EQ(form->LModem->text(), QString::fromUtf8("Caf\u00E9 modem"));
    EXPECT_EQ(form->LBIOSType->text(), QStringLiteral("AMI"));
    EXPECT_EQ(form->LZip1->text(), QStringLiteral("IOMega ZIP 100"));
    EXPECT_EQ(form->LZip2->text(), QStringLiteral("Not Installed"));
    EXPECT_EQ(form->LHDType->text(), QStringLiteral("AUTO-CONFIGURE"));
    // The window shows exactly what the decoders made of the record.
    const DisplayTexts decoded = decodeRecord(record.s62, record.s63);
    for (const Field field : kDisplayStageOrder)
        EXPECT_EQ(form->editFor(field)->text(),
                  QString::fromUtf8(cp1252ToUtf8(decoded[index(field)])));
    EXPECT_EQ(form->state().sectorBuffer, record.s63);
}

TEST_F(WindowTest, AFailedReadStillFillsEveryBox) {
    auto form = makeForm(noDisk());
    for (const Field field : kDisplayStageOrder)
        EXPECT_NE(form->editFor(field)->text(), QString::fromLatin1(fieldName(field).data()))
            << fieldName(field);
    EXPECT_EQ(form->LModel->text(), QStringLiteral(" "));
    EXPECT_EQ(form->LCDRom1->text(), QStringLiteral("Not Installed"));
    EXPECT_EQ(form->LBIOSType->text(), QStringLiteral("Phoenix"));
}

TEST_F(WindowTest, EditBoxesCanBeCopiedButNotChanged) {
    Record record;
    record.at62(0, "Tower");
    auto form = makeForm(dump(record));
    showAndActivate(*form);
    const QString before = form->LModel->text();
    QTest::keyClicks(form->LModel, "abc");
    QTest::keyClick(form->LModel, Qt::Key_Backspace);
    EXPECT_EQ(form->LModel->text(), before);
    form->LModel->selectAll();
    EXPECT_EQ(form->LModel->selectedText(), before);
    QApplication::clipboard()->clear();
    QTest::keyClick(form->LModel, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), before);
    QTest::keyClick(form->LModel, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(form->LModel, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(form->LModel, Qt::Key_Delete);
    EXPECT_EQ(form->LModel->text(), QStringLiteral("Tower"));
}

// --- About and Exit -------------------------------------------------------------

TEST_F(WindowTest, AboutShowsTheSameBoxEachTime) {
    struct FakeAbout : QDialog {
        int shown = 0;
        int exec() override {
            ++shown;
            return QDialog::Accepted;
        }
    } about;
    auto form = makeForm();
    form->setAboutBox(&about);
    form->About2->trigger();
    form->About2->trigger();
    EXPECT_EQ(about.shown, 2);
}

TEST_F(WindowTest, ExitCloseAndAltF4CloseAtOnce) {
    auto form = makeForm();
    showAndActivate(*form);
    form->Exit2->trigger();
    EXPECT_FALSE(form->isVisible());
    showAndActivate(*form);
    EXPECT_TRUE(form->close());
    // Alt+F4 closes it too, even with no window manager to take the key.
    showAndActivate(*form);
    QTest::keyClick(form->LModel, Qt::Key_F4, Qt::AltModifier);
    EXPECT_FALSE(form->isVisible());
}

} // namespace

// The system's read for this test program, standing in for a failing disk where a test
// arms FailReadsOf. (A build that checks buffer sizes reads through __read_chk.)
extern "C" ssize_t read(int fd, void* buffer, std::size_t size) {
    if (failingReads.armed) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_dev == failingReads.device &&
            st.st_ino == failingReads.inode) {
            if (failingReads.goodReads == 0) {
                errno = EIO;
                return -1;
            }
            --failingReads.goodReads;
        }
    }
    return ::syscall(SYS_read, fd, buffer, size);
}

extern "C" ssize_t __read_chk(int fd, void* buffer, std::size_t size, std::size_t) {
    return read(fd, buffer, size);
}
