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
#include <unistd.h>

namespace vandrelle::dump {

namespace {

constexpr int kCleanupSignals[] = {SIGHUP, SIGINT, SIGTERM};

// A file a save made and has not finished. The signal handler reads these,
// so they change only while the cleanup signals are held back. One save runs
// at a time.
struct Unfinished {
    std::array<char, PATH_MAX> path{};
    volatile std::sig_atomic_t armed = 0;
};
Unfinished gTemporary;
Unfinished gInPlace; // the requested name itself, on a filesystem that can only take it so

void removeUnfinishedAndDie(int sig) {
    for (const Unfinished* u : {&gTemporary, &gInPlace}) {
        if (u->armed)
            ::unlink(u->path.data());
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
    return true;
}

void removeFile(Unfinished& u) {
    const SignalsHeld held;
    ::unlink(u.path.data());
    u.armed = 0;
}

// Writes all of `bytes`, syncs and closes `fd`. A filesystem that cannot sync
// (EINVAL) has had the bytes all the same.
int fill(const SaveCalls& calls, int fd, std::span<const std::uint8_t> bytes) {
    int failure = 0;
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = calls.write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failure = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (failure == 0 && calls.fsync(fd) != 0 && errno != EINVAL)
        failure = errno;
    if (::close(fd) != 0 && failure == 0 && errno != EINTR)
        failure = errno;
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
    const int failure = fill(calls, fd, bytes);
    if (failure != 0) {
        removeFile(gInPlace);
    } else {
        const SignalsHeld held;
        gInPlace.armed = 0;
    }
    return failure;
}

bool noHardLinks(int e) {
    return e == EPERM || e == EXDEV || e == EOPNOTSUPP || e == ENOSYS;
}

bool noRenameFlags(int e) {
    return e == EINVAL || e == EOPNOTSUPP || e == ENOSYS;
}

// Gives the whole temporary the requested name, unless the name is taken.
int publish(const SaveCalls& calls, const std::string& path, std::span<const std::uint8_t> bytes) {
    // link(2) neither replaces nor follows what is at the name: EEXIST.
    if (calls.link(gTemporary.path.data(), path.c_str()) == 0)
        return 0;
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
    if (!noRenameFlags(failure))
        return failure;
    return writeInPlace(calls, path, bytes);
}

int renameNoReplace(const char* from, const char* to) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

} // namespace

const SaveCalls& systemSaveCalls() {
    static constexpr SaveCalls calls{::write, ::fsync, ::link, renameNoReplace};
    return calls;
}

int saveNewFile(const std::string& path, std::span<const std::uint8_t> bytes,
                const SaveCalls& calls) {
    if (path.empty())
        return ENOENT;
    const RemoveOnSignal removeOnSignal;
    int fd = -1;
    if (const int failure = createTemporary(path, fd))
        return failure;
    int failure = fill(calls, fd, bytes);
    if (failure == 0)
        failure = publish(calls, path, bytes);
    if (gTemporary.armed)
        removeFile(gTemporary);
    return failure;
}

} // namespace vandrelle::dump
