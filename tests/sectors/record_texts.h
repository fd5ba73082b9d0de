// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The display texts every decoder must give for the all-zero and the all-FFh
// record, field by field.

#include "sectors/fields.h"

#include <string>
#include <utility>
#include <vector>

namespace vandrelle::test {

// Two reference tables pair display fields with the exact text a decoder should give for them, one
// for a record of zero bytes and one for a record of FFh bytes. Both list the same fields in the
// same order, so a row in one table can be held against the row at the same place in the other.
// This helper makes the raw FFh strings of the second table, whose lengths differ from field to
// field. A test fetches a table by reference and compares it with what was decoded.
inline std::string ff(std::size_t n) {
    // The parentheses pick the constructor that repeats a character, so ff(3) is three FFh bytes.
    // Such a string is not valid UTF-8, so compare it byte by byte.
    return std::string(n, '\xFF');
}

// A blank text shows as one space, not as an empty string. Zero does not read alike in all fields:
// LCyl still prints "0", while LSoundInt and LSerialPort1 turn blank and LFloppy1 says "Not
// Installed".
inline const std::vector<std::pair<Field, std::string>>& allZeroTexts() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // good for callers that hold it.
    static const std::vector<std::pair<Field, std::string>> rows = {
        {Field::LModel, " "},
        {Field::LMfgNumber, " "},
        {Field::LMfgTime, " "},
        {Field::LSerNumber, " "},
        {Field::LCPU, " "},
        {Field::LSpeed, " "},
        {Field::LRAM, " "},
        {Field::LVideoCard, " "},
        {Field::LVideoMemory, " "},
        {Field::LCacheMemory, " "},
        {Field::LFormat, " "},
        {Field::LHardDrive, " "},
        {Field::LHDType, "AUTO-CONFIGURE"},
        {Field::LCyl, "0"},
        {Field::LHD, "0"},
        {Field::LPre, "0"},
        {Field::LLZ, "0"},
        {Field::LSec, "0"},
        {Field::LFloppy1, "Not Installed"},
        {Field::LFloppy2, "Not Installed"},
        {Field::LHD1, " "},
        {Field::LHD2, " "},
        {Field::LZip1, "Not Installed"},
        {Field::LZip2, "Not Installed"},
        {Field::LCDRom1, "Not Installed"},
        {Field::LCDRom2, "Not Installed"},
        {Field::LSystem, " "},
        {Field::LSoundCard, "Not Installed"},
        {Field::LSoundInt, " "},
        {Field::LModem, " "},
        {Field::LModemPort, " "},
        {Field::LModemAddr, " "},
        {Field::LModemInt, " "},
        {Field::LTVCard, "Not Installed"},
        {Field::LScanner, "Not Installed"},
        {Field::LMediaSelect, "Not Installed"},
        {Field::LRadioCard, "Not Installed"},
        {Field::LRemote, "Not Installed"},
        {Field::LKeyboard, " "},
        {Field::LCaseType, " "},
        {Field::LNetworkCard, "Not Installed"},
        {Field::LDOSVer, " "},
        {Field::LSerialPort1, " "},
        {Field::LSerialPort2, " "},
        {Field::LSerialPort3, " "},
        {Field::LSerialPort4, " "},
        {Field::LParPort1, " "},
        {Field::LParPort2, " "},
        {Field::LParPort3, " "},
        {Field::LBIOSType, "Phoenix"},
    };
    return rows;
}

// The numbers show how a field is read: all one bits give "-1" where the value is taken as signed,
// as in LCyl, and "255" where it is one unsigned byte, as in LHD. LHDType, LHD1, LHD2 and LZip2
// have the same text in both tables, so those rows cannot tell the two records apart.
inline const std::vector<std::pair<Field, std::string>>& allFFTexts() {
    // Being static, the rows call ff once, not at each use of the table.
    static const std::vector<std::pair<Field, std::string>> rows = {
        {Field::LModel, ff(25)},
        {Field::LMfgNumber, ff(14)},
        {Field::LMfgTime, ff(24)},
        {Field::LSerNumber, ff(25)},
        {Field::LCPU, ff(13)},
        {Field::LSpeed, "-1 MHz"},
        {Field::LRAM, "64 MB"},
        {Field::LVideoCard, ff(25)},
        {Field::LVideoMemory, "15 MB"},
        {Field::LCacheMemory, "-1 KB"},
        {Field::LFormat, ff(13)},
        {Field::LHardDrive, ff(15)},
        {Field::LHDType, "AUTO-CONFIGURE"},
        {Field::LCyl, "-1"},
        {Field::LHD, "255"},
        {Field::LPre, "-1"},
        {Field::LLZ, "-1"},
        {Field::LSec, "255"},
        {Field::LFloppy1, ff(15)},
        {Field::LFloppy2, ff(15)},
        {Field::LHD1, " "},
        {Field::LHD2, " "},
        {Field::LZip1, "IOMega ZIP 100"},
        {Field::LZip2, "Not Installed"},
        {Field::LCDRom1, ff(25)},
        {Field::LCDRom2, ff(25)},
        {Field::LSystem, ff(15)},
        {Field::LSoundCard, ff(25)},
        {Field::LSoundInt, "255"},
        {Field::LModem, ff(25)},
        {Field::LModemPort, "255"},
        {Field::LModemAddr, "FFFFFFFF"},
        {Field::LModemInt, "255"},
        {Field::LTVCard, ff(24)},
        {Field::LScanner, ff(16)},
        {Field::LMediaSelect, ff(15)},
        {Field::LRadioCard, ff(15)},
        {Field::LRemote, ff(35)},
        {Field::LKeyboard, ff(15)},
        {Field::LCaseType, ff(35)},
        {Field::LNetworkCard, ff(10)},
        {Field::LDOSVer, ff(13)},
        {Field::LSerialPort1, "FFFFFFFF (COM1)"},
        {Field::LSerialPort2, "FFFFFFFF (COM2)"},
        {Field::LSerialPort3, "FFFFFFFF (COM3)"},
        {Field::LSerialPort4, "FFFFFFFF (COM4)"},
        {Field::LParPort1, "FFFFFFFF (LPT1)"},
        {Field::LParPort2, "FFFFFFFF (LPT2)"},
        {Field::LParPort3, "FFFFFFFF (LPT3)"},
        {Field::LBIOSType, "255"},
    };
    return rows;
}

} // namespace vandrelle::test
