# SPDX-License-Identifier: MIT
"""The IconExtractor API of icoextract 0.2.0 (and of 0.1.4), over orvanta.

For a program written against icoextract, one line changes::

    from orvanta.compat import IconExtractor   # was: from icoextract import IconExtractor

    extractor = IconExtractor("game.exe")      # or IconExtractor(data=exe_bytes)
    extractor.export_icon("game.ico")          # the first icon group as a .ico
    data = extractor.get_icon(num=1).getvalue()
    data = extractor.get_icon(resource_id=101).getvalue()   # by its resource ID (0.2.0)

The .ico files are byte for byte those icoextract writes for every file it
reads; beyond it, NE executables and libraries (.exe, .dll, .icl), plain .ico
files and groups whose images it cannot find are read too.

Where icoextract raises NoIconsAvailableError (no icon groups) and
IconNotFoundError (a group number past the last, or no icon group of the
resource ID asked) so does this; IconNotFoundError is also an IndexError, what
0.1.4 raised there, so code written for either version catches it. A group
that cannot be written whole raises InvalidIconDefinitionError. A file the system cannot
open raises the OSError icoextract lets through (FileNotFoundError...), and a
file that is not an executable or icon file raises NotAnExecutableError, an
IconExtractorError (icoextract lets pefile's PEFormatError through there).
All of these except IconNotFoundError are also orvanta.OrvantaError.
"""

import io

from . import IconFile, OrvantaError

__all__ = [
    "IconExtractor",
    "IconExtractorError",
    "NoIconsAvailableError",
    "InvalidIconDefinitionError",
    "IconNotFoundError",
    "NotAnExecutableError",
]


class IconExtractorError(Exception):
    pass


class NoIconsAvailableError(IconExtractorError):
    pass


class InvalidIconDefinitionError(IconExtractorError):
    pass


class IconNotFoundError(IconExtractorError, IndexError):
    """No icon group at the index, or of the resource ID, asked for."""


class _Failure(OrvantaError):
    # The OrvantaError fields of a compat error, without OrvantaError's choice
    # of class by code.
    def __new__(cls, cause):
        return Exception.__new__(cls)

    def __init__(self, cause):
        OrvantaError.__init__(self, cause.code, cause.message, cause.errno, cause.path)

    def __reduce__(self):
        return (type(self), (OrvantaError(self.code, self.message, self.errno, self.path),))


class NotAnExecutableError(IconExtractorError, _Failure):
    """Not a PE or NE executable or library, nor an icon file, or too broken
    to be read."""


class _NoIcons(NoIconsAvailableError, _Failure):
    pass


class _InvalidGroup(InvalidIconDefinitionError, _Failure):
    pass


_NO_ICON_RESOURCES = 8
_MALFORMED = 7
_NO_IMAGE = 10


class IconExtractor:
    def __init__(self, filename=None, data=None):
        """Loads an executable or icon file from filename or from data (raw
        bytes); filename wins when both are given. Raises
        NoIconsAvailableError when the file holds no icon group."""
        if filename is None and data is None:
            raise ValueError("Must supply either name or data")
        try:
            if filename is not None:
                self._file = IconFile(filename)
            else:
                self._file = IconFile(data=data)
            self._count = self._file._group_count()
        except (OSError, TypeError, ValueError):
            raise
        except OrvantaError as error:
            if error.code == _NO_ICON_RESOURCES:
                raise _NoIcons(error) from None
            raise NotAnExecutableError(error) from None
        if self._count == 0:
            raise NoIconsAvailableError("File has no group icon resources")

    def list_group_icons(self):
        """Every icon group as a (name, index) tuple, in the file's order:
        name is the group's resource ID (int) or name (str); index its place,
        the num of get_icon and export_icon. (icoextract gives the raw
        resource directory fields instead, which only pefile can use.)"""
        named = {g.index: (g.resource_id if g.name is None else g.name) for g in self._file.groups}
        return [(named.get(index), index) for index in range(self._count)]

    def _ico(self, num, resource_id):
        if resource_id is not None:
            num = self._index_of(resource_id)
        elif not isinstance(num, int):
            raise TypeError(f"list indices must be integers or slices, not {type(num).__name__}")
        if num < 0:
            num += self._count  # as icoextract's list index does
        if not 0 <= num < self._count:
            raise IconNotFoundError(f"No icon exists at index {num}")
        try:
            return self._file.ico_bytes(num)
        except OrvantaError as error:
            if error.code in (_MALFORMED, _NO_IMAGE):
                raise _InvalidGroup(error) from None
            raise

    def _index_of(self, resource_id):
        # The first group named by that number (a group named by a string has none).
        for group in self._file.groups:
            if group.resource_id is not None and group.resource_id == resource_id:
                return group.index
        raise IconNotFoundError(f"No icon exists with resource ID {resource_id}")

    def export_icon(self, fname, num=0, resource_id=None):
        """Writes icon group num, or the group of resource ID resource_id when
        it is given, as the .ico it is stored as, to fname."""
        data = self._ico(num, resource_id)
        with open(fname, "wb") as out:
            out.write(data)

    def get_icon(self, num=0, resource_id=None):
        """Icon group num (or of resource ID resource_id), as the .ico it is
        stored as, in an io.BytesIO positioned at its end, as icoextract
        leaves it (getvalue() reads it all; seek(0) before read())."""
        out = io.BytesIO(self._ico(num, resource_id))
        out.seek(0, io.SEEK_END)
        return out

