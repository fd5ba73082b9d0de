// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "about/about.h"
#include "tests/support/case_name.h"

#include "about/credits.h"
#include "about/polycred.h"
#include "controls/dtmisc.h"
#include "sound/mediaplayer.h"
#include "toolkit/bevelpanel.h"
#include "toolkit/bitbtn.h"
#include "toolkit/image.h"
#include "toolkit/label3d.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vandrelle;

namespace {

// What the About box asked of its sequencer, in order.
struct PlayerLog {
    // The tests compare this whole list, so a call too many or out of order fails them as a
    // missing one does.
    std::vector<std::string> calls;
    // Makes open() throw, but only after the call and the file name are logged.
    bool failOpen = false;
    bool open = false;
    // Whether it has to get ready first, as the sequencer on FluidSynth does.
    bool prepared = true;
    QString file;
};

// Logs the calls that act on the sequencer, and leaves the queries isPrepared() and isOpen() out,
// so that asking for the state does not disturb the expected lists. isPlaying() is inherited and
// stays false, so the control's watch timer never starts and adds nothing to the log.
class FakePlayer : public MidiPlayer {
public:
    // The log is shared with the test, which can go on reading it after the player has been handed
    // over to the box.
    explicit FakePlayer(std::shared_ptr<PlayerLog> log) : log_(std::move(log)) {}

    // On a thread of its own, while the box goes on.
    void prepare() override {
        // Written on the control's worker thread without a lock. The control keeps its other calls
        // away while it is preparing, and a test must likewise leave the log alone until
        // IsOpening() is false, which comes after the thread has been joined.
        log_->calls.push_back("prepare");
        log_->prepared = true;
    }
    [[nodiscard]] bool isPrepared() const override { return log_->prepared; }
    void open(const QString& fileName) override {
        // Opening over an open file logs "close" before "open", as the MidiPlayer contract has it.
        // This is where the "close" in "open", "play", "close", "open", "play" comes from.
        if (log_->open) {
            close();
        }
        log_->calls.push_back("open");
        log_->file = fileName;
        if (log_->failOpen) {
            throw MediaError("no such file");
        }
        log_->open = true;
    }
    void play() override {
        log_->calls.push_back("play");
        // The call is logged before this check, so a play() on a closed player shows in the list
        // as well as throwing.
        if (!log_->open) {
            throw MediaError("not open");
        }
    }
    // The file stays open after a stop, so a later play() succeeds without another open().
    void stop() override { log_->calls.push_back("stop"); }
    void close() override {
        log_->calls.push_back("close");
        log_->open = false;
    }
    [[nodiscard]] bool isOpen() const override { return log_->open; }

private:
    std::shared_ptr<PlayerLog> log_;
};

using Calls = std::vector<std::string>;

// F8 is no keyboard modifier that a mouse event could carry, so it has to be sent as a key event
// of its own, before the press it should count for.
void setF8(QWidget* target, bool down) {
    if (down) {
        QTest::keyPress(target, Qt::Key_F8);
    } else {
        QTest::keyRelease(target, Qt::Key_F8);
    }
}

// Gives each test a shown box of its own around a FakePlayer, with the log held by both sides. The
// player counts as prepared unless a test says otherwise before the trigger, so opening the music
// is then synchronous.
class AboutBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        log = std::make_shared<PlayerLog>();
        box = std::make_unique<TAboutBox>(nullptr, std::make_unique<FakePlayer>(log));
        box->show();
        // A failure here skips the test's body, but TearDown() still runs.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    }

    void TearDown() override {
        // Some tests end with F8 still down. The release goes out while the box is still there to
        // receive it.
        setF8(box.get(), false);
        box.reset();
    }

    // F8 and Ctrl held, a press on Image1.
    void trigger(Qt::MouseButton button = Qt::LeftButton) {
        setF8(box.get(), true);
        QTest::mousePress(box->Image1, button, Qt::ControlModifier, QPoint(16, 16));
        QTest::mouseRelease(box->Image1, button, Qt::ControlModifier, QPoint(16, 16));
        setF8(box.get(), false);
    }

    // Both halves are needed: after the box is closed the credits are still started but hidden.
    // isVisibleTo() leaves the box's own visibility out, so the answer means the same while the
    // box is closed.
    [[nodiscard]] bool creditsRunning() const {
        return box->PolyCredits1->isVisibleTo(box.get()) && box->PolyCredits1->Started();
    }

    std::shared_ptr<PlayerLog> log;
    std::unique_ptr<TAboutBox> box;
};

// One row of the layout table. The control and its parent are looked up through functions that
// take the box, and the geometry is relative to that parent, not to the form.
struct Placement {
    const char* name;
    std::function<QWidget*(TAboutBox&)> control;
    std::function<QWidget*(TAboutBox&)> parent;
    QRect geometry;
};

TEST_F(AboutBoxTest, EveryControlSitsWhereTheFormPutsIt) {
    const auto form = [](TAboutBox& b) -> QWidget* {
        return &b;
    };
    const auto panel1 = [](TAboutBox& b) -> QWidget* {
        return b.RzPanel1;
    };
    const auto panel2 = [](TAboutBox& b) -> QWidget* {
        return b.RzPanel2;
    };
    // The numbers are x, y, width and height. TiledBitmap1, at 5, 5 in a panel of 281 by 161,
    // leaves five pixels on each side: 281 - 10 = 271 and 161 - 10 = 151. MediaPlayer1 has the 57
    // by 27 that its own constructor gives it.
    const std::vector<Placement> table = {
        {"RzPanel1", [](TAboutBox& b) { return b.RzPanel1; }, form, {8, 8, 281, 161}},
        {"TiledBitmap1", [](TAboutBox& b) { return b.TiledBitmap1; }, panel1, {5, 5, 271, 151}},
        {"ProgramIcon", [](TAboutBox& b) { return b.ProgramIcon; }, panel1, {109, 24, 32, 32}},
        {"ProductName", [](TAboutBox& b) { return b.ProductName; }, panel1, {16, 80, 249, 33}},
        {"ProductVersion",
         [](TAboutBox& b) { return b.ProductVersion; },
         panel1,
         {16, 112, 249, 28}},
        {"Image1", [](TAboutBox& b) { return b.Image1; }, panel1, {144, 40, 32, 32}},
        {"PolyCredits1", [](TAboutBox& b) { return b.PolyCredits1; }, panel1, {15, 12, 250, 137}},
        {"RzPanel2", [](TAboutBox& b) { return b.RzPanel2; }, form, {8, 176, 281, 49}},
        {"TiledBitmap2", [](TAboutBox& b) { return b.TiledBitmap2; }, panel2, {5, 5, 271, 39}},
        {"OKButton", [](TAboutBox& b) { return b.OKButton; }, panel2, {103, 11, 77, 27}},
        {"MediaPlayer1", [](TAboutBox& b) { return b.MediaPlayer1; }, panel2, {208, 11, 57, 27}},
    };
    for (const Placement& row : table) {
        // Adds the control's name to a failure, which would otherwise point at the same line for
        // whichever row broke.
        SCOPED_TRACE(row.name);
        QWidget* control = row.control(*box);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->parentWidget(), row.parent(*box));
        EXPECT_EQ(control->geometry(), row.geometry);
    }
    // Shown, the credits lie over both icons and both labels.
    const QObjectList& children = box->RzPanel1->children();
    // Siblings are stacked in the order of children(), the last one on top, so a higher index
    // means further in front: the credits over Image1, and Image1 over the texture.
    EXPECT_GT(children.indexOf(box->PolyCredits1), children.indexOf(box->Image1));
    EXPECT_GT(children.indexOf(box->Image1), children.indexOf(box->TiledBitmap1));
}

TEST_F(AboutBoxTest, FormSettingsAndCreationTexts) {
    EXPECT_EQ(box->windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(box->size(), QSize(298, 233));
    // Equal minimum and maximum sizes are what keeps the user from resizing the box.
    EXPECT_EQ(box->minimumSize(), box->maximumSize());
    EXPECT_FALSE(box->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(box->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_EQ(box->ProductName->text(), QStringLiteral("Vandrelle"));
    EXPECT_EQ(box->ProductVersion->text(), QStringLiteral("Version 2.01"));
    EXPECT_EQ(box->ProductName->textColor(), QColor(128, 128, 0));
    EXPECT_EQ(box->ProductName->font().pixelSize(), 27);
    EXPECT_TRUE(box->ProductName->font().bold());
    EXPECT_TRUE(box->ProductName->font().italic());
    EXPECT_EQ(box->OKButton->text(), QStringLiteral("&OK"));
    EXPECT_TRUE(box->OKButton->isDefault());
    EXPECT_FALSE(box->OKButton->Glyph().isNull());
    EXPECT_EQ(box->TiledBitmap1->Bitmap().size(), QSize(300, 225));
    EXPECT_EQ(box->TiledBitmap2->Bitmap().size(), QSize(300, 225));
    EXPECT_EQ(box->Image1->Picture().size(), QSize(32, 32));
    EXPECT_EQ(box->ProgramIcon->Picture().size(), QSize(32, 32));

    TPolyCredits& credits = *box->PolyCredits1;
    EXPECT_FALSE(credits.isVisibleTo(box.get()));
    EXPECT_FALSE(credits.Started());
    EXPECT_EQ(credits.NumberPolygons(), 3);
    EXPECT_EQ(credits.Increment(), 1);
    EXPECT_EQ(credits.Background(), QColor(0, 0, 0));
    EXPECT_EQ(credits.FontColor(), QColor(255, 255, 0));
    EXPECT_EQ(credits.LineHeight(), 21);
    EXPECT_TRUE(credits.font().bold());
    EXPECT_TRUE(credits.font().italic());
    EXPECT_EQ(credits.Polygon1Color(), QColor(0, 255, 0));
    EXPECT_EQ(credits.Polygon2Color(), QColor(0, 0, 255));
    EXPECT_EQ(credits.Polygon3Color(), QColor(255, 0, 0));
    EXPECT_EQ(credits.Polygon4Color(), QColor(255, 0, 255));
    // Five colours are checked although NumberPolygons() is 3, and the fifth is the same blue as
    // the second.
    EXPECT_EQ(credits.Polygon5Color(), QColor(0, 0, 255));
    EXPECT_EQ(credits.Credits(), CreditLines());

    // isVisible() would not do for a control in a box that may be hidden; this asks whether the
    // player would show along with the box.
    EXPECT_FALSE(box->MediaPlayer1->isVisibleTo(box.get()));
    EXPECT_EQ(box->MediaPlayer1->FileName(), QStringLiteral("SYSCONF.OBR"));
    // Nothing of the sequencer is touched before the trigger.
    EXPECT_TRUE(log->calls.empty());
}

// What a screen reader calls the box's controls. The second icon is named for its
// picture: nothing tells of what it hides.
TEST_F(AboutBoxTest, EveryControlAScreenReaderMeetsIsNamed) {
    // Holds plain pointers, unlike Placement, because the table is built inside the test when the
    // box already exists.
    struct Spoken {
        QWidget* control;
        QAccessible::Role role;
        const char* name;
    };
    const Spoken table[] = {
        {box->OKButton, QAccessible::Button, "OK"},
        {box->ProgramIcon, QAccessible::Graphic, "Vandrelle icon"},
        {box->Image1, QAccessible::Graphic, "Processor chip"},
        {box->ProductName, QAccessible::StaticText, "Vandrelle"},
        {box->ProductVersion, QAccessible::StaticText, "Version 2.01"},
        {box->MediaPlayer1->playButton(), QAccessible::Button, "Play"},
        {box->MediaPlayer1->stopButton(), QAccessible::Button, "Stop"},
    };
    for (const Spoken& row : table) {
        SCOPED_TRACE(row.name);
        // Qt keeps the interface in its own cache and owns it, so the test must not delete it.
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(row.control);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->role(), row.role);
        // The name is the text without its mnemonic mark: the button's text is "&OK", its spoken
        // name "OK".
        EXPECT_EQ(control->text(QAccessible::Name), QString::fromUtf8(row.name));
        EXPECT_TRUE(control->text(QAccessible::Description).isEmpty());
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(box.get())->text(QAccessible::Name),
              QStringLiteral("About"));
}

TEST(AboutCredits, LinesFollowTheCreditsLayout) {
    const QStringList lines = CreditLines();
    ASSERT_EQ(lines.size(), 83);
    // Line numbers from 1, as the credits are counted.
    const auto line = [&](int number) {
        return lines[number - 1];
    };
    // Lines whose exact text matters: the shapes made of underscores, the dots and the program's
    // name.
    const std::vector<std::pair<int, QString>> quoted = {
        {1, "_"},      {2, "___"},      {3, "_____"},  {4, "_______"}, {12, "Vandrelle"},
        {56, "_____"}, {57, "___"},     {58, "_"},     {59, "___"},    {60, "_____"},
        {66, "."},     {67, "."},       {68, "."},     {74, "."},      {75, "."},
        {76, "."},     {79, "_______"}, {80, "_____"}, {81, "___"},    {82, "_"},
    };
    for (const auto& [number, text] : quoted) {
        EXPECT_EQ(line(number), text) << "line " << number;
    }
    // Lines that must hold some text, whatever it says, so that their wording can change without
    // touching this test.
    const std::vector<int> worded = {6,  16, 20, 27, 31, 32, 37, 38, 42,
                                     48, 51, 52, 63, 64, 70, 72, 78};
    for (int number = 1; number <= 83; ++number) {
        const bool isQuoted = std::any_of(quoted.begin(), quoted.end(),
                                          [&](const auto& q) { return q.first == number; });
        const bool isWorded = std::find(worded.begin(), worded.end(), number) != worded.end();
        EXPECT_EQ(line(number).isEmpty(), !isQuoted && !isWorded) << "line " << number;
    }
    EXPECT_TRUE(line(32).startsWith('(') && line(32).endsWith(')'));
}

TEST_F(AboutBoxTest, EveryCreditLineFitsTheCreditsWidth) {
    const QFontMetrics metrics(box->PolyCredits1->font());
    for (const QString& text : box->PolyCredits1->Credits()) {
        // Measured with the control's own font, so a change of font, of wording or of the
        // 250-pixel width can each make a line too long.
        EXPECT_LE(metrics.horizontalAdvance(text), box->PolyCredits1->width())
            << text.toStdString();
    }
}

// Names the control instead of pointing at it, because the parameters are made before any box
// exists. The test turns the value into a widget of its own box.
enum class Target { Image1, ProgramIcon, ProductName, Texture };

struct TriggerCase {
    const char* name;
    bool f8;
    bool ctrl;
    Target target;
    Qt::MouseButton button;
    // Whether the credits, the player and the music are all expected to start; no row expects only
    // some of them.
    bool starts;
};

// GoogleTest finds this by the parameter's type and prints the case's name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const TriggerCase& c, std::ostream* out) {
    *out << c.name;
}

class AboutBoxTrigger : public AboutBoxTest, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(AboutBoxTrigger, OnlyF8AndCtrlOnTheSecondIconStartTheCredits) {
    const TriggerCase& c = GetParam();
    QWidget* target = nullptr;
    switch (c.target) {
    case Target::Image1:
        target = box->Image1;
        break;
    case Target::ProgramIcon:
        target = box->ProgramIcon;
        break;
    case Target::ProductName:
        target = box->ProductName;
        break;
    case Target::Texture:
        target = box->TiledBitmap1;
        break;
    }
    // A row without F8 sends a release with no press before it. A row with F8 leaves the key down
    // through both mouse events, and TearDown() lets it go.
    setF8(box.get(), c.f8);
    const Qt::KeyboardModifiers modifiers = c.ctrl ? Qt::ControlModifier : Qt::NoModifier;
    QTest::mousePress(target, c.button, modifiers, QPoint(10, 10));
    QTest::mouseRelease(target, c.button, modifiers, QPoint(10, 10));

    EXPECT_EQ(creditsRunning(), c.starts);
    EXPECT_EQ(box->MediaPlayer1->isVisibleTo(box.get()), c.starts);
    // The fake is prepared from the start, so the list begins with "open" and has no "prepare". A
    // row that starts nothing must leave the sequencer wholly untouched.
    EXPECT_EQ(log->calls, c.starts ? (Calls{"open", "play"}) : Calls());
}

// The first row meets all the conditions. The next two change only the mouse button and still
// start; the others take away F8, Ctrl, both, or the right target, and must start nothing.
INSTANTIATE_TEST_SUITE_P(
    All, AboutBoxTrigger,
    ::testing::Values(
        TriggerCase{"F8AndCtrl", true, true, Target::Image1, Qt::LeftButton, true},
        TriggerCase{"RightButton", true, true, Target::Image1, Qt::RightButton, true},
        TriggerCase{"MiddleButton", true, true, Target::Image1, Qt::MiddleButton, true},
        TriggerCase{"OnlyF8", true, false, Target::Image1, Qt::LeftButton, false},
        TriggerCase{"OnlyCtrl", false, true, Target::Image1, Qt::LeftButton, false},
        TriggerCase{"Neither", false, false, Target::Image1, Qt::LeftButton, false},
        TriggerCase{"OnProgramIcon", true, true, Target::ProgramIcon, Qt::LeftButton, false},
        TriggerCase{"OnLabel", true, true, Target::ProductName, Qt::LeftButton, false},
        TriggerCase{"OnTexture", true, true, Target::Texture, Qt::LeftButton, false}),
    test::ByName{});

TEST_F(AboutBoxTest, F8AutoRepeatKeepsItDownAndLeavingTheApplicationLetsItGo) {
    setF8(box.get(), true);
    // The last argument marks the release as auto-repeat. A key held down can produce such
    // releases, and taking one for the real thing would end the trigger while the finger is still
    // on the key.
    QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_F8, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(box.get(), &repeat);
    QTest::mousePress(box->Image1, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
    EXPECT_TRUE(creditsRunning());

    // Hidden by hand, so that the check at the end can tell whether the second press brought the
    // credits back.
    box->PolyCredits1->setVisible(false);
    // When another application becomes active, the real release of F8 may go there and never reach
    // the box. The box has to forget the key on this event instead.
    QApplicationStateChangeEvent away(Qt::ApplicationInactive);
    QApplication::sendEvent(qApp, &away);
    // Ctrl is still given and no release of F8 was sent, so only the change of application state
    // can make this press fail.
    QTest::mousePress(box->Image1, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
    EXPECT_FALSE(box->PolyCredits1->isVisibleTo(box.get()));
}

TEST_F(AboutBoxTest, FirstTriggerOpensTheMusicByBareNameAndEnablesThePlayer) {
    trigger();
    EXPECT_EQ(log->calls, (Calls{"open", "play"}));
    // This is what fileToOpen() returned. The name stays bare when the file is in the current
    // folder or in neither place; a file found only in the installed data would arrive here with
    // its folder in front.
    EXPECT_EQ(log->file, QStringLiteral("SYSCONF.OBR"));
    EXPECT_TRUE(box->MediaPlayer1->isVisibleTo(box.get()));
    EXPECT_TRUE(box->MediaPlayer1->playButton()->isEnabled());
    EXPECT_TRUE(creditsRunning());
    // One pixel more than the credits' height of 137, so the text starts just below the visible
    // area.
    EXPECT_EQ(box->PolyCredits1->TextTop(), 138);
}

TEST_F(AboutBoxTest, CreditsStartAtOnceAndTheMusicFollowsOnceTheSequencerIsReady) {
    // Must be set before the trigger: MediaPlayer::Open() asks isPrepared() and takes the threaded
    // way only when it is false.
    log->prepared = false;
    trigger();
    // The sequencer gets ready off the box's thread; the credits do not wait for it.
    EXPECT_TRUE(creditsRunning());
    EXPECT_TRUE(box->MediaPlayer1->isVisibleTo(box.get()));
    // Holds however fast the thread is. The flag falls in finishPreparing(), which is a queued
    // call and has to wait until the event loop runs, in the qWaitFor() below.
    EXPECT_TRUE(box->MediaPlayer1->IsOpening());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !box->MediaPlayer1->IsOpening(); }, 10000));
    // The "close" is from MediaPlayer::Open(), before the thread starts. "prepare" is the
    // thread's, and "open" and "play" come from finishPreparing(), which carries out the file and
    // the Play() that were kept for it.
    EXPECT_EQ(log->calls, (Calls{"close", "prepare", "open", "play"}));
    EXPECT_TRUE(box->MediaPlayer1->playButton()->isEnabled());

    // Ready for the rest of the run: the next trigger starts the music again at once.
    box->OKButton->click();
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    trigger();
    // The sequencer is still prepared, so this time the file was opened inside the trigger itself,
    // with no second "prepare" in the list.
    EXPECT_FALSE(box->MediaPlayer1->IsOpening());
    EXPECT_EQ(log->calls, (Calls{"close", "prepare", "open", "play", "close", "open", "play"}));
    EXPECT_TRUE(creditsRunning());
}

TEST_F(AboutBoxTest, MissingMusicRunsTheCreditsInSilence) {
    log->failOpen = true;
    trigger();
    // MediaPlayer::Open() only updates its buttons and passes the error on, so the "close" is the
    // caller's answer to the failure. No "play" may follow.
    EXPECT_EQ(log->calls, (Calls{"open", "close"}));
    EXPECT_TRUE(creditsRunning());
    EXPECT_TRUE(box->MediaPlayer1->isVisibleTo(box.get()));
    // The buttons follow IsOpen(), so the player is shown but cannot be used.
    EXPECT_FALSE(box->MediaPlayer1->playButton()->isEnabled());
}

TEST_F(AboutBoxTest, SecondTriggerAfterReopeningRestartsMusicAndText) {
    trigger();
    for (int i = 0; i < 40; ++i) {
        box->PolyCredits1->Step();
    }
    // Forty steps with an increment of 1 bring the text from 138 up to 98, away from the start, so
    // that the restart below can be seen.
    EXPECT_EQ(box->PolyCredits1->TextTop(), 98);
    box->OKButton->click();
    EXPECT_FALSE(box->isVisible());
    // The credits go on invisibly, the music plays on.
    EXPECT_TRUE(box->PolyCredits1->Started());
    // No "stop" and no "close": hiding the box does not reach the sequencer.
    EXPECT_EQ(log->calls, (Calls{"open", "play"}));

    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    // The credits must be out of the way again, or they would cover Image1 and the second trigger
    // could not be given by hand.
    EXPECT_FALSE(box->PolyCredits1->isVisibleTo(box.get()));
    EXPECT_TRUE(box->Image1->isVisible());
    EXPECT_TRUE(box->ProgramIcon->isVisible());
    EXPECT_TRUE(box->ProductName->isVisible());
    EXPECT_TRUE(box->MediaPlayer1->isVisible());

    trigger();
    // MediaPlayer::Open() goes straight to open() on a prepared sequencer, and the fake closes the
    // old file first. The music therefore starts over instead of playing on.
    EXPECT_EQ(log->calls, (Calls{"open", "play", "close", "open", "play"}));
    EXPECT_TRUE(creditsRunning());
    EXPECT_EQ(box->PolyCredits1->TextTop(), 138);
}

TEST_F(AboutBoxTest, PlayerButtonsDriveTheSequencer) {
    trigger();
    QTest::mouseClick(box->MediaPlayer1->stopButton(), Qt::LeftButton);
    QTest::mouseClick(box->MediaPlayer1->playButton(), Qt::LeftButton);
    // Stop leaves the file open and the buttons enabled, so the click on Play goes through without
    // a second "open".
    EXPECT_EQ(log->calls, (Calls{"open", "play", "stop", "play"}));
}

using CloseWay = std::function<void(TAboutBox&)>;

// One way of closing the box. The function gets the open box and must have it closed when it
// returns, because the test checks right after the call.
struct CloseCase {
    const char* name;
    CloseWay close;
};

void PrintTo(const CloseCase& c, std::ostream* out) {
    *out << c.name;
}

class AboutBoxClose : public AboutBoxTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(AboutBoxClose, EveryWayOfClosingHidesTheCreditsAndOnlyThem) {
    trigger();
    ASSERT_TRUE(creditsRunning());
    GetParam().close(*box);
    EXPECT_FALSE(box->isVisible());
    EXPECT_FALSE(box->PolyCredits1->isVisibleTo(box.get()));
    EXPECT_TRUE(box->PolyCredits1->Started());
    // Closing adds nothing to the list, whichever way it is done: the music plays on.
    EXPECT_EQ(log->calls, (Calls{"open", "play"}));
    EXPECT_TRUE(box->MediaPlayer1->isVisibleTo(box.get()));
}

// The rows go in by different doors: the button, keys sent to the box, the native window and the
// widget's own close(). Hiding the credits must therefore not depend on the OK button's click.
INSTANTIATE_TEST_SUITE_P(
    All, AboutBoxClose,
    ::testing::Values(CloseCase{"OKButton",
                                [](TAboutBox& b) {
                                    QTest::mouseClick(b.OKButton, Qt::LeftButton);
                                }},
                      CloseCase{"OKButtonMnemonic",
                                [](TAboutBox& b) {
                                    // Mnemonics answer in the active window only, and
                                    // press the button with a short animation.
                                    b.activateWindow();
                                    // Inside a lambda a failed ASSERT leaves only the lambda. The
                                    // test's body goes on and then reports the box as still
                                    // visible.
                                    ASSERT_TRUE(QTest::qWaitForWindowActive(&b));
                                    QTest::keyClick(&b, Qt::Key_O, Qt::AltModifier);
                                    // The key click returns before the button has finished its
                                    // press, so the box may close only after some turns of the
                                    // event loop.
                                    EXPECT_TRUE(QTest::qWaitFor([&b] { return !b.isVisible(); }));
                                }},
                      CloseCase{"Enter",
                                [](TAboutBox& b) {
                                    QTest::keyClick(&b, Qt::Key_Return);
                                }},
                      CloseCase{"AltF4Key",
                                [](TAboutBox& b) {
                                    // Where no window manager takes the key, it reaches
                                    // the box, which answers it in its active window.
                                    b.activateWindow();
                                    ASSERT_TRUE(QTest::qWaitForWindowActive(&b));
                                    QTest::keyClick(&b, Qt::Key_F4, Qt::AltModifier);
                                }},
                      // The close box, the window menu's Close and Alt+F4 all reach the window as a
                      // request to close from the window system.
                      CloseCase{"WindowClose",
                                [](TAboutBox& b) {
                                    b.windowHandle()->close();
                                }},
                      CloseCase{"CloseCall",
                                [](TAboutBox& b) {
                                    b.close();
                                }}),
    test::ByName{});

// The box has an OK button and no Cancel button: Esc leaves it open, credits and all,
// wherever the focus is.
TEST_F(AboutBoxTest, EscapeClosesNothing) {
    trigger();
    box->activateWindow();
    // The focus reaches the two buttons below only in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(box.get()));
    for (QWidget* target : {static_cast<QWidget*>(box.get()), static_cast<QWidget*>(box->OKButton),
                            static_cast<QWidget*>(box->MediaPlayer1->playButton())}) {
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_TRUE(box->isVisible());
        // Checked after each key, since a box that hid the credits but stayed open would pass the
        // line above.
        EXPECT_TRUE(creditsRunning());
    }
}

// Given the main window, the box is its transient: the window system keeps it above
// the window it blocks. It is still centred on the screen, not over that window.
TEST(AboutBoxOwner, StaysWithTheWindowItBlocksAndCentresOnTheScreen) {
    QWidget owner;
    // Small and near the top left corner, with its centre at about 110, 60. A box centred over
    // this window would be clearly off the centre of the screen.
    owner.setGeometry(10, 10, 200, 100);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    // Declared after its owner, so it is destroyed first and takes itself off the owner's list of
    // children. In the other order the owner would delete a box that lives on the stack.
    TAboutBox box(&owner, std::make_unique<FakePlayer>(std::make_shared<PlayerLog>()));
    // Shown twice, as the owner and the position must hold for a box that is opened again too.
    for (int showing = 0; showing < 2; ++showing) {
        // Queued before exec(), which does not return until the box closes. The call runs from
        // inside the modal loop, the one place where the box can be seen to be modal, and its
        // click ends that loop.
        QTimer::singleShot(0, &box, [&box] {
            EXPECT_TRUE(box.isModal());
            box.OKButton->click();
        });
        box.exec();
        ASSERT_NE(box.windowHandle(), nullptr);
        EXPECT_EQ(box.windowHandle()->transientParent(), owner.windowHandle());
        const QRect screen = box.screen()->availableGeometry();
        // One pixel of play, because halving an odd difference between the sizes of screen and box
        // has to round.
        EXPECT_LE(qAbs(box.frameGeometry().center().x() - screen.center().x()), 1);
        EXPECT_LE(qAbs(box.frameGeometry().center().y() - screen.center().y()), 1);
    }
}

TEST(AboutBoxModal, ExecEndsWhenTheBoxCloses) {
    auto log = std::make_shared<PlayerLog>();
    TAboutBox box(nullptr, std::make_unique<FakePlayer>(log));
    QTimer::singleShot(0, &box, [&box] {
        // Shown directly, without the trigger, so that the last check proves that closing hid them
        // and not that they were never there.
        box.PolyCredits1->setVisible(true);
        QTest::keyClick(&box, Qt::Key_Return);
    });
    // Returns only once Return has closed the box; if the key did nothing, the test would hang
    // here rather than fail.
    box.exec();
    EXPECT_FALSE(box.isVisible());
    EXPECT_FALSE(box.PolyCredits1->isVisibleTo(&box));
}

} // namespace
