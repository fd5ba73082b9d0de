// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "scrollplan.h"

#include <thread>
#include <utility>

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

// clang-format off
constexpr KeyPlan kPlans[] = {
    {.key = ScrollKey::PageUp,   .virtualKey = 33, .smoothSteps = 104, .smoothDelta = 3,
     .direction = -1, .jumpDelta = 312},
    {.key = ScrollKey::PageDown, .virtualKey = 34, .smoothSteps = 104, .smoothDelta = 3,
     .direction = +1, .jumpDelta = 312},
    {.key = ScrollKey::Up,       .virtualKey = 38, .smoothSteps = 8,   .smoothDelta = 2,
     .direction = -1, .jumpDelta = 16},
    {.key = ScrollKey::Down,     .virtualKey = 40, .smoothSteps = 8,   .smoothDelta = 2,
     .direction = +1, .jumpDelta = 16},
    {.key = ScrollKey::Home,     .virtualKey = 36, .smoothSteps = 30,  .smoothDelta = 0,
     .direction = -1, .jumpDelta = 0},
    {.key = ScrollKey::End,      .virtualKey = 35, .smoothSteps = 30,  .smoothDelta = 0,
     .direction = +1, .jumpDelta = 0},
};
// clang-format on

constexpr const KeyPlan& planFor(ScrollKey key) {
    for (const auto& plan : kPlans)
        if (plan.key == key)
            return plan;
    return kPlans[0];
}

// A key with no plan would scroll as the first one does, and a virtual key given
// twice would always find the first. Each key is checked on its own, so that the
// compiler's note on the instantiation (planIsSound<vandrelle::ScrollKey::End>)
// names the key a failing check is about.
constexpr int plansFor(ScrollKey key) {
    int plans = 0;
    for (const auto& plan : kPlans)
        plans += plan.key == key ? 1 : 0;
    return plans;
}

constexpr int plansOn(int virtualKey) {
    int plans = 0;
    for (const auto& plan : kPlans)
        plans += plan.virtualKey == virtualKey ? 1 : 0;
    return plans;
}

template <ScrollKey K> constexpr bool planIsSound() {
    static_assert(plansFor(K) == 1, "each scroll key has exactly one plan");
    constexpr const KeyPlan& plan = planFor(K);
    static_assert(plansOn(plan.virtualKey) == 1, "no other key has the plan's virtual key");
    static_assert(plan.direction == -1 || plan.direction == +1, "the plan scrolls up or down");
    static_assert(plan.smoothSteps > 0 && plan.smoothDelta >= 0 && plan.jumpDelta >= 0,
                  "the plan's step count and distances are not negative");
    return true;
}

template <std::size_t... K> constexpr bool everyPlanIsSound(std::index_sequence<K...>) {
    return (planIsSound<static_cast<ScrollKey>(K)>() && ...);
}
// End is the last of the keys.
static_assert(
    everyPlanIsSound(std::make_index_sequence<static_cast<std::size_t>(ScrollKey::End) + 1>()),
    "each scroll key's plan is checked on its own above");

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
