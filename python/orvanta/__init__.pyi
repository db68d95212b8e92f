# SPDX-License-Identifier: MIT
import os
from typing import Dict, List, Optional, Tuple, Union

KINDS: Dict[int, str]
ERROR_KINDS: Dict[int, str]
library_version: str

class OrvantaError(Exception):
    code: int
    kind: str
    errno: int
    path: Optional[str]
    message: str
    def __init__(self, code: int, message: str, errno: int = ..., path: Optional[str] = ...) -> None: ...

class BudgetExhaustedError(OrvantaError):
    def __init__(self, code: int = ..., message: str = ..., errno: int = ..., path: Optional[str] = ...) -> None: ...

class IconImage:
    width: int
    height: int
    bit_count: int
    is_png: bool
    is_readable: bool
    byte_size: int

class IconGroup:
    index: int
    resource_id: Optional[int]
    name: Optional[str]
    language: int
    images: Tuple[IconImage, ...]

class CursorImage:
    width: int
    height: int
    bit_count: int
    is_png: bool
    is_readable: bool
    byte_size: int
    hotspot_x: int
    hotspot_y: int

class CursorGroup:
    index: int
    resource_id: Optional[int]
    name: Optional[str]
    language: int
    images: Tuple[CursorImage, ...]

class IconFile:
    def __init__(self, path: Union[str, bytes, os.PathLike[str], None] = ..., *, data: Union[bytes, bytearray, memoryview, None] = ...) -> None: ...
    @property
    def kind(self) -> str: ...
    @property
    def description(self) -> str: ...
    @property
    def groups(self) -> List[IconGroup]: ...
    def ico_bytes(self, index: int) -> bytes: ...
    def png_bytes(self, index: int, size: Optional[int] = ...) -> bytes: ...
    def rgba(self, index: int, size: Optional[int] = ...) -> Tuple[int, int, bytes]: ...
    @property
    def cursors(self) -> List[CursorGroup]: ...
    def cur_bytes(self, index: int) -> bytes: ...
    def xcursor_bytes(self, index: int) -> bytes: ...
    def close(self) -> None: ...
    @property
    def closed(self) -> bool: ...
    def __copy__(self) -> IconFile: ...
    def __deepcopy__(self, memo: object) -> IconFile: ...
    def __enter__(self) -> IconFile: ...
    def __exit__(self, *exc: object) -> None: ...
