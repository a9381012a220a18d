"""State and behaviour of a simulated network device, apart from the FTP protocol.

The device's file system is a real folder: "bin" and "config" hold the image
areas, "SysInfo.txt", the current configuration, the trigger files and the
marker entries ("<Area>_Erasing_NN", "<Area>_Erased", "<Area>_Valid",
"UpdateFlags_XXXXXXXX"), which are empty files kept in step with the state.
"""

import hashlib
import os
import shutil
from dataclasses import dataclass, field

from firmware_headers import (
    float32, parse_config_header, parse_image_header, to_signed32, trim_text)
from make_fixture import build_config, build_image

BIN = "/bin"
CONFIG = "/config"

G1_DEVICE_IDS = (0x66000001, 0x66000100)
G2_DEVICE_IDS = (0x67000002, 0x68000002)

BIN_TRIGGER_BITS = {
    "ExecuteBootLoad.M4": 0x100,
    "ExecuteBootLoad.WEB": 0x1000000,
    "ExecuteBootLoad.Full": 0,
    "ExecuteBootLoad.M0": 0x200,
    "ExecuteBootLoad.RM4": 0x1,
    "ExecuteBootLoad.RM0": 0x2,
    "ExecuteBootLoad.BLD": 0x8000000,
    "ExecuteBootLoad.RWEB": 0x2000000,
    "ExecuteBootLoad.LOG": 0x8000,
    "ExecuteBootLoad.MAP": 0x2000,
    "ExecuteBootLoad.TAB": 0x4000,
    "ExecuteBootLoad.ALE": 0x800,
    "ExecuteBootLoad.AIC": 0x400,
    "ExecuteBootLoad.ARF": 0x800000,
    "ExecuteBootLoad.ALL": 0x80000000,
    "ExecuteFirmwareSave.M4": 0,
    "ExecuteFirmwareSave.M0": 0,
    "ExecuteFirmwareSave.WEB": 0,
    "RestoreFirmware.M4": 0,
    "RestoreFirmware.M0": 0,
    "RestoreFirmware.WEB": 0,
}
G1_ADVANCED_TRIGGER = "ExecuteBootLoad.AAC"
G2_ADVANCED_TRIGGER = "ExecuteBootLoad.AAO"
ADVANCED_TRIGGER_BIT = 0x80
CONFIG_TRIGGER = "ExecuteBootLoad.CFG"
CONFIG_TRIGGER_BIT = 0x20
LEGACY_CONFIG_TRIGGER_BIT = 0x1000
LEGACY_CONFIG_BELOW = 1236
TRIGGER_PREFIXES = ("ExecuteBootLoad.", "ExecuteFirmwareSave.", "RestoreFirmware.")
FIRMWARE_INSTALL_TRIGGERS = ("ExecuteBootLoad.M4", "ExecuteBootLoad.ALL")
CONFIG_INSTALL_TRIGGERS = (CONFIG_TRIGGER, "ExecuteBootLoad.ALL")
RESET_TRIGGER = "SoftReset.exe"
SYSINFO = "SysInfo.txt"
GENERATED_FILE_SIZE = 256


def parse_device_id(model_code_id):
    """Hexadecimal digits as a signed 32-bit number; None when they are not hexadecimal."""
    try:
        return to_signed32(int(model_code_id, 16))
    except ValueError:
        return None


def version_code(version_text):
    """Thousandths of a version text ("2.152" gives 2152); None when it is not a number."""
    try:
        return int(("%.3f" % float32(float(version_text))).replace(".", ""))
    except ValueError:
        return None


def sha256_of(data):
    return hashlib.sha256(data).hexdigest()


@dataclass
class Area:
    name: str
    folder: str
    extension: str
    check: str
    state: str
    progress_text: str = ""
    timers: list = field(default_factory=list)

    @property
    def filename(self):
        return self.name + self.extension

    def cancel_timers(self):
        for timer in self.timers:
            timer.cancel()
        self.timers = []

    def markers(self):
        if self.state == "valid":
            return [self.name + "_Valid"]
        if self.state == "erased":
            return [self.name + "_Erased"]
        if self.state == "erasing":
            return [self.name + "_Erasing_" + self.progress_text]
        return []


class Device:
    """call_later(seconds, function) schedules a timed change and returns an
    object with cancel(); request_reset() is called when the reset trigger arrives."""

    def __init__(self, scenario, root, events, call_later, request_reset):
        self.scenario = scenario
        self.root = root
        self.events = events
        self.call_later = call_later
        self.request_reset = request_reset
        self.model_name = scenario.model_name
        self.firmware_version = scenario.firmware_version
        self.config_version = scenario.config_version
        self.device_id = parse_device_id(scenario.model_code_id)
        self.is_g2 = self.device_id in G2_DEVICE_IDS
        self.config_prefix = scenario.config_prefix
        if self.config_prefix is None:
            self.config_prefix = "" if self.is_g2 else "C6600_"
        self.areas = self._make_areas()
        self.triggers = {}
        self._marker_paths = set()

    # --- names and paths

    @property
    def config_current_name(self):
        return self.config_prefix + "Config_Current.crf"

    @property
    def config_upload_area(self):
        return self.areas[(CONFIG, self.config_prefix + "Config_Upload.crf")]

    def path(self, folder, name):
        return os.path.join(self.root, folder.strip("/"), name)

    def _make_areas(self):
        areas = {}
        for name, setting in self.scenario.areas.items():
            area = Area(name, BIN, ".bin", setting.check, setting.state)
            areas[(BIN, area.filename)] = area
        setting = self.scenario.config_upload
        area = Area(self.config_prefix + "Config_Upload", CONFIG, ".crf", setting.check, setting.state)
        areas[(CONFIG, area.filename)] = area
        return areas

    def area_of(self, folder, name):
        return self.areas.get((folder, name))

    # --- building the file system

    def build(self):
        for folder in (BIN, CONFIG):
            os.makedirs(self.path(folder, ""), exist_ok=True)
        self._write_sysinfo()
        self._write_config_current(self._initial_config_current())
        for area in self.areas.values():
            self._write_initial_area(area)
        self._sync_markers()

    def sysinfo_bytes(self):
        if self.scenario.sysinfo_text is not None:
            return self.scenario.sysinfo_text.encode("utf-8")
        return ("Model Name: %s\r\nM4 Firmware: %s\r\nModel CodeID: %s\r\n" % (
            self.model_name, self.firmware_version, self.scenario.model_code_id)).encode("utf-8")

    def _write_sysinfo(self):
        self._write(BIN, SYSINFO, self.sysinfo_bytes())

    def _default_config(self):
        return build_config(self.model_name, self.config_version,
                            body_size=GENERATED_FILE_SIZE - 50)

    def _initial_config_current(self):
        if self.scenario.config_current_file is None:
            return self._default_config()
        with open(self.scenario.config_current_file, "rb") as source:
            return source.read()

    def _write_config_current(self, data):
        self._write(CONFIG, self.config_current_name, data)

    def _area_content(self, area):
        if area.check == "config":
            return self._default_config()
        if area.check == "image":
            version = float(self.firmware_version) if version_code(self.firmware_version) is not None else 0.0
            return build_image(version, self.device_id or 0, body_size=GENERATED_FILE_SIZE - 68)
        return bytes(range(256)) * (GENERATED_FILE_SIZE // 256)

    def _write_initial_area(self, area):
        if area.state in ("valid", "present"):
            self._write(area.folder, area.filename, self._area_content(area))
        else:
            self._remove(area.folder, area.filename)

    def _write(self, folder, name, data):
        with open(self.path(folder, name), "wb") as out:
            out.write(data)

    def _remove(self, folder, name):
        try:
            os.remove(self.path(folder, name))
        except FileNotFoundError:
            pass

    # --- marker entries

    @property
    def mask(self):
        return sum(self.triggers.values()) & 0xFFFFFFFF

    @property
    def update_flags_entry(self):
        return "UpdateFlags_%08X" % self.mask

    def _wanted_markers(self):
        wanted = {(area.folder, marker) for area in self.areas.values() for marker in area.markers()}
        if self.triggers:
            wanted.add((BIN, self.update_flags_entry))
        return wanted

    def _sync_markers(self):
        wanted = self._wanted_markers()
        for folder, name in self._marker_paths - wanted:
            self._remove(folder, name)
        for folder, name in wanted - self._marker_paths:
            self._write(folder, name, b"")
        self._marker_paths = wanted

    # --- erase

    def file_deleted(self, folder, name):
        """A DELE of an area's file erases that area."""
        area = self.area_of(folder, name)
        if area is None:
            return
        area.cancel_timers()
        never_ends = self._fire("erase_never_ends", folder, area.name)
        bad_progress = self._fire("bad_erase_progress", folder, area.name)
        self.events.emit("erase", area=area.name, folder=folder, phase="start")
        steps = self.scenario.erase_steps
        seconds = self.scenario.erase_seconds
        for step in range(steps):
            text = bad_progress.options["progress"] if bad_progress else "%02d" % (100 * step // steps)
            if step == 0:
                self._show_progress(area, text)
            else:
                area.timers.append(self.call_later(seconds * step / steps, self._show_progress, area, text))
        if not never_ends:
            area.timers.append(self.call_later(seconds, self._finish_erase, area))

    def _fire(self, fault_type, folder, name):
        fault = self.scenario.find_fault(fault_type, folder=folder, name=name)
        if fault is not None:
            fault.fire()
            self.events.emit("fault", type=fault_type, folder=folder, name=name)
        return fault

    def _show_progress(self, area, text):
        area.state = "erasing"
        area.progress_text = text
        self._sync_markers()

    def _finish_erase(self, area):
        area.timers = []
        area.state = "erased"
        self._sync_markers()
        self.events.emit("erase", area=area.name, folder=area.folder, phase="done")

    # --- uploads

    def upload_finished(self, session, folder, name, complete, discarded, reply):
        """Checks and records a stored file; emits "stor" and what follows from it."""
        with open(self.path(folder, name), "rb") as source:
            data = source.read()
        expected = self.scenario.expected_sizes.get(name)
        if expected is not None and len(data) != expected:
            complete = False
        record = dict(session=session, folder=folder, name=name, size=len(data),
                      sha256=sha256_of(data), complete=complete, reply=reply,
                      ok=reply is not None and reply.startswith("2"))
        area = self.area_of(folder, name)
        if area is not None:
            reason = self._store_in_area(area, data, complete, discarded)
            record.update(area=area.name, accepted=reason is None, reason=reason)
        self.events.emit("stor", **record)
        if complete and not discarded:
            self._take_trigger(folder, name)
            if (folder, name) == (BIN, RESET_TRIGGER):
                self.request_reset()

    def _store_in_area(self, area, data, complete, discarded):
        """Returns None when the device accepts the file, else the reason it does not."""
        was_erased = area.state == "erased"
        area.cancel_timers()
        reason = None
        if discarded:
            reason = "transfer aborted"
        elif not complete:
            reason = "incomplete transfer"
        elif not was_erased:
            reason = "area was not erased"
        else:
            reason = self._content_problem(area.check, data)
        area.state = "valid" if reason is None else "present"
        self._sync_markers()
        return reason

    def _content_problem(self, check, data):
        if check == "image":
            return self._image_problem(data)
        if check == "config":
            return self._config_problem(data)
        return None if data else "empty file"

    def _image_problem(self, data):
        header = parse_image_header(data)
        if header is None:
            return "shorter than the image header"
        if self.device_id is not None and header.model_id == self.device_id:
            return None
        if header.model_id == -1 and self.device_id in G1_DEVICE_IDS:
            return None
        return "image model id %08X does not fit device %s" % (
            header.model_id & 0xFFFFFFFF, self.scenario.model_code_id)

    def _config_problem(self, data):
        header = parse_config_header(data)
        if header is None:
            return "shorter than the configuration header"
        model_text = trim_text(header.model_text)
        if model_text != self.model_name:
            return "configuration model %r is not %r" % (model_text, self.model_name)
        return None

    # --- triggers

    def trigger_bit(self, folder, name):
        """The mask bit of a trigger this device knows in that folder, else None."""
        if folder == CONFIG:
            if name != CONFIG_TRIGGER:
                return None
            code = version_code(self.config_version)
            legacy = code is not None and code < LEGACY_CONFIG_BELOW
            return LEGACY_CONFIG_TRIGGER_BIT if legacy else CONFIG_TRIGGER_BIT
        if folder != BIN:
            return None
        if name == (G2_ADVANCED_TRIGGER if self.is_g2 else G1_ADVANCED_TRIGGER):
            return ADVANCED_TRIGGER_BIT
        return BIN_TRIGGER_BITS.get(name)

    def _take_trigger(self, folder, name):
        if not name.startswith(TRIGGER_PREFIXES):
            return
        bit = self.trigger_bit(folder, name)
        if bit is None:
            self.events.emit("trigger", folder=folder, name=name, counted=False, reason="unknown")
            return
        if self._fire("ignore_trigger", folder, name):
            self.events.emit("trigger", folder=folder, name=name, bit=bit, counted=False,
                             reason="ignored")
            return
        self.triggers[name] = bit
        self.events.emit("trigger", folder=folder, name=name, bit=bit, counted=True)
        self._sync_markers()
        self.events.emit("mask", mask=self.mask, entry=self.update_flags_entry)

    # --- reset

    def reboot(self):
        """Applies what the triggers asked for, removes the trigger files and the
        "_Valid", progress and "UpdateFlags_" entries. Returns a summary for the event log."""
        firmware = self._install_firmware()
        config = self._install_config(firmware)
        self._clear_triggers()
        for area in self.areas.values():
            area.cancel_timers()
            area.state = self._state_after_reset(area)
        self._write_sysinfo()
        self._sync_markers()
        return dict(firmware_version=self.firmware_version, config_version=self.config_version,
                    installed_firmware=firmware, installed_config=config)

    def _state_after_reset(self, area):
        """Acceptance is forgotten; flash that was erased (or being erased) stays erased."""
        if os.path.exists(self.path(area.folder, area.filename)):
            return "present"
        return "erased" if area.state in ("erased", "erasing") else "absent"

    def _triggered(self, names):
        return any(name in self.triggers for name in names)

    def _install_firmware(self):
        area = self.areas.get((BIN, "BootImage.bin"))
        if area is None or area.state != "valid" or not self._triggered(FIRMWARE_INSTALL_TRIGGERS):
            return False
        with open(self.path(BIN, area.filename), "rb") as source:
            header = parse_image_header(source.read())
        if header is None:
            return False
        self.firmware_version = "%.3f" % header.version
        return True

    def _install_config(self, firmware_installed):
        area = self.config_upload_area
        if area.state == "valid" and self._triggered(CONFIG_INSTALL_TRIGGERS):
            shutil.copyfile(self.path(CONFIG, area.filename), self.path(CONFIG, self.config_current_name))
            with open(self.path(CONFIG, area.filename), "rb") as source:
                header = parse_config_header(source.read())
            if header is not None:
                self.config_version = header.version_text.decode("latin-1")
            return True
        if firmware_installed:
            self.config_version = self.firmware_version
            self._write_config_current(self._default_config())
        return False

    def _clear_triggers(self):
        for folder in (BIN, CONFIG):
            for name in os.listdir(self.path(folder, "")):
                if name.startswith(TRIGGER_PREFIXES) or (folder, name) == (BIN, RESET_TRIGGER):
                    self._remove(folder, name)
        self.triggers = {}
