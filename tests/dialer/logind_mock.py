#!/usr/bin/python3
"""logind for the connection watch tests: python-dbusmock's logind template on the system bus
named by DBUS_SYSTEM_BUS_ADDRESS (org.freedesktop.login1, /org/freedesktop/login1), with an
Inhibit that hands out the write end of a pipe and notices when the caller lets it go.

Manager.Inhibit(what, who, why, mode) returns the write end of a new pipe; the mock keeps only
the read end and logs "inhibitor released" when every copy of the write end has been closed.

Tests steer it through python-dbusmock's control interface org.freedesktop.DBus.Mock on
/org/freedesktop/login1:

  EmitPrepareForSleep(b start)   emits Manager.PrepareForSleep(start): true before sleep, false
                                 after waking up.
  HeldInhibitors() -> u          how many locks handed out are still held.
  WaitForRelease(u lock, u limit_ms) -> b
                                 answers true once lock number `lock` (1 for the first Inhibit,
                                 2 for the next ...) has been let go, false when that has not
                                 happened within `limit_ms`.

From a shell (DBUS_SYSTEM_BUS_ADDRESS naming the test's bus):
  gdbus call --system -d org.freedesktop.login1 -o /org/freedesktop/login1 \\
      -m org.freedesktop.DBus.Mock.EmitPrepareForSleep true

Usage: logind_mock.py LOGFILE. Each call is logged as one JSON line: "event" is "inhibit" (with
what, who, why, mode and the lock's number "lock"), "inhibitor released" (with "lock") or
"prepare-for-sleep" (with "start"); "at" is the CLOCK_MONOTONIC time in nanoseconds, the clock
nm_mock.py logs with, so that the two logs can be put in one order. "ready" on standard output
says the name is owned.
"""

import itertools
import json
import os
import sys
import time

import dbus
import dbus.mainloop.glib
import dbus.service
import dbusmock
from dbusmock.templates import logind
from gi.repository import GLib

log_file = open(sys.argv[1], 'a', encoding='utf-8')
lock_numbers = itertools.count(1)
held = set()
released_locks = set()
waiters = {}  # lock number -> the replies of WaitForRelease calls waiting for it


def log(event, **fields):
    fields['event'] = event
    fields['at'] = time.monotonic_ns()
    log_file.write(json.dumps(fields, ensure_ascii=False) + '\n')
    log_file.flush()


def inhibit(_self, what, who, why, mode):
    number = next(lock_numbers)
    log('inhibit', lock=number, what=str(what), who=str(who), why=str(why), mode=str(mode))
    read_end, write_end = os.pipe()
    held.add(number)

    def released(fd, _condition):
        os.close(fd)
        held.discard(number)
        released_locks.add(number)
        log('inhibitor released', lock=number)
        for answer in waiters.pop(number, []):
            answer(True)
        return False

    GLib.unix_fd_add_full(GLib.PRIORITY_HIGH, read_end, GLib.IO_HUP | GLib.IO_ERR, released)
    def close_ours():
        os.close(write_end)
        return False

    # The reply carries a copy of the descriptor; ours goes once the reply is out.
    GLib.idle_add(close_ours)
    return write_end


def emit_prepare_for_sleep(self, start):
    log('prepare-for-sleep', start=bool(start))
    self.EmitSignal(logind.MAIN_IFACE, 'PrepareForSleep', 'b', [dbus.Boolean(start)])


def held_inhibitors(_self):
    return dbus.UInt32(len(held))


@dbus.service.method(dbusmock.MOCK_IFACE, in_signature='uu', out_signature='b',
                     async_callbacks=('reply', 'error'))
def WaitForRelease(_self, lock, limit_ms, reply, error):  # pylint: disable=invalid-name
    del error
    lock = int(lock)
    if lock in released_locks:
        reply(True)
        return
    answered = []

    def answer(value):
        if not answered:
            answered.append(value)
            reply(value)

    def give_up():
        answer(False)
        return False

    waiters.setdefault(lock, []).append(answer)
    GLib.timeout_add(int(limit_ms), give_up)


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SystemBus()
    bus_name = dbus.service.BusName(logind.BUS_NAME, bus, do_not_queue=True)
    manager = dbusmock.mockobject.DBusMockObject(bus_name, logind.MAIN_OBJ, logind.MAIN_IFACE, {},
                                                 os.devnull, False)
    manager.AddTemplate('logind', {})
    manager.AddMethod(logind.MAIN_IFACE, 'Inhibit', 'ssss', 'h', inhibit)
    manager.AddMethod(dbusmock.MOCK_IFACE, 'EmitPrepareForSleep', 'b', '', emit_prepare_for_sleep)
    manager.AddMethod(dbusmock.MOCK_IFACE, 'HeldInhibitors', '', 'u', held_inhibitors)
    manager.methods.setdefault(dbusmock.MOCK_IFACE, {})['WaitForRelease'] = (
        'uu', 'b', '', WaitForRelease)
    print('ready', flush=True)
    GLib.MainLoop().run()


if __name__ == '__main__':
    main()
