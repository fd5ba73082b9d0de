# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later

'''The disk both UDisks2 tests hand to the programs: small, with a record.'''

import os

MODEL = 'Vandrelle 4100 Tower'


def record_image(path):
    '''A 1 MiB disk whose sectors 62 and 63 (blocks 61 and 62) hold a record, readable
    by its owner only.'''
    image = bytearray(1024 * 1024)
    image[61 * 512:61 * 512 + len(MODEL)] = MODEL.encode()
    image[62 * 512 + 238] = 1  # the BIOS maker
    with open(path, 'wb') as f:
        f.write(image)
    os.chmod(path, 0o600)
