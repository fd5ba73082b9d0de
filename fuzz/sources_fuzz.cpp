// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The tool's side of a SOURCE: command-line parsing, and classifying and
// reading a file of any size and content, every disk image of an archive
// among them. The first byte picks what the rest of the input becomes; for
// a file of the input's own size, its upper bits also pick a format to read
// it as (--format), or detection.

#include "support.h"

#include "images/container.h"
#include "sectors/source.h"
#include "tools/dump.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using vandrelle::fuzz::SourceShape;
using vandrelle::fuzz::writeSource;

const std::string& scratchFile() {
    static const std::string file = vandrelle::fuzz::scratchFile("source");
    return file;
}

// Every disk the SOURCE holds, decoded and shown as the tool shows it.
class Decode final : public vandrelle::DiskVisitor {
public:
    bool found(vandrelle::FoundDisk disk) override {
        if (!disk.disk) {
            if (disk.error.empty())
                __builtin_trap(); // a failure always says why
            return true;
        }
        vandrelle::dump::Record record;
        record.entry = disk.entry;
        if (!vandrelle::ReadSector(*disk.disk, vandrelle::kFirstHiddenSector, record.sector62) ||
            !vandrelle::ReadSector(*disk.disk, vandrelle::kSecondHiddenSector, record.sector63))
            return true;
        record.texts = vandrelle::decodeRecord(record.sector62, record.sector63);
        record.format = disk.disk->format();
        std::string out;
        vandrelle::dump::appendJsonLine(out, disk.source, record);
        vandrelle::dump::appendReport(out, disk.source, record, true);
        return true;
    }
};

void readBack(std::optional<vandrelle::Format> format = std::nullopt) {
    vandrelle::SourceOptions options = vandrelle::images::sourceOptions(format);
    // Bounds a run of the fuzzer can afford, each still met by inputs it makes.
    options.limits = {.entries = 1000, .extracted = 16 << 20, .decompressed = 64 << 20};
    Decode decode;
    std::string error;
    if (!vandrelle::forEachDisk(scratchFile(), decode, error, options) && error.empty())
        __builtin_trap(); // a failure always says why
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t mode = data[0];
    const std::uint8_t* rest = data + 1;
    const std::size_t n = size - 1;
    switch (mode % 4) {
    case 0: { // the arguments, split at NUL bytes
        std::vector<std::string> args;
        std::string arg;
        for (std::size_t i = 0; i < n; ++i) {
            if (rest[i] == 0) {
                args.push_back(arg);
                arg.clear();
            } else {
                arg.push_back(static_cast<char>(rest[i]));
            }
        }
        args.push_back(arg);
        const auto parsed = vandrelle::dump::parseArguments(vandrelle::dump::argumentList(args));
        if (parsed.action == vandrelle::dump::Parsed::Action::UsageError && parsed.message.empty())
            __builtin_trap();
        break;
    }
    case 1:
        writeSource(scratchFile(), SourceShape::Dump, 0, rest, n);
        readBack();
        break;
    case 2:
        writeSource(scratchFile(), SourceShape::Image, std::size_t{mode} >> 2, rest, n);
        readBack();
        break;
    case 3: {
        const auto formats = vandrelle::readFormats();
        const std::size_t pick = std::size_t{mode} >> 2; // 0: detection
        std::optional<vandrelle::Format> format;
        if (pick != 0 && pick <= formats.size())
            format = formats[pick - 1];
        writeSource(scratchFile(), SourceShape::AsIs, 0, rest, n);
        readBack(format);
        break;
    }
    }
    return 0;
}
