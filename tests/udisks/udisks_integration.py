#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
'''vandrelle-dump and vandrelle-view reading a loop device through the real
UDisks2, as an unprivileged user whom a polkit rule allows, and refused
without the rule.

Then, without the rule: refused at once with no agent; with pkttyagent as the
user's agent, a password prompt answered wrongly only after the programs' short
bound, which must not cut it short; and with polkitd stopped, a refusal that
says so.

Needs root: it starts a private system bus, polkitd, systemd-udevd (unless
one runs already) and udisksd, sets up a 1 MiB image on a loop device, adds a
temporary user and a polkit rule in /etc/polkit-1/rules.d/ (polkitd reads no
other place), and removes all of it again, on failure too.

Usage: udisks_integration.py BUILD-DIR
Exit status 77 (skipped, with the reason printed) where root, loop devices,
udev or the daemons cannot be had.
'''

import ctypes
import glob
import json
import os
import pty
import pwd
import re
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import privatebus  # noqa: E402
from recorddisk import MODEL, record_image  # noqa: E402

SKIP = 77
POLKITD = '/usr/lib/polkit-1/polkitd'
UDISKSD = '/usr/libexec/udisks2/udisksd'
UDEVD = '/lib/systemd/systemd-udevd'
RULES = '/etc/polkit-1/rules.d'
# What the daemons may make that was not there before.
LEFTOVERS = ['/run/udev', '/run/udisks2', '/var/lib/udisks2']

RULE = '''// Added by Vandrelle's UDisks2 test; removed when it ends.
polkit.addRule(function(action, subject) {
    if ((action.id == "org.freedesktop.udisks2.open-device" ||
         action.id == "org.freedesktop.udisks2.open-device-system") &&
        subject.user == "%s")
        return polkit.Result.YES;
});
'''
# The prompt asks for root's password alone, whoever else may be an administrator
# here: its first words are then always the same.
ADMIN_RULE = '''// Added by Vandrelle's UDisks2 test; removed when it ends.
polkit.addAdminRule(function(action, subject) {
    if (subject.user == "%s")
        return ["unix-user:root"];
});
'''
PR_SET_CHILD_SUBREAPER = 36
# How long the programs wait on UDisks2 when nobody is asked for a password.
SHORT_BOUND = 5
REFUSED = 'vandrelle-dump: %s: cannot read the hidden sectors: permission denied, and '


def dev_snapshot():
    '''Every entry under /dev: its kind, and a node's mode and owner.'''
    entries = {}
    for top, dirs, files in os.walk('/dev'):
        for name in dirs + files:
            path = os.path.join(top, name)
            try:
                st = os.lstat(path)
            except OSError:
                continue
            entries[path] = (stat.S_IFMT(st.st_mode), stat.S_IMODE(st.st_mode), st.st_uid,
                             st.st_gid)
    return entries


def restore_dev(before):
    '''Removes the links and folders added under /dev since `before`, and gives
    every node its mode and owner again.'''
    now = dev_snapshot()
    for path in sorted(now, key=len, reverse=True):
        kind = now[path][0]
        if path in before:
            if kind in (stat.S_IFBLK, stat.S_IFCHR) and before[path] != now[path]:
                _, mode, uid, gid = before[path]
                os.chown(path, uid, gid)
                os.chmod(path, mode)
        elif kind == stat.S_IFLNK:
            os.unlink(path)
        elif kind == stat.S_IFDIR:
            try:
                os.rmdir(path)
            except OSError:
                pass


class Skip(Exception):
    pass


class Failed(Exception):
    pass


def log(*args):
    print(*args, flush=True)


class Rig:
    '''Everything the test adds to the machine, undone in reverse order.'''

    def __init__(self, build):
        self.build = build
        self.undo = []
        self.daemons = {}
        self.dir = tempfile.mkdtemp(prefix='vandrelle-udisks-it-')
        os.chmod(self.dir, 0o755)
        self.undo.append(lambda: shutil.rmtree(self.dir, ignore_errors=True))
        for path in LEFTOVERS:
            if not os.path.exists(path):
                self.undo.append(lambda p=path: shutil.rmtree(p, ignore_errors=True))

    def cleanup(self):
        while self.undo:
            step = self.undo.pop()
            try:
                step()
            except Exception as e:  # pylint: disable=broad-except
                log('cleanup step failed:', e)

    def start(self, name, argv, env=None, owns=None):
        out = open(os.path.join(self.dir, name + '.log'), 'wb')
        proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.STDOUT)
        out.close()
        self.daemons[name] = proc
        self.undo.append(lambda: privatebus.stop_pid(proc))
        log('started', name, 'as PID', proc.pid)
        if owns and not privatebus.wait_for_name(self.bus.address, owns, proc):
            raise Skip('%s did not come up on the private bus:\n%s' % (name, self.daemon_log(name)))
        return proc

    def stop(self, name):
        privatebus.stop_pid(self.daemons.pop(name))

    def daemon_log(self, name):
        with open(os.path.join(self.dir, name + '.log'), 'rb') as f:
            return f.read().decode('utf-8', 'replace')[-2000:]

    def set_up(self):
        for path in (POLKITD, UDISKSD):
            if not os.access(path, os.X_OK):
                raise Skip(path + ' is not installed (scripts/deps.sh --test installs it)')
        if shutil.which('dbus-daemon') is None or shutil.which('losetup') is None:
            raise Skip('dbus-daemon or losetup is missing')
        self.copy_programs()
        self.image = os.path.join(self.dir, 'disk.img')
        record_image(self.image)

        self.bus = privatebus.PrivateBus(self.dir, 'system')
        self.undo.append(self.bus.stop)
        self.env = self.bus.env()
        self.start_udev()
        r = subprocess.run(['losetup', '--find', '--show', '--read-only', self.image],
                           capture_output=True, text=True)
        if r.returncode != 0:
            raise Skip('no loop device can be had: ' + r.stderr.strip())
        self.loop = r.stdout.strip()
        self.undo.append(lambda: (subprocess.run(['losetup', '--detach', self.loop]),
                                  subprocess.run(['udevadm', 'settle', '--timeout=10'])))
        log('image on', self.loop)
        subprocess.run(['udevadm', 'trigger', '--action=add', '--settle', self.loop],
                       capture_output=True)
        subprocess.run(['udevadm', 'settle', '--timeout=20'], capture_output=True)

        self.add_user()
        self.start('udisksd', [UDISKSD, '--no-sigint'], env=self.env,
                   owns='org.freedesktop.UDisks2')
        self.wait_for_block_object()

    def copy_programs(self):
        self.bin = os.path.join(self.dir, 'bin')
        os.mkdir(self.bin)
        self.programs = {}
        for name, sub in (('vandrelle-dump', 'tools'), ('vandrelle-view', 'app')):
            path = os.path.join(self.build, sub, name)
            if os.access(path, os.X_OK):
                shutil.copy(path, self.bin)
                self.programs[name] = os.path.join(self.bin, name)
        if 'vandrelle-dump' not in self.programs:
            raise Failed('no vandrelle-dump in ' + self.build)
        # The client module, where it lies from the build's root: the programs, one
        # folder down as in the build, look for it there.
        modules = glob.glob(os.path.join(self.build, '**', 'vandrelle', 'vandrelle-udisks.so'),
                            recursive=True)
        if len(modules) != 1:
            raise Failed('not one vandrelle-udisks.so in %s: %s' % (self.build, modules))
        copy = os.path.join(self.dir, os.path.relpath(modules[0], self.build))
        os.makedirs(os.path.dirname(copy))
        shutil.copy(modules[0], copy)

    def start_udev(self):
        ping = subprocess.run(['udevadm', 'control', '--ping'], capture_output=True)
        if ping.returncode == 0:
            log('using the udev daemon that runs already')
            return
        if not os.access(UDEVD, os.X_OK):
            raise Skip('no udev daemon runs and ' + UDEVD + ' is missing')
        # Our udev daemon sets modes and links in /dev: put /dev back as it was.
        before = dev_snapshot()
        self.undo.append(lambda: restore_dev(before))
        proc = self.start('udevd', [UDEVD])
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if proc.poll() is not None:
                raise Skip('systemd-udevd cannot run here:\n' + self.daemon_log('udevd'))
            if subprocess.run(['udevadm', 'control', '--ping'], capture_output=True).returncode == 0:
                return
            time.sleep(0.1)
        raise Skip('systemd-udevd did not answer')

    def add_user(self):
        self.user = 'vandrelle-t%d' % os.getpid()
        r = subprocess.run(['useradd', '--system', '--no-create-home', '--home-dir', '/nonexistent',
                            '--shell', '/usr/sbin/nologin', self.user], capture_output=True, text=True)
        if r.returncode != 0:
            raise Failed('useradd: ' + r.stderr.strip())
        self.undo.append(lambda: subprocess.run(['userdel', self.user], capture_output=True))
        entry = pwd.getpwnam(self.user)
        self.uid, self.gid = entry.pw_uid, entry.pw_gid
        for name in ('home', 'run'):
            path = os.path.join(self.dir, name)
            os.mkdir(path, 0o700)
            os.chown(path, self.uid, self.gid)

    def wait_for_block_object(self):
        import dbus  # pylint: disable=import-outside-toplevel
        conn = dbus.bus.BusConnection(self.bus.address)
        manager = conn.get_object('org.freedesktop.UDisks2', '/org/freedesktop/UDisks2/Manager')
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            found = manager.ResolveDevice({'path': self.loop}, {},
                                          dbus_interface='org.freedesktop.UDisks2.Manager')
            if found:
                conn.close()
                return
            time.sleep(0.2)
        conn.close()
        raise Skip('udisksd never saw %s (udev gave it no record of the device):\n%s'
                   % (self.loop, self.daemon_log('udisksd')))

    def polkit(self, rule):
        '''polkitd (re)started with `rule` for our user, or with none.'''
        if 'polkitd' in self.daemons:
            self.stop('polkitd')
        path = os.path.join(RULES, '49-vandrelle-test-%d.rules' % os.getpid())
        if rule:
            if not os.path.exists(path):
                self.undo.append(lambda: os.path.exists(path) and os.unlink(path))
            with open(path, 'w', encoding='utf-8') as f:
                f.write(rule % self.user)
            os.chmod(path, 0o644)
        elif os.path.exists(path):
            os.unlink(path)
        self.start('polkitd', [POLKITD, '--no-debug'], env=self.env,
                   owns='org.freedesktop.PolicyKit1')

    def as_user(self, argv, **kw):
        env = {k: v for k, v in self.env.items() if not k.startswith(('DBUS_SESSION', 'XDG_'))}
        env.update(HOME=os.path.join(self.dir, 'home'), XDG_RUNTIME_DIR=os.path.join(self.dir, 'run'),
                   QT_QPA_PLATFORM='offscreen')
        return ['setpriv', '--reuid=%d' % self.uid, '--regid=%d' % self.gid, '--clear-groups',
                '--'] + argv, env


def check(what, ok, detail=''):
    log(('ok   ' if ok else 'FAIL ') + what + ('' if ok else '\n' + detail))
    return ok


def run_checks(rig):
    good = True
    dump = rig.programs['vandrelle-dump']
    argv, env = rig.as_user([dump, '--json', rig.loop])
    direct = subprocess.run(argv, env={**env, 'DBUS_SYSTEM_BUS_ADDRESS': 'unix:path=/nonexistent'},
                            capture_output=True, text=True, timeout=60)
    good &= check('the test user may not open %s directly' % rig.loop,
                  direct.returncode == 1 and 'permission denied' in direct.stderr, direct.stderr)

    rig.polkit(RULE)
    r = subprocess.run(argv, env=env, capture_output=True, text=True, timeout=150)
    record = {}
    if r.returncode == 0:
        record = json.loads(r.stdout)
    good &= check('allowed by polkit, vandrelle-dump reads the record through UDisks2',
                  r.returncode == 0 and r.stderr == '' and record.get('LModel') == MODEL
                  and record.get('LBIOSType') == 'AMI' and record.get('record') == 'present',
                  'status %d\n%s%s\n%s' % (r.returncode, r.stdout, r.stderr,
                                           rig.daemon_log('udisksd')))
    if 'vandrelle-view' in rig.programs:
        good &= check_view(rig)

    rig.polkit(None)
    start = time.monotonic()
    r = subprocess.run(argv, env=env, capture_output=True, text=True, timeout=150)
    took = time.monotonic() - start
    line = re.compile(REFUSED % re.escape(rig.loop) + r'UDisks2 refused \(org\.freedesktop\.'
                      r'UDisks2\.Error\.NotAuthorized\w*: [^\n]+\)\n$')
    log('     ' + r.stderr.strip())
    good &= check('without the rule it fails with the NotAuthorized line (in %.1f s)' % took,
                  r.returncode == 1 and r.stdout == '' and line.match(r.stderr) is not None,
                  'status %d\n%s' % (r.returncode, r.stderr))

    good &= check_prompt(rig)

    rig.stop('polkitd')
    r = subprocess.run(argv, env=env, capture_output=True, text=True, timeout=60)
    line = re.compile(REFUSED % re.escape(rig.loop) + r'UDisks2 refused \(org\.freedesktop\.'
                      r'UDisks2\.Error\.NotAuthorized: [^\n]*polkit authority not available'
                      r'[^\n]*\)\n$')
    log('     ' + r.stderr.strip())
    good &= check('without polkitd the line says that polkit is not there',
                  r.returncode == 1 and line.match(r.stderr) is not None,
                  'status %d\n%s' % (r.returncode, r.stderr))
    return good


def check_prompt(rig):
    '''vandrelle-dump with pkttyagent, on a terminal of their own, as its agent: the
    prompt comes, stays open past the short bound with the program still waiting, and a
    wrong password then gives the refused line.'''
    rig.polkit(ADMIN_RULE)
    home = os.path.join(rig.dir, 'home')  # where the test user may write
    ready = os.path.join(home, 'agent-ready')
    agent_pid = os.path.join(home, 'agent.pid')
    stderr = os.path.join(home, 'dump.stderr')
    # The agent speaks for this shell, which becomes vandrelle-dump once the agent is
    # registered (pkttyagent closes its notify descriptor then).
    script = ('mkfifo "$0"; pkttyagent --process $$ --notify-fd 3 3>"$0" & echo $! >"$1"; '
              'read _ <"$0"; exec "$2" "$3" >/dev/null 2>"$4"')
    argv, env = rig.as_user(['/bin/sh', '-c', script, ready, agent_pid,
                             rig.programs['vandrelle-dump'], rig.loop, stderr])
    # The agent, left behind when the shell's process ends, comes back to us to be
    # stopped by its PID.
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    try:
        dump, terminal = pty.fork()
    except OSError as e:
        log('skip a password prompt: no terminal can be had here (%s)' % e)
        return True
    if dump == 0:
        try:
            os.execvpe(argv[0], argv, env)
        finally:
            os._exit(127)
    said = b''
    exited = []

    def ended():
        if not exited and os.waitpid(dump, os.WNOHANG)[0] == dump:
            exited.append(dump)
        return bool(exited)

    def read_until(done, bound):
        nonlocal said
        deadline = time.monotonic() + bound
        while not done() and time.monotonic() < deadline:
            if select.select([terminal], [], [], 0.1)[0]:
                try:
                    said += os.read(terminal, 4096)
                except OSError:  # nobody holds the terminal any more
                    return

    waited = False
    took = 0
    try:
        read_until(lambda: b'Password:' in said or ended(), 20)
        if b'Password:' in said:
            asked = time.monotonic()
            # A person slow to answer: past the bound that every other call has.
            read_until(ended, SHORT_BOUND + 1.5)
            waited = not ended()
            if waited:
                os.write(terminal, b'not-the-password\n')
                read_until(ended, 30)
            took = time.monotonic() - asked
    finally:
        if not ended():
            os.kill(dump, signal.SIGKILL)
            os.waitpid(dump, 0)
        if os.path.exists(agent_pid):
            with open(agent_pid, encoding='ascii') as f:
                pid = int(f.read())
            os.kill(pid, signal.SIGTERM)
            os.waitpid(pid, 0)
        os.close(terminal)
    line = ''
    if os.path.exists(stderr):
        with open(stderr, encoding='utf-8', errors='replace') as f:
            line = f.read()
    log('     ' + line.strip())
    wanted = (REFUSED % rig.loop + 'UDisks2 refused (org.freedesktop.UDisks2.Error.NotAuthorized'
              ': Not authorized to perform operation)\n')
    return check('with an agent, a password prompt still waits after %d s, and a wrong '
                 'password is refused (after %.1f s)' % (SHORT_BOUND, took),
                 waited and ended() and line == wanted,
                 'vandrelle-dump still waiting after %d s: %s\nthe agent said: %s'
                 % (SHORT_BOUND, waited, said.decode(errors='replace')))


def check_view(rig):
    '''vandrelle-view on the loop device: up, and nothing said on stderr.'''
    argv, env = rig.as_user([rig.programs['vandrelle-view'], rig.loop])
    log_path = os.path.join(rig.dir, 'view.stderr')
    with open(log_path, 'wb') as err:
        proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=err)
    try:
        privatebus.settle(proc)  # the window up, or an error box, or an end
        running = proc.poll() is None
    finally:
        privatebus.stop_pid(proc)
    with open(log_path, encoding='utf-8', errors='replace') as f:
        said = [l for l in f.read().splitlines() if l.startswith('vandrelle-view:')]
    return check('allowed by polkit, vandrelle-view shows the loop device\'s record',
                 running and said == [], 'running %s, said %r' % (running, said))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if os.geteuid() != 0:
        log('SKIP: needs root (loop devices, udev, a polkit rule and a temporary user)')
        return SKIP
    rig = Rig(os.path.abspath(sys.argv[1]))
    # A stop by signal still removes what was added.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    signal.signal(signal.SIGINT, lambda *_: sys.exit(1))
    try:
        rig.set_up()
        return 0 if run_checks(rig) else 1
    except Skip as e:
        log('SKIP:', e)
        return SKIP
    except Failed as e:
        log('FAIL:', e)
        return 1
    finally:
        rig.cleanup()


if __name__ == '__main__':
    sys.exit(main())
