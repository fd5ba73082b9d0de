// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The parent a child image reads through wherever it holds no data of its
// own (a qcow or qcow2 backing file), of any format that can be one and
// Vandrelle reads: found by the folder rules of beside.h, and checked into
// one ChainGuard for the whole chain, whatever formats it passes through.

#include "beside.h"

#include "sectors/disk.h"
#include "sectors/format.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vandrelle::images {

// What every image of one chain shares: the folder the SOURCE was named in,
// where all of them are looked up, and the guard against loops and depth.
class Lineage {
public:
    explicit Lineage(int folder) : folder_(folder) {}
    [[nodiscard]] int folder() const { return folder_; }
    [[nodiscard]] ChainGuard& guard() { return guard_; }

private:
    int folder_; // O_PATH, borrowed: it outlives the opening of the chain
    ChainGuard guard_;
};

// A parent as the child names it.
struct ParentRequest {
    std::string_view child; // the child's name inside the folder; empty for the SOURCE
    std::string_view name;  // the parent's name, as the child records it
    std::string_view role;  // what the child calls it: "backing file"
    // The format the child records for it, if it does (a qcow2 backing
    // format), and the name it records, for the error when they differ.
    std::optional<Format> recorded;
    std::string_view recordedName;
};

// Opens the parent, tells its format from its content, and reads it as a
// disk (its own parents included). It may be raw, qcow2, qcow, VMDK, VHD,
// VHDX, VDI or Bochs. A recorded format that the content contradicts is an
// error naming both. On failure returns null, and `error` names the parent
// and says why.
[[nodiscard]] std::unique_ptr<LinearDisk>
openParentDisk(Lineage& lineage, const ParentRequest& request, std::string& error);

} // namespace vandrelle::images
