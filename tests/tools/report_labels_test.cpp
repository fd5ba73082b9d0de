// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The report's labels are the window's captions: both come from the one field
// table, and the report prints each field beside its own caption, panel by
// panel in the window's tab order.

#include "sectors/fields.h"
#include "tools/dump.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vandrelle {
namespace {

TEST(ReportLabels, EachFieldStandsBesideItsCaptionInTabOrder) {
    dump::Record record;
    // Every text names its field, so a line shows which field it carries.
    for (const FieldRow& row : kFields)
        record.texts[index(row.field)] = std::string(row.name);
    std::string out;
    dump::appendReport(out, "disk.img", record, false);

    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line); // the Source line
    std::vector<std::string> rows;
    int blank = 0;
    while (std::getline(lines, line)) {
        if (line.empty())
            ++blank;
        else
            rows.push_back(line);
    }
    EXPECT_EQ(blank, 13); // one before each panel
    ASSERT_EQ(rows.size(), kFields.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const FieldRow& field = kFields[i];
        const std::string caption(field.caption);
        EXPECT_TRUE(rows[i].starts_with(caption + ' ')) << rows[i];
        const std::string text = rows[i].substr(rows[i].find_first_not_of(' ', caption.size()));
        EXPECT_EQ(text, field.name) << rows[i];
    }
}

} // namespace
} // namespace vandrelle
