// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the programs say on stderr beside the window or the report: why a disk
// could not be read, and that two sectors that were read hold no record.

#include "decoder.h"
#include "sequence.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace vandrelle {

// Whether sectors 62 and 63 hold anything. A disk no maker wrote leaves them
// as its partitioning tool or factory did: all zeros, or all 0xFF on flash.
enum class RecordPresence { Present, AllZero, AllFF };

[[nodiscard]] RecordPresence recordPresence(SectorView sector62, SectorView sector63);

// "all zero" or "all 0xFF"; empty for a present record.
[[nodiscard]] std::string_view emptyFill(RecordPresence presence);

// "sectors 62 and 63 are empty (all zero): this disk holds no maker's record".
// Empty for a present record.
[[nodiscard]] std::string absenceText(RecordPresence presence);

// One line "PROGRAM: SUBJECT: REASON", subject and reason escaped for a terminal.
[[nodiscard]] std::string messageLine(std::string_view program, std::string_view subject,
                                      std::string_view reason);

// What the disk standing for drive 80h is called where it has no path of its own.
inline constexpr std::string_view kBiosDrive80Name = "BIOS drive 80h";

// What a disk is called in those lines: its path, or kBiosDrive80Name when no disk
// was found to stand for it.
[[nodiscard]] std::string subjectOf(const DiskBackend& disk);

// `disk`, with its hidden-sector reads told on `err` once the reading sequence
// has read sector 63: the failure line when a read failed, the note when both
// sectors are empty, nothing for a record.
[[nodiscard]] std::unique_ptr<DiskBackend>
reportingReads(std::string program, std::unique_ptr<DiskBackend> disk, std::FILE* err = stderr);

} // namespace vandrelle
