// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Any two sectors decode: every text is set, at most 255 characters, and the
// tool's report and JSON line never carry a raw control character.

#include "support.h"

#include "sectors/decoder.h"
#include "text/cp1252.h"
#include "tools/dump.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

using vandrelle::fuzz::hasRawControl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vandrelle::dump::Record record;
    const std::size_t first = std::min(size, vandrelle::kSectorSize);
    std::copy(data, data + first, record.sector62.begin());
    if (size > vandrelle::kSectorSize) {
        const std::size_t second = std::min(size - vandrelle::kSectorSize, vandrelle::kSectorSize);
        std::copy(data + vandrelle::kSectorSize, data + vandrelle::kSectorSize + second,
                  record.sector63.begin());
    }
    record.texts = vandrelle::decodeRecord(record.sector62, record.sector63);
    for (const auto& text : record.texts) {
        if (text.empty() || text.size() > 255)
            __builtin_trap();
        (void)vandrelle::cp1252ToUtf8(text);
    }
    std::string out;
    vandrelle::dump::appendJsonLine(out, "fuzz", record);
    if (out.back() != '\n' || hasRawControl(out.substr(0, out.size() - 1), false))
        __builtin_trap();
    out.clear();
    vandrelle::dump::appendReport(out, "fuzz", record, true);
    if (hasRawControl(out, true))
        __builtin_trap();
    return 0;
}
