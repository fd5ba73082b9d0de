// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "record_texts.h"
#include "sector_builder.h"
#include "tests/support/case_name.h"

#include "sectors/decoder.h"
#include "sectors/fields.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace vandrelle {
namespace {

using test::bytesOf;
using test::Patch;
using test::SectorBuilder;
using test::word;

// Checks how two 512-byte sectors, 62 and 63, are turned into one display text per field. Tables
// of cases patch a few bytes into a blank sector and compare one text, while the property tests
// flip bits in several base sectors and compare the whole set of texts before and after. Those
// properties rest on two descriptions of the layout that must agree with the decoder: kFields,
// which says where each field lies, and kUnread, written out here, which says which bits no field
// reads. The number routines and the lookup of a field's source bytes are tested directly.
DisplayTexts decode(const SectorBuffer& s62, const SectorBuffer& s63) {
    return decodeRecord(s62, s63);
}

// The record with `s` as the given sector and `other` as the other one.
DisplayTexts decodeIn(std::uint8_t sector, const SectorBuffer& s, const SectorBuffer& other) {
    // Any sector number but 62 is taken as 63, so the tables must hold only those two.
    return sector == 62 ? decode(s, other) : decode(other, s);
}

// Makes an owning string, which GoogleTest requires from the name generator of the TextFieldSpan
// suite.
std::string nameOf(Field f) {
    return std::string(fieldName(f));
}

// --- whole-record texts -------------------------------------------------------

struct UniformCase {
    const char* name;
    std::uint8_t fill;
    // Not owned: it is the address of the object a table function returns by reference, which has
    // to outlive the test.
    const std::vector<std::pair<Field, std::string>>* expected;
};

// GoogleTest finds this overload by the argument's type and uses it in failure messages; without
// it the parameter would be printed as raw bytes.
void PrintTo(const UniformCase& c, std::ostream* os) {
    *os << c.name;
}

class UniformSector : public ::testing::TestWithParam<UniformCase> {};

TEST_P(UniformSector, GivesTheRecordedTextForEveryField) {
    const auto& c = GetParam();
    const auto texts = decode(SectorBuilder(c.fill), SectorBuilder(c.fill));
    // A table with too few rows fails here instead of leaving a field unchecked. It also stops the
    // test before the comparisons.
    ASSERT_EQ(c.expected->size(), kFieldCount);
    for (const auto& [field, text] : *c.expected)
        EXPECT_EQ(texts[index(field)], text) << nameOf(field);
}

INSTANTIATE_TEST_SUITE_P(Decoder, UniformSector,
                         ::testing::Values(UniformCase{"AllZero", 0x00, &test::allZeroTexts()},
                                           UniformCase{"AllFF", 0xFF, &test::allFFTexts()}),
                         test::ByName{});

// --- one field at a time ------------------------------------------------------

struct FieldCase {
    const char* name;
    std::uint8_t sector; // which sector gets the patches; the other stays zero
    // Each patch is an offset and the bytes to put there. An empty list leaves the sector at zero,
    // as the FloppyEmpty row does.
    std::vector<Patch> patches;
    Field field;
    std::string expected;
};

void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name;
}

class FieldRule : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldRule, Decodes) {
    const auto& c = GetParam();
    SectorBuilder patched;
    patched.patches(c.patches);
    // The other sector is all zeros, so the expected text can come only from the patched bytes.
    const auto texts = decodeIn(c.sector, patched, SectorBuilder());
    EXPECT_EQ(texts[index(c.field)], c.expected) << nameOf(c.field);
}

// A drive record: cylinders, heads, sectors per track, then zeros.
std::vector<std::uint8_t> drive(std::uint16_t cyl, std::uint8_t heads, std::uint8_t spt) {
    // Gives just four bytes. The landing zone and precompensation words that follow in a drive
    // record keep the builder's zeros.
    auto bytes = word(cyl);
    bytes.push_back(heads);
    bytes.push_back(spt);
    return bytes;
}

// A capacity is cylinders * heads * sectors * 512, in decimal units. 1,023 * 16 * 63 * 512 =
// 527,966,208 gives "527.97 MB". The GB limit is tested from both sides: 31,502 * 1 * 62 * 512 =
// 999,999,488 still rounds to "1000.00 MB", while 15,625 * 125 * 1 * 512 is exactly 1,000,000,000
// and gives "1.00 GB". Words are signed, so a hex text of 0xE801 is widened to FFFFE801. A field
// with nothing to show gives a single space, not an empty string.
const FieldCase kFieldCases[] = {
    // Text fields skip zero bytes without ending; spaces stay.
    {"TextSkipsZeros", 62, {{0x000, {'A', 'B', 0, 0, 'C', 'D'}}}, Field::LModel, "ABCD"},
    {"TextLastByte", 62, {{0x018, {'Z'}}}, Field::LModel, "Z"},
    {"TextSpacesOnly", 62, {{0x000, bytesOf("   ")}}, Field::LModel, "   "},
    {"TextZerosInSector63", 63, {{0x003, {'A', 'B', 0, 0, 'C', 'D'}}}, Field::LModem, "ABCD"},
    {"DeviceTextSpacesOnly", 63, {{0x1D5, bytesOf("  ")}}, Field::LNetworkCard, "  "},
    {"TextSpaces63", 63, {{0x160, bytesOf(" ")}}, Field::LKeyboard, " "},
    {"TextCp1252Bytes",
     62,
     {{0x0B8, {0x80, 0x81, 0x1B, 0x7F}}},
     Field::LVideoCard,
     "\x80\x81\x1B\x7F"},
    // Neighbours back to back take their own bytes only.
    {"KeyboardEndsAt366",
     63,
     {{0x160, bytesOf("KKKKKKKKKKKKKKKR")}},
     Field::LKeyboard,
     "KKKKKKKKKKKKKKK"},
    {"RemoteStartsAt367", 63, {{0x160, bytesOf("KKKKKKKKKKKKKKKR")}}, Field::LRemote, "R"},
    {"NetworkCardEndsBeforeFlag",
     63,
     {{0x1D5, bytesOf("NNNNNNNNNN")}, {0x1DF, {0x04}}},
     Field::LNetworkCard,
     "NNNNNNNNNN"},
    // Speed: a word gated by its low byte.
    {"Speed200", 62, {{0x06F, word(200)}}, Field::LSpeed, "200 MHz"},
    {"Speed256LowByteZero", 62, {{0x06F, word(256)}}, Field::LSpeed, " "},
    {"Speed8001", 62, {{0x06F, word(0x8001)}}, Field::LSpeed, "-32767 MHz"},
    // Port fields.
    {"Com1", 62, {{0x104, word(0x03F8)}}, Field::LSerialPort1, "03F8 (COM1)"},
    {"Com2", 62, {{0x106, word(0x02F8)}}, Field::LSerialPort2, "02F8 (COM2)"},
    {"Com3", 62, {{0x108, word(0x03E8)}}, Field::LSerialPort3, "03E8 (COM3)"},
    {"Com4", 62, {{0x10A, word(0x02E8)}}, Field::LSerialPort4, "02E8 (COM4)"},
    {"Lpt1", 62, {{0x10C, word(0x0378)}}, Field::LParPort1, "0378 (LPT1)"},
    {"Lpt2", 62, {{0x10E, word(0x0278)}}, Field::LParPort2, "0278 (LPT2)"},
    {"Lpt3", 62, {{0x110, word(0x03BC)}}, Field::LParPort3, "03BC (LPT3)"},
    {"PortLowByteZero", 62, {{0x104, word(0x0100)}}, Field::LSerialPort1, " "},
    {"PortNegative", 62, {{0x10C, word(0xFF01)}}, Field::LParPort1, "FFFFFF01 (LPT1)"},
    {"PortSmall", 62, {{0x110, word(0x0001)}}, Field::LParPort3, "0001 (LPT3)"},
    // RAM: bits 4..9 of the word, plus one.
    {"RamBitsZero", 62, {{0x07F, word(0xFC0F)}}, Field::LRAM, " "},
    {"Ram15", 62, {{0x07F, word(15 << 4)}}, Field::LRAM, "16 MB"},
    {"Ram63", 62, {{0x07F, word(63 << 4)}}, Field::LRAM, "64 MB"},
    {"Ram63OtherBitsSet", 62, {{0x07F, word(0xFFFF)}}, Field::LRAM, "64 MB"},
    {"Ram1", 62, {{0x07F, word(1 << 4)}}, Field::LRAM, "2 MB"},
    {"RamBit9", 62, {{0x07F, word(1 << 9)}}, Field::LRAM, "33 MB"},
    // Video memory: bits 4..7 of the byte.
    {"VideoLowNibbleOnly", 62, {{0x0D1, {0x0F}}}, Field::LVideoMemory, " "},
    {"Video2", 62, {{0x0D1, {0x20}}}, Field::LVideoMemory, "2 MB"},
    {"Video15", 62, {{0x0D1, {0xF0}}}, Field::LVideoMemory, "15 MB"},
    // Cache: the whole signed word.
    {"Cache256", 62, {{0x1A0, word(256)}}, Field::LCacheMemory, "256 KB"},
    {"CacheZero", 62, {{0x1A0, word(0)}}, Field::LCacheMemory, " "},
    {"CacheMin", 62, {{0x1A0, word(0x8000)}}, Field::LCacheMemory, "-32768 KB"},
    // Drive 1 geometry: always shown.
    {"CylSigned", 62, {{0x050, word(0x8000)}}, Field::LCyl, "-32768"},
    {"Cyl1023", 62, {{0x050, word(1023)}}, Field::LCyl, "1023"},
    {"Heads", 62, {{0x052, {16}}}, Field::LHD, "16"},
    {"SectorsPerTrack", 62, {{0x053, {63}}}, Field::LSec, "63"},
    {"LandingZone", 62, {{0x054, word(1024)}}, Field::LLZ, "1024"},
    {"Precomp", 62, {{0x056, word(0xFFFF)}}, Field::LPre, "-1"},
    // Capacities.
    {"Hd1Mb", 62, {{0x050, drive(1023, 16, 63)}}, Field::LHD1, "527.97 MB"},
    {"Hd1Gb", 62, {{0x050, drive(620, 64, 63)}}, Field::LHD1, "1.28 GB"},
    {"Hd2Mb", 62, {{0x058, drive(1023, 16, 63)}}, Field::LHD2, "527.97 MB"},
    {"Hd2JustBelowGb", 62, {{0x058, drive(31502, 1, 62)}}, Field::LHD2, "1000.00 MB"},
    {"Hd2ExactlyGb", 62, {{0x058, drive(15625, 125, 1)}}, Field::LHD2, "1.00 GB"},
    {"Hd2Largest", 62, {{0x058, drive(32767, 255, 255)}}, Field::LHD2, "1090.91 GB"},
    {"Hd2Smallest", 62, {{0x058, drive(1, 1, 1)}}, Field::LHD2, "0.00 MB"},
    {"Hd1NegativeCylinders", 62, {{0x050, drive(0x8000, 16, 63)}}, Field::LHD1, " "},
    {"Hd1NoHeads", 62, {{0x050, drive(1023, 0, 63)}}, Field::LHD1, " "},
    {"Hd1NoSectors", 62, {{0x050, drive(1023, 16, 0)}}, Field::LHD1, " "},
    {"Hd2IgnoresItsLzAndPre",
     62,
     {{0x058, drive(1023, 16, 63)}, {0x05C, {0xFF, 0xFF, 0xFF, 0xFF}}},
     Field::LHD2,
     "527.97 MB"},
    {"Hd1OwnRecordOnly", 62, {{0x058, drive(1023, 16, 63)}}, Field::LHD1, " "},
    // Floppies: the first one-half sign is converted, "NONE" means nothing.
    {"FloppyHalf",
     62,
     {{0x081, {'3', 0xAB, ' ', '1', '.', '4', '4'}}},
     Field::LFloppy1,
     "3\xBD 1.44"},
    {"FloppyTwoHalves", 62, {{0x090, {0xAB, 'x', 0xAB}}}, Field::LFloppy2, "\xBDx\xAB"},
    {"FloppyHalfAfterZeros", 62, {{0x081, {0, 0, 0xAB}}}, Field::LFloppy1, "\xBD"},
    {"FloppyNone", 62, {{0x081, bytesOf("NONE")}}, Field::LFloppy1, "Not Installed"},
    {"FloppyNoneWithZeros",
     62,
     {{0x090, {'N', 0, 'O', 'N', 0, 'E'}}},
     Field::LFloppy2,
     "Not Installed"},
    {"FloppyNoneLowerCase", 62, {{0x081, bytesOf("None")}}, Field::LFloppy1, "None"},
    {"FloppyNoneAndSpace", 62, {{0x081, bytesOf("NONE ")}}, Field::LFloppy1, "NONE "},
    {"FloppyEmpty", 62, {}, Field::LFloppy2, "Not Installed"},
    {"FloppyNoHalfSignElsewhere", 62, {{0x0B8, {0xAB}}}, Field::LVideoCard, "\xAB"},
    // Sector 63's numbers.
    {"ModemPort2", 63, {{0x044, {2}}}, Field::LModemPort, "2"},
    {"ModemPort0", 63, {{0x044, {0}}}, Field::LModemPort, " "},
    {"ModemInt5", 63, {{0x048, {5}}}, Field::LModemInt, "5"},
    {"ModemInt10", 63, {{0x048, {10}}}, Field::LModemInt, "10"},
    {"SoundInt5", 63, {{0x0AB, {5}}}, Field::LSoundInt, "5"},
    {"SoundInt10", 63, {{0x0AB, {10}}}, Field::LSoundInt, "10"},
    {"ModemAddr02F8", 63, {{0x045, word(0x02F8)}}, Field::LModemAddr, "02F8"},
    {"ModemAddr00E8", 63, {{0x045, word(0x00E8)}}, Field::LModemAddr, "00E8"},
    {"ModemAddr0300", 63, {{0x045, word(0x0300)}}, Field::LModemAddr, " "},
    {"ModemAddrE800", 63, {{0x045, word(0xE800)}}, Field::LModemAddr, " "},
    {"ModemAddrE801", 63, {{0x045, word(0xE801)}}, Field::LModemAddr, "FFFFE801"},
    {"BiosPhoenix", 63, {{0x0EE, {0}}}, Field::LBIOSType, "Phoenix"},
    {"BiosAmi", 63, {{0x0EE, {1}}}, Field::LBIOSType, "AMI"},
    {"BiosAward", 63, {{0x0EE, {2}}}, Field::LBIOSType, "Award"},
    {"BiosCode3", 63, {{0x0EE, {3}}}, Field::LBIOSType, "3"},
    {"BiosCode255", 63, {{0x0EE, {255}}}, Field::LBIOSType, "255"},
    // The flag byte: only bit 2.
    {"Zip04", 63, {{0x1DF, {0x04}}}, Field::LZip1, "IOMega ZIP 100"},
    {"Zip05", 63, {{0x1DF, {0x05}}}, Field::LZip1, "IOMega ZIP 100"},
    {"ZipFF", 63, {{0x1DF, {0xFF}}}, Field::LZip1, "IOMega ZIP 100"},
    {"Zip00", 63, {{0x1DF, {0x00}}}, Field::LZip1, "Not Installed"},
    {"Zip03", 63, {{0x1DF, {0x03}}}, Field::LZip1, "Not Installed"},
    {"ZipFB", 63, {{0x1DF, {0xFB}}}, Field::LZip1, "Not Installed"},
    {"Zip2AlwaysAbsent", 63, {{0x1DF, {0xFF}}}, Field::LZip2, "Not Installed"},
};

// GoogleTest needs the generated names to be unique within the suite and made of letters, digits
// and underscores, which limits what a new row may be called.
INSTANTIATE_TEST_SUITE_P(Decoder, FieldRule, ::testing::ValuesIn(kFieldCases), test::ByName{});

// The fields at their offsets: the first and the last byte of each text field
// land in it (every other field of the sector stays at its all-zero text).
struct TextSpan {
    Field field;
    std::uint8_t sector;
    std::uint16_t first;
    // Inclusive: a field from 0 to 24 is 25 bytes wide.
    std::uint16_t last;
};

void PrintTo(const TextSpan& c, std::ostream* os) {
    *os << fieldName(c.field);
}

// Offsets are decimal here and hexadecimal in kFieldCases: LFloppy1 starts at 129, which is 0x081
// there. Neighbours such as LKeyboard and LRemote meet at 366 and 367 with no gap.
const TextSpan kTextSpans[] = {
    {Field::LModel, 62, 0, 24},        {Field::LMfgNumber, 62, 25, 38},
    {Field::LHardDrive, 62, 52, 66},   {Field::LDOSVer, 62, 67, 79},
    {Field::LCPU, 62, 98, 110},        {Field::LFloppy1, 62, 129, 143},
    {Field::LFloppy2, 62, 144, 158},   {Field::LVideoCard, 62, 184, 208},
    {Field::LCDRom1, 62, 274, 298},    {Field::LFormat, 62, 299, 311},
    {Field::LTVCard, 62, 332, 355},    {Field::LSoundCard, 62, 357, 381},
    {Field::LSerNumber, 62, 391, 415}, {Field::LScanner, 62, 495, 510},
    {Field::LModem, 63, 3, 27},        {Field::LMfgTime, 63, 239, 262},
    {Field::LCDRom2, 63, 267, 291},    {Field::LMediaSelect, 63, 294, 308},
    {Field::LRadioCard, 63, 320, 334}, {Field::LKeyboard, 63, 352, 366},
    {Field::LRemote, 63, 367, 401},    {Field::LCaseType, 63, 402, 436},
    {Field::LSystem, 63, 437, 451},    {Field::LNetworkCard, 63, 469, 478},
};

class TextFieldSpan : public ::testing::TestWithParam<TextSpan> {};

TEST_P(TextFieldSpan, TakesExactlyItsBytes) {
    const auto& c = GetParam();
    SectorBuilder s;
    // The bytes between the two marks stay zero and are skipped, so the text is "<>" whatever the
    // field's width. A field that starts late or ends early loses a mark.
    s.put(c.first, {'<'}).put(c.last, {'>'});
    const SectorBuilder zero;
    const auto texts = decodeIn(c.sector, s, zero);
    EXPECT_EQ(texts[index(c.field)], "<>");
    // Comparing with the all-zero record catches a mark that also lands in another field. A field
    // that merely reads too many zero bytes passes here and is left to the property tests.
    const auto base = decode(zero, zero);
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        if (f != index(c.field)) {
            EXPECT_EQ(texts[f], base[f]) << fieldName(static_cast<Field>(f));
        }
    }
}

// TextSpan has no name member, so the field names the test. Listing a field twice would give two
// tests the same name, which GoogleTest rejects.
INSTANTIATE_TEST_SUITE_P(Decoder, TextFieldSpan, ::testing::ValuesIn(kTextSpans),
                         [](const auto& info) { return nameOf(info.param.field); });

// --- the shared number routines -----------------------------------------------

TEST(NumberText, Decimal) {
    // INT32_MIN has no positive counterpart in 32 bits, so a routine that negates first and then
    // prints the digits would overflow on it.
    const std::pair<std::int32_t, const char*> rows[] = {
        {0, "0"},
        {7, "7"},
        {-1, "-1"},
        {32767, "32767"},
        {-32768, "-32768"},
        {2147483647, "2147483647"},
        {INT32_MIN, "-2147483648"},
    };
    for (const auto& [value, text] : rows)
        EXPECT_EQ(decimalText(value), text) << value;
}

TEST(NumberText, Hex) {
    // The second value is a minimum width, not a limit: -1 with 4 digits gives all eight of its
    // two's complement digits, and 0 with 0 digits still gives "0".
    const std::tuple<std::int32_t, int, const char*> rows[] = {
        {0, 4, "0000"},          {0x3F8, 4, "03F8"}, {0x7FFF, 4, "7FFF"}, {-1, 4, "FFFFFFFF"},
        {-32768, 4, "FFFF8000"}, {0xABC, 0, "ABC"},  {0, 0, "0"},         {0x12, 8, "00000012"},
    };
    for (const auto& [value, digits, text] : rows)
        EXPECT_EQ(hexText(value, digits), text) << value << " " << digits;
}

TEST(NumberText, CapacityMatchesDoublePrecisionForEveryDecade) {
    // Exact arithmetic and a double division agree; sample the whole range.
    std::mt19937 rng(62);
    // The fixed seed makes each run draw the same 20,000 geometries, so a failure can be repeated.
    for (int i = 0; i < 20000; ++i) {
        // The range is 0 to 32,767, the cylinder counts a signed word can hold without being
        // negative. Negative counts are covered by the field table.
        const auto cyl = static_cast<std::int32_t>(rng() % 32768);
        const auto heads = static_cast<std::uint8_t>(rng() % 256);
        const auto spt = static_cast<std::uint8_t>(rng() % 256);
        // The largest product is about 1.09e12, far below 2^53, so a double holds it exactly and
        // rounding enters only with the division and the formatting.
        const double bytes = double(cyl) * heads * spt * 512;
        std::string expected = " ";
        // Zero in any of the three factors means there is no disk to describe, and the text is a
        // single space.
        if (bytes > 0) {
            char buf[32];
            // The product is a whole number of bytes, so this is the same as at least
            // 1,000,000,000.
            if (bytes > 999999999)
                std::snprintf(buf, sizeof buf, "%4.2f GB", bytes / 1e9);
            else
                std::snprintf(buf, sizeof buf, "%4.2f MB", bytes / 1e6);
            expected = buf;
        }
        ASSERT_EQ(capacityText(cyl, heads, spt), expected)
            << cyl << "x" << int(heads) << "x" << int(spt);
    }
}

// --- properties over all bytes ------------------------------------------------

// The bytes and bits no field reads, per sector.
struct Unread {
    std::uint8_t sector;
    std::vector<std::pair<int, int>> ranges;              // inclusive
    std::vector<std::pair<int, std::uint8_t>> unusedBits; // offset, mask
};

// Masks mark the bits that are not read. The RAM size is bits 4 to 9 of the word at 127, so the
// low four bits of byte 127 (0x0F) and the high six of byte 128 (0xFC) are unused. Byte 479 has
// only bit 2 in use, hence 0xFB. When a field moves or changes width in the decoder, this table
// has to follow, or one of the two tests that use it fails.
const Unread kUnread[] = {
    {62,
     {{39, 51},
      {92, 97},
      {113, 126},
      {159, 183},
      {210, 259},
      {312, 331},
      {356, 356},
      {382, 390},
      {418, 494},
      {511, 511}},
     {{127, 0x0F}, {128, 0xFC}, {209, 0x0F}}},
    {63,
     {{0, 2},
      {28, 67},
      {71, 71},
      {73, 170},
      {172, 237},
      {263, 266},
      {292, 293},
      {309, 319},
      {335, 351},
      {452, 468},
      {480, 511}},
     {{479, 0xFB}}},
};

// The uniform bases alone would hide drive geometry. Zeros give a disk with no heads or sectors,
// and 0xFF gives -1 cylinders; both show a blank capacity, which most single flips leave blank.
std::vector<SectorBuffer> baseSectors() {
    // 0x11 in every byte makes each drive record a middling disk (4369 cylinders, 17
    // heads, 17 sectors), on which each bit of the geometry shows in the capacity.
    std::vector<SectorBuffer> bases = {SectorBuilder(0x00), SectorBuilder(0xFF),
                                       SectorBuilder(0x11)};
    // A fixed seed, so the noise sectors are the same in each run and a reported byte and bit can
    // be tried again.
    std::mt19937 rng(1995);
    for (int i = 0; i < 3; ++i) {
        SectorBuffer s;
        for (auto& b : s)
            b = static_cast<std::uint8_t>(rng());
        // The noise sectors follow the three uniform ones, at indices 3 to 5.
        // Sector63NeverChangesSector62Texts takes index 3 and relies on this order.
        bases.push_back(s);
    }
    return bases;
}

// The texts one sector's decoder sets, alone: the other sector plays no part in them.
DisplayTexts decodeOne(std::uint8_t sector, const SectorBuffer& s) {
    // The texts of the other sector stay default-constructed on both sides of a comparison, so a
    // difference can come only from the sector being decoded.
    DisplayTexts texts;
    if (sector == 62)
        decodeFirstSector(s, texts);
    else
        decodeSecondSector(s, texts);
    return texts;
}

// The bits no field reads, by the table above.
bool unread(const Unread& u, std::size_t offset, std::uint8_t mask) {
    const auto off = static_cast<int>(offset);
    // A byte in one of these ranges is unread as a whole, whatever the mask.
    for (const auto& [from, to] : u.ranges)
        if (off >= from && off <= to)
            return true;
    // Meant for a mask of one bit, since any overlap counts as unread. In sector 62 at byte 127,
    // mask 0x08 overlaps 0x0F and is unread, while 0x10 does not and is read.
    for (const auto& [at, bits] : u.unusedBits)
        if (at == off && (bits & mask) != 0)
            return true;
    return false;
}

// A byte's influence is seen by flipping its bits from bases of zeros, of ones, of a
// middling value and of noise: every value a field tells apart differs from some base
// in a flipped bit, so a field that reads a byte, or one bit of it, shows the flip.

// Flipping bit `bit` of every unread byte at once changes no text; when it does, the
// byte that did it is named. A row a byte too wide, or at the wrong offset, reads one.
TEST(DecoderProperty, NoUnreadBitChangesAText) {
    const auto bases = baseSectors();
    for (const auto& u : kUnread) {
        for (const auto& base : bases) {
            const DisplayTexts before = decodeOne(u.sector, base);
            for (int bit = 0; bit < 8; ++bit) {
                const auto mask = static_cast<std::uint8_t>(1 << bit);
                // One decode per base and bit checks all the unread bytes together, instead of one
                // decode for each of up to 512 bytes.
                auto all = base;
                for (std::size_t off = 0; off < kSectorSize; ++off)
                    if (unread(u, off, mask))
                        all[off] ^= mask;
                if (decodeOne(u.sector, all) == before)
                    continue;
                // Reached only after a difference. Flipping one byte at a time finds the culprit;
                // bytes that are read pass without being decoded.
                for (std::size_t off = 0; off < kSectorSize; ++off) {
                    auto one = base;
                    one[off] ^= mask;
                    EXPECT_TRUE(!unread(u, off, mask) || decodeOne(u.sector, one) == before)
                        << "sector " << int(u.sector) << " byte " << off << " bit " << bit;
                }
                // Fails even when no single byte explains the difference, as when two flips matter
                // only together. It also leaves the test, so later bases are not tried.
                FAIL() << "sector " << int(u.sector) << ": an unread bit " << bit
                       << " changes a text";
            }
        }
    }
}

// Every bit a field reads changes its text from one base or another: a row a byte
// too narrow, or at the wrong offset, leaves one unread.
TEST(DecoderProperty, EveryReadBitChangesAText) {
    const auto bases = baseSectors();
    for (const auto& u : kUnread) {
        // Kept in step with `bases` by index, so each base is decoded unflipped only once.
        std::vector<DisplayTexts> before;
        for (const auto& base : bases)
            before.push_back(decodeOne(u.sector, base));
        for (std::size_t off = 0; off < kSectorSize; ++off) {
            for (int bit = 0; bit < 8; ++bit) {
                const auto mask = static_cast<std::uint8_t>(1 << bit);
                if (unread(u, off, mask))
                    continue;
                bool shows = false;
                // One base that shows the flip is enough. In the speed word at 111, bit 0 of the
                // high byte is hidden on the zero base, where the low byte is 0 and the text is
                // blank. On the 0x11 base the same flip turns 4369 MHz into 4113 MHz.
                for (std::size_t b = 0; b < bases.size() && !shows; ++b) {
                    auto s = bases[b];
                    s[off] ^= mask;
                    shows = decodeOne(u.sector, s) != before[b];
                }
                // Does not stop at the first failure, so one run lists each bit that has no
                // effect.
                EXPECT_TRUE(shows) << "sector " << int(u.sector) << " byte " << off << " bit "
                                   << bit << " is read but changes nothing";
            }
        }
    }
}

// The fields whose rows hold a byte (a drive record's capacity included).
std::set<Field> ownersOf(std::uint8_t sector, std::size_t offset) {
    // A set, because fields can share bytes: the cylinder word at 80 is shown by LCyl and also
    // goes into the capacity in LHD1. A byte that no row covers gives an empty set.
    std::set<Field> owners;
    for (const auto& r : kFields) {
        // The end is exclusive: offset 80 and width 8 cover 80 to 87.
        if (r.sector == sector && offset >= r.offset && offset < std::size_t{r.offset} + r.width)
            owners.insert(r.field);
    }
    return owners;
}

// Every bit of a byte flipped at once changes the texts of its own fields and of no
// other: no decoder takes a byte of a neighbour's.
TEST(DecoderProperty, AByteChangesOnlyTheTextsOfItsOwnFields) {
    const auto bases = baseSectors();
    for (const std::uint8_t sector : {std::uint8_t{62}, std::uint8_t{63}}) {
        for (const auto& base : bases) {
            const DisplayTexts before = decodeOne(sector, base);
            // One working copy serves the whole loop. It equals `base` at the start of each pass,
            // because the second XOR with 0xFF undoes the first.
            auto s = base;
            for (std::size_t off = 0; off < kSectorSize; ++off) {
                const auto owners = ownersOf(sector, off);
                s[off] ^= 0xFF;
                const DisplayTexts after = decodeOne(sector, s);
                s[off] ^= 0xFF;
                for (std::size_t f = 0; f < kFieldCount; ++f) {
                    // Works one way only: a text that changed must belong to an owner, but an
                    // owner may stay the same, as when a blank capacity stays blank. For a byte
                    // without owners, any change fails.
                    if (after[f] != before[f]) {
                        ASSERT_TRUE(owners.count(static_cast<Field>(f)))
                            << "sector " << int(sector) << " byte " << off << " changed "
                            << fieldName(static_cast<Field>(f));
                    }
                }
            }
        }
    }
}

TEST(DecoderProperty, EachSectorSetsOnlyItsOwnTexts) {
    const SectorBuilder ff(0xFF);
    // Marks a text as not set, so it must differ from whatever the decoders produce for a sector
    // of 0xFF bytes.
    const std::string sentinel = "untouched";
    DisplayTexts first;
    first.fill(sentinel);
    decodeFirstSector(ff.bytes(), first);
    DisplayTexts second;
    second.fill(sentinel);
    decodeSecondSector(ff.bytes(), second);
    int fromFirst = 0;
    // The two comparisons must disagree: equal results would mean that both decoders set the text
    // or that neither did.
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        // Exactly one of the two decoders sets each text.
        EXPECT_NE(first[f] == sentinel, second[f] == sentinel) << fieldName(static_cast<Field>(f));
        fromFirst += first[f] != sentinel;
    }
    // Pins the split between the sectors. Moving a field from one sector to the other would pass
    // the loop above and fail here.
    EXPECT_EQ(fromFirst, 33);
}

TEST(DecoderProperty, Sector63NeverChangesSector62Texts) {
    const auto bases = baseSectors();
    // Noise rather than zeros, so the sector 62 texts have content that an influence from sector
    // 63 could disturb.
    const auto s62 = bases[3];
    const auto reference = decode(s62, SectorBuilder(0));
    for (const auto& s63 : bases) {
        const auto texts = decode(s62, s63);
        for (const auto& r : kFields) {
            // Texts that come from sector 63 are expected to differ between the bases, so they are
            // left out.
            if (r.sector == 62) {
                EXPECT_EQ(texts[index(r.field)], reference[index(r.field)]) << nameOf(r.field);
            }
        }
    }
}

TEST(DecoderProperty, EveryBytePatternDecodes) {
    std::mt19937 rng(63);
    // Buffers are declared without a value, but the loops below write each byte of both before
    // they are decoded.
    for (int i = 0; i < 2000; ++i) {
        SectorBuffer a, b;
        // Sparse patterns reach the zero-byte and presence rules more often.
        const unsigned density = rng() % 4;
        for (auto* s : {&a, &b}) {
            for (auto& byte : *s)
                byte = (rng() % 4) < density ? static_cast<std::uint8_t>(rng()) : 0;
        }
        const auto texts = decode(a, b);
        for (std::size_t f = 0; f < kFieldCount; ++f) {
            // A blank field shows a space, so an empty string means that no decoder set the text.
            ASSERT_FALSE(texts[f].empty()) << fieldName(static_cast<Field>(f));
            // 35 is the width of the widest text fields, LRemote (367 to 401) and LCaseType (402
            // to 436).
            ASSERT_LE(texts[f].size(), 35u) << fieldName(static_cast<Field>(f));
        }
    }
}

// --- where each text comes from ------------------------------------------------

TEST(SourceBytes, NameTheBytesOfEachField) {
    // Offset and width here, not first and last: LModel's 0 and 25 are the span 0 to 24. LHD1
    // names its whole eight-byte drive record, although the capacity needs only the first four
    // bytes.
    const std::tuple<Field, std::uint8_t, std::uint16_t, std::uint16_t> rows[] = {
        {Field::LModel, 62, 0, 25},        {Field::LHD1, 62, 80, 8},
        {Field::LHD2, 62, 88, 8},          {Field::LRAM, 62, 127, 2},
        {Field::LVideoMemory, 62, 209, 1}, {Field::LScanner, 62, 495, 16},
        {Field::LModemAddr, 63, 69, 2},    {Field::LZip1, 63, 479, 1},
        {Field::LBIOSType, 63, 238, 1},    {Field::LNetworkCard, 63, 469, 10},
    };
    for (const auto& [field, sector, offset, width] : rows) {
        const auto src = sourceBytes(field);
        // Has to stop the test, since the result is dereferenced on the next lines.
        ASSERT_TRUE(src) << nameOf(field);
        EXPECT_EQ(src->sector, sector) << nameOf(field);
        EXPECT_EQ(src->offset, offset) << nameOf(field);
        EXPECT_EQ(src->width, width) << nameOf(field);
    }
    // Two fields come from no bytes at all. LZip2, for one, stays "Not Installed" even with each
    // bit of the flag byte set, so there is no source to name.
    EXPECT_FALSE(sourceBytes(Field::LHDType));
    EXPECT_FALSE(sourceBytes(Field::LZip2));
}

} // namespace
} // namespace vandrelle
