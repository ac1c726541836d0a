#!/usr/bin/python3
"""Prints NetworkManager's profiles as one JSON array, for the dialer tests: each with its
path, flags, file name and settings; secrets only as their SHA-256. Uses the system bus named
by DBUS_SYSTEM_BUS_ADDRESS."""

import hashlib
import json

import dbus

NM = 'org.freedesktop.NetworkManager'


def plain(value, secret=False):
    if isinstance(value, dict):
        return {str(k): plain(v, secret) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [plain(v, secret) for v in value]
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (int, float)):
        return int(value)
    text = str(value)
    return 'sha256:' + hashlib.sha256(text.encode('utf-8')).hexdigest() if secret else text


def main():
    bus = dbus.SystemBus()
    settings = dbus.Interface(bus.get_object(NM, '/org/freedesktop/NetworkManager/Settings'),
                              NM + '.Settings')
    profiles = []
    for path in settings.ListConnections():
        obj = bus.get_object(NM, path)
        conn = dbus.Interface(obj, NM + '.Settings.Connection')
        props = dbus.Interface(obj, 'org.freedesktop.DBus.Properties')
        entry = {
            'path': str(path),
            'flags': int(props.Get(NM + '.Settings.Connection', 'Flags')),
            'filename': str(props.Get(NM + '.Settings.Connection', 'Filename')),
            'settings': plain(conn.GetSettings()),
        }
        if entry['settings']['connection']['type'] == 'vpn':
            entry['secrets'] = plain(conn.GetSecrets('vpn'), True)
        profiles.append(entry)
    print(json.dumps(profiles, ensure_ascii=False))


if __name__ == '__main__':
    main()
