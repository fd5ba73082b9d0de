// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sequence.h"

namespace vandrelle {

bool ReadSector(DiskBackend& disk, std::uint8_t sector, SectorBuffer& buffer) {
    SectorBuffer tmp = buffer;
    if (!disk.read(hiddenSectorRequest(sector), tmp))
        return false;
    buffer = tmp;
    return true;
}

DisplayTexts ReadHiddensector(DiskBackend& disk, SectorBuffer& buffer) {
    DisplayTexts texts;
    (void)ReadSector(disk, kFirstHiddenSector, buffer);
    // Sector 62's texts are complete before the buffer is refilled.
    decodeFirstSector(buffer, texts);
    (void)ReadSector(disk, kSecondHiddenSector, buffer);
    decodeSecondSector(buffer, texts);
    return texts;
}

} // namespace vandrelle
