// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "inflate.h"

#include "library.h"

#define ZLIB_CONST
#include <zlib.h>
#include <zstd.h>

#include <array>

namespace vandrelle::images {

namespace {

// The functions each decompressor calls: each its member, then its name in the
// library.
#define VANDRELLE_ZLIB_FUNCTIONS(F)                                                                \
    F(init, inflateInit2_)                                                                         \
    F(step, inflate)                                                                               \
    F(end, inflateEnd)

struct Zlib {
    VANDRELLE_LIBRARY_FUNCTIONS(VANDRELLE_ZLIB_FUNCTIONS)
};

const Zlib* zlib(std::string& error) {
    static const LoadedApi<Zlib> loaded = loadApi<Zlib>(VANDRELLE_ZLIB, "zlib1g");
    return loaded.get(error);
}

#define VANDRELLE_ZSTD_FUNCTIONS(F)                                                                \
    F(create, ZSTD_createDCtx)                                                                     \
    F(free, ZSTD_freeDCtx)                                                                         \
    F(decompress, ZSTD_decompressStream)                                                           \
    F(isError, ZSTD_isError)                                                                       \
    F(errorName, ZSTD_getErrorName)

struct Zstd {
    VANDRELLE_LIBRARY_FUNCTIONS(VANDRELLE_ZSTD_FUNCTIONS)
};

const Zstd* zstd(std::string& error) {
    static const LoadedApi<Zstd> loaded = loadApi<Zstd>(VANDRELLE_LIBZSTD, "libzstd1");
    return loaded.get(error);
}

constexpr std::string_view kEndsEarly = "ends before it fills a cluster (cut short or damaged)";
constexpr std::string_view kGivesLess = "gives less than a cluster (damaged)";
constexpr std::string_view kGivesMore = "gives more than a cluster (damaged)";

std::string damaged(const char* why) {
    return "is damaged (" + std::string(why ? why : "invalid data") + ")";
}

bool failed(std::string_view why, std::string& error) {
    error = why;
    return false;
}

bool inflateDeflate(const Zlib& api, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                    std::string& error) {
    z_stream s{};
    // -15: a raw deflate stream without zlib's header, of any window size
    // (qemu writes a window of 4 KiB).
    if (api.init(&s, -15, ZLIB_VERSION, static_cast<int>(sizeof s)) != Z_OK)
        return failed("cannot be decompressed: zlib cannot start (out of memory?)", error);
    s.next_in = in.data();
    s.avail_in = static_cast<uInt>(in.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    // Each Z_OK has made progress, so the loops end.
    int status = Z_OK;
    while (status == Z_OK)
        status = api.step(&s, Z_NO_FLUSH);
    std::string why;
    if (status == Z_STREAM_END) {
        if (s.avail_out != 0)
            why = kGivesLess;
    } else if (status == Z_BUF_ERROR && s.avail_out == 0) {
        // The cluster is full but the end not yet seen: one byte more of
        // room tells data that goes on from data that ends here.
        std::array<std::uint8_t, 1> beyond{};
        s.next_out = beyond.data();
        s.avail_out = 1;
        status = Z_OK;
        while (status == Z_OK && s.avail_out != 0)
            status = api.step(&s, Z_NO_FLUSH);
        if (s.avail_out == 0)
            why = kGivesMore;
        else if (status != Z_STREAM_END)
            why = status == Z_BUF_ERROR ? std::string(kEndsEarly) : damaged(s.msg);
    } else if (status == Z_BUF_ERROR) {
        why = kEndsEarly;
    } else {
        why = damaged(s.msg);
    }
    api.end(&s);
    return why.empty() || failed(why, error);
}

bool inflateZstd(const Zstd& api, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                 std::string& error) {
    ZSTD_DCtx* context = api.create();
    if (context == nullptr)
        return failed("cannot be decompressed: zstd cannot start (out of memory)", error);
    ZSTD_inBuffer input{in.data(), in.size(), 0};
    ZSTD_outBuffer output{out.data(), out.size(), 0};
    std::size_t status = 1; // 0 when a frame has ended and all of it is out
    std::string why;
    // Several frames may make up one cluster, as qemu reads them. What
    // follows the last one is the next cluster's data, or padding: no frame
    // starts there, so the data ended short of a cluster.
    while (why.empty() && output.pos < output.size) {
        const std::size_t before = input.pos + output.pos;
        const bool frameEnded = status == 0;
        status = api.decompress(context, &output, &input);
        if (api.isError(status))
            why = frameEnded ? std::string(kGivesLess) : damaged(api.errorName(status));
        else if (input.pos + output.pos == before)
            why = frameEnded ? kGivesLess : kEndsEarly;
    }
    if (why.empty() && status != 0) {
        std::array<std::uint8_t, 1> beyond{};
        ZSTD_outBuffer more{beyond.data(), beyond.size(), 0};
        status = api.decompress(context, &more, &input);
        if (api.isError(status))
            why = damaged(api.errorName(status));
        else if (more.pos != 0)
            why = kGivesMore;
        else if (status != 0)
            why = kEndsEarly;
    }
    api.free(context);
    return why.empty() || failed(why, error);
}

} // namespace

bool decompressCluster(Codec codec, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                       std::string& error) {
    std::string why;
    if (codec == Codec::Zstd) {
        if (const Zstd* api = zstd(why))
            return inflateZstd(*api, in, out, error);
    } else if (const Zlib* api = zlib(why)) {
        return inflateDeflate(*api, in, out, error);
    }
    error = "cannot be decompressed: " + why;
    return false;
}

} // namespace vandrelle::images
