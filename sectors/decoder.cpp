// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decoder.h"

#include "fields.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace vandrelle {

namespace {

// Sector words are little-endian and signed; they widen with their sign.
std::int32_t sectorWord(SectorView s, std::size_t offset) {
    // The bytes are joined unsigned first, then reinterpreted as signed: FFh FFh becomes -1, not
    // 65,535.
    const auto raw = static_cast<std::uint16_t>(s[offset] | (s[offset + 1] << 8));
    return static_cast<std::int16_t>(raw);
}

// A byte or a word, as the row's width says.
std::int32_t number(SectorView s, const FieldRow& r) {
    // A byte is never negative, unlike a word: FFh of width 1 is 255.
    return r.width == 2 ? sectorWord(s, r.offset) : s[r.offset];
}

// Zero bytes are skipped wherever they stand and do not end the text: 'A', 0, 'B' gives "AB". The
// result is empty only when the whole field is zero.
std::string gatheredText(SectorView s, const FieldRow& r) {
    std::string text;
    text.reserve(r.width);
    for (std::size_t i = r.offset; i < std::size_t{r.offset} + r.width; ++i) {
        if (s[i] != 0)
            text.push_back(static_cast<char>(s[i]));
    }
    return text;
}

std::string orIfEmpty(std::string text, std::string_view empty) {
    if (text.empty())
        return std::string(empty);
    return text;
}

std::string floppyText(SectorView s, const FieldRow& r) {
    std::string text = gatheredText(s, r);
    // The DOS one-half sign becomes the ANSI one; only the first is converted.
    if (const auto pos = text.find('\xAB'); pos != std::string::npos)
        text[pos] = '\xBD';
    if (text.empty() || text == "NONE")
        text = kNotInstalled;
    return text;
}

// The gate is the byte at the row's offset alone; the number printed after it takes the row's full
// width.
std::string gatedNumber(SectorView s, const FieldRow& r) {
    if (s[r.offset] == 0)
        return std::string(kBlankText);
    return decimalText(number(s, r)) + std::string(r.rule.suffix);
}

std::string portField(SectorView s, const FieldRow& r) {
    if (s[r.offset] == 0)
        return std::string(kBlankText);
    return hexText(sectorWord(s, r.offset), 4) + std::string(r.rule.suffix);
}

std::string sizeField(SectorView s, const FieldRow& r) {
    std::int32_t n = number(s, r);
    // Bits 4 to 9 of the value hold the number, 0 to 63: 0123h gives 12h, which is 18.
    if (r.rule.bitField)
        n = (n >> 4) & 0x3F;
    n += r.rule.plus;
    std::string text = decimalText(n) + std::string(r.rule.suffix);
    // emptyText is compared with the finished text, after the addition and with the suffix on, so
    // a row's emptyText must be written in that form.
    if (text == r.rule.emptyText)
        return std::string(kBlankText);
    return text;
}

std::string biosType(SectorView s, const FieldRow& r) {
    const std::uint8_t code = s[r.offset];
    for (const auto& maker : kBiosMakers) {
        if (maker.code == code)
            return std::string(maker.text);
    }
    // A code missing from the table is still shown, as its plain number.
    return decimalText(code);
}

std::string decodeRow(SectorView s, const FieldRow& r) {
    switch (r.kind) {
    case Kind::Text:
        return orIfEmpty(gatheredText(s, r), kBlankText);
    case Kind::DeviceText:
        return orIfEmpty(gatheredText(s, r), kNotInstalled);
    case Kind::FloppyText:
        return floppyText(s, r);
    case Kind::SectorWord:
        return decimalText(sectorWord(s, r.offset));
    case Kind::ByteNumber:
        return decimalText(s[r.offset]);
    case Kind::GatedNumber:
        return gatedNumber(s, r);
    case Kind::PortField:
        return portField(s, r);
    case Kind::SizeField:
        return sizeField(s, r);
    case Kind::Capacity:
        // A capacity takes four bytes from the row's offset, whatever its width: the cylinder
        // word, then heads, then sectors per track.
        return capacityText(sectorWord(s, r.offset), s[r.offset + 2], s[r.offset + 3]);
    case Kind::FlagBit:
        // Every bit of the mask must be set: with mask 03h, a byte of 01h gives clearText.
        return std::string((s[r.offset] & r.rule.mask) == r.rule.mask ? r.rule.setText
                                                                      : r.rule.clearText);
    case Kind::BiosTypeCode:
        return biosType(s, r);
    case Kind::FixedText:
        return std::string(r.rule.setText);
    }
    return std::string(kBlankText);
}

// The rows of one sector; the other sector's texts are left alone.
void decodeRows(std::uint8_t which, SectorView sector, DisplayTexts& texts) {
    for (const auto& row : kFields) {
        if (row.sector != which)
            continue;
        std::string text = decodeRow(sector, row);
        // A display text holds at most 255 characters; no field comes near it.
        if (text.size() > 255)
            text.resize(255);
        texts[index(row.field)] = std::move(text);
    }
}

} // namespace

std::string decimalText(std::int32_t value) {
    char buf[16];
    // The longest value, -2147483648, takes 11 characters, so the conversion cannot fail for lack
    // of room. to_chars writes no terminator; res.ptr marks the end.
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

// minDigits pads with zeros and never cuts: 3F8h at 4 gives "03F8". A negative value prints as its
// 32-bit two's complement, so -1 gives "FFFFFFFF", which just fills the buffer.
std::string hexText(std::int32_t value, int minDigits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    auto u = static_cast<std::uint32_t>(value);
    char buf[8];
    int n = 0;
    // Digits come out lowest first and are reversed below. The body runs at least once, so that 0
    // still has a digit.
    do {
        buf[n++] = kDigits[u & 0xF];
        u >>= 4;
    } while (u != 0);
    std::string text;
    if (minDigits > n)
        text.assign(static_cast<std::size_t>(minDigits - n), '0');
    while (n > 0)
        text.push_back(buf[--n]);
    return text;
}

std::string capacityText(std::int32_t cylinders, std::uint8_t heads, std::uint8_t sectorsPerTrack) {
    // The product needs 64 bits: 32,767 x 255 x 255 x 512 is over 10^12. A zero factor or a
    // negative cylinder word ends as the blank text.
    const std::int64_t bytes = std::int64_t{cylinders} * heads * sectorsPerTrack * 512;
    if (bytes <= 0)
        return std::string(kBlankText);
    // The unit is chosen from the exact byte count, before rounding, so 999,999,999 bytes reads
    // "1000.00 MB" and one byte more "1.00 GB".
    const bool giga = bytes > 999'999'999;
    // Hundredths of the unit, rounded to nearest: a GB hundredth is 10^7 bytes,
    // an MB hundredth 10^4.
    const std::int64_t hundredth = giga ? 10'000'000 : 10'000;
    // For 1,024 x 16 x 63 the bytes are 528,482,304; adding 5,000 and dividing by 10,000 gives
    // 52,848, shown as "528.48 MB". Integers throughout keep the rounding exact.
    const std::int64_t h = (bytes + hundredth / 2) / hundredth;
    std::string text = std::to_string(h / 100) + '.';
    text.push_back(static_cast<char>('0' + (h % 100) / 10));
    text.push_back(static_cast<char>('0' + h % 10));
    if (text.size() < 4)
        text.insert(0, 4 - text.size(), ' ');
    return text + (giga ? " GB" : " MB");
}

void decodeFirstSector(SectorView sector, DisplayTexts& texts) {
    decodeRows(kFirstHiddenSector, sector, texts);
}

void decodeSecondSector(SectorView sector, DisplayTexts& texts) {
    decodeRows(kSecondHiddenSector, sector, texts);
}

// The texts start fresh, so nothing of an earlier record remains. The arguments must not be
// swapped: each sector is read at the offsets of its own rows.
DisplayTexts decodeRecord(SectorView sector62, SectorView sector63) {
    DisplayTexts texts;
    decodeFirstSector(sector62, texts);
    decodeSecondSector(sector63, texts);
    return texts;
}

} // namespace vandrelle
