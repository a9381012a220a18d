"""The scenario file of the network device simulator: device state and fault modes.

Every key is checked on loading; an unknown key or value is an error, so that
a misspelt key in a test cannot pass unnoticed.
"""

import json
import os
import posixpath
from dataclasses import dataclass, field

BIN_AREAS = ("BootImage", "WebImage", "ProtocolMap", "ThermoTables", "LogicController")
AREA_STATES = ("valid", "present", "erased", "absent")
AREA_CHECKS = ("image", "config", "none")
TRANSFER_COMMANDS = ("STOR", "RETR", "LIST", "NLST", "MLSD")
LISTING_COMMANDS = ("LIST", "NLST", "MLSD")
ANY_COMMAND = "any"


@dataclass
class FaultType:
    commands: object = None        # commands it may name: a tuple, ANY_COMMAND, or None (none)
    default_commands: tuple = None  # what it applies to without a "command" key
    reply: str = None
    matchers: tuple = ("folder", "name")
    options: dict = field(default_factory=dict)
    required: tuple = ()


_AFTER_DATA = dict(commands=TRANSFER_COMMANDS, default_commands=("STOR",))
FAULT_TYPES = {
    "deny": FaultType(commands=ANY_COMMAND, reply="550 Access is denied", required=("command",)),
    "fail_listing": FaultType(commands=LISTING_COMMANDS, default_commands=LISTING_COMMANDS,
                              reply="451 Requested action aborted: local error in processing.",
                              matchers=("folder",)),
    "abort_transfer": FaultType(reply="426 Connection closed; transfer aborted.", **_AFTER_DATA),
    "withhold_final_reply": FaultType(**_AFTER_DATA),
    "close_after_data": FaultType(**_AFTER_DATA),
    "slow_transfer": FaultType(commands=("STOR", "RETR"), default_commands=("STOR", "RETR"),
                               options={"bytes_per_second": None}, required=("bytes_per_second",)),
    "erase_never_ends": FaultType(required=("name",)),
    "bad_erase_progress": FaultType(options={"progress": "xx"}, required=("name",)),
    "ignore_trigger": FaultType(required=("name",)),
    "silent_listener": FaultType(matchers=(), options={"from_session": 1}),
    "wrong_pasv_address": FaultType(matchers=(), options={"address": "127.0.0.2"}),
}


class ScenarioError(ValueError):
    pass


@dataclass
class AreaSetting:
    state: str
    check: str


@dataclass
class Fault:
    type: str
    commands: tuple
    folder: str
    name: str
    count: int
    reply: str
    options: dict

    def matches(self, command=None, folder=None, name=None):
        if self.count == 0:
            return False
        if self.commands is not None and command not in self.commands:
            return False
        if self.folder is not None and folder != self.folder:
            return False
        return self.name is None or name == self.name

    def fire(self):
        if self.count is not None:
            self.count -= 1


@dataclass
class Scenario:
    user: str
    password: str
    model_name: str = "C6600-G1"
    firmware_version: str = "2.152"
    model_code_id: str = "66000001"
    config_version: str = None
    config_prefix: str = None
    config_current_file: str = None
    sysinfo_text: str = None
    areas: dict = field(default_factory=dict)
    config_upload: AreaSetting = None
    expected_sizes: dict = field(default_factory=dict)
    erase_seconds: float = 1.0
    erase_steps: int = 4
    reset_delay: float = 0.2
    reset_downtime: float = 2.0
    faults: list = field(default_factory=list)

    def find_fault(self, fault_type, command=None, folder=None, name=None):
        """The first live fault of that type that matches, or None."""
        for fault in self.faults:
            if fault.type == fault_type and fault.matches(command, folder, name):
                return fault
        return None


def normalize_folder(folder):
    """"bin", "/bin/" and "/bin" all name the folder "/bin"."""
    return posixpath.normpath("/" + folder.strip("/")) if folder is not None else None


def _require(condition, message):
    if not condition:
        raise ScenarioError(message)


def _text(key, value):
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        return str(value)
    _require(isinstance(value, str), "%s must be text" % key)
    return value


def _seconds(key, value, allow_forever=False):
    if allow_forever and value == "forever":
        return None
    _require(isinstance(value, (int, float)) and not isinstance(value, bool) and value >= 0,
             "%s must be a number of seconds >= 0%s" % (key, ' or "forever"' if allow_forever else ""))
    return float(value)


def _area_setting(key, value, default_check):
    if isinstance(value, str):
        value = {"state": value}
    _require(isinstance(value, dict), "%s must be a state or an object" % key)
    unknown = set(value) - {"state", "check"}
    _require(not unknown, "%s: unknown keys %s" % (key, sorted(unknown)))
    state = value.get("state", "valid")
    check = value.get("check", default_check)
    _require(state in AREA_STATES, "%s: state must be one of %s" % (key, AREA_STATES))
    _require(check in AREA_CHECKS, "%s: check must be one of %s" % (key, AREA_CHECKS))
    return AreaSetting(state, check)


def _bin_areas(value):
    _require(isinstance(value, dict), "areas must be an object")
    areas = {name: AreaSetting("valid", "image" if name == "BootImage" else "none")
             for name in BIN_AREAS}
    for name, setting in value.items():
        _require(name and "/" not in name, "areas: bad area name %r" % name)
        default_check = areas[name].check if name in areas else "image"
        areas[name] = _area_setting("areas." + name, setting, default_check)
    return areas


def _fault_commands(where, kind, setting, raw):
    if "command" not in raw:
        return setting.default_commands
    command = str(raw["command"]).upper()
    allowed = setting.commands
    _require(allowed is not None, "%s: %s takes no command" % (where, kind))
    _require(allowed == ANY_COMMAND or command in allowed,
             "%s: %s applies to %s only" % (where, kind, ", ".join(allowed)))
    return (command,)


def _fault(index, raw):
    where = "faults[%d]" % index
    _require(isinstance(raw, dict) and raw.get("type") in FAULT_TYPES,
             "%s: type must be one of %s" % (where, sorted(FAULT_TYPES)))
    kind = raw["type"]
    setting = FAULT_TYPES[kind]
    allowed = {"type", "count", "reply"} | set(setting.matchers) | set(setting.options)
    if setting.commands is not None:
        allowed.add("command")
    unknown = set(raw) - allowed
    _require(not unknown, "%s: %s does not take %s" % (where, kind, sorted(unknown)))
    missing = [key for key in setting.required if key not in raw]
    _require(not missing, "%s: %s needs %s" % (where, kind, missing))
    _require(setting.reply is not None or "reply" not in raw, "%s: %s sends no reply" % (where, kind))
    count = raw.get("count")
    _require(count is None or (isinstance(count, int) and not isinstance(count, bool) and count >= 0),
             "%s: count must be a whole number >= 0" % where)
    options = {key: raw.get(key, default) for key, default in setting.options.items()}
    if kind == "silent_listener":
        first = options["from_session"]
        _require(isinstance(first, int) and not isinstance(first, bool) and first >= 1,
                 "%s: from_session must be a whole number >= 1" % where)
    if kind == "slow_transfer":
        rate = options["bytes_per_second"]
        _require(isinstance(rate, int) and rate > 0, "%s: bytes_per_second must be > 0" % where)
    return Fault(kind, _fault_commands(where, kind, setting, raw), normalize_folder(raw.get("folder")),
                 raw.get("name"), count, raw.get("reply", setting.reply), options)


def _expected_sizes(value):
    _require(isinstance(value, dict) and all(
        isinstance(size, int) and size >= 0 for size in value.values()),
        "expected_sizes must map file names to sizes")
    return dict(value)


def parse(raw, base_dir="."):
    _require(isinstance(raw, dict), "the scenario must be a JSON object")
    known = set(Scenario.__dataclass_fields__)
    unknown = set(raw) - known
    _require(not unknown, "unknown scenario keys %s" % sorted(unknown))
    _require("user" in raw and "password" in raw, "the scenario must give user and password")
    scenario = Scenario(user=_text("user", raw["user"]),
                        password=_text("password", raw["password"]))
    for key in ("model_name", "firmware_version", "model_code_id", "config_version",
                "config_prefix", "sysinfo_text"):
        if raw.get(key) is not None:
            setattr(scenario, key, _text(key, raw[key]))
    if scenario.config_version is None:
        scenario.config_version = scenario.firmware_version
    if raw.get("config_current_file") is not None:
        scenario.config_current_file = os.path.join(base_dir, raw["config_current_file"])
    scenario.areas = _bin_areas(raw.get("areas", {}))
    scenario.config_upload = _area_setting("config_upload", raw.get("config_upload", "valid"), "config")
    scenario.expected_sizes = _expected_sizes(raw.get("expected_sizes", {}))
    for key in ("erase_seconds", "reset_delay"):
        if key in raw:
            setattr(scenario, key, _seconds(key, raw[key]))
    if "reset_downtime" in raw:
        scenario.reset_downtime = _seconds("reset_downtime", raw["reset_downtime"], True)
    if "erase_steps" in raw:
        steps = raw["erase_steps"]
        _require(isinstance(steps, int) and 1 <= steps <= 100, "erase_steps must be 1 to 100")
        scenario.erase_steps = steps
    faults = raw.get("faults", [])
    _require(isinstance(faults, list), "faults must be a list")
    scenario.faults = [_fault(i, fault) for i, fault in enumerate(faults)]
    return scenario


def load(path):
    with open(path, encoding="utf-8") as source:
        raw = json.load(source)
    return parse(raw, os.path.dirname(os.path.abspath(path)))
