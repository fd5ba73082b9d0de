// Any two sectors decode: every text is set, at most 255 characters, and the
// tool's report and JSON line never carry a raw control character.

#include "sectors/cp1252.h"
#include "sectors/decoder.h"
#include "tools/dump.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

bool hasRawControl(const std::string& s, bool newlineAllowed) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b < 0x20 && !(newlineAllowed && b == '\n')) || b == 0x7F)
            return true;
        if (b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0xA0)
            return true;
    }
    return false;
}

} // namespace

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
