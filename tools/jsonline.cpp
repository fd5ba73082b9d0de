// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// vandrelle-dump --json: one JSON object per SOURCE, on a line of its own.

#include "dump.h"

#include "sectors/fields.h"
#include "sectors/readreport.h"
#include "text/cp1252.h"
#include "text/terminaltext.h"

namespace vandrelle::dump {

namespace {

void appendJsonUnit(std::string& out, char32_t unit) {
    out += "\\u";
    appendHex(out, unit, 4);
}

// The escape JSON writes for `cp` inside a string literal (the quote, the backslash,
// and what a terminal shows escaped: the controls, Unicode's format characters and
// separators), or false when it is written as it stands. The escapes read back as
// the same text, so the JSON stays exact.
bool appendJsonEscape(std::string& out, char32_t cp) {
    if (cp == '"') {
        out += "\\\"";
    } else if (cp == '\\') {
        out += "\\\\";
    } else if (cp == '\n') {
        out += "\\n";
    } else if (cp == '\t') {
        out += "\\t";
    } else if (cp == '\r') {
        out += "\\r";
    } else if (!isEscapedCharacter(cp)) {
        return false;
    } else if (cp < 0x10000) {
        appendJsonUnit(out, cp);
    } else {
        // Beyond the Basic Multilingual Plane, as a surrogate pair.
        appendJsonUnit(out, 0xD800 + ((cp - 0x10000) >> 10));
        appendJsonUnit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
    return true;
}

// A record's text, code page 1252, as a JSON string literal: straight from the code
// page, with no UTF-8 copy in between.
void appendJsonCp1252(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        const char32_t cp = cp1252ToCodePoint(static_cast<unsigned char>(c));
        if (!appendJsonEscape(out, cp))
            appendUtf8(out, cp);
    }
    out += '"';
}

} // namespace

void appendJsonString(std::string& out, std::string_view utf8) {
    out += '"';
    for (std::size_t i = 0; i < utf8.size();) {
        const auto d = decodeUtf8(utf8, i);
        if (!d) {
            appendUtf8(out, 0xFFFD);
            ++i;
            continue;
        }
        if (!appendJsonEscape(out, d->cp))
            out.append(utf8.substr(i, d->length));
        i += d->length;
    }
    out += '"';
}

void appendJsonLine(std::string& out, std::string_view source, const Record& record) {
    out += "{\"source\":";
    appendJsonString(out, source);
    if (!record.entry.empty()) {
        out += ",\"entry\":";
        appendJsonString(out, record.entry);
    }
    out += ",\"format\":";
    appendJsonString(out, formatName(record.format));
    out += ",\"record\":";
    out += recordPresence(record.sector62, record.sector63) == RecordPresence::Present
               ? "\"present\""
               : "\"absent\"";
    for (const Field f : kDisplayStageOrder) {
        out += ",\"";
        out += fieldName(f);
        out += "\":";
        appendJsonCp1252(out, record.texts[index(f)]);
    }
    out += "}\n";
}

} // namespace vandrelle::dump
