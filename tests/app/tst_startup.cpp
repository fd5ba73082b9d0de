// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// How the window programs start: their command lines, the choice of display, the
// fixed size held against the window system, and the error box's plain text.

#include "app/cli.h"
#include "app/display.h"
#include "app/mainunit.h"
#include "tests/support/case_name.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace vandrelle;

namespace {

using Action = cli::Arguments::Action;

struct CommandLineCase {
    const char* name;
    std::vector<std::string> args;
    // How many operands the program accepts; the first one beyond it is a usage error.
    std::size_t maxOperands;
    Action action;
    // What was gathered before parsing stopped: with a limit of one, a.bin stays here although
    // b.bin is refused.
    std::vector<std::string> operands;
    std::string message;
};

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, Parses) {
    const CommandLineCase& c = GetParam();
    const cli::Arguments parsed = cli::parse(c.args, c.maxOperands);
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.operands, c.operands);
    EXPECT_EQ(parsed.message, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    All, CommandLine,
    ::testing::Values(
        CommandLineCase{"Nothing", {}, 0, Action::Run, {}, ""},
        CommandLineCase{"OneSource", {"disk.img"}, 1, Action::Run, {"disk.img"}, ""},
        CommandLineCase{"Help", {"--help"}, 0, Action::Help, {}, ""},
        CommandLineCase{"ShortHelp", {"-h"}, 0, Action::Help, {}, ""},
        CommandLineCase{"Version", {"--version"}, 0, Action::Version, {}, ""},
        // Answered as soon as it comes: what follows is not looked at.
        CommandLineCase{
            "VersionBeforeJunk", {"--version", "--bogus", "x"}, 0, Action::Version, {}, ""},
        CommandLineCase{"JunkBeforeHelp",
                        {"--bogus", "--help"},
                        0,
                        Action::UsageError,
                        {},
                        "unrecognized option '--bogus'"},
        CommandLineCase{"ShortJunk", {"-xyz"}, 1, Action::UsageError, {}, "invalid option -- 'x'"},
        CommandLineCase{
            "ArgumentToVandrelle", {"foo"}, 0, Action::UsageError, {}, "unexpected argument 'foo'"},
        CommandLineCase{"SecondSource",
                        {"a.bin", "b.bin"},
                        1,
                        Action::UsageError,
                        {"a.bin"},
                        "unexpected argument 'b.bin'"},
        // After "--" a name that looks like an option is a SOURCE, and so is "-".
        CommandLineCase{"DashedSource", {"--", "--help"}, 1, Action::Run, {"--help"}, ""},
        CommandLineCase{"LoneDash", {"-"}, 1, Action::Run, {"-"}, ""},
        // What the user typed goes back to the terminal escaped.
        CommandLineCase{"ControlsInAnOption",
                        {"--\x1b[2J\xff"},
                        0,
                        Action::UsageError,
                        {},
                        "unrecognized option '--\\u{1b}[2J\\xff'"}),
    test::ByName{});

// vandrelle-view takes --format; vandrelle, which reads no SOURCE, does not.
TEST(CommandLineFormat, IsTakenByTheProgramThatReadsASource) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        bool takesFormat;
        // Empty both when no format was given and when the one given was refused; the message
        // tells the two apart.
        std::optional<Format> format;
        std::string message; // empty: no usage error
    };
    // The option may stand before or after the operand, and its name may follow an equals sign or
    // be the next argument. The list of formats is asked of readFormatList(), so a new format does
    // not break the expected text.
    const Row rows[] = {
        {"equals", {"--format=raw", "disk.img"}, true, Format::Raw, ""},
        {"next argument", {"disk.img", "--format", "raw+Z"}, true, Format::RawZ, ""},
        {"none given", {"disk.img"}, true, std::nullopt, ""},
        {"missing name",
         {"disk.img", "--format"},
         true,
         std::nullopt,
         "option '--format' requires an argument"},
        {"unknown name",
         {"--format=\x1b[2Jzip", "disk.img"},
         true,
         std::nullopt,
         "unknown format '\\u{1b}[2Jzip' for --format (the formats: " + readFormatList() + ")"},
        {"not vandrelle's",
         {"--format=raw"},
         false,
         std::nullopt,
         "unrecognized option '--format=raw'"},
    };
    for (const Row& r : rows) {
        // One operand is allowed in every row, even for the program without --format, so an error
        // here can come only from the option.
        const cli::Arguments parsed = cli::parse(r.args, 1, r.takesFormat);
        EXPECT_EQ(parsed.format, r.format) << r.name;
        EXPECT_EQ(parsed.message, r.message) << r.name;
        EXPECT_EQ(parsed.action, r.message.empty() ? Action::Run : Action::UsageError) << r.name;
        // Rows with an error leave their operands unchecked, since parsing stops before disk.img
        // in one and after it in another.
        if (r.message.empty()) {
            EXPECT_EQ(parsed.operands, std::vector<std::string>{"disk.img"}) << r.name;
        }
    }
}

TEST(CommandLineText, VersionAndErrorLines) {
    EXPECT_EQ(cli::versionLine("vandrelle"), "vandrelle (Vandrelle) 2.01");
    EXPECT_EQ(cli::usageError("vandrelle", "unexpected argument 'x'"),
              "vandrelle: unexpected argument 'x'\n"
              "Try 'vandrelle --help' for more information.\n");
    EXPECT_EQ(
        cli::sourceError("vandrelle-view", "/img/\x1b]0;owned\x07\n\xff.bin",
                         "No such file or directory"),
        "vandrelle-view: /img/\\u{1b}]0;owned\\u{7}\\u{a}\\xff.bin: No such file or directory\n");
}

// The display rule over every mix of what the environment names and what answers.
struct DisplayCase {
    const char* name;
    // The values stand in the order qpaPlatform, x11, wayland; an empty string means that the
    // variable names nothing.
    DisplayEnvironment environment;
    // This and the next two are the answers the probes give if they are asked, not a claim that
    // they are.
    bool x11Opens;
    bool waylandOpens;
    bool waylandPlugin;
    // Empty in two cases: the user's own platform stands and nothing is to be set, or no display
    // was found. Only the second fills `failure`.
    std::string platform;
    std::string failure;
};

class DisplayRule : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayRule, Chooses) {
    const DisplayCase& c = GetParam();
    // The probes write their names here as they are called, so the test sees what was tried as
    // well as what was chosen.
    std::vector<std::string> asked;
    DisplayProbes probes;
    probes.x11Opens = [&] {
        asked.push_back("x11");
        return c.x11Opens;
    };
    probes.waylandOpens = [&] {
        asked.push_back("wayland");
        return c.waylandOpens;
    };
    probes.waylandPlugin = [&] {
        asked.push_back("plugin");
        return c.waylandPlugin;
    };
    const DisplayChoice choice = chooseDisplay(c.environment, probes);
    EXPECT_EQ(choice.platform, c.platform);
    EXPECT_EQ(choice.failure, c.failure);
    // Nothing is tried that is not named, and X11 first: a desktop session that names
    // both never opens a Wayland connection only to drop it.
    if (c.environment.x11.empty() || !c.environment.qpaPlatform.empty()) {
        EXPECT_EQ(std::count(asked.begin(), asked.end(), "x11"), 0);
    }
    // The platform xcb means that X11 answered, and then Wayland must not have been asked. With a
    // dead X11, as in DeadX11FallsToWayland, asking it is expected and this check is skipped.
    if (c.environment.wayland.empty() || !c.environment.qpaPlatform.empty() ||
        c.platform == "xcb") {
        EXPECT_EQ(std::count(asked.begin(), asked.end(), "wayland"), 0);
    }
}

// A failure names both displays, X first, each with its own reason: not set, or no connection. A
// Wayland display that answers while the plugin is missing has a reason of its own, so the user is
// not told that the connection failed.
INSTANTIATE_TEST_SUITE_P(
    All, DisplayRule,
    ::testing::Values(
        DisplayCase{"UsersPlatformStands", {"offscreen", "", ""}, false, false, false, "", ""},
        DisplayCase{"UsersWaylandStands", {"wayland", ":0", "wayland-0"}, true, true, true, "", ""},
        DisplayCase{
            "WaylandSessionWithXWayland", {"", ":0", "wayland-0"}, true, true, true, "xcb", ""},
        DisplayCase{"X11Session", {"", ":0", ""}, true, false, false, "xcb", ""},
        DisplayCase{"WaylandOnly", {"", "", "wayland-0"}, false, true, true, "wayland", ""},
        DisplayCase{
            "DeadX11FallsToWayland", {"", ":5", "wayland-0"}, false, true, true, "wayland", ""},
        DisplayCase{"Nothing",
                    {"", "", ""},
                    false,
                    false,
                    false,
                    "",
                    "DISPLAY and WAYLAND_DISPLAY are not set"},
        DisplayCase{"DeadX11",
                    {"", ":5", ""},
                    false,
                    false,
                    false,
                    "",
                    "cannot connect to the X display ':5', and WAYLAND_DISPLAY is not set"},
        DisplayCase{"DeadWayland",
                    {"", "", "wayland-9"},
                    false,
                    false,
                    true,
                    "",
                    "DISPLAY is not set, and cannot connect to the Wayland display 'wayland-9'"},
        DisplayCase{"WaylandWithoutQtsPlugin",
                    {"", "", "wayland-0"},
                    false,
                    true,
                    false,
                    "",
                    "DISPLAY is not set, and the Wayland display 'wayland-0' needs Qt's Wayland "
                    "platform plugin (package qt6-wayland)"},
        DisplayCase{"NamesShownEscaped",
                    {"", ":5\x1b[1m", "w\n"},
                    false,
                    false,
                    true,
                    "",
                    "cannot connect to the X display ':5\\u{1b}[1m', and cannot connect to the "
                    "Wayland display 'w\\u{a}'"}),
    test::ByName{});

// A window manager that ignores the size hints (weston through XWayland) resizes the
// window; it asks for its own size back, and a window that may change is left alone.
TEST(FixedSize, ResizedByTheWindowSystemAsksItsSizeBack) {
    QWidget fixed;
    // This makes the minimum and maximum size equal, whereas the other widget below only gets a
    // starting size.
    fixed.setFixedSize(298, 233);
    QWidget free;
    free.resize(298, 233);
    for (QWidget* window : {&fixed, &free}) {
        holdFixedSize(*window);
        window->show();
        // The native window exists only once the widget is shown, and windowHandle() would be null
        // before that.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // The size is changed on the QWindow, below the widget, to stand for a change that comes
        // from the window system.
        window->windowHandle()->resize(390, 300);
    }
    // The old size may come back through later events, so this runs the event loop until it does
    // or the wait times out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fixed.size() == QSize(298, 233); }));
    EXPECT_EQ(free.size(), QSize(390, 300));
}

TEST(ErrorBox, ShowsItsTextAsPlainText) {
    // The tags matter: Qt's automatic text format would take this string for rich text and render
    // it.
    const QString text = QStringLiteral("Cannot read <h1>BIG</h1><img src=\"/tmp/x.png\">: gone.");
    // It starts at a value the test does not expect, so a box that is never found fails the check
    // below.
    Qt::TextFormat format = Qt::RichText;
    QString shown;
    // The timer has to be set before the box opens, because the call that shows it does not return
    // until the box is closed; the timer then fires within the box's own event loop.
    QTimer::singleShot(0, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
                // Format and text are read before accept(), which ends the box and lets the call
                // below return.
                format = box->textFormat();
                shown = box->text();
                box->accept();
            }
        }
    });
    TForm1::showStandardErrorBox(QStringLiteral("Vandrelle"), text);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown, text);
}

} // namespace
