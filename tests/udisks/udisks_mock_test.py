#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
'''The three programs against a stand-in UDisks2 on a private bus.

A disk the test user may not open is named (or found as BIOS drive 80h); the
stand-in hands out a descriptor of an image only the test's own user can read,
or refuses as polkit would. As root the programs run as "nobody", so the
refusal is the system's own.

The client module is put where the copied programs look for it (MODULE-DIR, as
seen from their folder); a second copy of vandrelle-dump has none beside it.

Usage: udisks_mock_test.py --module PATH --module-dir MODULE-DIR --dump PATH
                           [--window PATH --view PATH]
Exit status 77 (skipped) when dbus-daemon, dbusmock or a refused disk is missing.
'''

import argparse
import json
import os
import re
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import privatebus  # noqa: E402
from recorddisk import MODEL, record_image  # noqa: E402

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
TEMPLATE = os.path.join(HERE, 'udisks2_template.py')
BUS_NAME = 'org.freedesktop.UDisks2'
MANAGER = '/org/freedesktop/UDisks2/Manager'
BLOCK = '/org/freedesktop/UDisks2/block_devices/vandrelle0'
MOCK_IFACE = 'org.freedesktop.DBus.Mock'
NOBODY = 65534
REFUSED = 'cannot read the hidden sectors: permission denied, and '
# How long the programs wait on the bus and on UDisks2 when nobody is being asked
# for a password, as their failure line gives it.
SHORT_BOUND = 5
# A password typed a little after that.
LATE = SHORT_BOUND + 1.5

ARGS = None
ENV = {}  # filled by main()


def as_user():
    '''The command prefix that runs a program as the test user.'''
    if os.geteuid() == 0:
        return ['setpriv', '--reuid=%d' % NOBODY, '--regid=%d' % NOBODY, '--clear-groups', '--']
    return []


def refused_block_device():
    '''A block device node in /dev that the test user may not open.'''
    for name in sorted(os.listdir('/dev')):
        path = os.path.join('/dev', name)
        try:
            st = os.stat(path)
        except OSError:
            continue
        if not stat.S_ISBLK(st.st_mode):
            continue
        if os.geteuid() == 0:
            if st.st_uid != NOBODY and st.st_gid != NOBODY and not st.st_mode & 0o004:
                return path
            continue
        try:
            os.close(os.open(path, os.O_RDONLY | os.O_NONBLOCK))
        except PermissionError:
            return path
        except OSError:
            continue
    return None


MUTE_OWNER = '''
import signal, sys
import dbus
bus = dbus.bus.BusConnection(sys.argv[1])
bus.request_name(sys.argv[2])
signal.pause()
'''


# What the bus runs to start UDisks2: a stand-in that comes up only after LATE
# seconds, as on a machine with many disks.
SLOW_START = '''#!/usr/bin/python3
import os, sys, time
time.sleep(%(late)r)
os.environ['DBUS_SYSTEM_BUS_ADDRESS'] = os.environ['DBUS_STARTER_ADDRESS']
os.dup2(os.open(os.devnull, os.O_WRONLY), 1)
os.execv(sys.executable, [sys.executable, '-m', 'dbusmock', '--template', %(template)r,
                          '-p', %(parameters)r])
'''


def stop_owner(address, name, timeout=10):
    '''Ends the process that the bus started to own `name`, by its PID.'''
    import dbus  # pylint: disable=import-outside-toplevel
    conn = dbus.bus.BusConnection(address)
    try:
        if not conn.name_has_owner(name):
            return
        pid = conn.call_blocking('org.freedesktop.DBus', '/org/freedesktop/DBus',
                                 'org.freedesktop.DBus', 'GetConnectionUnixProcessID', 's',
                                 (name,))
        os.kill(int(pid), signal.SIGTERM)
        deadline = time.monotonic() + timeout
        while conn.name_has_owner(name) and time.monotonic() < deadline:
            time.sleep(0.05)
    finally:
        conn.close()


class SilentSocket:
    '''A system bus socket that takes every connection and never says a word.'''

    def __init__(self, path):
        self.path = path
        self.address = 'unix:path=' + path
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(path)
        os.chmod(path, 0o666)
        self.listener.listen(16)
        self.held = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        try:
            while True:
                self.held.append(self.listener.accept()[0])
        except OSError:
            pass  # stopped

    def stop(self):
        self.listener.shutdown(socket.SHUT_RDWR)
        self.listener.close()
        for conn in self.held:
            conn.close()


class Stage:
    '''The buses, the stand-in and the folder the programs run from.'''

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix='vandrelle-udisks-')
        os.chmod(self.dir, 0o755)
        self.bus = self.empty = self.mock = self.mute = self.mute_owner = self.starting = None
        self.silent = self.strict = None
        try:
            self._start()
        except BaseException:
            self.stop()
            raise

    def _start(self):
        import dbus  # pylint: disable=import-outside-toplevel
        self.image = os.path.join(self.dir, 'record.img')
        record_image(self.image)
        self.bin = os.path.join(self.dir, 'bin')
        os.mkdir(self.bin)
        for name in ('dump', 'window', 'view'):
            path = getattr(ARGS, name)
            if path:
                shutil.copy(path, self.bin)
        modules = os.path.normpath(os.path.join(self.bin, ARGS.module_dir))
        os.makedirs(modules)
        shutil.copy(ARGS.module, modules)
        for name in ('home', 'run'):
            os.mkdir(os.path.join(self.dir, name), 0o700)
            if os.geteuid() == 0:
                os.chown(os.path.join(self.dir, name), NOBODY, NOBODY)
        self.bus = privatebus.PrivateBus(self.dir, 'udisks')
        self.empty = privatebus.PrivateBus(self.dir, 'empty')
        self.mock = subprocess.Popen(
            ['/usr/bin/python3', '-m', 'dbusmock', '--template', TEMPLATE,
             '-p', json.dumps({'image': self.image, 'late': LATE})],
            env=self.bus.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        if not privatebus.wait_for_name(self.bus.address, BUS_NAME, self.mock):
            raise RuntimeError('the UDisks2 stand-in did not start')
        # A UDisks2 that holds its name and reads nothing.
        self.mute = privatebus.PrivateBus(self.dir, 'mute')
        self.mute_owner = subprocess.Popen(
            ['/usr/bin/python3', '-c', MUTE_OWNER, self.mute.address, BUS_NAME],
            stdin=subprocess.DEVNULL)
        if not privatebus.wait_for_name(self.mute.address, BUS_NAME, self.mute_owner):
            raise RuntimeError('the mute UDisks2 did not start')
        services = os.path.join(self.dir, 'services')
        os.mkdir(services)
        slow_start = os.path.join(self.dir, 'slow-start')
        with open(slow_start, 'w', encoding='utf-8') as f:
            f.write(SLOW_START % {'late': LATE, 'template': TEMPLATE,
                                  'parameters': json.dumps({'image': self.image})})
        os.chmod(slow_start, 0o755)
        with open(os.path.join(services, 'udisks.service'), 'w', encoding='utf-8') as f:
            f.write('[D-BUS Service]\nName=%s\nExec=%s\n' % (BUS_NAME, slow_start))
        self.starting = privatebus.PrivateBus(self.dir, 'starting', services)
        self.silent = SilentSocket(os.path.join(self.dir, 'silent.socket'))
        # A bus that lets in nobody who says who they are.
        self.strict = privatebus.PrivateBus(self.dir, 'strict', auth='ANONYMOUS')
        self.conn = dbus.bus.BusConnection(self.bus.address)
        self.manager = self.conn.get_object(BUS_NAME, MANAGER)
        self.block = self.conn.get_object(BUS_NAME, BLOCK)

    def answer(self, how):
        self.manager.SetAnswer(how, dbus_interface=MOCK_IFACE)
        for obj in (self.manager, self.block):
            obj.ClearCalls(dbus_interface=MOCK_IFACE)

    def calls(self):
        found = []
        for obj in (self.manager, self.block):
            for _, method, args in obj.GetCalls(dbus_interface=MOCK_IFACE):
                found.append((str(method), args))
        return found

    def stop(self):
        for process in (self.mock, self.mute_owner):
            if process is not None:
                privatebus.stop_pid(process)
        if self.starting is not None:
            stop_owner(self.starting.address, BUS_NAME)
        for bus in (self.bus, self.empty, self.mute, self.starting, self.strict, self.silent):
            if bus is not None:
                bus.stop()
        shutil.rmtree(self.dir, ignore_errors=True)

    def env(self, bus=None):
        env = {k: v for k, v in os.environ.items() if not k.startswith(('DBUS_', 'XDG_'))}
        env.update(HOME=os.path.join(self.dir, 'home'),
                   XDG_RUNTIME_DIR=os.path.join(self.dir, 'run'),
                   QT_QPA_PLATFORM='offscreen',
                   DBUS_SYSTEM_BUS_ADDRESS=(bus or self.bus).address)
        return env

    def program(self, name):
        return os.path.join(self.bin, os.path.basename(getattr(ARGS, name)))

    def run(self, name, args, env=None, program=None):
        return subprocess.run(as_user() + [program or self.program(name)] + args, cwd=self.dir,
                              env=env or self.env(), capture_output=True, timeout=60,
                              stdin=subprocess.DEVNULL)

    def start(self, name, args, env=None):
        return subprocess.Popen(as_user() + [self.program(name)] + args, cwd=self.dir,
                                env=env or self.env(), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def window(self, name, args, until, env=None):
        '''Starts a window program, waits until `until(lines)` holds for its
        lines on stderr that are ours (or 30 s), then checks it still runs,
        ends it by its PID and gives those lines and whether it was running.'''
        log = os.path.join(self.dir, 'stderr')
        with open(log, 'wb') as err:
            proc = subprocess.Popen(as_user() + [self.program(name)] + args, cwd=self.dir,
                                    env=env or self.env(), stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=err)
        try:
            deadline = time.monotonic() + 30
            lines = []
            while time.monotonic() < deadline and proc.poll() is None:
                lines = ours(log, name)
                if until(lines):
                    break
                time.sleep(0.1)
            privatebus.settle(proc)  # anything else it would say, or an exit
            running = proc.poll() is None
            return ours(log, name), running
        finally:
            privatebus.stop_pid(proc)


def ours(log, name):
    prefix = os.path.basename(getattr(ARGS, name)) + ':'
    with open(log, 'rb') as f:
        text = f.read().decode('utf-8', 'replace')
    return [line for line in text.splitlines() if line.startswith(prefix)]


STAGE = None
DEVICE = None


class Dump(unittest.TestCase):
    def test_the_record_is_read_through_udisks_descriptor(self):
        STAGE.answer('open')
        r = STAGE.run('dump', ['--json', DEVICE])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, b'')
        got = json.loads(r.stdout)
        self.assertEqual((got['source'], got['record'], got['LModel'], got['LBIOSType']),
                         (DEVICE, 'present', MODEL, 'AMI'))
        calls = STAGE.calls()
        self.assertEqual([m for m, _ in calls], ['ResolveDevice', 'OpenDevice'])
        self.assertEqual(dict(calls[0][1][0]), {'path': os.path.realpath(DEVICE)})
        self.assertEqual(calls[1][1][0], 'r')

    def test_each_failure_gives_one_line_and_status_1(self):
        failed = ('UDisks2 failed (org.freedesktop.UDisks2.Error.Failed: '
                  'Error opening device: \\u{1b}[31mbusy\\u{1b}[0m)')
        refused = 'UDisks2 refused (org.freedesktop.UDisks2.Error.NotAuthorized'
        cases = {
            'refuse': refused + 'CanObtain: Not authorized to perform operation)',
            'dismiss': refused + 'Dismissed: The authentication dialog was dismissed)',
            # One name for a refused password and for no polkit at all: the message
            # tells them apart.
            'password': refused + ': Not authorized to perform operation)',
            'noauthority': refused + ': Not authorized to perform operation (polkit authority '
                           'not available and caller is not uid 0))',
            'fail': failed,
            'unknown': 'UDisks2 knows no block device ' + os.path.realpath(DEVICE),
        }
        for answer, reason in cases.items():
            with self.subTest(answer=answer):
                STAGE.answer(answer)
                r = STAGE.run('dump', ['--json', DEVICE])
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stdout, b'')
                self.assertEqual(r.stderr.decode(),
                                 'vandrelle-dump: %s: %s%s\n' % (DEVICE, REFUSED, reason))

    def test_no_service_and_no_bus_answer_at_once(self):
        # The subprocess timeout catches a wait that should not be.
        nobus = STAGE.env()
        nobus['DBUS_SYSTEM_BUS_ADDRESS'] = 'unix:path=' + os.path.join(STAGE.dir, 'none')
        cases = [
            (STAGE.env(STAGE.empty),
             'UDisks2 is not running (org.freedesktop.DBus.Error.ServiceUnknown)'),
            (nobus, 'there is no system bus to ask UDisks2 (No such file or directory)'),
            (STAGE.env(STAGE.strict), 'the system bus refused the connection (%s: Operation '
             'not permitted)' % STAGE.strict.address),
        ]
        for env, reason in cases:
            with self.subTest(reason=reason):
                r = STAGE.run('dump', [DEVICE], env=env)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stderr.decode(),
                                 'vandrelle-dump: %s: %s%s\n' % (DEVICE, REFUSED, reason))

    def test_only_a_password_prompt_or_a_start_may_take_long(self):
        # All at once, so the test takes one bound, not four.
        cases = [
            ('a password typed after the short bound', STAGE.env(), None),
            ('a UDisks2 the bus starts, ready after the short bound',
             STAGE.env(STAGE.starting), None),
            ('a system bus that never answers', STAGE.env(STAGE.silent),
             'the system bus did not answer within %d s (%s)'
             % (SHORT_BOUND, STAGE.silent.address)),
            ('a UDisks2 that never answers', STAGE.env(STAGE.mute),
             'UDisks2 gave no answer within %d s' % SHORT_BOUND),
        ]
        STAGE.answer('late')
        start = time.monotonic()
        running = [(what, env, reason, STAGE.start('dump', ['--json', DEVICE], env=env))
                   for what, env, reason in cases]
        try:
            for what, _, reason, proc in running:
                with self.subTest(what):
                    # Far below sd-bus's own 90 s for the greeting.
                    out, err = proc.communicate(timeout=30)
                    if reason is None:
                        self.assertEqual((proc.returncode, err), (0, b''))
                        self.assertEqual(json.loads(out)['LModel'], MODEL)
                        # The stand-in did make it wait that long.
                        self.assertGreaterEqual(time.monotonic() - start, LATE)
                    else:
                        self.assertEqual((proc.returncode, out), (1, b''))
                        self.assertEqual(err.decode(), 'vandrelle-dump: %s: %s%s\n'
                                         % (DEVICE, REFUSED, reason))
        finally:
            for *_, proc in running:
                privatebus.stop_pid(proc)
        self.assertEqual([m for m, _ in STAGE.calls()], ['ResolveDevice', 'OpenDevice'])

    def test_without_a_working_client_module_the_line_says_so(self):
        # A copy of vandrelle-dump with no module beside it, and one with a module
        # that is no library at all.
        cases = [('none', None, 'the UDisks2 client is not installed (%s: cannot open '
                  'shared object file: No such file or directory)'),
                 ('broken', b'', 'the UDisks2 client cannot be loaded (%s: file too short)')]
        STAGE.answer('open')
        for name, content, reason in cases:
            with self.subTest(module=name):
                folder = os.path.join(STAGE.dir, name, 'bin')
                os.makedirs(folder)
                program = shutil.copy(ARGS.dump, folder)
                module = os.path.normpath(os.path.join(folder, ARGS.module_dir,
                                                       'vandrelle-udisks.so'))
                if content is not None:
                    os.makedirs(os.path.dirname(module))
                    with open(module, 'wb') as f:
                        f.write(content)
                r = STAGE.run('dump', ['--json', DEVICE], program=program)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stdout, b'')
                self.assertEqual(r.stderr.decode(), 'vandrelle-dump: %s: %s%s\n'
                                 % (DEVICE, REFUSED, reason % module))
                self.assertEqual(STAGE.calls(), [])

    def test_drive_80h_is_read_through_udisks_too(self):
        STAGE.answer('open')
        r = STAGE.run('dump', ['--json'])
        if b'no hard disk found' in r.stderr:
            self.skipTest('this machine shows no hard disk for BIOS drive 80h')
        if not STAGE.calls():
            self.skipTest('the test user may open the disk for drive 80h directly')
        self.assertEqual(r.returncode, 0, r.stderr)
        got = json.loads(r.stdout)
        self.assertTrue(stat.S_ISBLK(os.stat(got['source']).st_mode), got['source'])
        self.assertEqual(got['LModel'], MODEL)


def drive80_line(reason):
    return re.compile(r'vandrelle: (/dev/\S+): ' + re.escape(REFUSED + reason) + '$')


class Windows(unittest.TestCase):
    def setUp(self):
        if not ARGS.window:
            self.skipTest('the window programs were not built')

    def drive80(self, env, reason):
        lines, running = STAGE.window('window', [], bool, env=env)
        if lines == ['vandrelle: BIOS drive 80h: no hard disk found']:
            self.skipTest('this machine shows no hard disk for BIOS drive 80h')
        self.assertEqual(len(lines), 1, lines)
        self.assertRegex(lines[0], drive80_line(reason))
        # The window itself stays quiet: it is up, showing the empty decode.
        self.assertTrue(running)

    def test_refused_drive_80h_is_said_on_stderr_only(self):
        STAGE.answer('refuse')
        self.drive80(STAGE.env(), 'UDisks2 refused (org.freedesktop.UDisks2.Error.'
                     'NotAuthorizedCanObtain: Not authorized to perform operation)')

    def test_no_service_is_said_at_once(self):
        self.drive80(STAGE.env(STAGE.empty),
                     'UDisks2 is not running (org.freedesktop.DBus.Error.ServiceUnknown)')

    def test_view_reads_a_block_device_through_udisks(self):
        STAGE.answer('open')
        lines, running = STAGE.window(
            'view', [DEVICE], lambda _: 'OpenDevice' in [m for m, _ in STAGE.calls()])
        self.assertIn('OpenDevice', [m for m, _ in STAGE.calls()])
        self.assertEqual(lines, [])
        self.assertTrue(running)


def main():
    global ARGS, STAGE, DEVICE  # pylint: disable=global-statement
    parser = argparse.ArgumentParser()
    parser.add_argument('--module', required=True)
    parser.add_argument('--module-dir', required=True)
    parser.add_argument('--dump', required=True)
    parser.add_argument('--window')
    parser.add_argument('--view')
    ARGS, rest = parser.parse_known_args()
    if shutil.which('dbus-daemon') is None:
        print('SKIP: dbus-daemon is not installed (scripts/deps.sh --test installs it)')
        return SKIP
    probe = subprocess.run(['/usr/bin/python3', '-c', 'import dbus, dbusmock'],
                           capture_output=True)
    if probe.returncode != 0:
        print('SKIP: python3-dbusmock is not installed (scripts/deps.sh --test installs it)')
        return SKIP
    DEVICE = refused_block_device()
    if DEVICE is None:
        print('SKIP: no block device here that the test user may not open')
        return SKIP
    print('refused disk:', DEVICE, '; running as', 'nobody' if as_user() else 'this user')
    STAGE = Stage()
    try:
        prog = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
        return 0 if prog.result.wasSuccessful() else 1
    finally:
        STAGE.stop()


if __name__ == '__main__':
    sys.exit(main())
