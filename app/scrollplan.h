// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The six scrolling keys of the main window as plain steps: each key, in the
// smooth or the jump mode, is a list of target positions, each computed from
// the position the step before reached after clamping.

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace vandrelle {

// The scroll area: 785 rows of content in a 335-row view.
inline constexpr int kScrollRange = 785;
inline constexpr int kScrollView = 335;
inline constexpr int kScrollMax = kScrollRange - kScrollView; // 450

enum class ScrollKey { PageUp, PageDown, Up, Down, Home, End };

// The virtual-key code of each key, the order in which the handler tests them.
[[nodiscard]] std::optional<ScrollKey> scrollKeyForVirtualKey(int virtualKey);

[[nodiscard]] constexpr int clampScrollPosition(int position) {
    return position < 0 ? 0 : position > kScrollMax ? kScrollMax : position;
}

// The positions one key press visits, clamped, one per step; a smooth loop
// always runs all its steps, even those that move nothing.
[[nodiscard]] std::vector<int> scrollSteps(ScrollKey key, bool smooth, int position);

// The shortest time one step of a smooth loop takes. The glide was made for a
// machine on which every step took its time to repaint; today's repaint is over
// so fast that a glide would end within a frame or two of the screen. With the
// floor, Page Down glides for about 0.2 s, Home and End for 60 ms, Up and Down
// for 16 ms.
inline constexpr std::chrono::microseconds kSmoothStepFloor{2000};

// Gives each step of a smooth loop its floor: a step that was quicker waits out
// the rest, blocking like the step itself, so nothing else runs meanwhile and
// keys pressed during the loop wait in the queue.
class StepPacer {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;
    using SleepUntil = std::function<void(Clock::time_point)>;

    // The steady clock and a real sleep.
    StepPacer();
    StepPacer(Now now, SleepUntil sleepUntil, Clock::duration floor = kSmoothStepFloor);

    // Runs one step and returns no sooner than the floor after the step began.
    template <typename Step> void run(Step&& step) {
        const Clock::time_point due = now_() + floor_;
        step();
        if (now_() < due)
            sleepUntil_(due);
    }

private:
    Now now_;
    SleepUntil sleepUntil_;
    Clock::duration floor_;
};

} // namespace vandrelle
