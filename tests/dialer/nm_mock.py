#!/usr/bin/python3
"""NetworkManager for the dialer tests: python-dbusmock's NetworkManager template on the system
bus named by DBUS_SYSTEM_BUS_ADDRESS, with the parts of the VPN interface that the template
lacks. What an activation does is chosen by the gateway of the profile:

  127.0.0.12  the VPN fails with reason 10 (login failed)
  127.0.0.13  the activation is refused: the connection is already active
  127.0.0.14  the VPN fails with reason 0 (unknown)
  127.0.0.16  the VPN stays in its connect state
  127.0.0.41  the VPN fails with reason 8 (the plugin's service could not be started)
  127.0.0.42  the activation is refused: permission denied
  127.0.0.43  the VPN fails with reason 6 (connect time-out)
  127.0.0.44  the VPN fails with reason 3 (the device went away during the set-up)
  127.0.0.18  the VPN comes up as below, and its IPv4 set-up names the gateway 127.20.1.254
  any other   the VPN comes up, with the local address 172.20.1.5 and the peer 127.20.1.1,
              and its IPv4 set-up names the gateway 0.0.0.0, as for a real ppp link

Tests steer it through methods of python-dbusmock's control interface org.freedesktop.DBus.Mock
on /org/freedesktop/NetworkManager:

  DropVpn(o active, u reason)        the VPN goes down as if the server had dropped it:
                                     VpnStateChanged(7 disconnected, reason), the active
                                     connection's StateChanged(4 deactivated, reason), then it
                                     leaves ActiveConnections and its object is removed. "/"
                                     drops every active VPN. Unknown paths are an error.
  FailNextActivations(u count, u reason)
                                     the next `count` VPN activations (whatever the gateway)
                                     start and then fail: VpnStateChanged(6 failed, reason).
  RefuseNextActivations(u count, s error)
                                     the next `count` VPN activations are refused with the D-Bus
                                     error named `error`.
  SetPrimaryConnection(o path)       sets the PrimaryConnection property and emits
                                     org.freedesktop.DBus.Properties.PropertiesChanged.
  LingerAfterHangUp(u active_ms, u pppd_ms)
                                     from now on a hung-up VPN goes down as the real daemon's
                                     does: VpnStateChanged(7, 2) and the active connection's
                                     StateChanged(3 deactivating) at once; StateChanged(4) and its
                                     removal `active_ms` later; and a stand-in for the plugin's
                                     pppd (a process whose command line names
                                     /run/nm-l2tp-UUID/ppp-options) lives `pppd_ms` after the
                                     hang-up. Logged: "pppd-start" and "pppd-gone" with the UUID;
                                     each "activate" logs as "ending" what of hung-up connections
                                     still goes on at that moment (stand-ins' UUIDs, paths).

From a shell (DBUS_SYSTEM_BUS_ADDRESS naming the test's bus):
  gdbus call --system -d org.freedesktop.NetworkManager -o /org/freedesktop/NetworkManager \
      -m org.freedesktop.DBus.Mock.DropVpn / 2

Usage: nm_mock.py LOGFILE. Every call that changes something, control calls included, is logged
as one JSON line with "event" naming it and "at", the CLOCK_MONOTONIC time in nanoseconds (the
same clock as other mocks', so their logs can be put in one order); a secret is logged only as
its SHA-256 (python-dbusmock's own call log, which would show it, goes nowhere). "ready" on
standard output says the name is owned.
"""

import hashlib
import itertools
import json
import os
import subprocess
import sys
import time

import dbus
import dbus.mainloop.glib
import dbus.service
import dbusmock
from dbusmock.templates import networkmanager as nmt
from gi.repository import GLib

# NetworkManager's VPN connection states, active connection states and VPN state reasons.
VPN_PREPARE = 1
VPN_CONNECT = 3
VPN_ACTIVATED = 5
VPN_FAILED = 6
VPN_DISCONNECTED = 7
ACTIVE_ACTIVATING = 1
ACTIVE_ACTIVATED = 2
ACTIVE_DEACTIVATING = 3
ACTIVE_DEACTIVATED = 4
REASON_UNKNOWN = 0
REASON_NONE = 1
REASON_USER_DISCONNECTED = 2
REASON_DEVICE_DISCONNECTED = 3
REASON_CONNECT_TIMEOUT = 6
REASON_SERVICE_START_FAILED = 8
REASON_LOGIN_FAILED = 10

OUTCOMES = {
    '127.0.0.12': ('down', REASON_LOGIN_FAILED),
    '127.0.0.13': ('refused', REASON_UNKNOWN),
    '127.0.0.14': ('down', REASON_UNKNOWN),
    '127.0.0.16': ('stuck', REASON_UNKNOWN),
    '127.0.0.41': ('down', REASON_SERVICE_START_FAILED),
    '127.0.0.42': ('forbidden', REASON_UNKNOWN),
    '127.0.0.43': ('down', REASON_CONNECT_TIMEOUT),
    '127.0.0.44': ('down', REASON_DEVICE_DISCONNECTED),
}
VPN_IFACE = 'org.freedesktop.NetworkManager.VPN.Connection'
IP4_IFACE = 'org.freedesktop.NetworkManager.IP4Config'
TUNNEL_ADDRESS = '172.20.1.5'
# The tunnel's far end is a loopback address: the line monitor of a real client run against
# this mock sends its echo requests there, and nothing may leave the machine.
TUNNEL_PEER = '127.20.1.1'
INTERNAL_GATEWAY_SERVER = '127.0.0.18'
INTERNAL_GATEWAY = '127.20.1.254'
# What NetworkManager reports as the gateway of a point-to-point tunnel: the "any" address.
NO_GATEWAY = '0.0.0.0'
FLAG_UNSAVED = 0x1
FLAG_VOLATILE = 0x4

log_file = open(sys.argv[1], 'a', encoding='utf-8')
config_numbers = itertools.count(1)
active_numbers = itertools.count(0)
# What the next VPN activations do regardless of their gateway: (outcome, reason or error name).
forced_outcomes = []
# How a hung-up VPN goes down: None at once; else (active_ms, pppd_ms) of LingerAfterHangUp.
linger = None
# The pppd stand-ins started by hang-ups, by the UUID of their connection.
stand_ins = {}


def plain(value, secret=False):
    if isinstance(value, dict):
        return {str(k): plain(v, secret or str(k) == 'secrets') for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [plain(v, secret) for v in value]
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (int, float)):
        return int(value)
    text = str(value)
    if secret:
        return 'sha256:' + hashlib.sha256(text.encode('utf-8')).hexdigest()
    return text


def log(event, **fields):
    fields['event'] = event
    fields['at'] = time.monotonic_ns()
    log_file.write(json.dumps(fields, ensure_ascii=False) + '\n')
    log_file.flush()


def manager():
    return dbusmock.get_object(nmt.MANAGER_OBJ)


def remove_active(path):
    nm = manager()
    actives = nm.Get(nmt.MANAGER_IFACE, 'ActiveConnections')
    if path not in actives:
        return None
    profile = dbusmock.get_object(path).Get(nmt.ACTIVE_CONNECTION_IFACE, 'Connection')
    actives.remove(dbus.ObjectPath(path))
    nm.SetProperty(nmt.MANAGER_OBJ, nmt.MANAGER_IFACE, 'ActiveConnections', actives)
    nm.object_manager_emit_removed(path)
    nm.RemoveObject(path)
    return str(profile)


def delete_if_volatile(profile):
    try:
        conn = dbusmock.get_object(profile)
    except KeyError:
        return
    if conn.Get(nmt.CSETTINGS_IFACE, 'Flags') & FLAG_VOLATILE:
        log('delete', path=profile, by='volatile')
        conn.ConnectionDelete(conn)


def is_active(profile):
    for path in manager().Get(nmt.MANAGER_IFACE, 'ActiveConnections'):
        if str(dbusmock.get_object(path).Get(nmt.ACTIVE_CONNECTION_IFACE, 'Connection')) == profile:
            return True
    return False


def end_vpn(path, vpn_state, reason):
    try:
        active = dbusmock.get_object(path)
    except KeyError:
        return
    active.EmitSignal(nmt.ACTIVE_CONNECTION_IFACE, 'StateChanged', 'uu',
                      [ACTIVE_DEACTIVATED, reason])
    active.EmitSignal(VPN_IFACE, 'VpnStateChanged', 'uu', [vpn_state, reason])
    profile = remove_active(path)
    if profile:
        delete_if_volatile(profile)


def update2(self, settings, flags, _args):
    if len(settings) > 0:
        self.settings = settings
    log('update2', path=self.connection_path, flags=int(flags), settings=plain(settings))
    if flags & 0x10:
        self.Set(nmt.CSETTINGS_IFACE, 'Flags',
                 dbus.UInt32(self.Get(nmt.CSETTINGS_IFACE, 'Flags') | FLAG_VOLATILE))
        if not is_active(self.connection_path):
            delete_if_volatile(self.connection_path)
    return dbus.Dictionary({}, signature='sv')


def delete(self):
    log('delete', path=self.connection_path, by='call')
    self.ConnectionDelete(self)


def add_connection2(self, settings, flags, _args):
    path = self.SettingsAddConnection(settings)
    log('add', path=path, flags=int(flags), settings=plain(settings))
    conn = dbusmock.get_object(path)
    conn.AddProperty(nmt.CSETTINGS_IFACE, 'Flags', dbus.UInt32(FLAG_UNSAVED))
    conn.update2 = update2
    conn.delete = delete
    conn.AddMethod(nmt.CSETTINGS_IFACE, 'Update2', 'a{sa{sv}}ua{sv}', 'a{sv}',
                   'ret = self.update2(self, args[0], args[1], args[2])')
    conn.AddMethod(nmt.CSETTINGS_IFACE, 'Delete', '', '', 'self.delete(self)')
    return (dbus.ObjectPath(path), dbus.Dictionary({}, signature='sv'))


def still_ending(nm):
    """What of hung-up connections is still going at this moment: the UUIDs of the pppd
    stand-ins that run and the paths of active connections being taken down."""
    ending = [uuid for uuid, process in stand_ins.items() if process.poll() is None]
    for path in nm.Get(nmt.MANAGER_IFACE, 'ActiveConnections'):
        if dbusmock.get_object(path).Get(nmt.ACTIVE_CONNECTION_IFACE, 'State') == \
                ACTIVE_DEACTIVATING:
            ending.append(str(path))
    return ending


def activate_connection(self, conn, dev, specific):
    settings = dbusmock.get_object(conn).settings
    if settings['connection']['type'] != 'vpn':
        return nmt.activate_connection(self, conn, dev, specific)
    gateway = str(settings['vpn']['data'].get('gateway', ''))
    outcome, reason = OUTCOMES.get(gateway, ('up', REASON_NONE))
    if forced_outcomes:
        outcome, reason = forced_outcomes.pop(0)
    log('activate', path=str(conn), ending=still_ending(self), gateway=gateway)
    if outcome == 'refused-with':
        raise dbus.exceptions.DBusException('Activation refused by the test', name=reason)
    if outcome == 'refused':
        raise dbus.exceptions.DBusException(
            f"Connection '{settings['connection']['id']}' is already active",
            name='org.freedesktop.NetworkManager.ConnectionAlreadyActive')
    if outcome == 'forbidden':
        raise dbus.exceptions.DBusException(
            'Not authorized to control networking.',
            name='org.freedesktop.NetworkManager.PermissionDenied')
    # NetworkManager numbers its active connections on and never takes a number again.
    path = nmt.AddActiveConnection(self, [], conn, '/', str(next(active_numbers)),
                                   ACTIVE_ACTIVATING)
    active = dbusmock.get_object(path)
    active.AddProperties(VPN_IFACE, {'VpnState': dbus.UInt32(VPN_PREPARE), 'Banner': ''})
    active.AddProperty(nmt.ACTIVE_CONNECTION_IFACE, 'Ip4Config', dbus.ObjectPath('/'))

    def finish():
        try:
            active = dbusmock.get_object(path)
        except KeyError:
            return False
        active.EmitSignal(VPN_IFACE, 'VpnStateChanged', 'uu', [VPN_CONNECT, REASON_NONE])
        if outcome == 'up':
            config = f'/org/freedesktop/NetworkManager/IP4Config/{next(config_numbers)}'
            # A point-to-point tunnel: its far end is the peer of the address; a profile of
            # INTERNAL_GATEWAY_SERVER also gets a gateway of its own, which counts first.
            self.AddObject(config, IP4_IFACE, {
                'AddressData': dbus.Array(
                    [{'address': TUNNEL_ADDRESS, 'peer': TUNNEL_PEER,
                      'prefix': dbus.UInt32(32, variant_level=1)}], signature='a{sv}'),
                'Gateway': INTERNAL_GATEWAY if gateway == INTERNAL_GATEWAY_SERVER else
                           NO_GATEWAY}, [])
            active.Set(nmt.ACTIVE_CONNECTION_IFACE, 'Ip4Config', dbus.ObjectPath(config))
            active.Set(VPN_IFACE, 'VpnState', dbus.UInt32(VPN_ACTIVATED))
            active.Set(nmt.ACTIVE_CONNECTION_IFACE, 'State', dbus.UInt32(ACTIVE_ACTIVATED))
            active.EmitSignal(nmt.ACTIVE_CONNECTION_IFACE, 'StateChanged', 'uu',
                              [ACTIVE_ACTIVATED, REASON_NONE])
            active.EmitSignal(VPN_IFACE, 'VpnStateChanged', 'uu', [VPN_ACTIVATED, REASON_NONE])
        elif outcome == 'down':
            end_vpn(path, VPN_FAILED, reason)
        return False

    GLib.timeout_add(20, finish)
    return dbus.ObjectPath(path)


def start_pppd_stand_in(uuid, milliseconds):
    options = f'/run/nm-l2tp-{uuid}/ppp-options'
    process = subprocess.Popen(
        [sys.executable, '-c', 'import sys, time; time.sleep(float(sys.argv[1]))',
         str(milliseconds / 1000.0), 'file', options])
    stand_ins[uuid] = process
    log('pppd-start', uuid=uuid, pid=process.pid)

    def reap():
        if process.poll() is None:
            return True
        log('pppd-gone', uuid=uuid)
        return False

    GLib.timeout_add(20, reap)


def deactivate_connection(self, path):
    log('deactivate', path=str(path))
    if path not in self.Get(nmt.MANAGER_IFACE, 'ActiveConnections'):
        raise dbus.exceptions.DBusException(
            'Not active', name='org.freedesktop.NetworkManager.ConnectionNotActive')
    if linger is None:
        end_vpn(str(path), VPN_DISCONNECTED, REASON_USER_DISCONNECTED)
        return
    active_ms, pppd_ms = linger
    active = dbusmock.get_object(str(path))
    start_pppd_stand_in(str(active.Get(nmt.ACTIVE_CONNECTION_IFACE, 'Uuid')), pppd_ms)
    active.Set(VPN_IFACE, 'VpnState', dbus.UInt32(VPN_DISCONNECTED))
    active.Set(nmt.ACTIVE_CONNECTION_IFACE, 'State', dbus.UInt32(ACTIVE_DEACTIVATING))
    active.EmitSignal(VPN_IFACE, 'VpnStateChanged', 'uu',
                      [VPN_DISCONNECTED, REASON_USER_DISCONNECTED])
    active.EmitSignal(nmt.ACTIVE_CONNECTION_IFACE, 'StateChanged', 'uu',
                      [ACTIVE_DEACTIVATING, REASON_USER_DISCONNECTED])

    def gone():
        try:
            ending = dbusmock.get_object(str(path))
        except KeyError:
            return False
        ending.Set(nmt.ACTIVE_CONNECTION_IFACE, 'State', dbus.UInt32(ACTIVE_DEACTIVATED))
        ending.EmitSignal(nmt.ACTIVE_CONNECTION_IFACE, 'StateChanged', 'uu',
                          [ACTIVE_DEACTIVATED, REASON_USER_DISCONNECTED])
        profile = remove_active(str(path))
        log('active-gone', path=str(path))
        if profile:
            delete_if_volatile(profile)
        return False

    GLib.timeout_add(active_ms, gone)


def vpn_actives():
    return [str(path) for path in manager().Get(nmt.MANAGER_IFACE, 'ActiveConnections')
            if dbusmock.get_object(path).Get(nmt.ACTIVE_CONNECTION_IFACE, 'Vpn')]


def drop_vpn(_self, path, reason):
    path = str(path)
    log('drop', path=path, reason=int(reason))
    targets = vpn_actives() if path == '/' else [path]
    if path != '/' and path not in vpn_actives():
        raise dbus.exceptions.DBusException(
            'Not an active VPN', name='org.freedesktop.NetworkManager.ConnectionNotActive')
    for target in targets:
        active = dbusmock.get_object(target)
        active.Set(VPN_IFACE, 'VpnState', dbus.UInt32(VPN_DISCONNECTED))
        active.EmitSignal(VPN_IFACE, 'VpnStateChanged', 'uu', [VPN_DISCONNECTED, reason])
        active.Set(nmt.ACTIVE_CONNECTION_IFACE, 'State', dbus.UInt32(ACTIVE_DEACTIVATED))
        active.EmitSignal(nmt.ACTIVE_CONNECTION_IFACE, 'StateChanged', 'uu',
                          [ACTIVE_DEACTIVATED, reason])
        profile = remove_active(target)
        if profile:
            delete_if_volatile(profile)


def fail_next_activations(_self, count, reason):
    log('fail-next', count=int(count), reason=int(reason))
    forced_outcomes.extend([('down', int(reason))] * int(count))


def refuse_next_activations(_self, count, error):
    log('refuse-next', count=int(count), error=str(error))
    forced_outcomes.extend([('refused-with', str(error))] * int(count))


def linger_after_hang_up(_self, active_ms, pppd_ms):
    global linger
    log('linger', active_ms=int(active_ms), pppd_ms=int(pppd_ms))
    linger = (int(active_ms), int(pppd_ms))


def set_primary_connection(self, path):
    log('set-primary', path=str(path))
    self.Set(nmt.MANAGER_IFACE, 'PrimaryConnection', dbus.ObjectPath(path))


def reapply(self, *_args):
    log('reapply', path=self.__dbus_object_path__)


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SystemBus()
    bus_name = dbus.service.BusName(nmt.BUS_NAME, bus, do_not_queue=True)
    root = dbusmock.mockobject.DBusMockObject(bus_name, nmt.MAIN_OBJ,
                                              dbusmock.mockobject.OBJECT_MANAGER_IFACE, {},
                                              os.devnull, True)
    root.AddTemplate('networkmanager', {})
    nm = manager()
    nm.activate_connection = activate_connection
    nm.deactivate_connection = deactivate_connection
    settings = dbusmock.get_object(nmt.SETTINGS_OBJ)
    settings.add_connection2 = add_connection2
    settings.AddMethod(nmt.SETTINGS_IFACE, 'AddConnection2', 'a{sa{sv}}ua{sv}', 'oa{sv}',
                       'ret = self.add_connection2(self, args[0], args[1], args[2])')

    # The primary connection: a wired device whose connection is up.
    device = root.AddEthernetDevice('mock_Ethernet1', 'eth0', 100)
    dev = dbusmock.get_object(device)
    dev.reapply = reapply
    dev.AddMethod(nmt.DEVICE_IFACE, 'Reapply', 'a{sa{sv}}tu', '', 'self.reapply(self)')
    base = settings.SettingsAddConnection(
        {'connection': {'id': 'wired', 'type': '802-3-ethernet', 'autoconnect': False}})
    primary = root.AddActiveConnection([device], base, '/', 'wired', 2)
    nm.AddProperty(nmt.MANAGER_IFACE, 'PrimaryConnection', dbus.ObjectPath(primary))

    nm.drop_vpn = drop_vpn
    nm.fail_next_activations = fail_next_activations
    nm.refuse_next_activations = refuse_next_activations
    nm.set_primary_connection = set_primary_connection
    nm.linger_after_hang_up = linger_after_hang_up
    nm.AddMethods(dbusmock.MOCK_IFACE, [
        ('DropVpn', 'ou', '', 'self.drop_vpn(self, args[0], args[1])'),
        ('FailNextActivations', 'uu', '', 'self.fail_next_activations(self, args[0], args[1])'),
        ('RefuseNextActivations', 'us', '',
         'self.refuse_next_activations(self, args[0], args[1])'),
        ('SetPrimaryConnection', 'o', '', 'self.set_primary_connection(self, args[0])'),
        ('LingerAfterHangUp', 'uu', '', 'self.linger_after_hang_up(self, args[0], args[1])'),
    ])

    print('ready', flush=True)
    GLib.MainLoop().run()


if __name__ == '__main__':
    main()
