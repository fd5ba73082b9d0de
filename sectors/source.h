#pragma once

// A SOURCE as vandrelle-view and vandrelle-dump take it, opened once by its kind.

#include "sequence.h"

#include <memory>
#include <string>

namespace vandrelle {

// A two-sector dump (exactly 1,024 bytes), a raw disk image (at least 63
// sectors) or a block device. The file is opened once and its kind checked
// on that descriptor; every read comes from it. On failure returns null and
// puts the reason in `error`.
[[nodiscard]] std::unique_ptr<DiskBackend> openSource(const std::string& path, std::string& error);

} // namespace vandrelle
