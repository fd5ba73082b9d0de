// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// vandrelle-dump's command line: its options, its help, and the SOURCEs it names.

#include "dump.h"

#include <string>

namespace vandrelle::dump {

namespace {

// The options, in the order of kOptions.
enum class Opt : std::size_t { Json, Hex, Sanitize, SaveSectors, Format };

// An entry's index is its Opt value: parseArguments casts item.option straight to Opt, so swapping
// two rows would make one option set another's field. Names are written without their dashes.
// --help and --version appear in kHelp but have no row here and no Opt value.
constexpr cmdline::Option kOptions[] = {
    {.name = "json"},
    {.name = "hex"},
    {.name = "sanitize"},
    // Another FILE would silently stand for the first one.
    {.name = "save-sectors", .takesValue = true, .once = true},
    {.name = "format", .takesValue = true},
};

// It is constexpr so that the static_assert below can compare each enumerator with its row while
// compiling.
constexpr bool listedAs(Opt o, std::string_view name) {
    return kOptions[static_cast<std::size_t>(o)].name == name;
}
// The size check catches what the name checks cannot: a sixth row added at the end would leave all
// five names matching but have no Opt value. A new option needs a row, an enumerator, a listedAs
// term, the new count, a case in parseArguments and its lines in kHelp.
static_assert(std::size(kOptions) == 5 && listedAs(Opt::Json, "json") &&
                  listedAs(Opt::Hex, "hex") && listedAs(Opt::Sanitize, "sanitize") &&
                  listedAs(Opt::SaveSectors, "save-sectors") && listedAs(Opt::Format, "format"),
              "kOptions lists the options in the order of Opt");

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
  -h, --help               display this help and exit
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

} // namespace

// The result holds bare pointers, so the strings in args must outlive it and stay unchanged while
// it is used. The program name goes in without its length, so its text must end in a null
// character.
std::vector<const char*> argumentList(std::span<const std::string> args) {
    return cmdline::argumentList(kProgram.data(), args);
}

// Works in two stages: the loop records options one at a time, then the checks after it judge
// combinations, which may come in any order on the command line.
Parsed parseArguments(Arguments args) {
    Parsed p;
    Options& o = p.options;
    cmdline::OptionReader reader(kOptions, args);
    for (cmdline::Item item; reader.next(item);) {
        if (item.kind == cmdline::Item::Kind::Operand) {
            // Operands are only counted here, for the checks below; Sources reads the arguments
            // again to give their text.
            ++o.sourceCount;
            continue;
        }
        switch (static_cast<Opt>(item.option)) {
        case Opt::Json:
            o.json = true;
            break;
        case Opt::Hex:
            o.hex = true;
            break;
        case Opt::Sanitize:
            o.sanitize = true;
            break;
        case Opt::SaveSectors:
            if (item.text.empty())
                reader.fail("option '--save-sectors' needs a file name");
            o.saveSectors = std::string(item.text);
            break;
        case Opt::Format:
            // Each occurrence overwrites the last, so of several --format options the final one
            // read stands.
            o.format = cmdline::readFormatValue(reader, item.text);
            break;
        }
    }
    p.action = reader.action();
    p.message = reader.message();
    // Any outcome other than Run is returned as the reader gave it, so the combination checks
    // cannot replace its message with their own.
    if (p.action != Parsed::Action::Run)
        return p;
    // Changes p itself and returns a copy, which still carries the options read so far. The first
    // check that fails decides the message: --json --hex --save-sectors=F a b reports --hex with
    // --json, not the two SOURCEs.
    const auto fail = [&p](std::string message) {
        p.action = Parsed::Action::UsageError;
        p.message = std::move(message);
        return p;
    };
    if (o.json && o.hex)
        return fail("--hex cannot be combined with --json");
    // Zero sources pass, since the sectors of drive 80h can be saved too.
    if (o.saveSectors && o.sourceCount > 1)
        return fail("--save-sectors takes a single SOURCE");
    if (o.format && o.sourceCount == 0)
        return fail("--format is for a SOURCE; drive 80h is read as the disk it is");
    return p;
}

// kHelp is local to this file, so callers reach the help text through here. Only the action and
// message are passed on, not the options.
std::optional<int> answer(const Parsed& parsed, std::FILE* out, std::FILE* err) {
    return cmdline::answer(parsed.action, parsed.message, kProgram, kHelp, out, err);
}

// Uses the same table as parseArguments, so both passes tell options from operands alike.
Sources::Sources(Arguments args) : reader_(kOptions, args) {}

// Gives one operand a call and skips options: for --json a.img b.img it yields a.img, then b.img,
// then false. On false, source keeps its former value.
bool Sources::next(std::string_view& source) {
    for (cmdline::Item item; reader_.next(item);) {
        if (item.kind == cmdline::Item::Kind::Operand) {
            // No copy is made, so the text must outlive item, which ends with this call.
            source = item.text;
            return true;
        }
    }
    return false;
}

} // namespace vandrelle::dump
