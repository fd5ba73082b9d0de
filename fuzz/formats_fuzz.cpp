// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Detection of a SOURCE's format and the checks of a container's header, on
// any bytes: the first and last 512 of a file of the input's own size.

#include "sectors/format.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    const auto head = file.first(std::min(size, vandrelle::kHeadSize));
    const auto tail = file.last(std::min(size, vandrelle::kTailSize));
    const vandrelle::Format format = vandrelle::detectFormat(head, tail, size);
    if (vandrelle::formatName(format).empty())
        __builtin_trap();
    (void)vandrelle::containerProblem(format, head, tail);
    // Every check on every header, not only the one detection picked.
    for (const vandrelle::Format f : vandrelle::containerFormats())
        (void)vandrelle::containerProblem(f, head, tail);
    return 0;
}
