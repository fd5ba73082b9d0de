// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "scrollplan.h"

#include <thread>

namespace vandrelle {

namespace {

struct KeyPlan {
    ScrollKey key;
    int virtualKey;
    int smoothSteps;
    int smoothDelta; // per step; 0 means step k moves k rows
    int direction;   // -1 up, +1 down
    int jumpDelta;   // 0 means jump to the end of the range
};

constexpr KeyPlan kPlans[] = {
    {ScrollKey::PageUp, 33, 104, 3, -1, 312}, {ScrollKey::PageDown, 34, 104, 3, +1, 312},
    {ScrollKey::Up, 38, 8, 2, -1, 16},        {ScrollKey::Down, 40, 8, 2, +1, 16},
    {ScrollKey::Home, 36, 30, 0, -1, 0},      {ScrollKey::End, 35, 30, 0, +1, 0},
};

const KeyPlan& planFor(ScrollKey key) {
    for (const auto& plan : kPlans)
        if (plan.key == key)
            return plan;
    return kPlans[0];
}

} // namespace

std::optional<ScrollKey> scrollKeyForVirtualKey(int virtualKey) {
    for (const auto& plan : kPlans)
        if (plan.virtualKey == virtualKey)
            return plan.key;
    return std::nullopt;
}

std::vector<int> scrollSteps(ScrollKey key, bool smooth, int position) {
    const KeyPlan& plan = planFor(key);
    std::vector<int> steps;
    position = clampScrollPosition(position);
    if (!smooth) {
        // Home goes to 0 and End to 785, which the scroll area clamps to 450.
        const int target = plan.jumpDelta != 0  ? position + plan.direction * plan.jumpDelta
                           : plan.direction < 0 ? 0
                                                : kScrollRange;
        steps.push_back(clampScrollPosition(target));
        return steps;
    }
    steps.reserve(static_cast<std::size_t>(plan.smoothSteps));
    for (int k = 1; k <= plan.smoothSteps; ++k) {
        const int delta = plan.smoothDelta != 0 ? plan.smoothDelta : k;
        position = clampScrollPosition(position + plan.direction * delta);
        steps.push_back(position);
    }
    return steps;
}

StepPacer::StepPacer()
    : StepPacer([] { return Clock::now(); },
                [](Clock::time_point due) { std::this_thread::sleep_until(due); }) {}

StepPacer::StepPacer(Now now, SleepUntil sleepUntil, Clock::duration floor)
    : now_(std::move(now)), sleepUntil_(std::move(sleepUntil)), floor_(floor) {}

} // namespace vandrelle
