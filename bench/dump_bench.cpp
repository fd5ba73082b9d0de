// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// vandrelle-dump over 10,000 small sources in one call, made in a temporary
// directory when the benchmark starts: raw disk images (sparse, 63 sectors)
// and two-sector dumps.

#include "tools/dump.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Times the dump tool's run() on a single argument list naming all the sources: the images as JSON
// and as the default report, and the dumps as JSON. The benchmarks share one set of files, which
// sources() makes at its first call and which is deleted when the process exits normally. The
// output goes to /dev/null and errors to stderr.
constexpr int kSources = 10000;

// Owns the folder and the output stream. The paths it hands out name existing files only while it
// lives.
class Sources {
public:
    Sources() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vandrelle-bench-XXXXXX").string();
        // mkdtemp writes the real name over the X's in place, so dir_ is taken from pattern only
        // afterwards.
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        dir_ = pattern;
        std::vector<unsigned char> record(1024, 0);
        for (int i = 0; i < kSources; ++i) {
            // The text has the same length for each i, "Model 00042" for 42, so it fully replaces
            // the one before in the reused record.
            std::snprintf(reinterpret_cast<char*>(record.data()), 25, "Model %05d", i);
            const unsigned char geometry[] = {0xFF, 0x03, 16, 63};
            std::copy(std::begin(geometry), std::end(geometry), record.begin() + 0x050);
            // The second sector starts at byte 512 of the record; the value runs through 0, 1, 2,
            // 3 and starts again.
            record[512 + 0x0EE] = static_cast<unsigned char>(i % 4);
            // Sector 62, counted from 1, starts at 61 * 512 = 31232. The 1024 bytes of the record
            // end at 32256, exactly the size of the image.
            images_.push_back(write("img" + std::to_string(i), record, 61 * 512, 63 * 512));
            dumps_.push_back(write("dump" + std::to_string(i), record, 0, 1024));
        }
        null_ = std::fopen("/dev/null", "w");
    }
    ~Sources() {
        std::fclose(null_);
        std::error_code ec;
        // The overload with an error code does not throw for a failed removal, which in a
        // destructor would end the program.
        std::filesystem::remove_all(dir_, ec);
    }
    const std::vector<std::string>& images() const { return images_; }
    const std::vector<std::string>& dumps() const { return dumps_; }
    std::FILE* null() const { return null_; }

private:
    std::string write(const std::string& name, const std::vector<unsigned char>& record,
                      off_t offset, off_t size) {
        const std::string path = (dir_ / name).string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // The file gets its full size first, and the part before offset reads as zeros without
        // being written. A short write counts as a failure too.
        if (fd < 0 || ::ftruncate(fd, size) != 0 ||
            ::pwrite(fd, record.data(), record.size(), offset) !=
                static_cast<ssize_t>(record.size()))
            std::abort();
        ::close(fd);
        return path;
    }

    std::filesystem::path dir_;
    std::vector<std::string> images_, dumps_;
    std::FILE* null_ = nullptr;
};

// The first call makes all the files. It happens while a benchmark prepares its arguments for
// runOver, before the timed loop.
const Sources& sources() {
    static const Sources s;
    return s;
}

void runOver(benchmark::State& state, const std::vector<std::string>& paths,
             std::vector<std::string> options) {
    std::vector<std::string> args = std::move(options);
    // Options go ahead of the paths: --json, then img0 to img9999.
    args.insert(args.end(), paths.begin(), paths.end());
    const std::vector<const char*> list = vandrelle::dump::argumentList(args);
    for (auto _ : state) {
        if (vandrelle::dump::run(list, sources().null(), stderr) != 0)
            state.SkipWithError("a source failed");
    }
    // Counts sources, not calls: 3 iterations over 10,000 paths are 30,000 items.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(paths.size()));
}

void BM_Dump10000ImagesJson(benchmark::State& state) {
    runOver(state, sources().images(), {"--json"});
}
BENCHMARK(BM_Dump10000ImagesJson)->Unit(benchmark::kMillisecond);

void BM_Dump10000ImagesReport(benchmark::State& state) {
    runOver(state, sources().images(), {});
}
BENCHMARK(BM_Dump10000ImagesReport)->Unit(benchmark::kMillisecond);

// The same records as in the images, here at the start of files of 1024 bytes.
void BM_Dump10000DumpsJson(benchmark::State& state) {
    runOver(state, sources().dumps(), {"--json"});
}
BENCHMARK(BM_Dump10000DumpsJson)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
