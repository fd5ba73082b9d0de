# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later

'''A stand-in for UDisks2: one block device, opened by handing out a
descriptor of a disk image, or refused as polkit would have UDisks2 refuse.

Parameters: {"image": PATH, "late": SECONDS}. The test picks the answer with
the mock interface's SetAnswer: "open", "late" (open, after SECONDS, as a
person slow at the password prompt would have it), one of the refusals below,
"fail" or "unknown".
'''

import os
import time

import dbus

from dbusmock import MOCK_IFACE
from dbusmock import mockobject

BUS_NAME = 'org.freedesktop.UDisks2'
MAIN_OBJ = '/org/freedesktop/UDisks2/Manager'
MAIN_IFACE = 'org.freedesktop.UDisks2.Manager'
SYSTEM_BUS = True

BLOCK_IFACE = 'org.freedesktop.UDisks2.Block'
BLOCK_OBJ = '/org/freedesktop/UDisks2/block_devices/vandrelle0'

STATE = {'answer': 'open', 'image': None, 'late': 0}

# polkit's refusals as UDisks2 words them: one name for several reasons, told
# apart by the message.
REFUSALS = {
    'refuse': ('org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain',
               'Not authorized to perform operation'),
    'dismiss': ('org.freedesktop.UDisks2.Error.NotAuthorizedDismissed',
                'The authentication dialog was dismissed'),
    'password': ('org.freedesktop.UDisks2.Error.NotAuthorized',
                 'Not authorized to perform operation'),
    'noauthority': ('org.freedesktop.UDisks2.Error.NotAuthorized',
                    'Not authorized to perform operation (polkit authority not available '
                    'and caller is not uid 0)'),
}

# Control characters in the message show whether the client escapes them.
FAILED_MESSAGE = 'Error opening device: \x1b[31mbusy\x1b[0m'


def resolve_device(_self, devspec, _options):
    if STATE['answer'] == 'unknown':
        return dbus.Array([], signature='o')
    if 'path' not in devspec:
        raise dbus.exceptions.DBusException(
            'no path given', name='org.freedesktop.UDisks2.Error.Failed')
    return dbus.Array([dbus.ObjectPath(BLOCK_OBJ)], signature='o')


def open_device(_self, mode, _options):
    answer = STATE['answer']
    if mode != 'r':
        raise dbus.exceptions.DBusException(
            'asked for ' + mode, name='org.freedesktop.UDisks2.Error.Failed')
    if answer in REFUSALS:
        name, message = REFUSALS[answer]
        raise dbus.exceptions.DBusException(message, name=name)
    if answer == 'fail':
        raise dbus.exceptions.DBusException(
            FAILED_MESSAGE, name='org.freedesktop.UDisks2.Error.Failed')
    if answer == 'late':
        # The stand-in answers nothing else meanwhile: a later call waits its turn.
        time.sleep(STATE['late'])
    fd = os.open(STATE['image'], os.O_RDONLY | os.O_CLOEXEC)
    try:
        return dbus.types.UnixFd(fd)
    finally:
        os.close(fd)


def load(mock, parameters):
    STATE['image'] = parameters['image']
    STATE['late'] = parameters.get('late', 0)
    mock.AddMethod(MAIN_IFACE, 'ResolveDevice', 'a{sv}a{sv}', 'ao', resolve_device)
    mock.AddObject(BLOCK_OBJ, BLOCK_IFACE, {
        'Device': dbus.ByteArray(b'/dev/vandrelle0\0'),
        'ReadOnly': False,
    }, [])
    mockobject.objects[BLOCK_OBJ].AddMethod(BLOCK_IFACE, 'OpenDevice', 'sa{sv}', 'h', open_device)


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='')
def SetAnswer(_self, answer):
    '''How the next calls are answered.'''
    STATE['answer'] = str(answer)
