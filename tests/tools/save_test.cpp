// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Saving a file whole or not at all: the system calls a save makes fail one
// by one, and signals arrive while it writes.

#include "../sectors/temp_dir.h"
#include "tests/support/case_name.h"

#include "tools/save.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vandrelle {
namespace {

namespace fs = std::filesystem;
using dump::saveNewFile;
using test::entriesOf;
using test::slurp;
using test::TempDir;

constexpr std::string_view kTemporaryPrefix = ".vandrelle-dump-";

std::vector<std::uint8_t> dumpBytes() {
    std::vector<std::uint8_t> bytes(1024);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return bytes;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

void expectSaved(const TempDir& dir, const std::string& name) {
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{name});
    const auto bytes = dumpBytes();
    EXPECT_EQ(slurp(dir.file(name)), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(modeOf(dir.file(name)), 0600u);
}

// --- failing system calls --------------------------------------------------------

// What the stand-in calls do; the disk takes `room` bytes in all, over every
// file of the save.
struct Faults {
    std::size_t room = SIZE_MAX;
    int full = ENOSPC;            // errno once the room is used up; 0: write returns 0
    std::size_t chunk = SIZE_MAX; // the most one write takes
    int interruptions = 0;        // writes that fail with EINTR first
    int fsync = 0;
    int unnamed = 0;  // errno of the open of a file without a name: 0, the system's
    int linkOpen = 0; // errno when such a file is given its name
    int link = 0;
    int rename = 0;
};

// The ways a save gives the file its name, in the order it tries them.
const Faults kByLink{.unnamed = EOPNOTSUPP};
const Faults kByRename{.unnamed = EOPNOTSUPP, .link = EPERM};
const Faults kByCopy{.unnamed = EOPNOTSUPP, .link = EPERM, .rename = EINVAL};

Faults gFaults;
void (*gDuringWrite)() = nullptr;

ssize_t faultyWrite(int fd, const void* data, std::size_t size) {
    if (gDuringWrite)
        gDuringWrite();
    if (gFaults.interruptions > 0) {
        --gFaults.interruptions;
        errno = EINTR;
        return -1;
    }
    const std::size_t n = std::min({size, gFaults.chunk, gFaults.room});
    if (n == 0) {
        errno = gFaults.full;
        return gFaults.full != 0 ? -1 : 0;
    }
    gFaults.room -= n;
    return ::write(fd, data, n);
}

int faultyFsync(int fd) {
    if (gFaults.fsync == 0)
        return ::fsync(fd);
    errno = gFaults.fsync;
    return -1;
}

int faultyOpenUnnamed(const char* folder, mode_t mode) {
    if (gFaults.unnamed == 0)
        return dump::systemSaveCalls().openUnnamed(folder, mode);
    errno = gFaults.unnamed;
    return -1;
}

// What someone who may rename and remove anything in the folder does between two
// steps of a save; nothing unless a test sets it.
void (*gBetweenSteps)(const char* from, const char* to) = nullptr;

void betweenSteps(const char* from, const char* to) {
    if (gBetweenSteps)
        gBetweenSteps(from, to);
}

int faultyLinkOpen(int fd, const char* to) {
    if (gFaults.linkOpen != 0) {
        errno = gFaults.linkOpen;
        return -1;
    }
    const int result = dump::systemSaveCalls().linkOpen(fd, to);
    betweenSteps(nullptr, to);
    return result;
}

int faultyLink(const char* from, const char* to) {
    if (gFaults.link != 0) {
        errno = gFaults.link;
        return -1;
    }
    betweenSteps(from, nullptr);
    const int result = dump::systemSaveCalls().link(from, to);
    betweenSteps(nullptr, to);
    return result;
}

int faultyRename(const char* from, const char* to) {
    if (gFaults.rename != 0) {
        errno = gFaults.rename;
        return -1;
    }
    const int result = dump::systemSaveCalls().renameNoReplace(from, to);
    betweenSteps(nullptr, to);
    return result;
}

constexpr dump::SaveCalls kFaulty{faultyWrite,    faultyFsync, faultyOpenUnnamed,
                                  faultyLinkOpen, faultyLink,  faultyRename};

int saveWith(const Faults& faults, const std::string& path) {
    gFaults = faults;
    const auto bytes = dumpBytes();
    const int result = saveNewFile(path, bytes, kFaulty);
    gFaults = {};
    gDuringWrite = nullptr;
    gBetweenSteps = nullptr;
    return result;
}

Faults with(Faults way, const Faults& faults) {
    way.room = faults.room;
    way.full = faults.full;
    way.chunk = faults.chunk;
    way.interruptions = faults.interruptions;
    way.fsync = faults.fsync;
    return way;
}

struct FaultCase {
    const char* name;
    Faults faults;
    int result; // 0: saved
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class SaveFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SaveFaults, SavesWholeOrLeavesNothing) {
    const auto& c = GetParam();
    TempDir dir;
    EXPECT_EQ(saveWith(c.faults, dir.file("saved.bin")), c.result);
    if (c.result == 0) {
        expectSaved(dir, "saved.bin");
    } else {
        EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Save, SaveFaults,
    ::testing::Values(FaultCase{"DiskFullAtOnce", {.room = 0}, ENOSPC},
                      FaultCase{"DiskFullHalfway", {.room = 512}, ENOSPC},
                      FaultCase{"FileSizeLimit", {.room = 600, .full = EFBIG}, EFBIG},
                      FaultCase{"WriteTakesNothing", {.room = 100, .full = 0}, EIO},
                      FaultCase{"SyncFails", {.fsync = EIO}, EIO},
                      FaultCase{"ShortWrites", {.chunk = 100}, 0},
                      FaultCase{"InterruptedWrites", {.interruptions = 3}, 0},
                      FaultCase{"NothingToSync", {.fsync = EINVAL}, 0},
                      FaultCase{"NamingRefused", {.linkOpen = EACCES}, EACCES},
                      // Where the filesystem has no files without a name, or cannot name one, a
                      // temporary beside the name is linked to it...
                      FaultCase{"NoUnnamedFiles", kByLink, 0},
                      FaultCase{"UnnamedFileCannotBeNamed", {.linkOpen = EPERM}, 0},
                      FaultCase{"DiskFullInTheTemporary", with(kByLink, {.room = 512}), ENOSPC},
                      FaultCase{"TemporaryNotSynced", with(kByLink, {.fsync = EIO}), EIO},
                      FaultCase{"LinkRefused", {.unnamed = EOPNOTSUPP, .link = EACCES}, EACCES},
                      // ...or, without hard links, given the name by a rename that does not
                      // replace...
                      FaultCase{"NoHardLinks", kByRename, 0},
                      FaultCase{"LinkAcrossMounts", {.unnamed = EOPNOTSUPP, .link = EXDEV}, 0},
                      // ...or, without that either, copied under the new name.
                      FaultCase{"NoLinksNorRenameFlags", kByCopy, 0},
                      FaultCase{"CopyMeetsAFullDisk", with(kByCopy, {.room = 1024 + 300}), ENOSPC},
                      FaultCase{"KernelWithoutRenameFlags",
                                {.unnamed = EOPNOTSUPP, .link = EPERM, .rename = ENOSYS},
                                0}),
    test::ByName{});

// Whatever stands at the name (a file, a directory, a link, a link to
// nowhere) stays as it was, on every way of giving the name.
TEST(Save, NeverReplacesWhatIsThere) {
    const std::pair<const char*, Faults> ways[] = {
        {"unnamed", {}},
        {"link", kByLink},
        {"rename", kByRename},
        {"copy", kByCopy},
    };
    for (const auto& [way, faults] : ways) {
        TempDir dir;
        const std::string file = dir.write("file", {'k', 'e', 'e', 'p'});
        fs::create_directory(dir.file("folder"));
        fs::create_symlink(file, dir.file("link"));
        fs::create_symlink(dir.file("nowhere"), dir.file("dangling"));
        const auto before = entriesOf(dir.path());
        for (const char* target : {"file", "folder", "link", "dangling"}) {
            EXPECT_EQ(saveWith(faults, dir.file(target)), EEXIST) << way << " over " << target;
            EXPECT_EQ(entriesOf(dir.path()), before) << way << " over " << target;
        }
        EXPECT_EQ(slurp(file), "keep");
        EXPECT_TRUE(fs::is_empty(dir.file("folder")));
    }
}

// Until the bytes are all there, nothing has the name: where the filesystem has
// files without a name, nothing at all is seen in the folder; elsewhere only a
// temporary beside the name, for its owner only.
TEST(Save, TheNameAppearsOnlyWhenTheFileIsWhole) {
    for (const bool unnamed : {true, false}) {
        TempDir dir;
        fs::create_directory(dir.file("sub"));
        const int probe = dump::systemSaveCalls().openUnnamed(dir.file("sub").c_str(), 0600);
        if (unnamed && probe < 0) {
            std::printf("the temporary folder has no files without a name: %s\n",
                        std::strerror(errno));
            continue;
        }
        if (probe >= 0)
            ::close(probe);
        static std::string folder;
        static std::vector<std::string> seen;
        static mode_t temporaryMode;
        folder = dir.file("sub");
        seen.clear();
        temporaryMode = 0;
        gDuringWrite = [] {
            seen = entriesOf(folder);
            if (seen.size() == 1)
                temporaryMode = modeOf(folder + "/" + seen[0]);
        };
        const mode_t oldMask = ::umask(0);
        EXPECT_EQ(saveWith(unnamed ? Faults{.chunk = 512} : with(kByLink, {.chunk = 512}),
                           dir.file("sub/saved.bin")),
                  0);
        ::umask(oldMask);
        if (unnamed) {
            EXPECT_EQ(seen, std::vector<std::string>{});
        } else {
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_TRUE(seen[0].starts_with(kTemporaryPrefix)) << seen[0];
            EXPECT_EQ(temporaryMode, 0600u);
        }
        EXPECT_EQ(entriesOf(dir.file("sub")), std::vector<std::string>{"saved.bin"});
        EXPECT_EQ(modeOf(dir.file("sub/saved.bin")), 0600u);
    }
}

// --- someone else in the folder ------------------------------------------------

// In a sticky, world-writable folder (/tmp), its owner may rename and remove
// anyone's files. Between two steps of a save, that owner puts a symbolic link
// where the save's file was: the save must not call the link its own.
struct RaceCase {
    const char* name;
    Faults way;
    void (*between)(const char* from, const char* to);
};

void PrintTo(const RaceCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr const char* kElsewhere = "/elsewhere/owned.bin";

void swapForALink(const char* path) {
    const std::string moved = std::string(path) + ".moved";
    ASSERT_EQ(::rename(path, moved.c_str()), 0) << path;
    ASSERT_EQ(::symlink(kElsewhere, path), 0) << path;
}

class SaveRace : public ::testing::TestWithParam<RaceCase> {};

TEST_P(SaveRace, AFileSwappedMeanwhileIsNoSave) {
    const auto& c = GetParam();
    TempDir dir;
    const std::string target = dir.file("saved.bin");
    gBetweenSteps = c.between;
    EXPECT_EQ(saveWith(c.way, target), dump::kNameTakenMeanwhile);
    // What stands at the name is left as the other one made it.
    std::error_code ec;
    ASSERT_TRUE(fs::is_symlink(fs::symlink_status(target, ec))) << target;
    EXPECT_EQ(fs::read_symlink(target, ec), kElsewhere);
    // Nothing of the save's own is left under a name but what the other one moved.
    for (const std::string& name : entriesOf(dir.path())) {
        const std::string path = dir.file(name);
        EXPECT_TRUE(name == "saved.bin" || name.ends_with(".moved") ||
                    fs::is_symlink(fs::symlink_status(path, ec)))
            << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Save, SaveRace,
                         ::testing::Values(
                             // The temporary, closed and about to be linked.
                             RaceCase{"TemporaryBeforeItsLink", kByLink,
                                      [](const char* from, const char*) {
                                          if (from)
                                              swapForALink(from);
                                      }},
                             // The name, once each way has given it.
                             RaceCase{"NameAfterTheUnnamedFileGotIt",
                                      {},
                                      [](const char*, const char* to) {
                                          if (to)
                                              swapForALink(to);
                                      }},
                             RaceCase{"NameAfterTheLink", kByLink,
                                      [](const char*, const char* to) {
                                          if (to)
                                              swapForALink(to);
                                      }},
                             RaceCase{"NameAfterTheRename", kByRename,
                                      [](const char*, const char* to) {
                                          if (to)
                                              swapForALink(to);
                                      }}),
                         test::ByName{});

TEST(Save, AFolderThatCannotTakeTheFile) {
    TempDir dir;
    EXPECT_EQ(saveWith({}, dir.file("missing/saved.bin")), ENOENT);
    EXPECT_EQ(saveWith({}, dir.file(std::string(NAME_MAX + 1, 'n'))), ENAMETOOLONG);
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{});
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into any folder";
    fs::create_directory(dir.file("locked"));
    fs::permissions(dir.file("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(saveWith({}, dir.file("locked/saved.bin")), EACCES);
    EXPECT_TRUE(fs::is_empty(dir.file("locked")));
}

// --- signals while the bytes are written ---------------------------------------

struct SignalCase {
    const char* name;
    int signal;
    bool ignored; // as nohup or a background job leaves it
    bool unnamed; // written to a file without a name: nothing to see, nothing to remove
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

class SaveSignal : public ::testing::TestWithParam<SignalCase> {};

int gToParent = -1, gFromParent = -1;

// In the child: tells the parent that the save is writing, then waits for it.
void handOver() {
    const char c = 'w';
    if (::write(gToParent, &c, 1) != 1)
        ::_exit(100);
    char reply;
    if (::read(gFromParent, &reply, 1) != 1)
        ::_exit(101);
    gDuringWrite = nullptr;
}

TEST_P(SaveSignal, EndsTheSaveAndLeavesNoFile) {
    const auto& c = GetParam();
    TempDir dir;
    const std::string target = dir.file("saved.bin");
    int up[2], down[2];
    ASSERT_EQ(::pipe(up), 0);
    ASSERT_EQ(::pipe(down), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(c.signal, c.ignored ? SIG_IGN : SIG_DFL);
        gToParent = up[1];
        gFromParent = down[0];
        gDuringWrite = handOver;
        ::_exit(saveWith(c.unnamed ? Faults{} : kByLink, target));
    }
    ::close(up[1]);
    ::close(down[0]);
    char c0 = 0;
    ASSERT_EQ(::read(up[0], &c0, 1), 1);
    const auto during = entriesOf(dir.path());
    if (c.unnamed) {
        EXPECT_EQ(during, std::vector<std::string>{});
    } else {
        ASSERT_EQ(during.size(), 1u);
        EXPECT_TRUE(during[0].starts_with(kTemporaryPrefix)) << during[0];
    }
    ASSERT_EQ(::kill(child, c.signal), 0);
    if (c.ignored) {
        EXPECT_EQ(::write(down[1], "c", 1), 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(up[0]);
    ::close(down[1]);
    if (c.ignored) {
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        expectSaved(dir, "saved.bin");
    } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);
        EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Save, SaveSignal,
                         ::testing::Values(SignalCase{"Terminate", SIGTERM, false, false},
                                           SignalCase{"Interrupt", SIGINT, false, false},
                                           SignalCase{"HangUp", SIGHUP, false, false},
                                           SignalCase{"IgnoredHangUp", SIGHUP, true, false},
                                           SignalCase{"TerminateUnnamed", SIGTERM, false, true}),
                         test::ByName{});

} // namespace
} // namespace vandrelle
