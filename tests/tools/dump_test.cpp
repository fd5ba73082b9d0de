// vandrelle-dump run as a program, on images and dumps built in the test.

#include "../sectors/record_texts.h"
#include "../sectors/sector_builder.h"
#include "../sectors/temp_dir.h"

#include "sectors/cp1252.h"
#include "sectors/fields.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vandrelle {
namespace {

namespace fs = std::filesystem;
using test::SectorBuilder;
using test::TempDir;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

Result runTool(const std::vector<std::string>& args) {
    TempDir io;
    const std::string outPath = io.file("out"), errPath = io.file("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<char*> argv;
    std::string program = VANDRELLE_DUMP_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (auto& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    Result r;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        ADD_FAILURE() << "cannot start " << program;
        return r;
    }
    posix_spawn_file_actions_destroy(&actions);
    int ws = 0;
    while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    r.out = slurp(outPath);
    r.err = slurp(errPath);
    return r;
}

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

bool parseJsonString(const std::string& s, std::size_t& i, std::string& out) {
    if (s[i] != '"')
        return false;
    for (++i; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            ++i;
            return true;
        }
        if (static_cast<unsigned char>(c) < 0x20)
            return false; // raw control characters are not allowed in JSON
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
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
            if (i + 4 >= s.size())
                return false;
            const auto cp = static_cast<char32_t>(std::stoul(s.substr(i + 1, 4), nullptr, 16));
            appendUtf8(out, cp);
            i += 4;
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

JsonObject parseJsonLine(const std::string& line) {
    JsonObject obj;
    std::size_t i = 0;
    EXPECT_EQ(line.front(), '{');
    ++i;
    while (i < line.size() && line[i] != '}') {
        std::string key, value;
        if (!parseJsonString(line, i, key) || line[i++] != ':' ||
            !parseJsonString(line, i, value)) {
            ADD_FAILURE() << "malformed JSON near " << i << ": " << line;
            return obj;
        }
        obj.emplace_back(key, value);
        if (line[i] == ',')
            ++i;
    }
    EXPECT_EQ(i + 1, line.size()) << line;
    return obj;
}

JsonObject expectedJson(const std::string& source, const std::string& format,
                        const std::vector<std::pair<Field, std::string>>& texts) {
    JsonObject obj{{"source", source}, {"format", format}};
    for (const Field f : kDisplayStageOrder) {
        for (const auto& [field, text] : texts) {
            if (field == f)
                obj.emplace_back(std::string(fieldName(f)), cp1252ToUtf8(text));
        }
    }
    return obj;
}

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
    const std::vector<std::pair<Field, std::string>>* expected;
};

void PrintTo(const UniformImage& c, std::ostream* os) {
    *os << c.name;
}

class DumpUniform : public ::testing::TestWithParam<UniformImage> {};

TEST_P(DumpUniform, JsonGivesTheRecordsTexts) {
    const auto& c = GetParam();
    TempDir dir;
    const SectorBuilder s(c.fill);
    const std::string path = c.dump ? dir.write("two.bin", test::twoSectorDump(s, s))
                                    : dir.write("disk.img", test::diskImage(s, s, 64 * 512));
    const Result r = runTool({"--json", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto out = lines(r.out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(parseJsonLine(out[0]), expectedJson(path, c.dump ? "dump" : "raw", *c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Dump, DumpUniform,
    ::testing::Values(UniformImage{"AllZeroImage", 0x00, false, &test::allZeroTexts()},
                      UniformImage{"AllFFImage", 0xFF, false, &test::allFFTexts()},
                      UniformImage{"AllZeroDump", 0x00, true, &test::allZeroTexts()},
                      UniformImage{"AllFFDump", 0xFF, true, &test::allFFTexts()}),
    [](const auto& info) { return std::string(info.param.name); });

// A record with the awkward cases: capacities in both units, the one-half
// sign, a control byte, an undefined code page byte, JSON's own specials.
struct Fixture {
    SectorBuffer s62;
    SectorBuffer s63;
};

Fixture awkwardRecord() {
    SectorBuilder s62, s63;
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
    s63.text(0x003, "Hayes\x7F")
        .put(0x045, {0x01, 0xE8})
        .put(0x0EE, {2})
        .text(0x0EF, "1996-03-14")
        .put(0x1DF, {0x05});
    return {s62, s63};
}

TEST(DumpJson, EdgeCasesAndEscaping) {
    TempDir dir;
    const auto rec = awkwardRecord();
    const std::string path = dir.write("disk.img", test::diskImage(rec.s62, rec.s63));
    const Result r = runTool({"--json", path});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto out = lines(r.out);
    ASSERT_EQ(out.size(), 1u);
    const auto obj = parseJsonLine(out[0]);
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
    for (std::size_t i = 0; i < out[0].size(); ++i) {
        const auto b = static_cast<unsigned char>(out[0][i]);
        EXPECT_FALSE(b < 0x20 || b == 0x7F) << "raw control at " << i;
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
        const auto b = static_cast<unsigned char>(c);
        ASSERT_FALSE((b < 0x20 && b != '\n') || b == 0x7F) << "raw control byte " << int(b);
    }
    EXPECT_EQ(r.out.find("\xC2\x81"), std::string::npos);
    EXPECT_NE(r.out.find("QL\\x1b[2J"), std::string::npos);
    EXPECT_NE(r.out.find("V\\x81G\\x9dA\u20AC"), std::string::npos);
    EXPECT_NE(r.out.find("Hayes\\x7f"), std::string::npos);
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
    std::vector<std::string> rows;
    for (const auto& line : lines(r.out)) {
        if (!line.empty() && !line.starts_with("Source"))
            rows.push_back(line);
    }
    ASSERT_EQ(rows.size(), std::size(captions));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string caption = captions[i];
        EXPECT_TRUE(rows[i].starts_with(caption + (caption.empty() ? "" : " "))) << rows[i];
    }
    const auto hd = std::find_if(rows.begin(), rows.end(),
                                 [](const auto& l) { return l.starts_with("Hard Drive"); });
    ASSERT_NE(hd, rows.end());
    EXPECT_NE(hd[1].find("527.97 MB"), std::string::npos);
    EXPECT_NE(hd[2].find("1.28 GB"), std::string::npos);
    // Thirteen panels, each after a blank line.
    EXPECT_EQ(static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n')) - rows.size(),
              1u + 13u);
}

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
    EXPECT_NE(r.out.find("[62 @0x050] FF 03 10 3F 00 00 00 00"), std::string::npos);
}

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
    const char* message;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class DumpUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(DumpUsage, ExitsWith2AndSaysWhy) {
    const auto& c = GetParam();
    const Result r = runTool(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(std::string("vandrelle-dump: ") + c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Try 'vandrelle-dump --help' for more information."), std::string::npos);
}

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
        UsageCase{"SaveWithTwoSources",
                  {"--save-sectors=out.bin", "a", "b"},
                  "--save-sectors takes a single SOURCE"},
        UsageCase{"HexWithJson", {"--hex", "--json", "a"}, "--hex cannot be combined with --json"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadSource {
    const char* name;
    std::size_t size; // 0: a directory; 1: no file
    const char* reason;
};

void PrintTo(const BadSource& c, std::ostream* os) {
    *os << c.name;
}

class DumpBadSource : public ::testing::TestWithParam<BadSource> {};

TEST_P(DumpBadSource, ReportsTheSourceAndExitsWith1) {
    const auto& c = GetParam();
    TempDir dir;
    std::string path = dir.file("src");
    if (c.size == 0)
        fs::create_directory(path);
    else if (c.size > 1)
        dir.write("src", std::vector<std::uint8_t>(c.size, 0));
    const Result r = runTool({"--json", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vandrelle-dump: " + path + ": " + c.reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Dump, DumpBadSource,
    ::testing::Values(BadSource{"Missing", 1, "No such file or directory"},
                      BadSource{"Directory", 0, "is a directory"},
                      BadSource{"WrongSize", 2048,
                                "2048 bytes: too small to hold sector 63 (a disk image needs at "
                                "least 32256 bytes, a two-sector dump exactly 1024)"}),
    [](const auto& info) { return std::string(info.param.name); });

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
    EXPECT_EQ(parseJsonLine(out[0]), expectedJson(a, "dump", test::allZeroTexts()));
    EXPECT_EQ(parseJsonLine(out[1]), expectedJson(c, "raw", test::allFFTexts()));
    EXPECT_EQ(r.err, "vandrelle-dump: " + b + ": No such file or directory\n");
}

TEST(DumpErrors, ControlBytesInANameAreShownVisibly) {
    TempDir dir;
    const std::string path = dir.file("evil\x1B]0;x\x07.img");
    const Result r = runTool({path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find('\x1B'), std::string::npos);
    EXPECT_NE(r.err.find("evil\\x1b]0;x\\x07.img: No such file"), std::string::npos) << r.err;
}

TEST(DumpErrors, DoubleDashEndsTheOptions) {
    TempDir dir;
    const SectorBuilder zero;
    dir.write("--json", test::twoSectorDump(zero, zero));
    const std::string cwdPath = dir.file("--json");
    const Result r = runTool({"--json", "--", cwdPath});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(parseJsonLine(lines(r.out).at(0)),
              expectedJson(cwdPath, "dump", test::allZeroTexts()));
}

// --- saving the two sectors -------------------------------------------------------

TEST(DumpSave, WritesTheTwoSectorsAsADump) {
    TempDir dir;
    const auto rec = awkwardRecord();
    const std::string image = dir.write("disk.img", test::diskImage(rec.s62, rec.s63, 80 * 512));
    const std::string saved = dir.file("saved.bin");
    const Result r = runTool({"--save-sectors", saved, "--json", image});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string bytes = slurp(saved);
    const auto expected = test::twoSectorDump(rec.s62, rec.s63);
    EXPECT_EQ(bytes, std::string(expected.begin(), expected.end()));

    // The dump decodes to the same record (source and format aside).
    const Result again = runTool({"--json", saved});
    ASSERT_EQ(again.status, 0);
    auto first = parseJsonLine(lines(r.out).at(0)), second = parseJsonLine(lines(again.out).at(0));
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
    for (const auto& target : {existing, link}) {
        const Result r = runTool({"--save-sectors=" + target, image});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("vandrelle-dump: " + target +
                             ": cannot save the sectors: File exists; not overwritten"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(slurp(existing), "precious");
    }
}

TEST(DumpSave, NothingIsSavedFromASourceThatCannotBeRead) {
    TempDir dir;
    const std::string saved = dir.file("saved.bin");
    const Result r = runTool({"--save-sectors", saved, dir.file("missing.img")});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(saved));
}

// --- help and version -------------------------------------------------------------

TEST(DumpInfo, HelpAndVersionGoToStdoutAndSucceed) {
    const Result help = runTool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: vandrelle-dump [OPTION]... [SOURCE]...\n"));
    EXPECT_NE(help.out.find("--save-sectors=FILE"), std::string::npos);
    EXPECT_EQ(help.err, "");
    const Result version = runTool({"--version", "ignored-source"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("vandrelle-dump (Vandrelle) ")) << version.out;
    EXPECT_EQ(lines(version.out).size(), 1u);
}

} // namespace
} // namespace vandrelle
