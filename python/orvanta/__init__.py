# SPDX-License-Identifier: MIT
"""Icons of Windows executables, libraries and icon files.

A thin layer over liborvanta's C API (through ctypes)::

    import orvanta
    icons = orvanta.IconFile("game.exe")        # or IconFile(data=some_bytes)
    for group in icons.groups:
        print(group.index, group.resource_id or group.name, len(group.images))
    open("game.png", "wb").write(icons.png_bytes(0, size=256))
    for cursor in icons.cursors:                 # cursor groups (1.2)
        print(cursor.index, [(i.hotspot_x, i.hotspot_y) for i in cursor.images])
    open("arrow.cur", "wb").write(icons.cur_bytes(0))

Every failure raises OrvantaError, whose ``kind`` says why (``"not-found"``,
``"not-a-windows-executable"``, ``"truncated"``...). A file the system cannot
open raises one that is also the matching OSError (FileNotFoundError,
PermissionError, IsADirectoryError...), with ``errno`` and ``filename``; an
icon index past the last raises one that is also an IndexError. A file that
claims far more work than its size holds (thousands of groups naming one
image, in a few KiB) raises BudgetExhaustedError. An argument of the wrong
type raises TypeError.

An IconFile may be used from several threads: its calls run one at a time.
Copies share the open file; close() waits for the calls in flight, and any
call after it raises ValueError, as a closed Python file does.
"""

# Plain classes, no dataclasses or typing at run time (the hints live in
# __init__.pyi): a launcher that imports this module starts a few tens of
# milliseconds sooner.
import ctypes
import operator
import os
import threading

__all__ = [
    "IconFile",
    "IconGroup",
    "IconImage",
    "CursorGroup",
    "CursorImage",
    "OrvantaError",
    "BudgetExhaustedError",
    "KINDS",
    "ERROR_KINDS",
]

KINDS = {1: "pe32", 2: "pe32+", 3: "ne", 4: "ico", 5: "cur", 6: "ani"}

# The C API's error codes, by name.
ERROR_KINDS = {
    1: "not-found",
    2: "permission",
    3: "not-regular-file",
    4: "read-failed",
    5: "not-a-windows-executable",
    6: "truncated",
    7: "malformed",
    8: "no-icon-resources",
    9: "no-such-group",
    10: "no-image",
    11: "budget-exhausted",
    12: "write-failed",
    13: "invalid-argument",
    14: "out-of-memory",
    15: "internal",  # a fault of the library itself (1.1)
}


class OrvantaError(Exception):
    """A file that cannot be read, is not ours, or has no such icon.

    ``code`` is the C API's error code, ``kind`` its name, ``errno`` the
    system's error number (0 when the reason is the file's content) and
    ``path`` the file named, when there was one.
    """

    def __new__(cls, code=0, message="", errno=0, path=None):
        # A file the system refused is also the OSError Python code expects
        # (FileNotFoundError...); an index past the last also an IndexError.
        if cls is OrvantaError:
            if code in _FILE_ERRORS:
                cls = _os_error_class(errno)
            elif code == _NO_SUCH_GROUP:
                cls = _OrvantaIndexError
            elif code == _BUDGET_EXHAUSTED:
                cls = BudgetExhaustedError
        if issubclass(cls, OSError):
            # OSError takes its errno, strerror and filename here, not in __init__.
            return super().__new__(cls, errno, message, path)
        return super().__new__(cls)

    def __init__(self, code=0, message="", errno=0, path=None):
        if not isinstance(self, OSError):
            Exception.__init__(self, f"{path}: {message}" if path else message)
        self.code = code
        self.kind = ERROR_KINDS.get(code, "unknown")
        self.errno = errno
        self.path = path
        self.message = message

    def __str__(self):
        return f"{self.path}: {self.message}" if self.path else self.message

    def __reduce__(self):
        return (OrvantaError, (self.code, self.message, self.errno, self.path))


_FILE_ERRORS = {1, 2, 3, 4}
_NO_SUCH_GROUP = 9
_BUDGET_EXHAUSTED = 11
_INTERNAL = 15


class _OrvantaIndexError(OrvantaError, IndexError):
    pass


class BudgetExhaustedError(OrvantaError):
    """The file claims far more work than its size holds.

    An IconFile has one budget, as one run of orvanta-cli has: it grows with
    the file's size, and everything the object lists and makes is charged to
    it (a group once, however often it is read; a picture, .ico or cursor
    file the first time it is made). A real file stays far within it; a
    hostile one (thousands of groups naming one image, in a few KiB) runs it
    out, and from then on listing what was not listed yet, or making what was
    not made yet, raises this error. ``kind`` is ``"budget-exhausted"``.
    """

    def __init__(self, code=_BUDGET_EXHAUSTED, message="", errno=0, path=None):
        OrvantaError.__init__(self, code, message, errno, path)


_os_error_classes = {}


def _os_error_class(number):
    # The subclass OSError itself picks for this errno (ENOENT:
    # FileNotFoundError...), joined with OrvantaError once per class.
    base = type(OSError(number, "")) if number else OSError
    joined = _os_error_classes.get(base)
    if joined is None:
        joined = type(f"Orvanta{base.__name__}", (OrvantaError, base), {"__module__": __name__})
        _os_error_classes[base] = joined
    return joined


class _Group(ctypes.Structure):
    _fields_ = [
        ("index", ctypes.c_uint32),
        ("has_id", ctypes.c_int),
        ("resource_id", ctypes.c_uint32),
        ("name", ctypes.c_char_p),
        ("language", ctypes.c_uint32),
        ("image_count", ctypes.c_uint32),
    ]


class _Image(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_uint32),
        ("height", ctypes.c_uint32),
        ("bit_count", ctypes.c_uint32),
        ("is_png", ctypes.c_int),
        ("is_readable", ctypes.c_int),
        ("byte_size", ctypes.c_uint64),
    ]


def _load_library():
    # ORVANTA_LIBRARY names a library to use instead (tests of a build tree).
    override = os.environ.get("ORVANTA_LIBRARY")
    if override:
        return ctypes.CDLL(override)
    try:
        # Written by CMake's install: where the library lies from here.
        from . import _location
    except ImportError:
        # Installed by pip: the system's library, by its SONAME.
        return ctypes.CDLL(_SONAME)
    beside = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), _location.LIBRARY_RELATIVE))
    if os.path.exists(beside):
        return ctypes.CDLL(beside)
    return ctypes.CDLL(_location.LIBRARY_NAME)


# The library's SONAME: what the dynamic loader finds it by.
_SONAME = "liborvanta.so.1"


def _bind(lib):
    P = ctypes.POINTER
    u8p = P(ctypes.c_uint8)
    sigs = {
        "orvanta_strerror": (ctypes.c_char_p, [ctypes.c_int]),
        "orvanta_version": (ctypes.c_char_p, []),
        "orvanta_open_path": (ctypes.c_int, [ctypes.c_char_p, P(ctypes.c_void_p)]),
        "orvanta_open_memory": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_size_t, P(ctypes.c_void_p)]),
        "orvanta_open_errno": (ctypes.c_int, []),
        "orvanta_open_message": (ctypes.c_char_p, []),
        "orvanta_close": (None, [ctypes.c_void_p]),
        "orvanta_free": (None, [ctypes.c_void_p]),
        "orvanta_kind": (ctypes.c_int, [ctypes.c_void_p, P(ctypes.c_int)]),
        "orvanta_description": (ctypes.c_int, [ctypes.c_void_p, P(ctypes.c_void_p)]),
        "orvanta_group_count": (ctypes.c_int, [ctypes.c_void_p, P(ctypes.c_uint32)]),
        "orvanta_group_info": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint32, P(_Group)]),
        "orvanta_image_info": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32, P(_Image)]),
        "orvanta_group_ico": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint32, P(u8p), P(ctypes.c_size_t)]),
        "orvanta_image_png": (
            ctypes.c_int,
            [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32, P(u8p), P(ctypes.c_size_t)],
        ),
        "orvanta_image_rgba": (
            ctypes.c_int,
            [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32, P(u8p), P(ctypes.c_uint32), P(ctypes.c_uint32)],
        ),
    }
    # Since 1.2: missing from an older library, whose files then have no cursors to ask for.
    cursor_sigs = {
        "orvanta_cursor_count": (ctypes.c_int, [ctypes.c_void_p, P(ctypes.c_uint32)]),
        "orvanta_cursor_info": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint32, P(_Group)]),
        "orvanta_cursor_image_info": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32, P(_Image)]),
        "orvanta_cursor_hotspot": (
            ctypes.c_int,
            [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32, P(ctypes.c_uint32), P(ctypes.c_uint32)],
        ),
        "orvanta_cursor_cur": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint32, P(u8p), P(ctypes.c_size_t)]),
        "orvanta_cursor_xcursor": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint32, P(u8p), P(ctypes.c_size_t)]),
    }
    for name, (restype, argtypes) in sigs.items():
        fn = getattr(lib, name)
        fn.restype = restype
        fn.argtypes = argtypes
    for name, (restype, argtypes) in cursor_sigs.items():
        fn = getattr(lib, name, None)
        if fn is not None:
            fn.restype = restype
            fn.argtypes = argtypes
    return lib


_lib = _bind(_load_library())

#: The version of liborvanta in use.
library_version = _lib.orvanta_version().decode()


def _strerror(code):
    return _lib.orvanta_strerror(code).decode()


class _Record:
    """Read-only fields, compared and shown by value."""

    __slots__ = ()

    def __init__(self, *values):
        for field, value in zip(self.__slots__, values):
            object.__setattr__(self, field, value)

    def __setattr__(self, name, value):
        raise AttributeError(f"{type(self).__name__} is read-only")

    def _values(self):
        return tuple(getattr(self, field) for field in self.__slots__)

    def __eq__(self, other):
        return type(other) is type(self) and other._values() == self._values()

    def __hash__(self):
        return hash(self._values())

    def __repr__(self):
        fields = ", ".join(f"{field}={getattr(self, field)!r}" for field in self.__slots__)
        return f"{type(self).__name__}({fields})"


class IconImage(_Record):
    """One image of an icon group as the file stores it.

    ``width``, ``height`` and ``bit_count`` come from the image's own header;
    ``is_png`` tells a PNG image from a DIB; ``is_readable`` is False when the
    image is missing from the file or its header is broken (the sizes are then
    the group's hints); ``byte_size`` is what the file stores for it.
    """

    __slots__ = ("width", "height", "bit_count", "is_png", "is_readable", "byte_size")


class IconGroup(_Record):
    """An icon group, in the order Windows counts them.

    ``index`` is its place in that order (0: the icon Windows shows for the
    file); ``resource_id`` (int) or ``name`` (str) names it, the other is
    None; ``language`` is the resource's LANGID (0 for .ico files);
    ``images`` a tuple of IconImage.
    """

    __slots__ = ("index", "resource_id", "name", "language", "images")


class CursorImage(_Record):
    """One image of a cursor group: an IconImage's fields, and the hotspot
    (``hotspot_x``, ``hotspot_y``: the pixel that points, from the top left)."""

    __slots__ = ("width", "height", "bit_count", "is_png", "is_readable", "byte_size", "hotspot_x", "hotspot_y")


class CursorGroup(_Record):
    """A cursor group, in the order Windows counts them; a .cur file is one,
    and so is an .ani file (the frame its first step shows). The fields are
    an IconGroup's; ``images`` a tuple of CursorImage."""

    __slots__ = ("index", "resource_id", "name", "language", "images")


class _Handle:
    """The C handle, shared by an IconFile and its copies, freed once.

    Each call holds it in use; close() marks it closed at once, so that no call
    starts after it, then waits for the calls in flight before freeing it.
    """

    __slots__ = ("pointer", "_state", "_busy", "_closed", "groups", "cursors", "__weakref__")

    def __init__(self, pointer):
        self.pointer = pointer
        self._state = threading.Condition(threading.Lock())
        self._busy = 0
        self._closed = False
        self.groups = None
        self.cursors = None

    def enter(self):
        with self._state:
            if self._closed:
                raise ValueError("I/O operation on closed IconFile")
            self._busy += 1
        return self.pointer

    def leave(self):
        with self._state:
            self._busy -= 1
            if self._busy == 0 and self._closed:
                self._state.notify_all()

    def close(self):
        with self._state:
            if self._closed:
                return
            self._closed = True
            while self._busy:
                self._state.wait()
        self._free()

    def _free(self):
        pointer, self.pointer = self.pointer, None
        if pointer and _lib is not None:
            _lib.orvanta_close(pointer)

    def __del__(self):
        # No call can be in flight: each holds a reference to the handle.
        self._free()


class IconFile:
    """An executable, library (PE32, PE32+, NE) or icon file, opened once.

    ``IconFile(path)`` reads the file named; ``IconFile(data=b"...")`` reads
    bytes in memory (any bytes-like object, copied). Raises OrvantaError when
    the file cannot be read or is not one of these (an OSError too when the
    system refused it), TypeError for a path or data of the wrong type.
    Copies (copy.copy, copy.deepcopy) share the open file.
    """

    def __init__(self, path=None, *, data=None):
        self._handle = None
        if (path is None) == (data is None):
            raise TypeError("IconFile needs a path or data=bytes, not both")
        pointer = ctypes.c_void_p()
        if data is not None:
            if not isinstance(data, bytes):
                try:
                    view = memoryview(data)
                except TypeError:
                    raise TypeError(f"data must be a bytes-like object, not {type(data).__name__}") from None
                data = view.tobytes()
            self._path = None
            status = _lib.orvanta_open_memory(data, len(data), ctypes.byref(pointer))
        else:
            self._path = os.fsdecode(path)
            encoded = os.fsencode(path)
            if b"\0" in encoded:
                raise ValueError("embedded null byte")  # as open() says: C would see a shorter path
            status = _lib.orvanta_open_path(encoded, ctypes.byref(pointer))
        if status != 0:
            raise OrvantaError(status, _lib.orvanta_open_message().decode(errors="replace") or _strerror(status),
                               _lib.orvanta_open_errno(), self._path)
        self._handle = _Handle(pointer.value)

    def close(self):
        """Lets the file go at once, for this object and its copies, once the
        calls in flight have returned (also done when the last is collected).
        Any call after it raises ValueError."""
        if self._handle is not None:
            self._handle.close()

    @property
    def closed(self):
        """True once close() was called on this object or a copy."""
        return self._handle is None or self._handle.pointer is None

    def __copy__(self):
        twin = IconFile.__new__(IconFile)
        twin._handle = self._handle
        twin._path = self._path
        return twin

    def __deepcopy__(self, memo):
        return self.__copy__()

    def __reduce__(self):
        raise TypeError("an IconFile cannot be pickled: open the file again where it is needed")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _check(self, status):
        if status != 0:
            message = _strerror(status)
            if status == _BUDGET_EXHAUSTED:
                message += ": the file claims far more than its size holds"
            raise OrvantaError(status, message, 0, self._path)

    def _call(self, function, *args):
        # The handle stays open until the call returns, whatever other threads do.
        handle = self._handle
        if handle is None:
            raise ValueError("I/O operation on closed IconFile")
        pointer = handle.enter()
        try:
            self._check(function(pointer, *args))
        finally:
            handle.leave()

    @property
    def kind(self):
        """"pe32", "pe32+", "ne" or "ico"."""
        value = ctypes.c_int()
        self._call(_lib.orvanta_kind, ctypes.byref(value))
        return KINDS[value.value]

    @property
    def description(self):
        """The file's description from its version resource; "" when none."""
        text = ctypes.c_void_p()
        self._call(_lib.orvanta_description, ctypes.byref(text))
        try:
            return ctypes.string_at(text.value).decode("utf-8", errors="surrogateescape")
        finally:
            _lib.orvanta_free(text)

    @property
    def groups(self):
        """The icon groups in the order Windows counts them. A group the file
        counts but whose directory cannot be read is left out, as
        ``orvanta-cli list`` leaves it out. Raises BudgetExhaustedError when
        the file claims more groups and images than its size holds."""
        handle = self._handle
        if handle is None:
            raise ValueError("I/O operation on closed IconFile")
        if handle.groups is None:
            pointer = handle.enter()
            try:
                handle.groups = self._read_groups(pointer)
            finally:
                handle.leave()
        return list(handle.groups)

    def _group_count(self):
        # Every group the file counts, readable or not (groups leaves out the latter).
        count = ctypes.c_uint32()
        self._call(_lib.orvanta_group_count, ctypes.byref(count))
        return count.value

    def _read_groups(self, pointer):
        image = _Image()

        def image_at(index, i):
            self._check(_lib.orvanta_image_info(pointer, index, i, ctypes.byref(image)))
            return IconImage(*_image_fields(image))

        return self._read_listing(pointer, _lib.orvanta_group_count, _lib.orvanta_group_info, image_at, IconGroup)

    def _read_listing(self, pointer, count_call, info_call, image_at, group_class):
        # The groups of one kind, icons or cursors, with their images
        # (image_at(group, image)); a group counted but unreadable is left out.
        count = ctypes.c_uint32()
        self._check(count_call(pointer, ctypes.byref(count)))
        groups = []
        info = _Group()
        for index in range(count.value):
            status = info_call(pointer, index, ctypes.byref(info))
            if status == 7:  # malformed: counted, unreadable
                continue
            self._check(status)
            images = tuple(image_at(index, i) for i in range(info.image_count))
            name = None if info.has_id else info.name.decode("utf-8", errors="surrogateescape")
            groups.append(group_class(index, info.resource_id if info.has_id else None, name, info.language, images))
        return groups

    @property
    def cursors(self):
        """The cursor groups (liborvanta 1.2): of an executable or library in
        the order Windows counts them, or a .cur or .ani file's one. Raises
        BudgetExhaustedError as ``groups`` does."""
        if not hasattr(_lib, "orvanta_cursor_count"):
            raise OrvantaError(_INTERNAL, f"liborvanta {library_version} has no cursors (1.2 has)")
        handle = self._handle
        if handle is None:
            raise ValueError("I/O operation on closed IconFile")
        if handle.cursors is None:
            pointer = handle.enter()
            try:
                handle.cursors = self._read_cursors(pointer)
            finally:
                handle.leave()
        return list(handle.cursors)

    def _read_cursors(self, pointer):
        image = _Image()
        x = ctypes.c_uint32()
        y = ctypes.c_uint32()

        def image_at(index, i):
            self._check(_lib.orvanta_cursor_image_info(pointer, index, i, ctypes.byref(image)))
            self._check(_lib.orvanta_cursor_hotspot(pointer, index, i, ctypes.byref(x), ctypes.byref(y)))
            return CursorImage(*_image_fields(image), x.value, y.value)

        return self._read_listing(pointer, _lib.orvanta_cursor_count, _lib.orvanta_cursor_info, image_at,
                                  CursorGroup)

    def cur_bytes(self, index):
        """Cursor group ``index`` as a standard .cur file (a .cur file as it is stored)."""
        return self._bytes(_cursor_call("orvanta_cursor_cur"), _index(index))

    def xcursor_bytes(self, index):
        """Cursor group ``index`` as an Xcursor file, what X and Wayland load:
        every stored size with its hotspot; an .ani's steps with their delays."""
        return self._bytes(_cursor_call("orvanta_cursor_xcursor"), _index(index))

    def _bytes(self, call, *args):
        out = ctypes.POINTER(ctypes.c_uint8)()
        size = ctypes.c_size_t()
        self._call(call, *args, ctypes.byref(out), ctypes.byref(size))
        try:
            return ctypes.string_at(out, size.value)
        finally:
            _lib.orvanta_free(out)

    def ico_bytes(self, index):
        """Group ``index`` as the .ico file it is stored as, every image byte for byte."""
        return self._bytes(_lib.orvanta_group_ico, _index(index))

    def png_bytes(self, index, size=None):
        """Group ``index``'s picture as a PNG file, its shape kept: with
        ``size`` None the largest stored image at its own size (a 20 x 32
        image stays 20 x 32); with ``size`` N exactly N x N: the stored image
        of exactly N as it is, else the smallest larger one reduced, else the
        largest enlarged, scaled to fit and centred on transparency. Only the
        picture's chunks are written."""
        return self._bytes(_lib.orvanta_image_png, _index(index), _size(size))

    def rgba(self, index, size=None):
        """The same picture as (width, height, RGBA bytes, rows top down)."""
        out = ctypes.POINTER(ctypes.c_uint8)()
        width = ctypes.c_uint32()
        height = ctypes.c_uint32()
        self._call(_lib.orvanta_image_rgba, _index(index), _size(size), ctypes.byref(out), ctypes.byref(width),
                   ctypes.byref(height))
        try:
            return width.value, height.value, ctypes.string_at(out, width.value * height.value * 4)
        finally:
            _lib.orvanta_free(out)


def _image_fields(image):
    # An IconImage's fields of the C API's image record, in order.
    return (image.width, image.height, image.bit_count, bool(image.is_png), bool(image.is_readable), image.byte_size)


def _cursor_call(name):
    call = getattr(_lib, name, None)
    if call is None:
        raise OrvantaError(_INTERNAL, f"liborvanta {library_version} has no cursors (1.2 has)")
    return call


def _index(index):
    try:
        index = operator.index(index)
    except TypeError:
        raise TypeError(f"an icon index must be an integer, not {type(index).__name__}") from None
    if index < 0 or index > 0xFFFFFFFF:
        raise OrvantaError(_NO_SUCH_GROUP, _strerror(_NO_SUCH_GROUP))
    return index


def _size(size):
    if size is None:
        return 0
    try:
        size = operator.index(size)
    except TypeError:
        raise TypeError(f"size must be None or an integer, not {type(size).__name__}") from None
    if size < 1 or size > 1024:
        raise ValueError("size must be None or 1 to 1024")
    return size
