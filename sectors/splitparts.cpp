// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "splitparts.h"

#include <algorithm>
#include <utility>

#include <sys/stat.h>

namespace vandrelle {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isLower(char c) {
    return c >= 'a' && c <= 'z';
}

bool isNumeric(const PartName& part) {
    return isDigit(part.suffix.front());
}

char firstSymbol(const PartName& part) {
    return isNumeric(part) ? '0' : 'a';
}

char lastSymbol(const PartName& part) {
    return isNumeric(part) ? '9' : 'z';
}

// The suffix one up or one down, of the same width; none past either end.
std::optional<std::string> step(const PartName& part, int by) {
    const char low = firstSymbol(part), high = lastSymbol(part);
    std::string s = part.suffix;
    for (std::size_t i = s.size(); i-- > 0;) {
        if (by > 0 && s[i] != high) {
            ++s[i];
            return s;
        }
        if (by < 0 && s[i] != low) {
            --s[i];
            return s;
        }
        s[i] = by > 0 ? low : high;
    }
    return std::nullopt;
}

// `folder` is the SOURCE's path up to its name: empty, or ending in "/". A
// look by path, with no descriptor of the folder's, as cheap as one can be:
// every raw image whose name could be a part's is looked beside.
bool regularFileBeside(std::string_view folder, const std::string& name) {
    struct stat st {};
    const std::string path = std::string(folder) + name;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::pair<std::string_view, std::string_view> folderAndName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {{}, path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// Whether a name that does not start a set may be a later part's, as the
// tools name them: numbered, in split's own two letters, or past GNU split's
// widening (xzaab). Any other run of three or more letters is the file's own
// extension (disk.img, disk.raw), and its neighbours are not looked for: every
// raw image in a batch is named so, and each look is a system call or two.
bool mayBeALaterPart(const PartName& part) {
    return isNumeric(part) || part.suffix.size() == 2 || part.suffix.front() == lastSymbol(part);
}

std::optional<PartName> nextBeside(std::string_view folder, const PartName& part) {
    for (const PartName& next : nextPartNames(part)) {
        if (regularFileBeside(folder, next.name()))
            return next;
    }
    return std::nullopt;
}

// The part the set starts with, when it lies beside this one: of the same
// stem and width, or, past GNU split's widening, narrower by two for each last
// symbol taken into the stem (x9410 is of the set that starts at x00).
std::optional<std::string> firstBeside(std::string_view folder, const PartName& part) {
    const std::string& s = part.suffix;
    const std::size_t widened = s.find_first_not_of(lastSymbol(part));
    for (std::size_t taken = 0; taken <= std::min(widened, s.size()); ++taken) {
        if (s.size() < 2 * taken + 2)
            break;
        const std::size_t width = s.size() - 2 * taken;
        std::vector<std::string> starts{std::string(width, firstSymbol(part))};
        if (isNumeric(part))
            starts.push_back(std::string(width - 1, '0') + '1');
        for (const std::string& suffix : starts) {
            const std::string name = part.stem + suffix;
            if (regularFileBeside(folder, name))
                return name;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<PartName> partNameOf(std::string_view fileName) {
    std::size_t start = fileName.size();
    const bool numeric = !fileName.empty() && isDigit(fileName.back());
    while (start > 0 && (numeric ? isDigit(fileName[start - 1]) : isLower(fileName[start - 1])))
        --start;
    // split's default prefix is itself a lowercase letter: "xaa" is "x", "aa".
    if (start == 0 && !numeric && fileName.size() > 1 && fileName.front() == 'x')
        start = 1;
    if (start == 0 || fileName.size() - start < 2)
        return std::nullopt;
    const std::string_view stem = fileName.substr(0, start);
    const char before = stem.back();
    if (stem != "x" && (isDigit(before) || isLower(before) || (before >= 'A' && before <= 'Z')))
        return std::nullopt;
    return PartName{std::string(stem), std::string(fileName.substr(start))};
}

bool startsASet(const PartName& part) {
    const std::string_view s = part.suffix;
    const char first = firstSymbol(part);
    const auto allFirst = [first](std::string_view t) {
        return std::ranges::all_of(t, [first](char c) { return c == first; });
    };
    return allFirst(s) ||
           (isNumeric(part) && s.back() == '1' && allFirst(s.substr(0, s.size() - 1)));
}

std::vector<PartName> nextPartNames(const PartName& part) {
    const auto next = step(part, +1);
    if (!next)
        return {};
    std::vector<PartName> names{{part.stem, *next}};
    // GNU split, left to choose its suffixes' width, takes a suffix's first
    // symbol into the stem as it reaches the last one, and widens the rest.
    if (next->front() == lastSymbol(part))
        names.push_back(
            {part.stem + next->front(), std::string(next->size() + 1, firstSymbol(part))});
    return names;
}

std::optional<PartName> previousPartName(const PartName& part) {
    const auto previous = step(part, -1);
    if (!previous)
        return std::nullopt;
    return PartName{part.stem, *previous};
}

SplitCheck checkSplit(std::string_view path) {
    const auto [folder, name] = folderAndName(path);
    const auto part = partNameOf(name);
    if (!part)
        return {};
    const bool first = startsASet(*part);
    if (!first && !mayBeALaterPart(*part))
        return {};
    const auto next = nextBeside(folder, *part);
    const auto previous = previousPartName(*part);
    const bool previousThere = previous && regularFileBeside(folder, previous->name());
    if (first && !previousThere) {
        if (!next)
            return {SplitCheck::Kind::Alone,
                    "it is named as the first part of a split raw image, but no second part ('" +
                        nextPartNames(*part).front().name() + "') lies beside it"};
        return {SplitCheck::Kind::FirstPart, next->name()};
    }
    if (!previousThere && !next)
        return {};
    std::string text = "it is named as a later part of a split raw image";
    if (const auto start = firstBeside(folder, *part))
        text += ", not its first: name its first part, '" + *start + "'";
    else
        text += " ('" + (previousThere ? *previous : *next).name() +
                "' lies beside it), and its first part is not beside it";
    return {SplitCheck::Kind::NotFirstPart, text};
}

} // namespace vandrelle
