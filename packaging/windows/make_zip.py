#!/usr/bin/env python3
"""Writes a zip whose bytes depend only on the files' contents and names: one
top-level folder, entries sorted by name, every time the given epoch (the last
commit's), modes 755 for programs and 644 for the rest, no owners and no extra
fields, whoever builds it, wherever, under whatever umask.

    make_zip.py OUT.zip FOLDER EPOCH NAME=PATH...
"""
import sys
import time
import zipfile

DIR_MODE = 0o40755
FILE_MODE = 0o100644
PROGRAM_MODE = 0o100755
EARLIEST = 315532800  # 1980-01-01, the first time a zip can hold


def entry(name, epoch, mode):
    info = zipfile.ZipInfo(name, time.gmtime(max(epoch, EARLIEST))[:6])
    info.create_system = 3  # Unix, so that the modes below count
    info.external_attr = mode << 16
    if mode == DIR_MODE:
        info.external_attr |= 0x10  # MS-DOS directory flag
    else:
        info.compress_type = zipfile.ZIP_DEFLATED
    return info


def main(argv):
    if len(argv) < 5:
        sys.exit(__doc__)
    out, folder, epoch = argv[1], argv[2].strip("/"), int(argv[3])
    files = sorted(arg.split("=", 1) for arg in argv[4:])
    with zipfile.ZipFile(out, "w") as archive:
        archive.writestr(entry(folder + "/", epoch, DIR_MODE), b"")
        for name, path in files:
            mode = PROGRAM_MODE if name.lower().endswith(".exe") else FILE_MODE
            with open(path, "rb") as source:
                archive.writestr(entry(f"{folder}/{name}", epoch, mode), source.read(),
                                 compresslevel=9)


if __name__ == "__main__":
    main(sys.argv)
