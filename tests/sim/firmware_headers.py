"""Layouts of the two file headers that network-family devices read.

Firmware image header (first 68 bytes, little-endian):
    offset  0, 4 bytes   not interpreted
    offset  4, 4 bytes   version, IEEE 754 single precision
    offset  8, 16 bytes  not interpreted
    offset 24, 4 bytes   model id, signed 32-bit
    offset 28, 40 bytes  not interpreted

Configuration header (first 50 bytes of a restore file or archive):
    offset  0, 9 bytes   not interpreted
    offset  9, 20 bytes  model text, 8-bit, ends at the first NUL byte
    offset 29, 21 bytes  version text, decimal with ".", ends at the first NUL byte
"""

import struct
from dataclasses import dataclass

IMAGE_HEADER_SIZE = 68
IMAGE_VERSION_OFFSET = 4
IMAGE_MODEL_ID_OFFSET = 24

CONFIG_HEADER_SIZE = 50
CONFIG_LEAD_SIZE = 9
CONFIG_MODEL_OFFSET = 9
CONFIG_MODEL_SIZE = 20
CONFIG_VERSION_OFFSET = 29
CONFIG_VERSION_SIZE = 21


@dataclass
class ImageHeader:
    version: float
    model_id: int


@dataclass
class ConfigHeader:
    model_text: bytes
    version_text: bytes


def to_signed32(value):
    """0xFFFFFFFF and -1 both give -1."""
    value &= 0xFFFFFFFF
    return value - 0x100000000 if value & 0x80000000 else value


def float32(value):
    """The value as the device stores it: rounded to single precision."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


def pack_image_header(version, model_id, filler=b"\0"):
    header = bytearray(filler * IMAGE_HEADER_SIZE)
    struct.pack_into("<f", header, IMAGE_VERSION_OFFSET, version)
    struct.pack_into("<i", header, IMAGE_MODEL_ID_OFFSET, to_signed32(model_id))
    return bytes(header)


def parse_image_header(data):
    """The header of an image, or None when the data is shorter than it."""
    if len(data) < IMAGE_HEADER_SIZE:
        return None
    (version,) = struct.unpack_from("<f", data, IMAGE_VERSION_OFFSET)
    (model_id,) = struct.unpack_from("<i", data, IMAGE_MODEL_ID_OFFSET)
    return ImageHeader(version, model_id)


def _text_field(text, size, what):
    raw = text.encode("latin-1") if isinstance(text, str) else bytes(text)
    if len(raw) > size:
        raise ValueError("%s is %d bytes, the field holds %d" % (what, len(raw), size))
    return raw.ljust(size, b"\0")


def pack_config_header(model_text, version_text, lead=b"\0" * CONFIG_LEAD_SIZE):
    """A text that fills its whole field is stored without a NUL byte."""
    if len(lead) != CONFIG_LEAD_SIZE:
        raise ValueError("lead must be %d bytes" % CONFIG_LEAD_SIZE)
    return (bytes(lead)
            + _text_field(model_text, CONFIG_MODEL_SIZE, "model text")
            + _text_field(version_text, CONFIG_VERSION_SIZE, "version text"))


def _until_nul(field):
    end = field.find(b"\0")
    return field if end < 0 else field[:end]


def parse_config_header(data):
    """The header of a configuration file, or None when the data is shorter than it."""
    if len(data) < CONFIG_HEADER_SIZE:
        return None
    model = data[CONFIG_MODEL_OFFSET:CONFIG_MODEL_OFFSET + CONFIG_MODEL_SIZE]
    version = data[CONFIG_VERSION_OFFSET:CONFIG_VERSION_OFFSET + CONFIG_VERSION_SIZE]
    return ConfigHeader(_until_nul(model), _until_nul(version))


def trim_text(raw):
    """Decoded text without leading and trailing blanks and control characters."""
    text = raw.decode("latin-1")
    start, end = 0, len(text)
    while start < end and ord(text[start]) <= 32:
        start += 1
    while end > start and ord(text[end - 1]) <= 32:
        end -= 1
    return text[start:end]
