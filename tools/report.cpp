// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// vandrelle-dump's report: the fields grouped as the window's panels, each beside its
// caption, and with --hex the sector bytes it came from.

#include "dump.h"

#include "sectors/fields.h"
#include "sectors/readreport.h"
#include "sectors/source.h"
#include "text/terminaltext.h"

#include <algorithm>
#include <iterator>

namespace vandrelle::dump {

namespace {

constexpr std::size_t kCaptionColumn = 16; // "Parallel Port 1" and a space
constexpr std::size_t kTextColumn = 36;    // the longest display text is 35

// Starts at byte `from`, so that only the line being built is measured and not the report before
// it.
std::size_t codePointCount(std::string_view utf8, std::size_t from) {
    std::size_t n = 0;
    for (std::size_t i = from; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80)
            ++n;
    }
    return n;
}

// Both offsets differ in kind: `lineStart` is a byte position in `out`, `column` a count of code
// points. A line already at or past the column is left as it is, neither cut nor spaced.
void padTo(std::string& out, std::size_t lineStart, std::size_t column) {
    const std::size_t width = codePointCount(out, lineStart);
    if (width < column)
        out.append(column - width, ' ');
}

// Gives the sector and offset, then the bytes, as in "[62 @0x010]" followed by one hex pair for
// each byte of the field's width.
void appendHexBytes(std::string& out, const Record& record, Field field, bool hidden) {
    const auto src = sourceBytes(field);
    if (!src) {
        out += "[fixed text]";
        return;
    }
    const SectorBuffer& s = src->sector == kFirstHiddenSector ? record.sector62 : record.sector63;
    out += '[';
    out += std::to_string(src->sector);
    out += " @0x";
    out += hexText(src->offset, 3);
    out += ']';
    // The place is still told, but the bytes are held back, since they would give away the value
    // that the text column hides.
    if (hidden) {
        out += ' ';
        out += kHidden;
        return;
    }
    for (std::size_t i = src->offset; i < std::size_t{src->offset} + src->width; ++i) {
        out += ' ';
        out += hexText(s[i], 2);
    }
}

// The same list decides which texts Run::show replaces, so the text and the hex of a field are
// hidden together.
bool isHiddenBySanitize(Field f) {
    return std::ranges::find(kSanitizedFields, f) != std::end(kSanitizedFields);
}

} // namespace

// `sanitized` affects only the hex here: the caller must have replaced the hidden texts in
// `record` already.
void appendReport(std::string& out, std::string_view source, const Record& record, bool hex,
                  bool sanitized) {
    // Padded by hand to 16 characters, the width of kCaptionColumn, so the source lines up with
    // the texts below.
    out += "Source          ";
    appendTerminalBytes(out, entrySubject(source, record.entry));
    out += " (";
    out += formatName(record.format);
    if (const auto presence = recordPresence(record.sector62, record.sector63);
        presence != RecordPresence::Present) {
        out += "; no maker's record: sectors 62 and 63 are ";
        out += emptyFill(presence);
    }
    out += ")\n";
    // The window's panels in tab order, a blank line before each.
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        const FieldRow& row = kFields[i];
        // Testing i == 0 first keeps the look at the row before inside the table. Rows of one
        // panel must stand together in kFields, or the panel would be split by a blank line.
        if (i == 0 || row.panel != kFields[i - 1].panel)
            out += '\n';
        // Taken after the blank line, and as an offset, so it still holds when `out` grows and
        // moves.
        const std::size_t lineStart = out.size();
        out += row.caption;
        padTo(out, lineStart, kCaptionColumn);
        appendTerminalText(out, record.texts[index(row.field)]);
        if (hex) {
            padTo(out, lineStart, kCaptionColumn + kTextColumn);
            // Added whatever the padding did, so a text that fills its column still stands apart
            // from the bracket.
            out += ' ';
            appendHexBytes(out, record, row.field, sanitized && isHiddenBySanitize(row.field));
        }
        out += '\n';
    }
}

} // namespace vandrelle::dump
