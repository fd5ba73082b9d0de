// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A file with no name, for a disk image taken out of an archive to be read:
// it lives as long as its descriptor, and nothing is left behind however
// the program ends.

#include "sectors/disk.h"

#include <string>

namespace vandrelle::images {

// The folder temporary files go in: $TMPDIR, or /tmp.
[[nodiscard]] std::string temporaryFolder();

// A new file, readable and writable by this user alone, in `folder`, with no
// name: O_TMPFILE, or where the file system refuses that (or `useTmpfile` is
// false) a file made there and unlinked at once. On failure returns an
// invalid descriptor and says why in `error`.
[[nodiscard]] UniqueFd openTemporaryFile(const std::string& folder, std::string& error,
                                         bool useTmpfile = true);

} // namespace vandrelle::images
