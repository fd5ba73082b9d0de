// The tool's side of a SOURCE: command-line parsing, and classifying and
// reading a file of any size and content. The first byte picks what the rest
// of the input becomes.

#include "sectors/backends.h"
#include "sectors/source.h"
#include "tools/dump.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// One scratch file per process, removed at exit.
struct Scratch {
    std::string dir = "/tmp/vandrelle-fuzz-XXXXXX";
    std::string file;
    Scratch() {
        if (::mkdtemp(dir.data()) == nullptr)
            std::abort();
        file = dir + "/source";
    }
    ~Scratch() {
        ::unlink(file.c_str());
        ::rmdir(dir.c_str());
    }
};

const std::string& scratchFile() {
    static const Scratch scratch;
    return scratch.file;
}

// Writes `bytes` at `offset` of a fresh file of `size` bytes.
void writeSource(const std::uint8_t* bytes, std::size_t n, std::size_t offset, std::size_t size) {
    const int fd = ::open(scratchFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        std::abort();
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0)
        std::abort();
    if (n > 0 && offset < size) {
        const std::size_t len = std::min(n, size - offset);
        if (::pwrite(fd, bytes, len, static_cast<off_t>(offset)) != static_cast<ssize_t>(len))
            std::abort();
    }
    ::close(fd);
}

void readBack() {
    vandrelle::dump::Record record;
    std::string error;
    if (vandrelle::dump::readSource(scratchFile(), record, error)) {
        std::string out;
        vandrelle::dump::appendJsonLine(out, scratchFile(), record);
        vandrelle::dump::appendReport(out, scratchFile(), record, true);
    } else if (error.empty()) {
        __builtin_trap(); // a failure always says why
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t mode = data[0];
    const std::uint8_t* rest = data + 1;
    const std::size_t n = size - 1;
    switch (mode % 4) {
    case 0: { // the arguments, split at NUL bytes
        std::vector<std::string> args;
        std::string arg;
        for (std::size_t i = 0; i < n; ++i) {
            if (rest[i] == 0) {
                args.push_back(arg);
                arg.clear();
            } else {
                arg.push_back(static_cast<char>(rest[i]));
            }
        }
        args.push_back(arg);
        const auto parsed = vandrelle::dump::parseArguments(args);
        if (parsed.action == vandrelle::dump::Parsed::Action::UsageError && parsed.message.empty())
            __builtin_trap();
        break;
    }
    case 1: // a two-sector dump
        writeSource(rest, n, 0, vandrelle::kDumpSize);
        readBack();
        break;
    case 2: // a disk image: the bytes land at sector 62 of the first track
        writeSource(rest, n, 61 * vandrelle::kSectorSize,
                    vandrelle::kMinimumImageSize + (mode >> 2) * vandrelle::kSectorSize);
        readBack();
        break;
    case 3: // a file of the input's own size
        writeSource(rest, n, 0, n);
        readBack();
        break;
    }
    return 0;
}
