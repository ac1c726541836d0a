#!/usr/bin/python3
"""The signals of NetworkManager, logind and the bus driver that steer the connection watch,
sent on the system bus named by DBUS_SYSTEM_BUS_ADDRESS, either by anyone or by their owner:

  bus_signal.py direct UID SIGNAL ACTIVE   sends SIGNAL from this process's own connection,
                                           addressed to every connection of the user UID (as
                                           another local user can); prints "from NAME" with
                                           this connection's unique name, then "to NAME" for
                                           each connection it was sent to.
  bus_signal.py owner SIGNAL ACTIVE        has the scripted peer that owns the signal's name
                                           (nm_mock.py, logind_mock.py) emit it, through
                                           python-dbusmock's EmitSignal on the signal's object.

ACTIVE is the path of the watched active connection. SIGNAL is one of the names of SIGNALS.
The bus driver's NameOwnerChanged has no owner to ask: only "direct" sends it. Exits with 1
when nothing was sent.
"""

import sys

import dbus
import dbus.lowlevel

NM = 'org.freedesktop.NetworkManager'
NM_PATH = '/org/freedesktop/NetworkManager'
LOGIND = 'org.freedesktop.login1'
DRIVER = 'org.freedesktop.DBus'
VPN_IFACE = 'org.freedesktop.NetworkManager.VPN.Connection'
ACTIVE_IFACE = 'org.freedesktop.NetworkManager.Connection.Active'
MOCK_IFACE = 'org.freedesktop.DBus.Mock'
WIFI = '/org/freedesktop/NetworkManager/ActiveConnection/wifi'


def signals(active):
    """name -> (owner's bus name, object path, interface, member, signature, arguments)"""
    return {
        'vpn-failed': (NM, active, VPN_IFACE, 'VpnStateChanged', 'uu',
                       [dbus.UInt32(7), dbus.UInt32(3)]),
        'active-deactivated': (NM, active, ACTIVE_IFACE, 'StateChanged', 'uu',
                               [dbus.UInt32(4), dbus.UInt32(3)]),
        'primary-changed': (NM, NM_PATH, 'org.freedesktop.DBus.Properties', 'PropertiesChanged',
                            'sa{sv}as',
                            [NM, dbus.Dictionary({'PrimaryConnection': dbus.ObjectPath(WIFI)},
                                                 signature='sv'),
                             dbus.Array([], signature='s')]),
        'removed': (NM, '/org/freedesktop', 'org.freedesktop.DBus.ObjectManager',
                    'InterfacesRemoved', 'oas',
                    [dbus.ObjectPath(active), dbus.Array([ACTIVE_IFACE, VPN_IFACE],
                                                         signature='s')]),
        'nm-left': (DRIVER, '/org/freedesktop/DBus', DRIVER, 'NameOwnerChanged', 'sss',
                    [NM, ':1.1', '']),
        'sleep': (LOGIND, '/org/freedesktop/login1', 'org.freedesktop.login1.Manager',
                  'PrepareForSleep', 'b', [dbus.Boolean(True)]),
        'vpn-disconnected': (NM, active, VPN_IFACE, 'VpnStateChanged', 'uu',
                             [dbus.UInt32(7), dbus.UInt32(2)]),
    }


def connections_of(bus, uid):
    driver = bus.get_object(DRIVER, '/org/freedesktop/DBus')
    names = []
    for name in driver.ListNames(dbus_interface=DRIVER):
        if not name.startswith(':'):
            continue
        try:
            if int(driver.GetConnectionUnixUser(name, dbus_interface=DRIVER)) == uid:
                names.append(str(name))
        except dbus.exceptions.DBusException:
            pass  # gone meanwhile
    return names


def direct(uid, name, active):
    _owner, path, interface, member, signature, args = signals(active)[name]
    bus = dbus.SystemBus()
    print('from', bus.get_unique_name(), flush=True)
    targets = connections_of(bus, uid)
    for target in targets:
        message = dbus.lowlevel.SignalMessage(path, interface, member)
        message.set_destination(target)
        message.append(*args, signature=signature)
        bus.send_message(message)
        print('to', target, flush=True)
    bus.flush()
    return 0 if targets else 1


def owner(name, active):
    owner_name, path, interface, member, signature, args = signals(active)[name]
    if owner_name == DRIVER:
        return 1
    bus = dbus.SystemBus()
    peer = bus.get_object(owner_name, path)
    peer.EmitSignal(interface, member, signature, args, dbus_interface=MOCK_IFACE)
    return 0


def main():
    if sys.argv[1] == 'direct':
        return direct(int(sys.argv[2]), sys.argv[3], sys.argv[4])
    return owner(sys.argv[2], sys.argv[3])


if __name__ == '__main__':
    sys.exit(main())
