// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// EnCase images (E01, and the segments after it), through libewf.

#include "beside.h"
#include "library.h"
#include "libyal.h"
#include "readers.h"

#include <libewf.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace vandrelle::images {

namespace {

// The functions this reader calls: each its member, then its name in the library.
#define VANDRELLE_EWF_FUNCTIONS(F)                                                                 \
    F(accessFlagsRead, libewf_get_access_flags_read)                                               \
    F(glob, libewf_glob)                                                                           \
    F(globFree, libewf_glob_free)                                                                  \
    F(initialize, libewf_handle_initialize)                                                        \
    F(free, libewf_handle_free)                                                                    \
    F(open, libewf_handle_open)                                                                    \
    F(close, libewf_handle_close)                                                                  \
    F(readAt, libewf_handle_read_random)                                                           \
    F(mediaSize, libewf_handle_get_media_size)                                                     \
    F(checksumErrors, libewf_handle_get_number_of_checksum_errors)                                 \
    F(errorBacktrace, libewf_error_backtrace_sprint)                                               \
    F(errorFree, libewf_error_free)

struct Ewf {
    VANDRELLE_LIBRARY_FUNCTIONS(VANDRELLE_EWF_FUNCTIONS)
    [[nodiscard]] ErrorFunctions errors() const { return {errorBacktrace, errorFree}; }
};

const Ewf* ewf(std::string& error) {
    static const LoadedApi<Ewf> loaded =
        loadApi<Ewf>(VANDRELLE_LIBEWF, "libewf2", [](const SharedLibrary& l, Ewf& a, auto& e) {
            return a.bind(l, e) &&
                   readOnlyAccess(a.accessFlagsRead, LIBEWF_ACCESS_FLAG_READ, "libewf", e);
        });
    return loaded.get(error);
}

struct EwfImage final : Resources {
    const Ewf& api;
    std::vector<UniqueFd> segments;
    Object* handle = nullptr;
    bool opened = false;
    std::uint32_t checksumErrors = 0;

    explicit EwfImage(const Ewf& a) : api(a) {}
    ~EwfImage() override { closeAndFree(handle, opened, api.close, api.free, api.errors()); }
};

std::string_view baseName(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The names of the image's segments (foo.E01, foo.E02, ...) as libewf_glob
// finds them beside the SOURCE, from the SOURCE's name: they come from the
// command line, not from inside a file. A SOURCE not named like a segment is
// taken as the only one.
std::vector<std::string> segmentNames(const Ewf& api, const std::string& path) {
    char** names = nullptr;
    int count = 0;
    Object* failure = nullptr;
    std::vector<std::string> found;
    if (api.glob(path.c_str(), path.size(), LIBEWF_FORMAT_UNKNOWN, &names, &count, &failure) == 1) {
        for (int i = 0; i < count; ++i)
            found.emplace_back(baseName(names[i]));
        if (api.globFree(names, count, &failure) != 1)
            (void)takeReason(failure, api.errors());
    } else {
        (void)takeReason(failure, api.errors());
    }
    if (std::ranges::find(found, baseName(path)) == found.end())
        return {std::string(baseName(path))};
    return found;
}

// The name of segment `number` (from 1) of the set whose first segment is
// `first`: .E01 to .E99, then .EAA, .EAB, ... as EnCase and libewf name them.
// Empty when `first` is not named like a segment.
std::string segmentName(std::string_view first, std::size_t number) {
    const auto isDigit = [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    };
    const auto isLetter = [](char c) {
        return std::isalpha(static_cast<unsigned char>(c)) != 0;
    };
    if (first.size() < 5 || first[first.size() - 4] != '.' || !isLetter(first[first.size() - 3]) ||
        !isDigit(first[first.size() - 2]) || !isDigit(first[first.size() - 1]))
        return {};
    std::string name(first.substr(0, first.size() - 3));
    const char letter = first[first.size() - 3];
    if (number <= 99) {
        name += letter;
        name += static_cast<char>('0' + static_cast<int>(number / 10));
        name += static_cast<char>('0' + static_cast<int>(number % 10));
        return name;
    }
    const bool lower = std::islower(static_cast<unsigned char>(letter)) != 0;
    constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const auto cased = [lower](char c) {
        return lower ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : c;
    };
    std::size_t rest = number - 100;
    const char third = cased(kLetters[rest % 26]);
    rest /= 26;
    const char second = cased(kLetters[rest % 26]);
    rest /= 26;
    name += static_cast<char>(letter + static_cast<int>(rest));
    name += second;
    name += third;
    return name;
}

// libewf reads a set with a segment missing without a word, as if the set
// ended before it. Each segment's header holds its number, and a set's last
// section ("done") ends its last segment, where the others end with "next".
bool segmentsComplete(const std::vector<std::string>& names, const std::vector<UniqueFd>& segments,
                      std::string& error) {
    constexpr std::size_t kNumberAt = 9, kSection = 76;
    const auto missing = [&](std::size_t number) {
        const std::string name = segmentName(names.front(), number);
        error = name.empty() ? "a segment after '" + names.back() +
                                   "' is missing (segments are found beside the first by their "
                                   "names: .E01, .E02, ...)"
                             : "its segment '" + name + "' is missing";
        return false;
    };
    for (std::size_t i = 0; i < segments.size(); ++i) {
        std::array<std::uint8_t, kNumberAt + 2> header{};
        std::string why;
        if (readFully(segments[i].get(), 0, header, why) != ReadStatus::Ok) {
            error = "its segment '" + names[i] + "' is cut short";
            return false;
        }
        const std::size_t number = header[kNumberAt] | std::size_t{header[kNumberAt + 1]} << 8;
        if (number != i + 1) {
            error = "its segment '" + names[i] + "' holds segment " + std::to_string(number) +
                    ", not " + std::to_string(i + 1) + " (renamed, or from another image?)";
            return false;
        }
    }
    struct stat st {};
    std::array<std::uint8_t, kSection> last{};
    std::string why;
    if (::fstat(segments.back().get(), &st) != 0 || st.st_size < static_cast<off_t>(kSection) ||
        readFully(segments.back().get(), static_cast<std::uint64_t>(st.st_size) - kSection, last,
                  why) != ReadStatus::Ok)
        return true; // libewf says what is wrong with it
    const std::string_view type(reinterpret_cast<const char*>(last.data()), 5);
    if (type == std::string_view("next\0", 5))
        return missing(segments.size() + 1);
    return true;
}

} // namespace

std::unique_ptr<LinearDisk> openEwf(Format, ContainerFile& source, std::string& error) {
    const Ewf* api = ewf(error);
    if (api == nullptr)
        return nullptr;
    auto image = std::make_unique<EwfImage>(*api);
    const std::vector<std::string> names = segmentNames(*api, source.path);
    // Two descriptors a segment: ours, and libewf's.
    if (!roomForDescriptors(2 * names.size(), "segment files", error))
        return nullptr;
    const std::string_view own = baseName(source.path);
    for (const std::string& name : names) {
        if (name == own) {
            image->segments.push_back(std::move(source.fd));
            continue;
        }
        BesideFile file;
        std::string why;
        if (!openBeside(source.folder.get(), name, file, why)) {
            error = "its segment '" + name + "' cannot be opened: " + why;
            return nullptr;
        }
        image->segments.push_back(std::move(file.fd));
    }
    if (!segmentsComplete(names, image->segments, error))
        return nullptr;
    std::vector<std::string> paths;
    std::vector<char*> pointers;
    for (const UniqueFd& fd : image->segments)
        paths.push_back(descriptorPath(fd.get()));
    for (std::string& p : paths)
        pointers.push_back(p.data());

    Object* failure = nullptr;
    // No limit on libewf's open segments: this libewf's pool fails to reopen
    // one it closed ("invalid element to remove"), so it keeps them all open.
    if (api->initialize(&image->handle, &failure) != 1) {
        error = takeReason(failure, api->errors());
        return nullptr;
    }
    if (api->open(image->handle, pointers.data(), static_cast<int>(pointers.size()),
                  api->accessFlagsRead(), &failure) != 1) {
        error = "cannot open it (damaged, or a segment missing?): " +
                takeReason(failure, api->errors());
        return nullptr;
    }
    image->opened = true;
    // libewf hands back a chunk that fails its checksum as it is, and only
    // counts it.
    EwfImage* held = image.get();
    auto verify = [held](std::string& why) {
        std::uint32_t now = 0;
        Object* failure = nullptr;
        if (held->api.checksumErrors(held->handle, &now, &failure) != 1) {
            why = takeReason(failure, held->api.errors());
            return false;
        }
        if (now == held->checksumErrors)
            return true;
        held->checksumErrors = now;
        why = "the data read fails its checksum (damaged or cut short)";
        return false;
    };
    Object* handle = image->handle;
    return libyalDisk(std::move(image), handle, api->readAt, api->mediaSize, api->errors(), error,
                      verify);
}

} // namespace vandrelle::images
