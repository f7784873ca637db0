#!/usr/bin/env python3
"""Sets a Debian package's Installed-Size from the files it holds, in place.

CPack's DEB generator adds up the sizes the build's file system reports for
the staged folders (4096 bytes each on ext4, other figures on tmpfs, btrfs or
XFS), so the same sources gave another control file on another file system.
Here the figure is counted the way dpkg-gencontrol counts a package tree, from
the data archive's entries alone: a regular file or a symbolic link takes its
size (a link's size is its target's name) in KiB rounded up, a hard link
nothing more, and every other entry one KiB, the package's root folder
included. Only the control file changes: the control archive is written again
with its members' names, order, modes, owners and times, and every other
member of the package keeps its bytes.

    installed_size.py PACKAGE.deb
"""
import gzip
import io
import os
import re
import shutil
import sys
import tarfile

AR_MAGIC = b"!<arch>\n"
AR_HEADER = 60


def read_ar(data):
    """The members as (header, name, contents), in their order."""
    if not data.startswith(AR_MAGIC):
        raise ValueError("not an ar archive")
    members, at = [], len(AR_MAGIC)
    while at < len(data):
        header = data[at:at + AR_HEADER]
        if len(header) != AR_HEADER or header[58:60] != b"`\n":
            raise ValueError(f"damaged ar member header at byte {at}")
        name = header[:16].decode("ascii").rstrip(" ").rstrip("/")
        size = int(header[48:58].decode("ascii"))
        start = at + AR_HEADER
        contents = data[start:start + size]
        if len(contents) != size:
            raise ValueError(f"ar member {name} is cut short")
        members.append((header, name, contents))
        at = start + size + size % 2
    return members


def write_ar(members):
    out = [AR_MAGIC]
    for header, _, contents in members:
        size = str(len(contents)).encode("ascii")
        if len(size) > 10:
            raise ValueError("ar member too large")
        out += [header[:48], size.ljust(10), header[58:], contents]
        if len(contents) % 2:
            out.append(b"\n")
    return b"".join(out)


def plain(name):
    return os.path.normpath(name)


def installed_kib(data_tar):
    kib = 1  # the package's root folder, which dpkg-gencontrol counts too
    with tarfile.open(fileobj=io.BytesIO(data_tar)) as archive:
        for entry in archive:
            if plain(entry.name) == ".":
                continue  # the root folder, counted above
            if entry.islnk():
                continue  # its file is counted once, where it is stored
            if entry.isreg():
                kib += -(-entry.size // 1024)
            elif entry.issym():
                kib += -(-len(os.fsencode(entry.linkname)) // 1024)
            else:
                kib += 1
    return kib


def with_installed_size(control_tar_gz, kib):
    source = tarfile.open(fileobj=io.BytesIO(gzip.decompress(control_tar_gz)))
    rewritten = io.BytesIO()
    found = False
    with source, tarfile.open(fileobj=rewritten, mode="w", format=tarfile.GNU_FORMAT) as out:
        for entry in source:
            contents = source.extractfile(entry).read() if entry.isreg() else None
            if entry.isreg() and plain(entry.name) == "control":
                text, count = re.subn(rb"(?m)^Installed-Size: [0-9]+$",
                                      b"Installed-Size: %d" % kib, contents)
                if count != 1:
                    raise ValueError(f"control has {count} Installed-Size fields, not one")
                contents, found = text, True
                entry.size = len(contents)
            out.addfile(entry, io.BytesIO(contents) if contents is not None else None)
    if not found:
        raise ValueError("the control archive holds no control file")
    # No name and time in the gzip header, so the bytes depend on the contents only.
    return gzip.compress(rewritten.getvalue(), compresslevel=9, mtime=0)


def replace(path, contents):
    """Writes beside the package and renames, so a failure leaves it whole."""
    temporary = path + ".installed-size"
    try:
        with open(temporary, "wb") as out:
            out.write(contents)
        shutil.copymode(path, temporary)
        os.replace(temporary, path)
    except OSError:
        if os.path.exists(temporary):
            os.remove(temporary)
        raise


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    path = argv[1]
    try:
        with open(path, "rb") as package:
            members = read_ar(package.read())
        names = [name for _, name, _ in members]
        if (len(names) != 3 or names[0] != "debian-binary" or names[1] != "control.tar.gz"
                or not names[2].startswith("data.tar")):
            raise ValueError("members are " + ", ".join(names)
                             + ", not debian-binary, control.tar.gz, data.tar.*")
        kib = installed_kib(members[2][2])
        header, name, control = members[1]
        members[1] = (header, name, with_installed_size(control, kib))
        replace(path, write_ar(members))
    except (OSError, ValueError, tarfile.TarError, EOFError) as error:
        sys.exit(f"{path}: cannot set Installed-Size: {error}")
    print(f"{path}: Installed-Size {kib} KiB, from the files it holds")


if __name__ == "__main__":
    main(sys.argv)
