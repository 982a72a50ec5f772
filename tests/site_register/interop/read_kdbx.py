# SPDX-License-Identifier: GPL-3.0-or-later
# Reads a KeePass database with pykeepass, its password on the standard
# input, and prints its entries as JSON for kdbx_writer_test.
import json
import sys

from pykeepass import PyKeePass

database = PyKeePass(sys.argv[1], password=sys.stdin.readline().rstrip("\n"))
print(json.dumps([
    {
        "title": e.title or "",
        "url": e.url or "",
        "username": e.username or "",
        "password": e.password or "",
        "notes": e.notes or "",
        "otp": e.otp or "",
    }
    for e in database.entries
]))
