// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "about/credits.h"

#include <array>

namespace vandrelle {

namespace {

// One entry per line; the empty lines keep the headings apart as the text rises.
constexpr std::array<const char*, 83> lines = {
    "_",                    // 1
    "___",                  //
    "_____",                //
    "_______",              //
    "",                     // 5
    "Hit it, Rosalind!",    // the start cue, to the pianist
    "",                     //
    "",                     //
    "",                     //
    "",                     // 10
    "",                     //
    "Vandrelle",            // 12
    "",                     //
    "",                     //
    "",                     // 15
    "Written by",           //
    "",                     //
    "",                     //
    "",                     //
    "The Vandrelle Team",   // 20
    "",                     //
    "",                     //
    "",                     //
    "",                     //
    "",                     // 25
    "",                     //
    "Many thanks to",       //
    "",                     //
    "",                     //
    "",                     // 30
    "The Test Bench",       //
    "(T.B.)",               //
    "",                     //
    "",                     //
    "",                     // 35
    "",                     //
    "And a special",        //
    "thank-you to",         //
    "",                     //
    "",                     // 40
    "",                     //
    "The Record Keepers",   //
    "",                     //
    "",                     //
    "",                     // 45
    "",                     //
    "",                     //
    "(they know why)",      //
    "",                     //
    "",                     // 50
    "Our Families",         //
    "for their patience",   //
    "",                     //
    "",                     //
    "",                     // 55
    "_____",                //
    "___",                  //
    "_",                    //
    "___",                  //
    "_____",                // 60
    "",                     //
    "",                     //
    "Every machine",        //
    "has a story",          //
    "",                     // 65
    ".",                    //
    ".",                    //
    ".",                    //
    "",                     //
    "Thanks for reading",   // 70
    "",                     //
    "and listening",        //
    "",                     //
    ".",                    //
    ".",                    // 75
    ".",                    //
    "",                     //
    "Thank you, Rosalind!", // the stop cue
    "_______",              //
    "_____",                // 80
    "___",                  //
    "_",                    //
    "",                     //
};

} // namespace

// Builds a new list on each call, so a caller may change its copy without touching the table. The
// number of entries matters as much as their text: TPolyCredits multiplies it by the line height
// to decide when the scroll starts again. At a line height of 21, 83 entries give a limit of -(21
// * 83 + 10) = -1753, and the text returns to the bottom on the first tick that takes it above
// that.
QStringList CreditLines() {
    QStringList list;
    // The count is known beforehand, so one allocation holds the whole list. The cast is there
    // because Qt sizes are signed and std::array's are not.
    list.reserve(static_cast<qsizetype>(lines.size()));
    // Empty entries must be kept: ComposeFrame draws entry k at lineHeight * k below the text top,
    // so dropping one would pull up everything after it.
    for (const char* line : lines) {
        // Latin-1 turns each byte into one character, so table text has to stay within that set; a
        // UTF-8 multi-byte character would come out as several wrong ones.
        list.append(QString::fromLatin1(line));
    }
    return list;
}

} // namespace vandrelle
