// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Decoding one record, and the edge conversions the window and the tool do.

#include "sectors/decoder.h"
#include "text/cp1252.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

using vandrelle::SectorBuffer;

// Times the decoding of a two-sector record, once for a filled-in record and once for one with
// every byte FF, and apart from that the conversion of the decoded texts to UTF-8. The input is
// built before each timed loop, so that only the call under test is counted. The helpers write at
// fixed offsets and check no bounds: offset plus length must stay within the buffer.
void put(SectorBuffer& s, std::size_t offset, const char* text) {
    // The closing NUL is not copied; the text ends in a zero only because the buffer was cleared
    // before.
    std::memcpy(s.data() + offset, text, std::strlen(text));
}

// A 16-bit value, low byte first.
void putWord(SectorBuffer& s, std::size_t offset, std::uint16_t value) {
    // 0x03F8 is stored as F8 03.
    s[offset] = static_cast<std::uint8_t>(value & 0xFF);
    s[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// A record as a maker would have written it.
void typicalRecord(SectorBuffer& s62, SectorBuffer& s63) {
    // Has to come first: the callers pass buffers they have not filled, and the lines below set
    // only some of the bytes.
    s62.fill(0);
    s63.fill(0);
    put(s62, 0x000, "QL Systems 486DX2-66");
    put(s62, 0x019, "MFG-0042-17");
    put(s62, 0x034, "Conner CP30540");
    put(s62, 0x043, "MS-DOS 6.22");
    // The cylinders come low byte first: FF 03 is 0x03FF, or 1023, followed by 16 heads and 63
    // sectors per track.
    const std::uint8_t drive1[] = {0xFF, 0x03, 16, 63, 0x00, 0x04, 0xFF, 0xFF};
    std::memcpy(s62.data() + 0x050, drive1, sizeof drive1);
    put(s62, 0x062, "486DX2");
    s62[0x06F] = 66;
    s62[0x07F] = 0x70;
    // The space ends the hex escape; a digit right after \xAB would be taken into it. The byte is
    // outside ASCII and needs two bytes in UTF-8.
    put(s62, 0x081, "3\xAB 1.44 MB");
    put(s62, 0x090, "NONE");
    put(s62, 0x0B8, "Cirrus Logic GD5428");
    s62[0x0D1] = 0x10;
    putWord(s62, 0x104, 0x03F8);
    putWord(s62, 0x106, 0x02F8);
    putWord(s62, 0x10C, 0x0378);
    put(s62, 0x112, "Mitsumi FX001D");
    put(s62, 0x12B, "F-1995-03");
    put(s62, 0x165, "Sound Blaster 16");
    put(s62, 0x187, "SN0012345678");
    putWord(s62, 0x1A0, 0x0100);
    put(s63, 0x003, "Hayes Accura 14.4");
    s63[0x044] = 2;
    putWord(s63, 0x045, 0x02F8);
    s63[0x048] = 3;
    s63[0x0AB] = 5;
    s63[0x0EE] = 1;
    put(s63, 0x0EF, "1995-03-14 10:22");
    put(s63, 0x160, "101-key");
    put(s63, 0x192, "Mini tower");
    put(s63, 0x1B5, "Intel Zappa");
    s63[0x1DF] = 0x04;
}

void BM_DecodeRecord(benchmark::State& state) {
    SectorBuffer s62, s63;
    typicalRecord(s62, s63);
    for (auto _ : state) {
        auto texts = vandrelle::decodeRecord(s62, s63);
        benchmark::DoNotOptimize(texts);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeRecord);

void BM_DecodeRecordAllFF(benchmark::State& state) {
    SectorBuffer s;
    s.fill(0xFF);
    for (auto _ : state) {
        auto texts = vandrelle::decodeRecord(s, s);
        benchmark::DoNotOptimize(texts);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeRecordAllFF);

void BM_RecordToUtf8(benchmark::State& state) {
    SectorBuffer s62, s63;
    typicalRecord(s62, s63);
    // Decoded once outside the loop, which leaves the decoder out of the figure.
    const auto texts = vandrelle::decodeRecord(s62, s63);
    for (auto _ : state) {
        for (const auto& t : texts) {
            auto u = vandrelle::cp1252ToUtf8(t);
            benchmark::DoNotOptimize(u);
        }
    }
    // One item is a whole record with all its texts, so the rate compares with that of
    // BM_DecodeRecord.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordToUtf8);

} // namespace

BENCHMARK_MAIN();
