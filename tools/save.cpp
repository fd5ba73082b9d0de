// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "save.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vandrelle::dump {

namespace {

constexpr int kCleanupSignals[] = {SIGHUP, SIGINT, SIGTERM};

// Which file a name stood for when the save made it or checked it.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
};

bool sameFile(const struct stat& st, const Identity& id) {
    return st.st_dev == id.device && st.st_ino == id.inode;
}

// A file a save made and has not finished. The signal handler reads these,
// so they change only while the cleanup signals are held back. One save runs
// at a time.
struct Unfinished {
    std::array<char, PATH_MAX> path{};
    Identity file; // once written; before that, whatever stands at the path is the save's
    volatile std::sig_atomic_t known = 0;
    volatile std::sig_atomic_t armed = 0;
};
Unfinished gTemporary;
Unfinished gInPlace; // the requested name itself, on a filesystem that can only take it so

// Removes the file unless the name has come to stand for another one meanwhile,
// which is not the save's to remove. Safe in a signal handler.
void unlinkIfOurs(const Unfinished& u) {
    struct stat st {};
    if (u.known && (::lstat(u.path.data(), &st) != 0 || !sameFile(st, u.file)))
        return;
    ::unlink(u.path.data());
}

void removeUnfinishedAndDie(int sig) {
    for (const Unfinished* u : {&gTemporary, &gInPlace}) {
        if (u->armed)
            unlinkIfOurs(*u);
    }
    // Ended by the signal itself, so the parent sees why.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

sigset_t cleanupSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : kCleanupSignals)
        sigaddset(&set, sig);
    return set;
}

class SignalsHeld {
public:
    SignalsHeld() {
        const sigset_t set = cleanupSignals();
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

// For the length of a save, a cleanup signal that would end the process
// removes the save's files first. One the caller ignores (nohup, a background
// job) or handles itself is left as it is.
class RemoveOnSignal {
public:
    RemoveOnSignal() {
        struct sigaction action {};
        action.sa_handler = removeUnfinishedAndDie;
        action.sa_mask = cleanupSignals();
        for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
            struct sigaction current {};
            installed_[i] = sigaction(kCleanupSignals[i], nullptr, &current) == 0 &&
                            !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL &&
                            sigaction(kCleanupSignals[i], &action, nullptr) == 0;
        }
    }
    ~RemoveOnSignal() {
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
            if (installed_[i])
                sigaction(kCleanupSignals[i], &byDefault, nullptr);
        }
    }
    RemoveOnSignal(const RemoveOnSignal&) = delete;
    RemoveOnSignal& operator=(const RemoveOnSignal&) = delete;

private:
    std::array<bool, std::size(kCleanupSignals)> installed_{};
};

bool setPath(Unfinished& u, const std::string& path) {
    if (path.size() >= u.path.size())
        return false;
    std::copy(path.begin(), path.end(), u.path.begin());
    u.path[path.size()] = '\0';
    u.known = 0;
    return true;
}

void noteWritten(Unfinished& u, const Identity& id) {
    const SignalsHeld held;
    u.file = id;
    u.known = 1;
}

void removeFile(Unfinished& u) {
    const SignalsHeld held;
    unlinkIfOurs(u);
    u.armed = 0;
}

void forget(Unfinished& u) {
    const SignalsHeld held;
    u.armed = 0;
}

// Writes all of `bytes` to `fd` and syncs them, and tells which file they went
// to. A filesystem that cannot sync (EINVAL) has had the bytes all the same.
int fill(const SaveCalls& calls, int fd, std::span<const std::uint8_t> bytes, Identity& written) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = calls.write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        done += static_cast<std::size_t>(n);
    }
    if (calls.fsync(fd) != 0 && errno != EINVAL)
        return errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return errno;
    written = {st.st_dev, st.st_ino};
    return 0;
}

// Closes `fd`, keeping the first failure.
int closeKeeping(int fd, int failure) {
    if (::close(fd) != 0 && failure == 0 && errno != EINTR)
        return errno;
    return failure;
}

// Fills the named file `u` open on `fd`, notes which file it is, and closes it.
int fillAndClose(const SaveCalls& calls, int fd, std::span<const std::uint8_t> bytes, Unfinished& u,
                 Identity& written) {
    const int failure = fill(calls, fd, bytes, written);
    if (failure == 0)
        noteWritten(u, written);
    return closeKeeping(fd, failure);
}

// Whether `path` stands for the file written, now that it has the name: in a folder
// others may write to, what stands there may have been swapped meanwhile.
int checkName(const std::string& path, const Identity& written) {
    struct stat st {};
    if (::fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(st, written))
        return kNameTakenMeanwhile;
    return 0;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool noHardLinks(int e) {
    return e == EPERM || e == EXDEV || e == EOPNOTSUPP || e == ENOSYS;
}

bool noRenameFlags(int e) {
    return e == EINVAL || e == EOPNOTSUPP || e == ENOSYS;
}

// What saveUnnamed gives when the folder's filesystem has no files without a name,
// or cannot give one a name: the save goes the other way.
constexpr int kNoUnnamedFiles = -2;

// The file has no name until it is whole, so there is no temporary anybody could
// swap, and none to remove when the save is stopped.
int saveUnnamed(const SaveCalls& calls, const std::string& path,
                std::span<const std::uint8_t> bytes) {
    const int fd = calls.openUnnamed(folderOf(path).c_str(), 0600);
    if (fd < 0)
        return kNoUnnamedFiles;
    Identity written;
    int failure = fill(calls, fd, bytes, written);
    bool named = false;
    if (failure == 0) {
        if (calls.linkOpen(fd, path.c_str()) == 0)
            named = true;
        else
            failure = noHardLinks(errno) ? kNoUnnamedFiles : errno;
    }
    if (named)
        failure = checkName(path, written);
    failure = closeKeeping(fd, failure);
    // A close that failed after the name was given takes the name back.
    if (named && failure != 0 && failure != kNameTakenMeanwhile && checkName(path, written) == 0)
        ::unlink(path.c_str());
    return failure;
}

// In the target's folder, so that it is on the same filesystem and can be
// given the name there.
int createTemporary(const std::string& path, int& fd) {
    const auto slash = path.rfind('/');
    const std::string pattern =
        (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
        ".vandrelle-dump-XXXXXX";
    const SignalsHeld held;
    if (!setPath(gTemporary, pattern))
        return ENAMETOOLONG;
    fd = ::mkostemp(gTemporary.path.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    gTemporary.armed = 1;
    return 0;
}

// The last way: the name made with O_EXCL only now that the bytes have all
// been written once, and removed again unless they all reach it.
int writeInPlace(const SaveCalls& calls, const std::string& path,
                 std::span<const std::uint8_t> bytes) {
    int fd = -1;
    {
        const SignalsHeld held;
        if (!setPath(gInPlace, path))
            return ENAMETOOLONG;
        fd = ::open(gInPlace.path.data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd < 0)
            return errno;
        gInPlace.armed = 1;
    }
    Identity written;
    int failure = fillAndClose(calls, fd, bytes, gInPlace, written);
    if (failure == 0)
        failure = checkName(path, written);
    if (failure == 0 || failure == kNameTakenMeanwhile)
        forget(gInPlace);
    else
        removeFile(gInPlace);
    return failure;
}

// Gives the whole temporary the requested name, unless the name is taken.
int publish(const SaveCalls& calls, const std::string& path, std::span<const std::uint8_t> bytes,
            const Identity& written) {
    // link(2) neither replaces nor follows what is at the name: EEXIST.
    if (calls.link(gTemporary.path.data(), path.c_str()) == 0)
        return checkName(path, written);
    if (!noHardLinks(errno))
        return errno;
    // No hard links here (vfat, some FUSE filesystems): a rename that refuses
    // an existing name does the same.
    int failure = 0;
    {
        const SignalsHeld held;
        if (calls.renameNoReplace(gTemporary.path.data(), path.c_str()) == 0)
            gTemporary.armed = 0;
        else
            failure = errno;
    }
    if (failure == 0)
        return checkName(path, written);
    if (!noRenameFlags(failure))
        return failure;
    return writeInPlace(calls, path, bytes);
}

int saveNamed(const SaveCalls& calls, const std::string& path,
              std::span<const std::uint8_t> bytes) {
    const RemoveOnSignal removeOnSignal;
    int fd = -1;
    if (const int failure = createTemporary(path, fd))
        return failure;
    Identity written;
    int failure = fillAndClose(calls, fd, bytes, gTemporary, written);
    if (failure == 0)
        failure = publish(calls, path, bytes, written);
    if (gTemporary.armed)
        removeFile(gTemporary);
    return failure;
}

int openUnnamed(const char* folder, mode_t mode) {
    return ::open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

int linkOpen(int fd, const char* to) {
    // The descriptor's entry in /proc leads to the file itself, and any process may
    // link its own file so. Linking the descriptor directly (AT_EMPTY_PATH) needs
    // CAP_DAC_READ_SEARCH: the way left where /proc is not mounted.
    char entry[40];
    std::snprintf(entry, sizeof entry, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, entry, AT_FDCWD, to, AT_SYMLINK_FOLLOW) == 0)
        return 0;
    const int failure = errno;
    struct stat st {};
    if (failure != ENOENT || ::stat("/proc/self/fd", &st) == 0) {
        errno = failure;
        return -1;
    }
    if (::linkat(fd, "", AT_FDCWD, to, AT_EMPTY_PATH) == 0)
        return 0;
    // Refused without the capability as if there were no such file: the file
    // cannot be named here.
    if (errno == ENOENT)
        errno = EOPNOTSUPP;
    return -1;
}

int renameNoReplace(const char* from, const char* to) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

} // namespace

const SaveCalls& systemSaveCalls() {
    static constexpr SaveCalls calls{::write,  ::fsync, openUnnamed,
                                     linkOpen, ::link,  renameNoReplace};
    return calls;
}

int saveNewFile(const std::string& path, std::span<const std::uint8_t> bytes,
                const SaveCalls& calls) {
    if (path.empty())
        return ENOENT;
    const int failure = saveUnnamed(calls, path, bytes);
    if (failure != kNoUnnamedFiles)
        return failure;
    return saveNamed(calls, path, bytes);
}

} // namespace vandrelle::dump
