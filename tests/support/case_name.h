// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// How the rows of a parameterised suite are named. Every suite's row struct carries a
// `name`, letters, digits and underscores only, that says which case the row shows:
//
//     INSTANTIATE_TEST_SUITE_P(All, DisplayRule, ::testing::ValuesIn(kCases), test::ByName{});
//
// ctest then lists the row as All/DisplayRule.Chooses/X11Session in every build, and a
// failure says which row failed. GoogleTest refuses a name it cannot use (empty, or
// with other characters) and one two rows share, before any test runs. Outside namespace
// vandrelle it is vandrelle::test::ByName.

#include <gtest/gtest.h>

#include <string>

namespace vandrelle::test {

struct ByName {
    template <class Row> std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        return std::string(info.param.name);
    }
};

} // namespace vandrelle::test
