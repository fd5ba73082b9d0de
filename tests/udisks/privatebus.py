# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later

'''A private system-like D-Bus for tests: a dbus-daemon on a socket in a
temporary folder, open to every user of the machine, stopped by its PID.'''

import os
import signal
import subprocess
import time

CONFIG = '''<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:path={socket}</listen>
  <auth>{auth}</auth>{services}
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
'''


class PrivateBus:
    '''Started in `folder` (which every user must be able to enter); it starts
    the services that `services`, a folder, describes when they are asked for, and
    lets in only those who authenticate by `auth`.'''

    def __init__(self, folder, name='bus', services=None, auth='EXTERNAL'):
        self.socket = os.path.join(folder, name + '.socket')
        config = os.path.join(folder, name + '.conf')
        with open(config, 'w', encoding='utf-8') as f:
            f.write(CONFIG.format(socket=self.socket, auth=auth, services='\n  <servicedir>%s</servicedir>'
                                  % services if services else ''))
        self.process = subprocess.Popen(
            ['dbus-daemon', '--nofork', '--nopidfile', '--config-file=' + config,
             '--print-address'],
            stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        self.pid = self.process.pid
        self.address = self.process.stdout.readline().decode().strip()
        if not self.address:
            self.stop()
            raise RuntimeError('dbus-daemon gave no address')
        # Others connect as themselves: the socket must let them.
        os.chmod(self.socket, 0o666)

    def env(self, base=None):
        env = dict(os.environ if base is None else base)
        env['DBUS_SYSTEM_BUS_ADDRESS'] = self.address
        return env

    def stop(self):
        stop_pid(self.process)


def stop_pid(process, timeout=10):
    '''Ends a process we started, by its PID, and reaps it.'''
    if process is None or process.poll() is not None:
        return
    os.kill(process.pid, signal.SIGTERM)
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        os.kill(process.pid, signal.SIGKILL)
        process.wait()


def settle(process, timeout=30):
    '''Until a program we started has ended or waits in its event loop, having done
    all it had to (tests/support/settle.sh); False if it is still busy after
    `timeout` seconds.'''
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support',
                          'settle.sh')
    return subprocess.run(['bash', script, '-t', str(timeout), str(process.pid)],
                          check=False).returncode == 0


def wait_for_name(bus_address, name, process, timeout=20):
    '''Waits until `name` is owned on the bus, or `process` has died.'''
    import dbus  # pylint: disable=import-outside-toplevel
    conn = dbus.bus.BusConnection(bus_address)
    try:
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if conn.name_has_owner(name):
                return True
            if process is not None and process.poll() is not None:
                return False
            time.sleep(0.05)
        return False
    finally:
        conn.close()
