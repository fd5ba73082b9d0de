// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// vandrelle-dump run as a program, on images and dumps built in the test.

#include "../sectors/record_texts.h"
#include "../sectors/sector_builder.h"
#include "../sectors/temp_dir.h"
#include "tests/support/case_name.h"

#include "sectors/fields.h"
#include "sectors/format.h"
#include "text/cp1252.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts the built dump tool as a child process on small disk images and sector dumps made in a
// temporary directory, then checks its exit status, its two output streams and the files it leaves
// behind. runTool does the launching and hands back a Result; the SIGTERM test forks by itself,
// because it has to trace the child. JSON output goes through a strict little parser and is
// compared as ordered key and value pairs, while the report for people is compared as text. Exit
// status 0 stands for success, 1 for a source or an output that failed, 2 for a wrong command
// line.
extern char** environ;

namespace vandrelle {
namespace {

namespace fs = std::filesystem;
using test::entriesOf;
using test::SectorBuilder;
using test::slurp;
using test::TempDir;

// What a finished run left. A status of -1 means that the tool never started, as no exit code or
// signal can give that value.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Where the tool's standard output goes.
enum class Stdout { Captured, FullDisk, Closed, Discarded };

// How to start the tool. The defaults capture the output and set no size limit, so a test names
// just the member it changes, as in {.out = Stdout::Closed}.
struct Launch {
    Stdout out = Stdout::Captured;
    rlim_t fileSizeLimit = RLIM_INFINITY; // bytes, as ulimit -f sets it
};

// The limit a spawned child inherits, lifted again once it has started.
class FileSizeLimit {
public:
    // Limits belong to the whole process, so the test program itself is under the lowered limit
    // while this object lives. Keep its scope down to the spawn, or the test's own file writes can
    // fail too.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit lowered = previous_;
        // Just the soft limit goes down. The hard limit stays as it was, since an unprivileged
        // process could not raise it again and the destructor's restore would fail.
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &previous_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
};

// Runs the tool to its end and collects what it wrote. Output goes to files and not to pipes, so a
// long report cannot fill a pipe and block the child while the parent waits for it. The files lie
// in a TempDir of their own, which keeps them out of the directory listings that the tests
// compare.
Result runTool(const std::vector<std::string>& args, const Launch& how = {}) {
    TempDir io;
    const std::string outPath = io.file("out"), errPath = io.file("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    switch (how.out) {
    case Stdout::Captured:
        // File actions are only recorded here; the child carries them out in this order, between
        // its creation and the exec.
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        break;
    case Stdout::FullDisk:
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
        break;
    case Stdout::Closed:
        // Standard output stays closed even though standard error is opened next: if that open
        // gets the free descriptor 1, the spawn moves it to 2 and closes 1 again.
        posix_spawn_file_actions_addclose(&actions, 1);
        break;
    case Stdout::Discarded:
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        break;
    }
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // posix_spawn wants pointers to writable characters, so argv points into `program` and
    // `copies`. Both must live, and `copies` must not grow, until the spawn has returned.
    std::vector<char*> argv;
    std::string program = VANDRELLE_DUMP_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (auto& a : copies)
        argv.push_back(a.data());
    // The argument list ends at a null pointer; without it the spawn would read past the vector.
    argv.push_back(nullptr);
    pid_t pid;
    Result r;
    int spawned = 0;
    {
        // The inner block ends the limit right after the spawn. The child keeps the limits it was
        // created with, so lifting the parent's does not change the child's.
        const FileSizeLimit limit(how.fileSizeLimit);
        spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number instead of setting errno. `pid` has no value in this
    // case, so the function must leave before the wait.
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << program;
        return r;
    }
    int ws = 0;
    // A signal to the test program can interrupt the wait; only that error is tried again.
    while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    // A death by signal is given as a shell gives it, 128 plus the signal's number: SIGTERM (15)
    // becomes 143, which cannot be taken for one of the exit codes 0, 1 and 2 that the tests
    // expect.
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    // With Stdout::Captured alone did the child write this file. Tests that send the output
    // elsewhere look at `status` and `err` and leave `out` alone.
    r.out = slurp(outPath);
    r.err = slurp(errPath);
    return r;
}

// Splits at newlines and drops them. "a\nb\n" gives two lines, not three, since the last newline
// starts no further line; blank lines in between are kept, and empty text gives an empty vector.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// A flat JSON object of string values, in key order. Fails the test on
// anything else, so malformed output shows.
using JsonObject = std::vector<std::pair<std::string, std::string>>;

// Reads one string literal that starts at s[i] and appends its decoded text to `out`. On success
// `i` stands just past the closing quote, where parseJsonLine looks for a colon, comma or brace.
// On failure `i` stays near the fault, for the message, and `out` may hold a part of the text.
bool parseJsonString(const std::string& s, std::size_t& i, std::string& out) {
    // Reading at i == s.size() is allowed for a const std::string and gives a null character, so a
    // line that ends too early fails here.
    if (s[i] != '"')
        return false;
    for (++i; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            ++i;
            return true;
        }
        // DEL (0x7F) and the bytes of the C1 controls pass this check, since JSON allows them raw.
        // A test that wants those escaped has to look at the raw line.
        if (static_cast<unsigned char>(c) < 0x20)
            return false; // raw control characters are not allowed in JSON
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        // A backslash as the last character has nothing to escape: the literal is cut short.
        if (++i >= s.size())
            return false;
        switch (s[i]) {
        case '"':
            out.push_back('"');
            break;
        case '\\':
            out.push_back('\\');
            break;
        case '/':
            out.push_back('/');
            break;
        case 'b':
            out.push_back('\b');
            break;
        case 'f':
            out.push_back('\f');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'u': {
            // `i` is on the 'u', and the four digits are at i + 1 to i + 4, so s[i + 4] must
            // exist.
            if (i + 4 >= s.size())
                return false;
            auto cp = static_cast<char32_t>(std::stoul(s.substr(i + 1, 4), nullptr, 16));
            // Leaves `i` on the last digit; the loop's own ++i then steps past the escape.
            i += 4;
            // A surrogate pair stands for one code point beyond U+FFFF.
            if (cp >= 0xD800 && cp < 0xDC00) {
                if (s.compare(i + 1, 2, "\\u") != 0 || i + 6 >= s.size())
                    return false;
                const auto low = static_cast<char32_t>(std::stoul(s.substr(i + 3, 4), nullptr, 16));
                if (low < 0xDC00 || low > 0xDFFF)
                    return false;
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 6;
            }
            appendUtf8(out, cp);
            break;
        }
        default:
            return false;
        }
    }
    // The text ran out before a closing quote.
    return false;
}

// Parses a whole line into pairs, in the order printed. The line must not be empty, as front()
// needs a character. Nothing is sorted or merged, so comparing the result with an expected object
// also catches a key that is out of order or printed twice.
JsonObject parseJsonLine(const std::string& line) {
    JsonObject obj;
    std::size_t i = 0;
    EXPECT_EQ(line.front(), '{');
    ++i;
    while (i < line.size() && line[i] != '}') {
        std::string key, value;
        // The order of the three tests matters: each one moves `i` on for the next, and the colon
        // is stepped over as it is compared.
        if (!parseJsonString(line, i, key) || line[i++] != ':' ||
            !parseJsonString(line, i, value)) {
            ADD_FAILURE() << "malformed JSON near " << i << ": " << line;
            return obj;
        }
        obj.emplace_back(key, value);
        if (line[i] == ',')
            ++i;
    }
    // `i` must be on the closing brace and the brace must be the last character, so text after the
    // object, or a missing brace, fails the test.
    EXPECT_EQ(i + 1, line.size()) << line;
    return obj;
}

// `record`: "absent" for the all-zero and all-0xFF sectors, "present" otherwise.
JsonObject expectedJson(const std::string& source, const std::string& format,
                        const std::vector<std::pair<Field, std::string>>& texts,
                        const std::string& record = "present") {
    // Builds the object a run should print: the three leading keys, then the fields in display
    // order whatever the order of `texts`. A field without a text is left out, which makes the
    // comparison fail if the tool prints it. Texts are given as code page 1252 bytes and
    // converted, since the output is UTF-8.
    JsonObject obj{{"source", source}, {"format", format}, {"record", record}};
    for (const Field f : kDisplayStageOrder) {
        for (const auto& [field, text] : texts) {
            if (field == f)
                obj.emplace_back(std::string(fieldName(f)), cp1252ToUtf8(text));
        }
    }
    return obj;
}

// Gives the first match. A missing key fails the test but returns an empty string, so the caller's
// remaining checks still run.
std::string valueOf(const JsonObject& obj, std::string_view key) {
    for (const auto& [k, v] : obj) {
        if (k == key)
            return v;
    }
    ADD_FAILURE() << "no key " << key;
    return {};
}

// --- the record as JSON -----------------------------------------------------------

struct UniformImage {
    const char* name;
    std::uint8_t fill;
    bool dump;
    // Points at a list that the helper returns by reference and that is not copied here, so the
    // list must outlive the registered cases.
    const std::vector<std::pair<Field, std::string>>* expected;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in its
// messages; without it a failure would show the struct's raw bytes.
void PrintTo(const UniformImage& c, std::ostream* os) {
    *os << c.name;
}

class DumpUniform : public ::testing::TestWithParam<UniformImage> {};

// Both sectors hold one repeated byte, so each field is decoded from the same filler. The texts
// are still expected in full although "record" says "absent": the absence is reported beside the
// decode and does not replace it.
TEST_P(DumpUniform, JsonGivesTheRecordsTexts) {
    const auto& c = GetParam();
    TempDir dir;
    const SectorBuilder s(c.fill);
    const std::string path = c.dump ? dir.write("two.bin", test::twoSectorDump(s, s))
                                    : dir.write("disk.img", test::diskImage(s, s, 64 * 512));
    const Result r = runTool({"--json", path});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto out = lines(r.out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(parseJsonLine(out[0]),
              expectedJson(path, c.dump ? "dump" : "raw", *c.expected, "absent"));
}

INSTANTIATE_TEST_SUITE_P(
    Dump, DumpUniform,
    ::testing::Values(UniformImage{"AllZeroImage", 0x00, false, &test::allZeroTexts()},
                      UniformImage{"AllFFImage", 0xFF, false, &test::allFFTexts()},
                      UniformImage{"AllZeroDump", 0x00, true, &test::allZeroTexts()},
                      UniformImage{"AllFFDump", 0xFF, true, &test::allFFTexts()}),
    test::ByName{});

// The note's text after the source's name, shared by the tests that compare standard error
// exactly.
const std::string kNoRecordZero =
    "sectors 62 and 63 are empty (all zero): this disk holds no maker's record";
const std::string kNoRecordFF =
    "sectors 62 and 63 are empty (all 0xFF): this disk holds no maker's record";

// --- a disk that holds no record ---------------------------------------------------

struct PresenceCase {
    const char* name;
    SectorBuffer s62;
    SectorBuffer s63;
    bool dump;
    // Decides the expected "record" value, the note on standard error and the report's first line
    // together.
    const char* fill; // "all zero", "all 0xFF"; null for a record
};

void PrintTo(const PresenceCase& c, std::ostream* os) {
    *os << c.name;
}

class DumpPresence : public ::testing::TestWithParam<PresenceCase> {
protected:
    std::string write(const TempDir& dir) const {
        const auto& c = GetParam();
        return c.dump ? dir.write("two.bin", test::twoSectorDump(c.s62, c.s63))
                      : dir.write("disk.img", test::diskImage(c.s62, c.s63));
    }
    // The whole of standard error for this case. It is empty when there is a record, so comparing
    // with it also proves that no other warning was printed.
    std::string note(const std::string& path) const {
        const char* fill = GetParam().fill;
        if (fill == nullptr)
            return "";
        return "vandrelle-dump: " + path + ": sectors 62 and 63 are empty (" + fill +
               "): this disk holds no maker's record\n";
    }
};

// The decode is printed as ever and the exit status stays 0: the read worked.
TEST_P(DumpPresence, JsonSaysWhetherThereIsARecord) {
    TempDir dir;
    const std::string path = write(dir);
    const Result r = runTool({"--json", path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, note(path));
    const auto out = lines(r.out);
    ASSERT_EQ(out.size(), 1u);
    const JsonObject obj = parseJsonLine(out[0]);
    ASSERT_GE(obj.size(), 3u);
    EXPECT_EQ(obj[1].first, "format");
    // Checked by position, because "source", "format" and "record" must come before the fields.
    EXPECT_EQ(obj[2], (std::pair<std::string, std::string>("record", GetParam().fill ? "absent"
                                                                                     : "present")));
    // Every field of the display order is there in each case, with a record or without one.
    EXPECT_EQ(obj.size(), 3 + kDisplayStageOrder.size());
}

TEST_P(DumpPresence, ReportSaysSoOnItsFirstLine) {
    TempDir dir;
    const std::string path = write(dir);
    const Result r = runTool({path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, note(path));
    const char* fill = GetParam().fill;
    const std::string format = GetParam().dump ? "dump" : "raw";
    // The remark goes inside the brackets with the format: a record gives "(raw)", an empty disk
    // "(raw; no maker's record: sectors 62 and 63 are all zero)".
    EXPECT_EQ(lines(r.out).at(0),
              "Source          " + path + " (" + format +
                  (fill ? std::string("; no maker's record: sectors 62 and 63 are ") + fill
                        : std::string()) +
                  ")");
}

SectorBuffer filled(std::uint8_t fill) {
    return SectorBuilder(fill);
}
// A uniform sector with a single byte changed, for the cases that lie right beside an empty disk.
SectorBuffer filledBut(std::uint8_t fill, std::size_t at, std::uint8_t value) {
    return SectorBuilder(fill).put(at, {value});
}

// The record is absent only when both sectors hold the same filler. The near misses change the
// first byte of sector 62 or the last byte of sector 63, the two far ends, so a check that skips a
// sector or stops a byte early fails here.
INSTANTIATE_TEST_SUITE_P(
    Dump, DumpPresence,
    ::testing::Values(
        PresenceCase{"AllZeroImage", filled(0), filled(0), false, "all zero"},
        PresenceCase{"AllZeroDump", filled(0), filled(0), true, "all zero"},
        PresenceCase{"AllFFImage", filled(0xFF), filled(0xFF), false, "all 0xFF"},
        PresenceCase{"AllFFDump", filled(0xFF), filled(0xFF), true, "all 0xFF"},
        PresenceCase{"ZeroButLastByteOf63", filled(0), filledBut(0, 511, 0x01), false, nullptr},
        PresenceCase{"ZeroButFirstByteOf62", filledBut(0, 0, 0x20), filled(0), true, nullptr},
        PresenceCase{"FFButFirstByteOf62", filledBut(0xFF, 0, 0xFE), filled(0xFF), false, nullptr},
        PresenceCase{"FFButLastByteOf63", filled(0xFF), filledBut(0xFF, 511, 0x00), true, nullptr},
        // Each sector empty, but in the other pattern: nobody's partitioning looks so.
        PresenceCase{"ZeroThenFF", filled(0), filled(0xFF), false, nullptr},
        PresenceCase{"ARecord", SectorBuilder().text(0, "Vandrelle 4100 Tower"),
                     SectorBuilder().put(238, {1}), false, nullptr}),
    test::ByName{});

// A record with the awkward cases: capacities in both units, the one-half
// sign, a control byte, an undefined code page byte, JSON's own specials.
struct Fixture {
    SectorBuffer s62;
    SectorBuffer s63;
};

// The bytes behind the expected texts of the JSON and report tests; a change here has to be
// followed in their tables. The model's name holds an escape character and the CPU's a quote and a
// backslash, so one record tries the escaping of both outputs.
Fixture awkwardRecord() {
    SectorBuilder s62, s63;
    // Numbers are stored low byte first. FF 03 at 0x050 is 1023 cylinders; with 16 heads, 63
    // sectors and 512 bytes that makes 527,966,208 bytes, shown as 527.97 MB. 6C 02 at 0x058 is
    // 620 cylinders; with 64 heads and 63 sectors it makes 1,279,918,080 bytes, shown as 1.28 GB.
    s62.text(0x000, "QL\x1B[2J")
        .text(0x019, "MFG-0042")
        .put(0x050, {0xFF, 0x03, 16, 63})
        .put(0x058, {0x6C, 0x02, 64, 63})
        .put(0x06F, {200, 0})
        .put(0x07F, {0xF0, 0x00})
        .text(0x062, "486 \"DX\\2\"")
        .put(0x081, {'3', 0xAB, ' ', '1', '.', '4', '4'})
        .text(0x090, "NONE")
        .put(0x0B8, {'V', 0x81, 'G', 0x9D, 'A', 0x80})
        .put(0x104, {0xF8, 0x03})
        .text(0x187, "SN123456789")
        .put(0x1A0, {0x00, 0x01});
    // These go into sector 63, whose offsets start again at 0. The byte at 0x0EE is offset 238,
    // the one that other cases set to 1 for a BIOS type.
    s63.text(0x003, "Hayes\x7F")
        .put(0x045, {0x01, 0xE8})
        .put(0x0EE, {2})
        .text(0x0EF, "1996-03-14")
        .put(0x1DF, {0x05});
    return {s62, s63};
}

// Checks the same output twice: decoded, to see that each text is exact, and raw, to see how the
// special characters were written. The decoded form alone could not tell an escaped control from a
// raw one that the parser lets through.
TEST(DumpJson, EdgeCasesAndEscaping) {
    TempDir dir;
    const auto rec = awkwardRecord();
    const std::string path = dir.write("disk.img", test::diskImage(rec.s62, rec.s63));
    const Result r = runTool({"--json", path});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto out = lines(r.out);
    ASSERT_EQ(out.size(), 1u);
    const auto obj = parseJsonLine(out[0]);
    // Some texts differ from their bytes. 01 E8 is the 16-bit 0xE801, shown sign-extended as
    // FFFFE801. 00 01 is 0x0100, so 256 KB. "NONE" becomes "Not Installed". The floppy's 0xAB
    // becomes the one-half sign, though code page 1252 has another character there. 0x81 and 0x9D,
    // undefined in that code page, become U+0081 and U+009D, while 0x80 is the euro sign.
    const std::pair<const char*, std::string> rows[] = {
        {"LModel", "QL\x1B[2J"},
        {"LMfgNumber", "MFG-0042"},
        {"LHD1", "527.97 MB"},
        {"LHD2", "1.28 GB"},
        {"LCyl", "1023"},
        {"LSpeed", "200 MHz"},
        {"LRAM", "16 MB"},
        {"LCPU", "486 \"DX\\2\""},
        {"LFloppy1", "3\u00BD 1.44"},
        {"LFloppy2", "Not Installed"},
        {"LVideoCard", "V\u0081G\u009DA\u20AC"},
        {"LSerialPort1", "03F8 (COM1)"},
        {"LCacheMemory", "256 KB"},
        {"LModem", "Hayes\x7F"},
        {"LModemAddr", "FFFFE801"},
        {"LBIOSType", "Award"},
        {"LMfgTime", "1996-03-14"},
        {"LZip1", "IOMega ZIP 100"},
    };
    for (const auto& [key, text] : rows)
        EXPECT_EQ(valueOf(obj, key), text) << key;
    // Controls are escaped, never written raw.
    EXPECT_NE(out[0].find("\\u001b[2J"), std::string::npos);
    EXPECT_NE(out[0].find("\\u007f"), std::string::npos);
    EXPECT_NE(out[0].find("\\u0081"), std::string::npos);
    // Looks at every byte, so a raw control in a field that the table does not name is found too.
    for (std::size_t i = 0; i < out[0].size(); ++i) {
        const auto b = static_cast<unsigned char>(out[0][i]);
        EXPECT_FALSE(b < 0x20 || b == 0x7F) << "raw control at " << i;
        // UTF-8 writes U+0080 to U+00BF as 0xC2 and a second byte equal to the code point. The C1
        // controls end at 0x9F, so 0xA0 and up is text: the one-half sign, C2 BD, passes.
        if (b == 0xC2 && i + 1 < out[0].size()) {
            EXPECT_GE(static_cast<unsigned char>(out[0][i + 1]), 0xA0) << "raw C1 control at " << i;
        }
    }
}

// --- the report for people ---------------------------------------------------------

TEST(DumpReport, FollowsThePanelsAndShowsControlsVisibly) {
    TempDir dir;
    const auto rec = awkwardRecord();
    const std::string path = dir.write("disk.img", test::diskImage(rec.s62, rec.s63));
    const Result r = runTool({path});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char c : r.out) {
        // A newline is the one control byte the report may hold. The assertion stops at the first
        // other one, as the rest of the output would tell no more.
        const auto b = static_cast<unsigned char>(c);
        ASSERT_FALSE((b < 0x20 && b != '\n') || b == 0x7F) << "raw control byte " << int(b);
    }
    // C2 81 is U+0081 in UTF-8, which the loop above does not catch because both bytes are over
    // 0x7F.
    EXPECT_EQ(r.out.find("\xC2\x81"), std::string::npos);
    EXPECT_NE(r.out.find("QL\\u{1b}[2J"), std::string::npos);
    EXPECT_NE(r.out.find("V\\u{81}G\\u{9d}A\u20AC"), std::string::npos);
    EXPECT_NE(r.out.find("Hayes\\u{7f}"), std::string::npos);
    // A backslash from the disk is doubled, so no text can pass for an escape.
    EXPECT_NE(r.out.find("486 \"DX\\\\2\""), std::string::npos);
    EXPECT_NE(r.out.find("3\u00BD 1.44"), std::string::npos);

    // Captions in the window's panel order, the capacity lines right under
    // "Hard Drive" without captions.
    const char* captions[] = {"Model",
                              "Motherboard",
                              "Mfg's Number",
                              "Mfg Time",
                              "Serial Number",
                              "Format Number",
                              "CPU",
                              "Speed",
                              "RAM",
                              "Cache Memory",
                              "DOS Version",
                              "BIOS Type",
                              "Keyboard",
                              "Case Type",
                              "Media Select",
                              "Scanner",
                              "Remote",
                              "Video Card",
                              "Video Memory",
                              "Sound Card",
                              "Sound IRQ",
                              "Modem",
                              "Comm Port",
                              "Comm Addr",
                              "Modem IRQ",
                              "Serial Port 1",
                              "Serial Port 2",
                              "Serial Port 3",
                              "Serial Port 4",
                              "TV Card",
                              "Radio Card",
                              "Network Card",
                              "Parallel Port 1",
                              "Parallel Port 2",
                              "Parallel Port 3",
                              "Hard Drive",
                              "",
                              "",
                              "Type",
                              "Cyl",
                              "HD",
                              "Pre",
                              "LZ",
                              "Sec",
                              "Floppy A:",
                              "Floppy B:",
                              "CD-ROM 1",
                              "CD-ROM 2",
                              "Zip Drive 1",
                              "Zip Drive 2"};
    // Leaves the 50 captioned and capacity rows, without the Source line and the blank ones. The
    // newline count at the end gets those back: 64 newlines less 50 rows is 14, one for the Source
    // line and 13 for the blank lines.
    std::vector<std::string> rows;
    for (const auto& line : lines(r.out)) {
        if (!line.empty() && !line.starts_with("Source"))
            rows.push_back(line);
    }
    // Has to be an assertion: the loop below indexes `captions` by row, and a longer report would
    // read past its end.
    ASSERT_EQ(rows.size(), std::size(captions));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string caption = captions[i];
        // The added space makes the caption end there, so a longer word that starts the same does
        // not match. An empty caption matches any row; the two capacity rows are checked by their
        // text further down.
        EXPECT_TRUE(rows[i].starts_with(caption + (caption.empty() ? "" : " "))) << rows[i];
    }
    const auto hd = std::find_if(rows.begin(), rows.end(),
                                 [](const auto& l) { return l.starts_with("Hard Drive"); });
    ASSERT_NE(hd, rows.end());
    // hd is an iterator into `rows`, so hd[1] and hd[2] are the two rows after "Hard Drive". The
    // row count asserted above leaves room for them.
    EXPECT_NE(hd[1].find("527.97 MB"), std::string::npos);
    EXPECT_NE(hd[2].find("1.28 GB"), std::string::npos);
    // Thirteen panels, each after a blank line.
    EXPECT_EQ(static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n')) - rows.size(),
              1u + 13u);
}

// Each row names its sector and offset before the bytes, so the expected strings follow the
// offsets in awkwardRecord. A field with no bytes on the disk says "[fixed text]" instead.
TEST(DumpReport, HexShowsTheBytesEachTextCameFrom) {
    TempDir dir;
    const auto rec = awkwardRecord();
    const std::string path = dir.write("disk.img", test::diskImage(rec.s62, rec.s63));
    const Result r = runTool({"--hex", path});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::pair<const char*, const char*> rows[] = {
        {"Model ", "[62 @0x000] 51 4C 1B 5B 32 4A 00"},
        {"RAM ", "[62 @0x07F] F0 00"},
        {"Comm Addr ", "[63 @0x045] 01 E8"},
        {"Zip Drive 1 ", "[63 @0x1DF] 05"},
        {"Type ", "[fixed text]"},
        {"Zip Drive 2 ", "[fixed text]"},
        {"Hard Drive ", "[62 @0x034]"},
    };
    const auto all = lines(r.out);
    for (const auto& row : rows) {
        const std::string caption = row.first, hex = row.second;
        const auto line = std::find_if(all.begin(), all.end(),
                                       [&](const auto& l) { return l.starts_with(caption); });
        ASSERT_NE(line, all.end()) << caption;
        EXPECT_NE(line->find(hex), std::string::npos) << *line;
    }
    // The first capacity line shows drive 1's whole record.
    EXPECT_NE(r.out.find("527.97 MB"), std::string::npos);
    // The fixture's decimal 16 and 63 appear as 10 and 3F. The eight bytes run from 0x050 to
    // 0x057, right up to drive 2's record at 0x058.
    EXPECT_NE(r.out.find("[62 @0x050] FF 03 10 3F 00 00 00 00"), std::string::npos);
}

// The serial number and the maker's number must not come out in any form: as JSON, as report text
// or as the hex bytes beside it. The model's name is still expected, so the rest of the record
// stays readable.
TEST(DumpReport, SanitizeHidesSerialAndMakersNumber) {
    TempDir dir;
    const auto rec = awkwardRecord();
    const std::string path = dir.write("disk.img", test::diskImage(rec.s62, rec.s63));
    const Result json = runTool({"--sanitize", "--json", path});
    ASSERT_EQ(json.status, 0);
    const auto obj = parseJsonLine(lines(json.out).at(0));
    EXPECT_EQ(valueOf(obj, "LSerNumber"), "(hidden)");
    EXPECT_EQ(valueOf(obj, "LMfgNumber"), "(hidden)");
    EXPECT_EQ(valueOf(obj, "LModel"), "QL\x1B[2J");

    // The second list puts the options after the source, which shows that their place does not
    // matter, and adds --hex, which would otherwise print the hidden texts as bytes.
    for (const auto& args : {std::vector<std::string>{"--sanitize", path},
                             std::vector<std::string>{path, "--hex", "--sanitize"}}) {
        const Result text = runTool(args);
        ASSERT_EQ(text.status, 0);
        EXPECT_EQ(text.out.find("SN123456789"), std::string::npos);
        EXPECT_EQ(text.out.find("MFG-0042"), std::string::npos);
        EXPECT_EQ(text.out.find("53 4E 31 32"), std::string::npos); // "SN12" in hex
        EXPECT_EQ(text.out.find("4D 46 47 2D"), std::string::npos); // "MFG-"
        EXPECT_NE(text.out.find("Serial Number   (hidden)"), std::string::npos);
    }
}

// --- failures and exit codes ------------------------------------------------------

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    // Expected right after "vandrelle-dump: ". It is searched for and not compared whole, because
    // the hint about --help is printed too.
    const char* message;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class DumpUsage : public ::testing::TestWithParam<UsageCase> {};

// The sources in these cases, such as "x" and "a", need not exist. The command line is to be
// refused with status 2, whatever opening them would have given.
TEST_P(DumpUsage, ExitsWith2AndSaysWhy) {
    const auto& c = GetParam();
    const Result r = runTool(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(std::string("vandrelle-dump: ") + c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Try 'vandrelle-dump --help' for more information."), std::string::npos);
}

// --save-sectors is given both joined by '=' and as two arguments, and a second use is refused
// even when it names the same file. The list of formats is part of the expected message, so a new
// format name has to be added here as well.
INSTANTIATE_TEST_SUITE_P(
    Dump, DumpUsage,
    ::testing::Values(
        UsageCase{"UnknownOption", {"--frobnicate", "x"}, "unrecognized option '--frobnicate'"},
        UsageCase{"ShortOption", {"-j", "x"}, "invalid option -- 'j'"},
        UsageCase{
            "FlagWithValue", {"--json=yes", "x"}, "option '--json' doesn't allow an argument"},
        UsageCase{"SaveWithoutFile",
                  {"x", "--save-sectors"},
                  "option '--save-sectors' requires an argument"},
        UsageCase{"SaveTwice",
                  {"--save-sectors=a.bin", "--save-sectors=b.bin", "x"},
                  "option '--save-sectors' can be given only once"},
        UsageCase{"SaveTwiceToOneFile",
                  {"--save-sectors", "a.bin", "x", "--save-sectors=a.bin"},
                  "option '--save-sectors' can be given only once"},
        UsageCase{"SaveWithTwoSources",
                  {"--save-sectors=out.bin", "a", "b"},
                  "--save-sectors takes a single SOURCE"},
        UsageCase{"HexWithJson", {"--hex", "--json", "a"}, "--hex cannot be combined with --json"},
        UsageCase{"FormatWithoutName", {"x", "--format"}, "option '--format' requires an argument"},
        UsageCase{"UnknownFormat",
                  {"--format=zip", "x"},
                  "unknown format 'zip' for --format (the formats: raw, dump, vhd, vhdx, vmdk, "
                  "qcow, qcow2, vdi, e01, bochs, raw+gz, raw+xz, raw+zst, raw+bz2, raw+lz4, "
                  "raw+lz, raw+lzma, raw+Z, raw+split)"},
        UsageCase{"FormatWithoutSource", {"--format", "raw"}, "--format is for a SOURCE"},
        UsageCase{"ControlBytesInAnOption",
                  {"--\x1B]0;x\x07", "a"},
                  "unrecognized option '--\\u{1b}]0;x\\u{7}'"}),
    test::ByName{});

struct BadSource {
    const char* name;
    std::size_t size; // 0: a directory; 1: no file
    const char* reason;
};

void PrintTo(const BadSource& c, std::ostream* os) {
    *os << c.name;
}

class DumpBadSource : public ::testing::TestWithParam<BadSource> {};

// The message is compared whole, with nothing on standard output, so a failed source leaves no
// half-made JSON behind.
TEST_P(DumpBadSource, ReportsTheSourceAndExitsWith1) {
    const auto& c = GetParam();
    TempDir dir;
    std::string path = dir.file("src");
    // A size of 1 matches neither branch, so nothing is created and the path stays missing.
    if (c.size == 0)
        fs::create_directory(path);
    else if (c.size > 1)
        dir.write("src", std::vector<std::uint8_t>(c.size, 0));
    const Result r = runTool({"--json", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vandrelle-dump: " + path + ": " + c.reason + "\n");
}

// 2048 bytes is neither the 1024 of a two-sector dump nor the 32256 of the smallest image. Sectors
// count from 1 here, so sector 63 ends at 63 * 512 = 32256.
INSTANTIATE_TEST_SUITE_P(
    Dump, DumpBadSource,
    ::testing::Values(BadSource{"Missing", 1, "No such file or directory"},
                      BadSource{"Directory", 0,
                                "is a directory, and not a Clonezilla image folder (which "
                                "holds a file named 'disk' or 'parts')"},
                      BadSource{"WrongSize", 2048,
                                "2048 bytes: too small to hold sector 63 (a disk image needs at "
                                "least 32256 bytes, a two-sector dump exactly 1024)"}),
    test::ByName{});

// --format reads a SOURCE as named: a raw image whose first bytes look like
// gzip's, and a record that looks like a VDI header, each as what it is.
TEST(DumpFormat, ANamedFormatIsReadAsNamed) {
    TempDir dir;
    SectorBuilder s62;
    s62.text(0, "QL 486");
    const SectorBuilder s63;
    std::vector<std::uint8_t> image = test::diskImage(s62, s63);
    const std::uint8_t gzip[] = {0x1F, 0x8B, 0x08, 0x00, 0, 0, 0, 0, 0, 3};
    // Overwrites just the first ten bytes of the image. Sector 62 starts at 61 * 512 = 31232, so
    // the record stays whole and can be read once the format is named.
    std::copy(std::begin(gzip), std::end(gzip), image.begin());
    const std::string path = dir.write("disk.img", image);
    // First without --format: the gzip signature wins, and the read fails because no valid stream
    // follows it. This shows that the option is what makes the later runs work.
    const Result told = runTool({"--json", path});
    EXPECT_EQ(told.status, 1);
    EXPECT_NE(told.err.find("raw+gz image: "), std::string::npos) << told.err;
    for (const auto& args : {std::vector<std::string>{"--format=raw", path},
                             std::vector<std::string>{path, "--format", "raw"}}) {
        const Result named = runTool(args);
        EXPECT_EQ(named.status, 0) << named.err;
        EXPECT_TRUE(named.out.starts_with("Source          " + path + " (raw)\n")) << named.out;
        EXPECT_NE(named.out.find("QL 486"), std::string::npos);
    }
}

// Dumps numbered as split parts are named are taken for a set's parts, and
// said to be; --format=dump reads each alone.
TEST(DumpFormat, NumberedDumpsAreReadWithFormatDump) {
    TempDir dir;
    SectorBuilder s62;
    s62.text(0, "QL 486");
    // The dump's sector 63 is all zero and sector 62 holds a name, so this counts as a record and
    // no note about empty sectors mixes with the errors.
    const std::string first = dir.write("rec.001", test::twoSectorDump(s62, SectorBuilder()));
    const std::string second = dir.write("rec.002", test::twoSectorDump(s62, SectorBuilder()));
    const Result told = runTool({first, second});
    EXPECT_EQ(told.status, 1);
    const auto err = lines(told.err);
    // One error for each source. The first run takes rec.001 and rec.002 as parts of one set and
    // misses the next number; rec.002 is told to begin with the first part.
    ASSERT_EQ(err.size(), 2u) << told.err;
    EXPECT_NE(err[0].find("raw+split image: its part 'rec.003' is missing"), std::string::npos);
    EXPECT_NE(err[1].find("name its first part, 'rec.001'"), std::string::npos);
    for (const std::string& line : err)
        EXPECT_TRUE(line.ends_with("; a two-sector dump of its own is read with --format=dump"))
            << line;
    const Result named = runTool({"--json", "--format=dump", first, second});
    EXPECT_EQ(named.status, 0) << named.err;
    // One JSON line for each file shows that they were read as two dumps and not joined.
    EXPECT_EQ(lines(named.out).size(), 2u);
    EXPECT_EQ(named.out.find("\"raw+split\""), std::string::npos) << named.out;
}

// The parts of a raw image whose first bytes look like a gzip stream are read
// as one disk when --format names them so.
TEST(DumpFormat, SplitPartsAreReadAsNamed) {
    TempDir dir;
    SectorBuilder s62;
    s62.text(0, "QL 486");
    std::vector<std::uint8_t> image = test::diskImage(s62, SectorBuilder());
    const std::uint8_t gzip[] = {0x1F, 0x8B, 0x08, 0x00, 0, 0, 0, 0, 0, 3};
    std::copy(std::begin(gzip), std::end(gzip), image.begin());
    // The two parts cut the model's name in two.
    const std::size_t cut = 61 * 512 + 3;
    const std::string first =
        dir.write("disk.img.aa", std::vector<std::uint8_t>(image.begin(), image.begin() + cut));
    // The second part's path is not kept: the tool is given the first part and has to find this
    // one beside it.
    dir.write("disk.img.ab", std::vector<std::uint8_t>(image.begin() + cut, image.end()));
    const Result told = runTool({first});
    EXPECT_EQ(told.status, 1);
    EXPECT_NE(told.err.find("raw+gz image: "), std::string::npos) << told.err;
    const Result named = runTool({"--format=raw+split", first});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_TRUE(named.out.starts_with("Source          " + first + " (raw+split)\n")) << named.out;
    EXPECT_NE(named.out.find("QL 486"), std::string::npos) << named.out;
}

// A source that fails makes the final status 1 but does not stop the run: the third source is
// still read and printed.
TEST(DumpErrors, OneBadSourceAmongGoodOnes) {
    TempDir dir;
    const SectorBuilder zero, ff(0xFF);
    const std::string a = dir.write("a.bin", test::twoSectorDump(zero, zero));
    const std::string b = dir.file("missing.img");
    const std::string c = dir.write("c.img", test::diskImage(ff, ff));
    const Result r = runTool({"--json", a, b, c});
    EXPECT_EQ(r.status, 1);
    const auto out = lines(r.out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(parseJsonLine(out[0]), expectedJson(a, "dump", test::allZeroTexts(), "absent"));
    EXPECT_EQ(parseJsonLine(out[1]), expectedJson(c, "raw", test::allFFTexts(), "absent"));
    // Notes and errors come in the order of the sources. The two notes alone would leave the
    // status at 0; the missing file is what makes it 1.
    EXPECT_EQ(r.err, "vandrelle-dump: " + a + ": " + kNoRecordZero + "\n" + "vandrelle-dump: " + b +
                         ": No such file or directory\n" + "vandrelle-dump: " + c + ": " +
                         kNoRecordFF + "\n");
}

TEST(DumpErrors, ControlBytesInANameAreShownVisibly) {
    TempDir dir;
    // The file is never created. The name has to reach the error message, and its escape and bell
    // characters would act on a terminal if printed raw.
    const std::string path = dir.file("evil\x1B]0;x\x07.img");
    const Result r = runTool({path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find('\x1B'), std::string::npos);
    EXPECT_NE(r.err.find("evil\\u{1b}]0;x\\u{7}.img: No such file"), std::string::npos) << r.err;
}

// Names that would reorder or break the line they stand in, and a backslash that
// would make a text look like an escape: shown escaped in the report and on stderr,
// and exact in the JSON, escaped there too.
TEST(DumpErrors, FormatCharactersAndBackslashesInANameAreShownEscaped) {
    TempDir dir;
    const SectorBuilder zero;
    // The doubled backslash in the source is one in the name, so the name holds the four plain
    // characters \x1b, not a control. U+E0041 lies beyond U+FFFF and makes the JSON use a
    // surrogate pair.
    const std::string name = "a\\x1b\u202Eb\u2028c\u200B\U000E0041.img";
    const std::string shown = "a\\\\x1b\\u{202e}b\\u{2028}c\\u{200b}\\u{e0041}.img";
    const std::string path = dir.write(name, test::twoSectorDump(zero, zero));

    const Result report = runTool({path});
    ASSERT_EQ(report.status, 0) << report.err;
    // dir.file("") supplies the directory in front of the name, so just the name's own characters
    // are expected to change.
    EXPECT_EQ(lines(report.out).at(0), "Source          " + dir.file("") + shown +
                                           " (dump; no maker's record: sectors 62 and 63 are "
                                           "all zero)");
    EXPECT_EQ(report.err, "vandrelle-dump: " + dir.file("") + shown + ": " + kNoRecordZero + "\n");

    const Result json = runTool({"--json", path});
    ASSERT_EQ(json.status, 0) << json.err;
    // Decoding gives back the exact path, so a program reading the JSON can open the file; the
    // next check looks at how it was written.
    EXPECT_EQ(valueOf(parseJsonLine(lines(json.out).at(0)), "source"), path);
    EXPECT_NE(json.out.find("a\\\\x1b\\u202eb\\u2028c\\u200b\\udb40\\udc41.img"), std::string::npos)
        << json.out;

    const Result missing = runTool({dir.file("gone\u202E")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              "vandrelle-dump: " + dir.file("gone") + "\\u{202e}: No such file or directory\n");
    // Goes over both streams of all three runs, since a raw character could get out through either
    // one.
    for (const Result* r : {&report, &json, &missing}) {
        for (const char* raw : {"\u202E", "\u2028", "\u200B", "\U000E0041"}) {
            EXPECT_EQ(r->out.find(raw), std::string::npos) << raw;
            EXPECT_EQ(r->err.find(raw), std::string::npos) << raw;
        }
    }
}

TEST(DumpErrors, DoubleDashEndsTheOptions) {
    TempDir dir;
    const SectorBuilder zero;
    dir.write("--json", test::twoSectorDump(zero, zero));
    const std::string cwdPath = dir.file("--json");
    // The first --json is the option, which the JSON output confirms; the argument after "--" is
    // read as a source.
    const Result r = runTool({"--json", "--", cwdPath});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(parseJsonLine(lines(r.out).at(0)),
              expectedJson(cwdPath, "dump", test::allZeroTexts(), "absent"));
}

// --- saving the two sectors -------------------------------------------------------

TEST(DumpSave, WritesTheTwoSectorsAsADump) {
    // The saved file must be byte for byte the two sectors in order, 1024 bytes, although the
    // image is larger.
    TempDir dir;
    const auto rec = awkwardRecord();
    const std::string image = dir.write("disk.img", test::diskImage(rec.s62, rec.s63, 80 * 512));
    const std::string saved = dir.file("saved.bin");
    const Result r = runTool({"--save-sectors", saved, "--json", image});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string bytes = slurp(saved);
    const auto expected = test::twoSectorDump(rec.s62, rec.s63);
    EXPECT_EQ(bytes, std::string(expected.begin(), expected.end()));
    // It holds the serial number: for its owner's eyes only.
    struct stat st {};
    ASSERT_EQ(::stat(saved.c_str(), &st), 0);
    // The mask keeps the set-user-ID, set-group-ID and sticky bits as well, so the mode must be
    // 0600 and nothing more.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // The listing holds the source and the finished dump; a temporary left behind would show as a
    // third entry.
    EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"disk.img", "saved.bin"}));

    // The dump decodes to the same record (source and format aside).
    const Result again = runTool({"--json", saved});
    ASSERT_EQ(again.status, 0);
    auto first = parseJsonLine(lines(r.out).at(0)), second = parseJsonLine(lines(again.out).at(0));
    // Removes the two leading pairs, "source" and "format", which rightly differ. "record" and
    // every field stay in the comparison.
    first.erase(first.begin(), first.begin() + 2);
    second.erase(second.begin(), second.begin() + 2);
    EXPECT_EQ(first, second);
}

TEST(DumpSave, RefusesToOverwrite) {
    TempDir dir;
    const SectorBuilder zero;
    const std::string image = dir.write("disk.img", test::diskImage(zero, zero));
    const std::string existing = dir.write("keep.bin", test::bytesOf("precious"));
    const std::string link = dir.file("link.bin");
    fs::create_symlink(existing, link);
    // A link to nowhere is not followed to make its target.
    const std::string dangling = dir.file("dangling.bin");
    fs::create_symlink(dir.file("nowhere.bin"), dangling);
    // Taken before the first run and compared after each, so a new temporary, or a nowhere.bin
    // made through the dangling link, would show.
    const auto before = entriesOf(dir.path());
    for (const auto& target : {existing, link, dangling}) {
        const Result r = runTool({"--save-sectors=" + target, image});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("vandrelle-dump: " + target +
                             ": cannot save the sectors: File exists; not overwritten"),
                  std::string::npos)
            << r.err;
        // Reads the real file each time, which also catches a write that went through the link to
        // it.
        EXPECT_EQ(slurp(existing), "precious");
        EXPECT_EQ(entriesOf(dir.path()), before);
    }
}

// ulimit -f below the dump's size: the write fails halfway (SIGXFSZ does not
// end the tool), and neither the name nor the temporary is left behind.
TEST(DumpSave, AFileSizeLimitLeavesNoFile) {
    TempDir dir;
    // The text makes this a record. With uniform sectors a note would be printed too, and the
    // exact comparison of standard error would fail.
    const auto record = SectorBuilder(0xFF).text(0, "Tower");
    const std::string image = dir.write("disk.img", test::diskImage(record, record));
    const std::string saved = dir.file("saved.bin");
    // 600 bytes lie between nothing and the dump's 1024, so the write begins and then fails. The
    // limit holds for every regular file the child writes, so the report goes to /dev/null, which
    // it does not touch.
    const Result r = runTool({"--save-sectors=" + saved, image},
                             {.out = Stdout::Discarded, .fileSizeLimit = 600});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vandrelle-dump: " + saved + ": cannot save the sectors: File too large\n");
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"disk.img"});
}

// ptrace declares its last argument as a pointer, but some requests take a plain number there:
// option flags, or the signal to deliver.
void* ptraceData(std::uintptr_t value) {
    return reinterpret_cast<void*>(value);
}

// A real SIGTERM at the worst moment: the tool held (by ptrace) as it enters
// fsync(2), with every byte in the temporary and the name not given yet.
TEST(DumpSave, ASigtermBeforeTheNameIsGivenLeavesNoFile) {
    TempDir dir;
    const SectorBuilder ff(0xFF);
    const std::string image = dir.write("disk.img", test::diskImage(ff, ff));
    // The strings and argv are made before the fork, so the child has nothing to allocate and goes
    // straight to system calls and the exec.
    std::string program = VANDRELLE_DUMP_PATH, option = "--save-sectors=" + dir.file("saved.bin");
    std::string source = image;
    char* argv[] = {program.data(), option.data(), source.data(), nullptr};
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        // Makes the child traced by the test, so it stops at the exec. Exit code 126 tells the
        // parent that tracing was refused, and 127 that the exec failed.
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(126);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    // Should the test stop early, the tool goes with it.
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            // A pid of 0 would make kill() signal the test's own process group, so 0 marks a child
            // that has already been waited for. After a kill the wait removes the zombie.
            if (pid > 0 && ::kill(pid, SIGKILL) == 0)
                ::waitpid(pid, nullptr, 0);
        }
    } reaper{pid};
    int ws = 0;
    ASSERT_EQ(::waitpid(pid, &ws, 0), pid);
    if (WIFEXITED(ws) && WEXITSTATUS(ws) == 126) {
        // The child has been reaped, and its number may be used again by another process, so the
        // destructor must not signal it.
        reaper.pid = 0;
        GTEST_SKIP() << "ptrace is not permitted here";
    }
    ASSERT_TRUE(WIFSTOPPED(ws)) << ws; // at the exec
    // The first option marks a stop at a system call as SIGTRAP | 0x80, which tells it from a
    // plain trap. The last one has the kernel kill the tool if the test itself dies.
    ASSERT_EQ(::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                       ptraceData(PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL)),
              0);
    std::vector<std::string> atFsync;
    bool sent = false;
    int pass = 0; // a signal the tool got, handed on
    // Moves the tool from stop to stop until it ends. Before the SIGTERM it stops at each entry to
    // and exit from a system call; afterwards it runs on freely and stops just for signals.
    for (;;) {
        ::ptrace(sent ? PTRACE_CONT : PTRACE_SYSCALL, pid, nullptr,
                 ptraceData(static_cast<std::uintptr_t>(pass)));
        // Cleared after each resume, or the same signal would be delivered again at every later
        // stop.
        pass = 0;
        ASSERT_EQ(::waitpid(pid, &ws, 0), pid);
        if (!WIFSTOPPED(ws)) {
            reaper.pid = 0;
            break;
        }
        // The trap comes from the tracing and is not meant for the tool. Handing it on would kill
        // the tool.
        if (WSTOPSIG(ws) == SIGTRAP) // an exec, which a sanitizer's runtime may do again
            continue;
        if (WSTOPSIG(ws) != (SIGTRAP | 0x80)) {
            // A traced process stops before it gets a signal, and the tracer decides what becomes
            // of it. The SIGTERM sent below comes back here first and takes effect only because
            // the next resume passes it on.
            pass = WSTOPSIG(ws);
            continue;
        }
        __ptrace_syscall_info call{};
        // Entry and exit give the same kind of stop. Only at the entry has the fsync not yet run,
        // so the `op` test is what fixes the moment.
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid, ptraceData(sizeof call), &call) > 0 &&
            call.op == PTRACE_SYSCALL_INFO_ENTRY && call.entry.nr == SYS_fsync) {
            // The tool is stopped, so the directory cannot change while it is listed. The signal
            // is sent after the listing and stays pending until the tool is resumed.
            atFsync = entriesOf(dir.path());
            ASSERT_EQ(::kill(pid, SIGTERM), 0);
            sent = true;
        }
    }
    ASSERT_FALSE(atFsync.empty()) << "the tool never synced the dump";
    // Nothing had the name yet: where the filesystem has files without a name nothing
    // new was to be seen at all, elsewhere a temporary beside the name.
    if (atFsync.size() == 2) {
        // The leading dot sorts before "disk.img", so the temporary is the first of the two
        // entries.
        EXPECT_TRUE(atFsync[0].starts_with(".vandrelle-dump-")) << atFsync[0];
    } else {
        EXPECT_EQ(atFsync, std::vector<std::string>{"disk.img"});
    }
    // The tool must end by the signal itself, so that its parent can see why it stopped; an
    // ordinary exit with an error code does not pass.
    ASSERT_TRUE(WIFSIGNALED(ws)) << ws;
    EXPECT_EQ(WTERMSIG(ws), SIGTERM);
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"disk.img"});
}

TEST(DumpSave, NothingIsSavedFromASourceThatCannotBeRead) {
    TempDir dir;
    const std::string saved = dir.file("saved.bin");
    const Result r = runTool({"--save-sectors", saved, dir.file("missing.img")});
    EXPECT_EQ(r.status, 1);
    // The missing source was never created either, so an empty directory proves that neither the
    // dump nor a temporary was made.
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{});
}

// --- help and version -------------------------------------------------------------

TEST(DumpInfo, HelpAndVersionGoToStdoutAndSucceed) {
    const Result help = runTool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: vandrelle-dump [OPTION]... [SOURCE]...\n"));
    EXPECT_NE(help.out.find("--save-sectors=FILE"), std::string::npos);
    // --format's names, every one that it takes.
    const std::string formatHelp = help.out.substr(help.out.find("--format=NAME"));
    for (const Format f : readFormats())
        EXPECT_NE(formatHelp.find(std::string(formatName(f))), std::string::npos) << formatName(f);
    EXPECT_EQ(help.err, "");
    // The source does not exist under a name the test made, and it is not looked at: the version
    // alone is printed, with status 0.
    const Result version = runTool({"--version", "ignored-source"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("vandrelle-dump (Vandrelle) ")) << version.out;
    EXPECT_EQ(lines(version.out).size(), 1u);
}

// --- output that cannot be written ------------------------------------------------

struct OutputCase {
    const char* name;
    std::vector<std::string> args; // "DUMP" stands for a two-sector dump
    Stdout out;
    const char* reason;
};

void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << c.name;
}

class DumpOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(DumpOutput, AWriteErrorSaysWhy) {
    const auto& c = GetParam();
    TempDir dir;
    // A record, so that no note about empty sectors joins the write error on standard error.
    const auto record = SectorBuilder().text(0, "Tower");
    const std::string dump = dir.write("two.bin", test::twoSectorDump(record, record));
    std::vector<std::string> args = c.args;
    // Swaps whole arguments equal to "DUMP". The path is known only once the test's directory
    // exists, so the case table cannot hold it.
    std::replace(args.begin(), args.end(), std::string("DUMP"), dump);
    const Result r = runTool(args, {.out = c.out});
    EXPECT_EQ(r.status, 1);
    // Standard error holds this one message and nothing else, so the failure is reported once and
    // not again for each write.
    EXPECT_EQ(r.err, std::string("vandrelle-dump: write error: ") + c.reason + "\n");
}

// The system's texts for ENOSPC, which /dev/full gives for each write, and for EBADF, which a
// closed descriptor gives.
constexpr const char* kFull = "No space left on device";
constexpr const char* kClosed = "Bad file descriptor";

// /dev/full opens without trouble and refuses the writes. Buffered output this short may not be
// written until the flush, so these cases pass only if the tool notices a failure that late.
INSTANTIATE_TEST_SUITE_P(
    Dump, DumpOutput,
    ::testing::Values(OutputCase{"HelpToAFullDisk", {"--help"}, Stdout::FullDisk, kFull},
                      OutputCase{"HelpToClosedStdout", {"--help"}, Stdout::Closed, kClosed},
                      OutputCase{"VersionToAFullDisk", {"--version"}, Stdout::FullDisk, kFull},
                      OutputCase{"VersionToClosedStdout", {"--version"}, Stdout::Closed, kClosed},
                      OutputCase{"ReportToAFullDisk", {"DUMP"}, Stdout::FullDisk, kFull},
                      OutputCase{"ReportToClosedStdout", {"DUMP"}, Stdout::Closed, kClosed},
                      OutputCase{"JsonToAFullDisk", {"--json", "DUMP"}, Stdout::FullDisk, kFull}),
    test::ByName{});

} // namespace
} // namespace vandrelle
