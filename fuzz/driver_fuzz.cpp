// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// vandrelle-dump's driver whole: run() on fuzzed arguments over a fuzzed
// SOURCE, standard output and error in memory (output sometimes too small,
// so the write error is reached too), and every file name it sees inside one
// private folder. After each run: an exit status of 0, 1 or 2 that matches
// what was said, no raw control or format character in anything shown,
// nothing left in the folder but under a name the run gave the tool (whatever
// that name looks like), and each such file a whole dump of the sectors read,
// mode 0600.
//
// The input: a byte for the SOURCE's shape, one for the room standard output
// has (0: unbounded), one for what stands for drive 80h, argument tokens up to
// a 0xFF byte, then the SOURCE's bytes.

#include "support.h"

#include "images/container.h"
#include "sectors/backends.h"
#include "sectors/source.h"
#include "tools/dump.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

using namespace vandrelle;

constexpr std::size_t kMostArguments = 24;
constexpr std::size_t kLongestText = 32;

const std::string& sourceFile() {
    static const std::string file = fuzz::scratchFile("source");
    return file;
}

std::unique_ptr<DiskBackend> sourceAsDrive80() {
    return openRawDisk(sourceFile());
}

std::unique_ptr<DiskBackend> refusedDrive80() {
    return std::make_unique<UnreadableDiskBackend>("/dev/sdq", "Permission denied");
}

const std::array<dump::DriveLookup, 3> kDrive80{sourceAsDrive80, noDisk, refusedDrive80};

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    [[nodiscard]] bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return empty() ? 0 : data_[at_++]; }
    std::string text() {
        const std::size_t n = std::min<std::size_t>(byte() % (kLongestText + 1), size_ - at_);
        std::string s(reinterpret_cast<const char*>(data_ + at_), n);
        at_ += n;
        return s;
    }
    [[nodiscard]] const std::uint8_t* rest() const { return data_ + at_; }
    [[nodiscard]] std::size_t restSize() const { return size_ - at_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The names in the folder a run gave the tool: only under these may it leave a file.
using Names = std::set<std::string>;

// The fuzzed text as a name in the private folder ("..", "." and "source"
// included: a taken name is as good a case as a free one, and one that starts
// like the tool's temporaries is a name like any other).
std::string nameInFolder(std::string text, Names& given) {
    std::erase(text, '/');
    std::erase(text, '\0');
    const std::string name = text.empty() ? "x" : text;
    given.insert(name);
    return fuzz::scratchFile(name);
}

// What comes after an option token.
enum class Then {
    Nothing,
    AFile,      // the parser takes the next argument as FILE
    OnlyFiles,  // "--": every argument after it is a SOURCE
    Text,       // fuzzed text joined on
    FolderName, // a name in the folder joined on
};

struct OptionToken {
    std::string_view text;
    Then then = Then::Nothing;
};

constexpr OptionToken kOptionTokens[] = {
    {"--json"},
    {"--hex"},
    {"--sanitize"},
    {"--help"},
    {"--version"},
    {"--", Then::OnlyFiles},
    {"--save-sectors", Then::AFile},
    {"--save-sectors=", Then::FolderName},
    {"--save-sectors="},
    {"--json=", Then::Text},
    {"--frob", Then::Text},
    {"-j"},
    {"--sanitize="},
};

// Tokens of the command line: an option, or a file name (the SOURCE, a name in
// the folder, the folder). Where the parser takes an argument as a file name,
// only a file name token is given, so no run reads or writes outside the folder.
std::vector<std::string> arguments(Input& in, Names& given) {
    std::vector<std::string> args;
    bool fileNext = false, onlyFiles = false;
    while (args.size() < kMostArguments && !in.empty()) {
        const std::uint8_t token = in.byte();
        if (token == 0xFF)
            break;
        const std::size_t pick = token % 16;
        if (fileNext || onlyFiles || pick >= std::size(kOptionTokens)) {
            if (token % 3 == 0)
                args.push_back(sourceFile());
            else if (token % 3 == 1)
                args.push_back(nameInFolder(in.text(), given));
            else
                args.push_back(fuzz::scratchFolder());
            fileNext = false;
            continue;
        }
        const OptionToken& option = kOptionTokens[pick];
        std::string arg(option.text);
        switch (option.then) {
        case Then::Nothing:
            break;
        case Then::AFile:
            fileNext = true;
            break;
        case Then::OnlyFiles:
            onlyFiles = true;
            break;
        case Then::Text:
            arg += in.text();
            break;
        case Then::FolderName:
            arg += nameInFolder(in.text(), given);
            break;
        }
        args.push_back(std::move(arg));
    }
    return args;
}

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::optional<std::string> sectorsOf(std::unique_ptr<DiskBackend> disk) {
    SectorBuffer s62{}, s63{};
    if (!disk || !ReadSector(*disk, kFirstHiddenSector, s62) ||
        !ReadSector(*disk, kSecondHiddenSector, s63))
        return std::nullopt;
    std::string bytes(s62.begin(), s62.end());
    bytes.append(s63.begin(), s63.end());
    return bytes;
}

// Everything the run left in the folder besides the SOURCE: under a name it gave
// the tool, a whole dump of the sectors read (as a SOURCE, in whatever container
// the tool reads, or as drive 80h), for its owner only; under any other name,
// something the tool made of its own accord and left behind.
// Removed, so the next run starts from the SOURCE alone.
void checkAndClearFolder(const Names& given) {
    std::string error;
    const auto asSource = sectorsOf(openSource(sourceFile(), error, images::sourceOptions()));
    const auto asDrive = sectorsOf(openRawDisk(sourceFile()));
    for (const auto& entry : std::filesystem::directory_iterator(fuzz::scratchFolder())) {
        const std::string path = entry.path().string();
        if (path == sourceFile())
            continue;
        if (!given.contains(entry.path().filename().string()))
            __builtin_trap(); // a temporary left behind
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 07777) != 0600)
            __builtin_trap();
        const std::string saved = bytesOf(path);
        if (saved != asSource && saved != asDrive)
            __builtin_trap(); // not the sectors that were read
        std::filesystem::remove(path);
    }
}

// Every line is the note for a disk whose sectors 62 and 63 are empty.
bool onlyNoRecordNotes(std::string_view said) {
    constexpr std::string_view kNote = ": this disk holds no maker's record";
    while (!said.empty()) {
        const std::size_t end = said.find('\n');
        if (end == std::string_view::npos)
            return false;
        const std::string_view line = said.substr(0, end);
        if (!line.starts_with("vandrelle-dump: ") || !line.ends_with(kNote))
            return false;
        said.remove_prefix(end + 1);
    }
    return true;
}

std::string drain(std::FILE* f, char*& buffer, std::size_t& size) {
    std::fclose(f);
    std::string s(buffer, size);
    std::free(buffer);
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::uint8_t shape = in.byte();
    const std::size_t room = std::size_t{in.byte()} * 16;
    const dump::DriveLookup drive80 = kDrive80[in.byte() % kDrive80.size()];
    Names given;
    const std::vector<std::string> args = arguments(in, given);
    fuzz::writeSource(sourceFile(), static_cast<fuzz::SourceShape>(shape % 3),
                      std::size_t{shape} >> 2, in.rest(), in.restSize());

    char* outBuffer = nullptr;
    std::size_t outSize = 0;
    std::vector<char> fixed(std::max<std::size_t>(room, 1));
    std::FILE* out = room == 0 ? open_memstream(&outBuffer, &outSize)
                               : fmemopen(fixed.data(), fixed.size(), "w");
    char* errBuffer = nullptr;
    std::size_t errSize = 0;
    std::FILE* err = open_memstream(&errBuffer, &errSize);
    if (!out || !err)
        std::abort();

    const int status = dump::run(dump::argumentList(args), out, err, drive80);

    std::string shown;
    if (room == 0)
        shown = drain(out, outBuffer, outSize);
    else
        std::fclose(out);
    const std::string said = drain(err, errBuffer, errSize);

    if (status < 0 || status > 2 || (status != 0 && said.empty()))
        __builtin_trap(); // a failure always says why
    if (status == 0 && !onlyNoRecordNotes(said))
        __builtin_trap(); // a success says nothing but that a disk holds no record
    if (status != 0 && !said.starts_with("vandrelle-dump: "))
        __builtin_trap();
    if (status == 2 && !shown.empty())
        __builtin_trap(); // a usage error prints nothing else
    if (fuzz::hasRawControl(said, true) || fuzz::hasRawControl(shown, true))
        __builtin_trap();
    checkAndClearFolder(given);
    return 0;
}
