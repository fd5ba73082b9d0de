// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "dump.h"
#include "progress.h"
#include "save.h"

#include "images/container.h"
#include "sectors/backends.h"
#include "sectors/drive80.h"
#include "sectors/fields.h"
#include "sectors/readreport.h"
#include "sectors/source.h"
#include "sectors/version.h"
#include "text/cp1252.h"
#include "text/terminaltext.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <iterator>

#include <unistd.h>

namespace vandrelle::dump {

namespace {

// Turns command-line arguments into decoded machine records, printed as a text report or as JSON
// lines. parseArguments() checks the options and counts the SOURCEs without keeping them; run()
// then walks the same arguments again through ArgumentReader and opens each SOURCE as it comes. A
// disk that is found goes through decodeFrom() into one Record shared by the whole run, then
// through appendReport() or appendJsonLine() into a buffer that Output writes. Messages on stderr
// first push that buffer out, so the two streams keep their order. The exit status is decided
// last, since a lost write turns success into failure.
constexpr std::string_view kProgram = "vandrelle-dump";
constexpr std::string_view kHidden = "(hidden)";
constexpr std::string_view kOtherSources =
    "a disk image, a block device or a two-sector dump can be named as SOURCE instead";

constexpr std::size_t kFlushAt = 64 * 1024; // bytes of output held before a write

constexpr std::size_t kCaptionColumn = 16; // "Parallel Port 1" and a space
constexpr std::size_t kTextColumn = 36;    // the longest display text is 35

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a character of several
// bytes counts once: "é" is C3 A9, of which only C3 is counted. Columns counted in bytes would
// drift after such a character.
std::size_t codePointCount(std::string_view utf8, std::size_t from) {
    std::size_t n = 0;
    for (std::size_t i = from; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80)
            ++n;
    }
    return n;
}

// `lineStart` is the offset in `out` where the current line begins, so earlier lines do not count
// towards the width. Text that already reaches the column gets no space at all; a caller that
// needs a gap there adds its own.
void padTo(std::string& out, std::size_t lineStart, std::size_t column) {
    const std::size_t width = codePointCount(out, lineStart);
    if (width < column)
        out.append(column - width, ' ');
}

void appendHexBytes(std::string& out, const Record& record, Field field, bool hidden) {
    const auto src = sourceBytes(field);
    // A field with no source bytes is one whose text does not come from the sectors, so there is
    // no place or byte to print.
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
    // The sector and offset are already written by now: a hidden field still shows where it lies,
    // only not what it holds.
    if (hidden) {
        out += ' ';
        out += kHidden;
        return;
    }
    // The end is computed in size_t, the type of the index, whatever narrower type the offset and
    // width have.
    for (std::size_t i = src->offset; i < std::size_t{src->offset} + src->width; ++i) {
        out += ' ';
        out += hexText(s[i], 2);
    }
}

// The fields --sanitize hides, texts and bytes alike.
constexpr Field kSanitizedFields[] = {Field::LSerNumber, Field::LMfgNumber};

bool isHiddenBySanitize(Field f) {
    return std::ranges::find(kSanitizedFields, f) != std::end(kSanitizedFields);
}

std::string usageHint() {
    return "Try '" + std::string(kProgram) + " --help' for more information.\n";
}

// Starts from a fresh Parsed, so the options read before the error are dropped and the caller sees
// only the action and the message.
Parsed usageError(std::string message) {
    Parsed p;
    p.action = Parsed::Action::UsageError;
    p.message = std::move(message);
    return p;
}

// The raw string needs its own delimiter, "help": the text contains (hidden) followed by a quote,
// which would end a plain raw string early. Backslashes in it are printed as they stand. The sizes
// must stay in step with each other: 1024 bytes for two sectors makes 512 for one, and 32256 is 63
// times 512.
constexpr std::string_view kHelp =
    R"help(Usage: vandrelle-dump [OPTION]... [SOURCE]...
Show the machine record that a PC maker kept in the hidden sectors 62 and 63
of the first hard disk, decoded as Vandrelle shows it.

A SOURCE is a raw disk image (at least 32256 bytes), a block device (read as
a raw disk), a two-sector dump (exactly 1024 bytes: sector 62, then sector
63), or a disk image in one of these formats, told by its content:
  vhd, vhdx         Virtual PC and Hyper-V, fixed or dynamic, and a
                    differencing VHD over its parent
  vmdk              VMware: sparse, stream-optimised, split or flat, and a
                    child over its parent
  qcow2, qcow       QEMU, over their backing files
  vdi               VirtualBox, fixed or dynamic, and a snapshot over its
                    parent (the VDI beside it of the UUID it records)
  e01               EnCase, with its further segments
  bochs             Bochs: growing, sparse, and an undoable redolog over
                    its base
  raw+gz, raw+xz,   a raw image compressed with gzip, xz, zstd, bzip2, lz4,
  raw+zst, raw+bz2, lzip, lzma or compress (only its start is decompressed)
  raw+lz4, raw+lz,
  raw+lzma, raw+Z
  raw+split         a raw image in parts: disk.001, disk.img.aa, split's xaa
                    or x00; named by its first part, the others found beside
                    it by their names
  clonezilla        a Clonezilla image folder saved with ocs-sr -j2, for the
                    first disk it lists; FOLDER//DISK names another (only
                    a name that does not open is split at its '//')
A zip, 7z, tar (plain or compressed as above) or RAR archive stands for the
disk images among its entries, each read as a SOURCE of its own and named
"ARCHIVE: ENTRY"; other entries are passed over. ARCHIVE//ENTRY names one
entry, read whatever it looks like (--format then says what the entry is).
A container image in an archive is taken out into a file of no name in
$TMPDIR (up to 4 GiB) to be read, alone: the files it names are not looked
for, in the archive or beside it.
A file no format claims is a raw image; one that is known and not read (a
QED, Parallels or LUKS image, an lzop stream, a cpio or ar archive, an
ISO 9660 or squashfs file system, or what libmagic names as such) is refused
by name.
Files an image names (extents, parents, backing files, a redolog's base,
parts) are taken only from the image's folder or folders below it. With no
SOURCE, the disk that stands for BIOS drive 80h is read. A disk this user may
not open is asked of UDisks2, which may ask for an administrator's password;
as root it is read directly. Nothing is ever written to a SOURCE. A disk whose sectors 62 and 63
are all zero or all 0xFF holds no record: it is decoded all the same, and
said so on standard error.

      --json               print one JSON object per SOURCE, one per line:
                             "source", "entry" (of an archive's), "format",
                             "record" (present or absent), then the fifty
                             fields by name
      --hex                show beside each field the sector bytes it came from
                             (in the report, so not with --json)
      --format=NAME        read every SOURCE as NAME, not told by its content
                             (a raw image whose first bytes look like
                             something else; raw and dump read a file alone,
                             never as a split image's part): raw, dump, vhd,
                             vhdx, vmdk, qcow, qcow2, vdi, e01, bochs, raw+gz,
                             raw+xz, raw+zst, raw+bz2, raw+lz4, raw+lz,
                             raw+lzma, raw+Z, raw+split
      --sanitize           show "(hidden)" for the serial number and the
                             maker's number
      --save-sectors=FILE  write the two sectors of the one SOURCE (of an
                             archive: its one disk image) to FILE as a
                             two-sector dump (unchanged, even with
                             --sanitize, so readable by you alone); FILE
                             must not exist yet; given once only
      --help               display this help and exit
      --version            output version information and exit

In the report, control characters and Unicode's format characters and
separators are shown as \u{HEX} (\u{1b} for ESC), bytes that are not UTF-8
as \xNN, and a backslash as \\.

Exit status:
 0  if every SOURCE was read (and saved),
 1  if a SOURCE could not be read, the sectors could not be saved or the
    output could not be written,
 2  on a usage error.
)help";

void put(std::FILE* f, std::string_view s) {
    std::fwrite(s.data(), 1, s.size(), f);
}

void reportFailure(std::FILE* err, std::string_view subject, std::string_view reason) {
    put(err, messageLine(kProgram, subject, reason));
}

// The tool's output, which remembers why it first failed: by the end of the
// run the stream only knows that it did.
class Output {
public:
    explicit Output(std::FILE* f) : f_(f) {}

    void put(std::string_view s) {
        // fwrite need not set errno when it fails, so a value left over from an earlier call would
        // be taken for the reason. Cleared here, a zero afterwards means that no reason was given,
        // and noteFailure() falls back to EIO.
        errno = 0;
        if (std::fwrite(s.data(), 1, s.size(), f_) != s.size())
            noteFailure();
    }
    void flush() {
        errno = 0;
        if (std::fflush(f_) != 0)
            noteFailure();
    }
    // Flushes; when anything was lost says so on `err` as "write error" and
    // returns false. Every output ends here, --help and --version too.
    [[nodiscard]] bool finish(std::FILE* err) {
        flush();
        // The stream may carry an error flag that no call through this object noted. Its reason is
        // gone by now, so a general I/O error stands in for it.
        if (failure_ == 0 && std::ferror(f_))
            failure_ = EIO;
        if (failure_ == 0)
            return true;
        reportFailure(err, "write error", errnoText(failure_));
        return false;
    }

private:
    // Keeps the first reason only. If a write fails because the disk is full and a later flush
    // fails with something else, the user is still told of the full disk.
    void noteFailure() {
        if (failure_ == 0)
            failure_ = errno != 0 ? errno : EIO;
    }

    std::FILE* f_;
    int failure_ = 0;
};

// The dump holds the serial number even with --sanitize, so only its owner
// may read it.
bool saveSectors(const std::string& file, const Record& record, std::string& error) {
    // Sector 62 goes to the start and sector 63 to kSectorSize, the order in which a two-sector
    // dump is read back as a SOURCE. The bytes come from the record's sectors and not its texts,
    // so hiding the texts does not change them.
    std::array<std::uint8_t, kDumpSize> bytes;
    std::copy(record.sector62.begin(), record.sector62.end(), bytes.begin());
    std::copy(record.sector63.begin(), record.sector63.end(), bytes.begin() + kSectorSize);
    const int failure = saveNewFile(file, bytes);
    if (failure == 0)
        return true;
    // This result is a special value of saveNewFile() and has its own message, so it must be
    // tested before the rest is handed to errnoText() as an error number.
    if (failure == kNameTakenMeanwhile) {
        error = "cannot save the sectors: something else took the name while they were saved; "
                "left as it is";
        return false;
    }
    error = "cannot save the sectors: " + errnoText(failure);
    if (failure == EEXIST)
        error += "; not overwritten";
    return false;
}

bool decodeFrom(DiskBackend& disk, Record& record, std::string& error) {
    // Sector 63 is not read once sector 62 has failed, so disk.error() still speaks of the read
    // that went wrong. After a failure the record is a mix: its sectors may have changed while its
    // texts and format are those of the disk before, so callers must not show it. The entry is not
    // touched here; callers set it themselves.
    if (!ReadSector(disk, kFirstHiddenSector, record.sector62) ||
        !ReadSector(disk, kSecondHiddenSector, record.sector63)) {
        error = disk.error();
        return false;
    }
    record.texts = decodeRecord(record.sector62, record.sector63);
    record.format = disk.format();
    return true;
}

// The disks one SOURCE holds, each taken as it is found; for --save-sectors
// only the first is taken, after the walk, and the others are counted, for
// the sectors are saved only of a SOURCE that holds one.
class Disks final : public DiskVisitor {
public:
    using Take = std::function<void(FoundDisk&)>;
    // `source` and `line` are kept as references and must outlive this object. run() relies on
    // that: it assigns each new name to the same string, and progress() then shows the current one
    // without a new visitor.
    Disks(const std::string& source, ProgressLine& line, Take take, bool onlyFirst)
        : source_(source), line_(line), take_(std::move(take)), onlyFirst_(onlyFirst) {}

    // Has to run before each SOURCE. Otherwise the count from one archive would be added to the
    // next, and a SOURCE with a single image would be refused as holding several.
    void reset() {
        images = 0;
        first.reset();
    }
    // Without `onlyFirst_` the test ends at once and nothing is counted. With it, the count rises
    // on refused images too: for three images the answers are true, false, false and `images` ends
    // at 3, which is how run() learns that there was more than one.
    bool wants(std::string_view) override { return !onlyFirst_ || images++ == 0; }
    bool found(FoundDisk disk) override {
        // The progress line is wiped before the disk is taken, because taking it may print a
        // report or a message to the same terminal.
        line_.clear();
        // Moving the disk into `first` keeps it open after the walk, until run() knows whether it
        // was the only one. In the other case it is used at once and released when this call
        // returns, so a large archive does not hold its disks open together.
        if (onlyFirst_)
            first = std::move(disk);
        else
            take_(disk);
        return true;
    }
    bool progress(std::string_view entry, std::uint64_t done, std::uint64_t total) override {
        line_.update(entrySubject(source_, entry),
                     entry.empty() ? "looking through it" : "taking it out", done, total);
        return true;
    }

    std::size_t images = 0; // of an archive, when only the first is taken
    std::optional<FoundDisk> first;

private:
    const std::string& source_;
    ProgressLine& line_;
    Take take_;
    bool onlyFirst_;
};

// The arguments one at a time, GNU style: options and SOURCEs may mix, "--" ends the
// options, and "--save-sectors" and "--format" take the next argument as their value. The parse and
// the run read them alike, the run with nothing kept from the parse but the options.
class ArgumentReader {
public:
    explicit ArgumentReader(Arguments args) : args_(args) {}

    // The views point into the arguments themselves, so an Item is good only as long as those are.
    struct Item {
        std::string_view text;
        bool isSource = false;
        std::optional<std::string_view> next; // the argument taken with it as its value
    };

    // The next SOURCE or option, or false after the last.
    bool read(Item& item) {
        while (at_ < args_.size()) {
            // The whole Item is replaced, so a value taken with an earlier option cannot be
            // mistaken for one of this option.
            item = Item{.text = args_[at_++], .isSource = false, .next = std::nullopt};
            // An empty argument and a lone "-" are shorter than two characters and count as
            // SOURCEs. After "--" so does anything else: in "-- --json" the second argument is a
            // SOURCE named "--json".
            if (optionsEnded_ || item.text.size() < 2 || item.text[0] != '-') {
                item.isSource = true;
                return true;
            }
            if (item.text == "--") {
                optionsEnded_ = true;
                continue;
            }
            // The next argument is taken whatever it looks like: "--format --json" makes "--json"
            // the format's name, not an option. The form with "=" does not match here, so it takes
            // nothing extra. As the last argument the option is left without `next`, which
            // parseArguments() reports.
            if ((item.text == "--save-sectors" || item.text == "--format") && at_ < args_.size())
                item.next = args_[at_++];
            return true;
        }
        return false;
    }

private:
    Arguments args_;
    std::size_t at_ = 0;
    bool optionsEnded_ = false;
};

} // namespace

// The pointers lead into the strings of `args`, so those must outlive the list and stay unchanged
// while it is in use.
std::vector<const char*> argumentList(std::span<const std::string> args) {
    std::vector<const char*> list;
    list.reserve(args.size());
    for (const std::string& a : args)
        list.push_back(a.c_str());
    return list;
}

Parsed parseArguments(Arguments args) {
    Parsed p;
    ArgumentReader reader(args);
    for (ArgumentReader::Item item; reader.read(item);) {
        if (item.isSource) {
            // Only the number is kept. run() reads the names again from the arguments, and both
            // passes agree because they share ArgumentReader and its rules.
            ++p.options.sourceCount;
            continue;
        }
        const std::string a(item.text);
        // There are no short options, so one dash is always an error here; only the first letter
        // is quoted, "-abc" giving 'a'.
        if (!a.starts_with("--"))
            return usageError("invalid option -- '" + a.substr(1, 1) + "'");
        // Splits at the first "=", so a value may hold more of them: "--save-sectors=a=b" names
        // the file "a=b". Without one, find() gives npos and the name is the whole argument.
        const auto eq = a.find('=');
        const std::string name = a.substr(0, eq);
        const bool hasValue = eq != std::string::npos;
        if (name == "--save-sectors") {
            // Another FILE would silently stand for the first one.
            if (p.options.saveSectors)
                return usageError("option '--save-sectors' can be given only once");
            if (hasValue) {
                p.options.saveSectors = a.substr(eq + 1);
            } else if (item.next) {
                p.options.saveSectors = std::string(*item.next);
            } else {
                return usageError("option '--save-sectors' requires an argument");
            }
            // Catches both "--save-sectors=" and an empty argument after the option.
            if (p.options.saveSectors->empty())
                return usageError("option '--save-sectors' needs a file name");
            continue;
        }
        if (name == "--format") {
            if (!hasValue && !item.next)
                return usageError("option '--format' requires an argument");
            // The check above makes sure that `next` is set when there is no "=". A format given
            // again replaces the one before, unlike a repeated --save-sectors.
            const std::string value = hasValue ? a.substr(eq + 1) : std::string(*item.next);
            p.options.format = readFormatNamed(value);
            if (!p.options.format)
                return usageError("unknown format '" + value +
                                  "' for --format (the formats: " + readFormatList() + ")");
            continue;
        }
        // Points at the option to switch on and stays null for --help and --version. The switch
        // itself waits until a value such as "--json=1" has been refused.
        bool* flag = nullptr;
        if (name == "--json")
            flag = &p.options.json;
        else if (name == "--hex")
            flag = &p.options.hex;
        else if (name == "--sanitize")
            flag = &p.options.sanitize;
        else if (name != "--help" && name != "--version")
            return usageError("unrecognized option '" + a + "'");
        if (hasValue)
            return usageError("option '" + name + "' doesn't allow an argument");
        if (flag) {
            *flag = true;
        } else if (p.action == Parsed::Action::Run) {
            // The first of --help and --version wins, as with GNU tools.
            p.action = name == "--help" ? Parsed::Action::Help : Parsed::Action::Version;
        }
    }
    // Help and version skip the checks below, so "--help --json --hex" still prints the help.
    // Errors in single options were returned inside the loop, so "--help --bogus" is a usage
    // error.
    if (p.action != Parsed::Action::Run)
        return p;
    if (p.options.json && p.options.hex)
        return usageError("--hex cannot be combined with --json");
    // With no SOURCE the count is 0 and this passes: drive 80h is then the one disk whose sectors
    // are saved.
    if (p.options.saveSectors && p.options.sourceCount > 1)
        return usageError("--save-sectors takes a single SOURCE");
    if (p.options.format && p.options.sourceCount == 0)
        return usageError("--format is for a SOURCE; drive 80h is read as the disk it is");
    return p;
}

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
        // For U+E0001 the remainder is 0xD0001: its upper ten bits, 0x340, give the first unit
        // DB40, and its lower ten bits, 1, give DC01.
        appendJsonUnit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
    return true;
}

// A record's text, code page 1252, as a JSON string literal: straight from the code
// page, with no UTF-8 copy in between.
void appendJsonCp1252(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        // A plain char may be signed, and a byte from 0x80 up would then reach the table as a huge
        // number. As unsigned, 0x80 is looked up as the euro sign, U+20AC.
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
            // Moves on by a single byte, so decoding can pick up again at the next one: "a", a
            // stray 0xFF and "b" give "a", U+FFFD, "b". The step also keeps the loop from standing
            // still on bad input.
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

void appendReport(std::string& out, std::string_view source, const Record& record, bool hex,
                  bool sanitized) {
    out += "Source          ";
    // A path may hold arbitrary bytes, so it is escaped before it can reach the terminal.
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
        // A blank line marks a change of panel from the row before, so the rows of one panel must
        // lie together in kFields; a panel split in two would show as two groups. The test for the
        // first row comes first, as it has no row before it.
        if (i == 0 || row.panel != kFields[i - 1].panel)
            out += '\n';
        // Taken after the blank line is added, so that padTo() measures this line alone.
        const std::size_t lineStart = out.size();
        out += row.caption;
        padTo(out, lineStart, kCaptionColumn);
        appendTerminalText(out, record.texts[index(row.field)]);
        if (hex) {
            padTo(out, lineStart, kCaptionColumn + kTextColumn);
            out += ' ';
            // `sanitized` hides only the bytes. The text above is printed as the record holds it,
            // so the caller must have replaced it already, as run() does; setting the flag alone
            // would still show the numbers.
            appendHexBytes(out, record, row.field, sanitized && isHiddenBySanitize(row.field));
        }
        out += '\n';
    }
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
        // The name goes between the quotes without escaping, so field names must hold no quote,
        // backslash or control character.
        out += fieldName(f);
        out += "\":";
        // The record's texts are in code page 1252, unlike the source and entry above, so they
        // need the other writer; read as UTF-8, their accented letters would turn into U+FFFD.
        appendJsonCp1252(out, record.texts[index(f)]);
    }
    out += "}\n";
}

bool readSource(const std::string& path, Record& record, std::string& error,
                std::optional<Format> format, DeviceOpener opener) {
    auto options = images::sourceOptions(format);
    options.deviceOpener = opener;
    FoundDisk first;
    if (!openFirstDisk(path, first, error, options))
        return false;
    record.entry = first.entry;
    // The archive opened and an image was found, but that image could not be opened. The reason is
    // then with the found disk and not in `error`, and is given with the entry's name in front.
    if (!first.disk) {
        error = entrySubject(record.entry, first.error);
        return false;
    }
    return decodeFrom(*first.disk, record, error);
}

int run(Arguments args, std::FILE* out, std::FILE* err, DeviceOpener opener) {
    // The lookup is wrapped in a function so that drive 80h is sought only when no SOURCE was
    // named.
    return run(
        args, out, err, [opener] { return biosDrive80(opener); }, opener);
}

int run(Arguments args, std::FILE* out, std::FILE* err, const DriveLookup& drive80,
        DeviceOpener opener) {
    const Parsed parsed = parseArguments(args);
    Output output(out);
    switch (parsed.action) {
    case Parsed::Action::Help:
        output.put(kHelp);
        return output.finish(err) ? 0 : 1;
    case Parsed::Action::Version:
        output.put(std::string(kProgram) + " (Vandrelle) " + std::string(kVersion) + "\n");
        return output.finish(err) ? 0 : 1;
    case Parsed::Action::UsageError:
        // The message quotes the argument, which may be any bytes.
        put(err, std::string(kProgram) + ": " + terminalBytes(parsed.message) + "\n" + usageHint());
        return 2;
    case Parsed::Action::Run:
        break;
    }
    const Options& o = parsed.options;
    int status = 0;
    // Written out past kFlushAt; the room beyond it takes the report that crosses the
    // mark, so the buffer is made once and never grows.
    std::string buffer;
    buffer.reserve(kFlushAt + kFlushAt / 4);
    std::string error;
    // One record serves the whole run, so whatever a disk does not set would remain from the one
    // before; `take` sets the entry for that reason.
    Record record;
    bool first = true;

    // What was printed so far goes out ahead of a line on stderr.
    const auto tell = [&](std::string_view subject, std::string_view reason) {
        output.put(buffer);
        buffer.clear();
        output.flush();
        reportFailure(err, subject, reason);
    };
    // Differs from `tell` in the exit status alone. A disk without a maker's record is only told
    // of, and the run can still end with 0.
    const auto fail = [&](std::string_view subject, std::string_view reason) {
        tell(subject, reason);
        status = 1;
    };
    // A record read: shown, then saved when asked.
    const auto show = [&](std::string_view source) {
        // Done before either form of output, so both show the replacement. The sectors keep their
        // bytes, on which the presence test and saveSectors() still depend.
        if (o.sanitize) {
            for (const Field f : kSanitizedFields)
                record.texts[index(f)] = kHidden;
        }
        if (o.json) {
            appendJsonLine(buffer, source, record);
        } else {
            if (!first)
                buffer += '\n';
            appendReport(buffer, source, record, o.hex, o.sanitize);
        }
        first = false;
        // The report stays as callers expect it; the note goes beside it.
        if (const auto presence = recordPresence(record.sector62, record.sector63);
            presence != RecordPresence::Present)
            tell(entrySubject(source, record.entry), absenceText(presence));
        if (buffer.size() >= kFlushAt) {
            output.put(buffer);
            buffer.clear();
        }
        std::string why;
        if (o.saveSectors && !saveSectors(*o.saveSectors, record, why))
            fail(*o.saveSectors, why);
    };

    if (o.sourceCount == 0) {
        // The result is used at once, so the lookup must never give null: a drive that cannot be
        // read has to come back as a disk whose reads fail and whose error() says why.
        const auto disk = drive80();
        const std::string source = subjectOf(*disk);
        if (decodeFrom(*disk, record, error)) {
            show(source);
        } else {
            // The user named no disk, so say which one was tried and what else works.
            const std::string subject =
                disk->path().empty() ? source : source + " (" + std::string(kBiosDrive80Name) + ")";
            fail(subject, error + "; " + std::string(kOtherSources));
        }
    }
    // One path buffer for all: it grows to the longest name and no further.
    std::string source;
    // A disk a SOURCE holds, read and shown, or its failure told.
    const auto take = [&](FoundDisk& disk) {
        // Set before the outcome is known, because show() names the entry too. A failure sets the
        // status and the walk goes on to the next image.
        record.entry = disk.entry;
        if (disk.disk && decodeFrom(*disk.disk, record, error))
            show(disk.source);
        else
            fail(entrySubject(disk.source, disk.entry), disk.disk ? error : disk.error);
    };
    // A stream with no descriptor behind it gives -1; isatty() is then not asked and the line
    // counts as not on a terminal.
    const int errFd = ::fileno(err);
    ProgressLine line(err, errFd >= 0 && ::isatty(errFd) == 1, ProgressLine::columnsOf(errFd));
    Disks disks(source, line, take, o.saveSectors.has_value());
    SourceOptions options = images::sourceOptions(o.format);
    options.deviceOpener = opener;
    ArgumentReader reader(args);
    for (ArgumentReader::Item item; reader.read(item);) {
        if (!item.isSource)
            continue;
        source.assign(item.text);
        disks.reset();
        const bool walked = forEachDisk(source, disks, error, options);
        line.clear();
        // Set only with --save-sectors. With two images in an archive neither is shown or saved,
        // and the user is asked to name one. If the walk broke off, the single image found so far
        // is not taken either, as others might have followed; the reason is told below.
        if (disks.first) {
            if (disks.images > 1)
                fail(source, "it holds " + std::to_string(disks.images) +
                                 " disk images: name the one to save the sectors of as " + source +
                                 "//ENTRY");
            else if (walked)
                take(*disks.first);
        }
        if (!walked)
            fail(source, error);
    }
    // Writes what is left below the kFlushAt mark. If any output was lost, finish() says so and
    // the status is 1, even when each SOURCE was read.
    output.put(buffer);
    return output.finish(err) ? status : 1;
}

} // namespace vandrelle::dump
