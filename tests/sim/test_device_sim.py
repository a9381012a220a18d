"""Self-test of the network device simulator: starts it as a process and talks FTP to it on 127.0.0.1."""

import ftplib
import io
import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

SIM_DIR = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, SIM_DIR)

import device_sim  # noqa: E402
import make_fixture  # noqa: E402
import scenario as scenario_file  # noqa: E402
from firmware_headers import parse_config_header, parse_image_header  # noqa: E402

PYTHON = "/usr/bin/python3"
SIM = os.path.join(SIM_DIR, "device_sim.py")
HOST = "127.0.0.1"
USER, PASSWORD = "tech", "s3cret-pw"
WAIT = 5.0

G1_6600 = dict(model_name="C6600-G1", model_code_id="66000001")
G1_DISPLAY = dict(model_name="QkMeterKT-G1", model_code_id="66000100")
G2_6700 = dict(model_name="C6700-G2", model_code_id="67000002")
G2_6800 = dict(model_name="C6800-G2", model_code_id="68000002")
FIRMWARE_TRIGGERS = ["ExecuteBootLoad.M4", "ExecuteBootLoad.WEB", "ExecuteBootLoad.BLD",
                     "ExecuteBootLoad.ALE", "ExecuteBootLoad.AIC", "ExecuteBootLoad.ARF"]


def wait_until(condition, timeout=WAIT, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.02)
    raise AssertionError("timed out waiting for " + what)


class SimDevice:
    """One simulator process with its own scenario, root folder and event log."""

    def __init__(self, workdir, **scenario):
        self.workdir = workdir
        self.root = os.path.join(workdir, "root")
        self.events_path = os.path.join(workdir, "events.jsonl")
        scenario_path = os.path.join(workdir, "scenario.json")
        scenario = dict(dict(user=USER, password=PASSWORD, erase_seconds=0.05,
                             reset_delay=0.05, reset_downtime=0.4), **scenario)
        with open(scenario_path, "w") as out:
            json.dump(scenario, out)
        self.process = subprocess.Popen(
            [PYTHON, SIM, "--scenario", scenario_path, "--events", self.events_path,
             "--root", self.root],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.port = None

    def wait_ready(self):
        line = self.process.stdout.readline()
        if not line.startswith("PORT "):
            self.stop()
            raise AssertionError("no port line: %r %s" % (line, self.process.stderr.read()))
        self.port = int(line.split()[1])
        return self

    def request_stop(self):
        if not self.process.stdin.closed:
            self.process.stdin.close()

    def stop(self):
        if self.process.poll() is None:
            self.request_stop()
            try:
                self.process.wait(WAIT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            if not stream.closed:
                stream.close()

    def connect(self, timeout=WAIT):
        ftp = ftplib.FTP()
        ftp.connect(HOST, self.port, timeout=timeout)
        return ftp

    def login(self, timeout=WAIT):
        ftp = self.connect(timeout)
        ftp.login(USER, PASSWORD)
        return ftp

    def events(self, name=None):
        if not os.path.exists(self.events_path):
            return []
        with open(self.events_path) as source:
            records = [json.loads(line) for line in source if line.endswith("\n")]
        return [r for r in records if name is None or r["event"] == name]

    def wait_event(self, event, **fields):
        def found():
            return next((r for r in self.events(event)
                         if all(r.get(k) == v for k, v in fields.items())), None)
        return wait_until(found, what="event %s %s" % (event, fields))

    def file(self, folder, name):
        with open(os.path.join(self.root, folder, name), "rb") as source:
            return source.read()


def listing(ftp, folder="/bin"):
    """The raw LIST text of a folder, as the uploader reads it."""
    lines = []
    ftp.cwd(folder)
    ftp.retrlines("LIST", lines.append)
    return "\n".join(lines)


def store(ftp, folder, name, data):
    ftp.cwd(folder)
    return ftp.storbinary("STOR " + name, io.BytesIO(data))


def fetch(ftp, folder, name):
    data = io.BytesIO()
    ftp.cwd(folder)
    ftp.retrbinary("RETR " + name, data.write)
    return data.getvalue()


def erase(ftp, folder, area, extension):
    ftp.sendcmd("DELE %s/%s%s" % (folder, area, extension))
    wait_until(lambda: area + "_Erased" in listing(ftp, folder), what=area + " erased")


class SimTestCase(unittest.TestCase):
    def start(self, **scenario):
        return self.start_many([scenario])[0]

    def start_many(self, scenarios):
        """Devices for a table of cases, started side by side to save time."""
        devices = []
        for scenario in scenarios:
            workdir = tempfile.TemporaryDirectory(prefix="device_sim_test_")
            self.addCleanup(workdir.cleanup)
            device = SimDevice(workdir.name, **scenario)
            self.addCleanup(device.stop)
            devices.append(device)
        self.addCleanup(lambda: [device.request_stop() for device in devices])
        return [device.wait_ready() for device in devices]

    def session(self, device):
        ftp = device.login()
        self.addCleanup(ftp.close)
        return ftp


class LoginTest(SimTestCase):
    def test_login_with_scenario_credentials(self):
        device = self.start()
        ftp = device.connect()
        self.assertTrue(ftp.login(USER, PASSWORD).startswith("230"))
        ftp.quit()
        self.assertEqual(device.wait_event("login")["ok"], True)

    def test_wrong_credentials_get_530_at_once(self):
        device = self.start()
        for user, password in ((USER, "wrong"), ("other", PASSWORD)):
            with self.subTest(user=user):
                ftp = device.connect(timeout=2.0)  # pyftpdlib's own delay is 3 s
                with self.assertRaises(ftplib.error_perm) as raised:
                    ftp.login(user, password)
                self.assertTrue(str(raised.exception).startswith("530"))
                ftp.close()
        device.wait_event("login", user="other")
        failed = [r for r in device.events("login") if not r["ok"]]
        self.assertEqual([r["user"] for r in failed], [USER, "other"])

    def test_password_never_reaches_the_event_log(self):
        device = self.start()
        self.session(device)
        ftp = device.connect()
        with self.assertRaises(ftplib.error_perm):
            ftp.login(USER, "typo-" + PASSWORD)
        ftp.close()
        device.wait_event("login", ok=False)
        with open(device.events_path) as source:
            self.assertNotIn(PASSWORD, source.read())


class DeviceFilesTest(SimTestCase):
    def test_sysinfo_text_from_device_state(self):
        cases = [
            (G1_6600, "2.152", b"Model Name: C6600-G1\r\nM4 Firmware: 2.152\r\nModel CodeID: 66000001\r\n"),
            (G2_6800, 1.5, b"Model Name: C6800-G2\r\nM4 Firmware: 1.5\r\nModel CodeID: 68000002\r\n"),
        ]
        devices = self.start_many([dict(state, firmware_version=version) for state, version, _ in cases])
        for (state, _, expected), device in zip(cases, devices):
            with self.subTest(model=state["model_name"]):
                self.assertEqual(fetch(self.session(device), "/bin", "SysInfo.txt"), expected)

    def test_sysinfo_text_override_is_served_verbatim(self):
        odd = "  Model Name:  C6600-G1  \nm4 firmware: 9.9\nM4 Firmware:\n"
        device = self.start(sysinfo_text=odd)
        self.assertEqual(fetch(self.session(device), "/bin", "SysInfo.txt"), odd.encode())

    def test_folders_and_current_configuration_header(self):
        cases = [(G1_6600, "C6600_Config_Current.crf"), (G1_DISPLAY, "C6600_Config_Current.crf"),
                 (G2_6700, "Config_Current.crf"), (G2_6800, "Config_Current.crf")]
        devices = self.start_many([dict(state, config_version="2.100") for state, _ in cases])
        for (state, name), device in zip(cases, devices):
            with self.subTest(model=state["model_name"]):
                ftp = self.session(device)
                self.assertEqual(sorted(ftp.nlst("/")), ["bin", "config"])
                header = parse_config_header(fetch(ftp, "/config", name))
                self.assertEqual(header.model_text.decode(), state["model_name"])
                self.assertEqual(header.version_text, b"2.100")

    def test_current_configuration_from_a_file(self):
        workdir = tempfile.TemporaryDirectory()
        self.addCleanup(workdir.cleanup)
        odd = make_fixture.write_config(os.path.join(workdir.name, "odd.crf"),
                                        model_text="Other", version_text="abc", body_size=3)
        device = self.start(config_current_file=odd)
        with open(odd, "rb") as source:
            self.assertEqual(fetch(self.session(device), "/config", "C6600_Config_Current.crf"),
                             source.read())


class EraseTest(SimTestCase):
    def watch_entries(self, ftp, prefix, until, timeout=WAIT):
        seen = []

        def entries():
            text = listing(ftp)
            current = sorted(word for word in text.split() if word.startswith(prefix))
            if current and (not seen or seen[-1] != current):
                seen.append(current)
            return until(text)
        wait_until(entries, timeout)
        return seen

    def test_delete_shows_erasing_entries_counting_up_then_erased(self):
        device = self.start(erase_seconds=0.8, erase_steps=4)
        ftp = self.session(device)
        self.assertIn("BootImage_Valid", listing(ftp))
        ftp.sendcmd("DELE /bin/BootImage.bin")
        seen = self.watch_entries(ftp, "BootImage", lambda text: "BootImage_Erased" in text)
        self.assertEqual(seen[-1], ["BootImage_Erased"])
        percents = [int(entry[0][len("BootImage_Erasing_"):]) for entry in seen[:-1]]
        self.assertEqual(percents[0], 0)
        self.assertEqual(percents, sorted(percents))
        self.assertGreater(len(percents), 1)
        self.assertTrue(set(percents) <= {0, 25, 50, 75})
        names = [r["event"] for r in device.events() if r["event"] in ("dele", "erase")]
        self.assertEqual(names, ["dele", "erase", "erase"])

    def test_configuration_upload_area_erases_in_config(self):
        device = self.start(**G2_6800)
        ftp = self.session(device)
        ftp.sendcmd("DELE /config/Config_Upload.crf")
        wait_until(lambda: "Config_Upload_Erased" in listing(ftp, "/config"))
        self.assertEqual(device.wait_event("erase", phase="done")["folder"], "/config")

    def test_erase_faults(self):
        cases = [
            ({"type": "erase_never_ends", "name": "WebImage"}, "WebImage_Erasing_50"),
            ({"type": "bad_erase_progress", "name": "WebImage", "progress": "x7"}, "WebImage_Erasing_x7"),
        ]
        devices = self.start_many([dict(erase_seconds=0.2, erase_steps=2, faults=[fault])
                                   for fault, _ in cases])
        for (fault, entry), device in zip(cases, devices):
            with self.subTest(fault=fault["type"]):
                ftp = self.session(device)
                ftp.sendcmd("DELE /bin/WebImage.bin")
                wait_until(lambda: entry in listing(ftp), what=entry)
                time.sleep(0.4)
                text = listing(ftp)
                self.assertEqual(("WebImage_Erased" in text), fault["type"] == "bad_erase_progress")

    def test_deleting_a_missing_area_file_fails(self):
        device = self.start(areas={"ThermoTables": "erased"})
        ftp = self.session(device)
        with self.assertRaises(ftplib.error_perm):
            ftp.sendcmd("DELE /bin/ThermoTables.bin")
        self.assertFalse(device.events("erase"))


class ImageCheckTest(SimTestCase):
    IMAGE_CASES = [
        ("same id", G1_6600, 0x66000001, True),
        ("-1 on a 6600", G1_6600, -1, True),
        ("-1 on the display", G1_DISPLAY, -1, True),
        ("-1 on a 6700", G2_6700, -1, False),
        ("6700 image on a 6800", G2_6800, 0x67000002, False),
        ("6800 image on a 6800", G2_6800, 0x68000002, True),
        ("-1 on a device reporting FFFFFFFF", dict(model_code_id="FFFFFFFF"), 0xFFFFFFFF, True),
        ("unknown id", G1_6600, 0x12345678, False),
    ]

    def upload_image(self, device, data, name="BootImage"):
        ftp = self.session(device)
        erase(ftp, "/bin", name, ".bin")
        store(ftp, "/bin", name + ".bin", data)
        return ftp, device.wait_event("stor", name=name + ".bin")

    def test_model_id_against_device(self):
        devices = self.start_many([case[1] for case in self.IMAGE_CASES])
        for (label, _, model_id, accepted), device in zip(self.IMAGE_CASES, devices):
            with self.subTest(label):
                ftp, stored = self.upload_image(device, make_fixture.build_image(2.2, model_id))
                self.assertEqual(stored["accepted"], accepted, stored["reason"])
                self.assertEqual("BootImage_Valid" in listing(ftp), accepted)

    def test_rejected_uploads(self):
        image = make_fixture.build_image(2.2, 0x66000001, body_size=1000)
        cases = [
            ("shorter than the header", {}, image[:67], "shorter than the image header"),
            ("size differs from the expected one", {"expected_sizes": {"BootImage.bin": len(image) + 1}},
             image, "incomplete transfer"),
        ]
        devices = self.start_many([case[1] for case in cases])
        for (label, _, data, reason), device in zip(cases, devices):
            with self.subTest(label):
                ftp, stored = self.upload_image(device, data)
                self.assertEqual((stored["accepted"], stored["reason"]), (False, reason))
                self.assertNotIn("BootImage_Valid", listing(ftp))

    def test_cut_transfer_reported_complete_by_the_server_is_caught(self):
        image = make_fixture.build_image(2.2, 0x66000001, body_size=4000)
        device = self.start(expected_sizes={"BootImage.bin": len(image)})
        ftp = self.session(device)
        erase(ftp, "/bin", "BootImage", ".bin")
        data = ftp.transfercmd("STOR BootImage.bin")
        data.sendall(image[:1000])
        data.close()
        self.assertTrue(ftp.voidresp().startswith("226"))
        stored = device.wait_event("stor", name="BootImage.bin")
        self.assertEqual((stored["size"], stored["complete"], stored["accepted"]), (1000, False, False))
        self.assertNotIn("BootImage_Valid", listing(ftp))

    def test_upload_into_an_area_that_was_not_erased_is_not_accepted(self):
        device = self.start()
        ftp = self.session(device)
        store(ftp, "/bin", "BootImage.bin", make_fixture.build_image(2.2, 0x66000001))
        stored = device.wait_event("stor", name="BootImage.bin")
        self.assertEqual(stored["reason"], "area was not erased")
        self.assertNotIn("BootImage_", listing(ftp))

    def test_other_areas_and_custom_names(self):
        device = self.start(areas={"MyImage": "erased", "NoCheck": {"state": "erased", "check": "none"}})
        ftp = self.session(device)
        headerless = b"web content without any header"
        results = {}
        for area, data in (("WebImage", headerless), ("MyImage", headerless),
                           ("NoCheck", headerless), ("ProtocolMap", b"")):
            if area in ("WebImage", "ProtocolMap"):
                erase(ftp, "/bin", area, ".bin")
            store(ftp, "/bin", area + ".bin", data)
            results[area] = device.wait_event("stor", name=area + ".bin")["accepted"]
        self.assertEqual(results, {"WebImage": True, "MyImage": False, "NoCheck": True,
                                   "ProtocolMap": False})

    def test_configuration_model_text(self):
        cases = [("C6600-G1", True), (" C6600-G1 ", True), ("c6600-g1", False), ("C6700-G2", False)]
        devices = self.start_many([{} for _ in cases])
        for (model_text, accepted), device in zip(cases, devices):
            with self.subTest(model_text=model_text):
                ftp = self.session(device)
                erase(ftp, "/config", "C6600_Config_Upload", ".crf")
                store(ftp, "/config", "C6600_Config_Upload.crf",
                      make_fixture.build_config(model_text, "2.152"))
                stored = device.wait_event("stor", name="C6600_Config_Upload.crf")
                self.assertEqual(stored["accepted"], accepted, stored["reason"])
                self.assertEqual("C6600_Config_Upload_Valid" in listing(ftp, "/config"), accepted)

    def test_configuration_under_the_other_models_name_is_a_plain_file(self):
        device = self.start(**G2_6700)
        ftp = self.session(device)
        store(ftp, "/config", "C6600_Config_Upload.crf", make_fixture.build_config("C6700-G2"))
        self.assertNotIn("area", device.wait_event("stor"))
        self.assertNotIn("C6600_Config_Upload_Valid", listing(ftp, "/config").split())


class TriggerTest(SimTestCase):
    def send_triggers(self, device, triggers):
        ftp = self.session(device)
        for folder, name in triggers:
            store(ftp, folder, name, b" ")
        return ftp

    def flags_entries(self, ftp):
        return [w for w in listing(ftp, "/bin").split() if w.startswith("UpdateFlags_")]

    def test_option_mask_entry(self):
        firmware = [("/bin", name) for name in FIRMWARE_TRIGGERS]
        cases = [
            ("firmware plan on G1", G1_6600, {}, firmware + [("/bin", "ExecuteBootLoad.AAC")], "UpdateFlags_09800D80"),
            ("firmware before 2.000", G1_6600, {}, firmware, "UpdateFlags_09800D00"),
            ("G2 takes AAO", G2_6800, {}, firmware + [("/bin", "ExecuteBootLoad.AAO")], "UpdateFlags_09800D80"),
            ("G2 does not know AAC", G2_6800, {}, firmware + [("/bin", "ExecuteBootLoad.AAC")], "UpdateFlags_09800D00"),
            ("configuration", G1_6600, {"config_version": "2.152"}, [("/config", "ExecuteBootLoad.CFG")], "UpdateFlags_00000020"),
            ("legacy configuration", G1_6600, {"config_version": "1.235"}, [("/config", "ExecuteBootLoad.CFG")], "UpdateFlags_00001000"),
            ("configuration trigger in bin is no trigger", G1_6600, {}, [("/bin", "ExecuteBootLoad.CFG"), ("/bin", "ExecuteBootLoad.Full")], "UpdateFlags_00000000"),
            ("all", G1_6600, {}, [("/bin", "ExecuteBootLoad.ALL"), ("/bin", "ExecuteBootLoad.RM0")], "UpdateFlags_80000002"),
            ("save and restore add nothing", G1_6600, {},
             [("/bin", "ExecuteFirmwareSave.M4"), ("/bin", "RestoreFirmware.WEB")], "UpdateFlags_00000000"),
            ("a trigger sent twice counts once", G1_6600, {},
             [("/bin", "ExecuteBootLoad.M4"), ("/bin", "ExecuteBootLoad.M4")], "UpdateFlags_00000100"),
            ("ignored trigger", G1_6600, {"faults": [{"type": "ignore_trigger", "name": "ExecuteBootLoad.BLD"}]},
             firmware, "UpdateFlags_01800D00"),
        ]
        devices = self.start_many([dict(state, **scenario) for _, state, scenario, _, _ in cases])
        for (label, _, _, triggers, entry), device in zip(cases, devices):
            with self.subTest(label):
                ftp = self.send_triggers(device, triggers)
                self.assertEqual(self.flags_entries(ftp), [entry])
                self.assertEqual(device.events("mask")[-1]["entry"], entry)

    def test_no_entry_before_a_trigger_and_trigger_events(self):
        device = self.start(faults=[{"type": "ignore_trigger", "name": "ExecuteBootLoad.WEB"}])
        ftp = self.session(device)
        self.assertEqual(self.flags_entries(ftp), [])
        self.send_triggers(device, [("/bin", "ExecuteBootLoad.WEB"), ("/bin", "ExecuteBootLoad.M4")])
        triggers = [(r["name"], r["counted"]) for r in device.events("trigger")]
        self.assertEqual(triggers, [("ExecuteBootLoad.WEB", False), ("ExecuteBootLoad.M4", True)])


class ResetTest(SimTestCase):
    def upload_firmware_and_configuration(self, device, ftp, version):
        image = make_fixture.build_image(version, 0x66000001)
        config = make_fixture.build_config("C6600-G1", "%.3f" % version, body_size=77)
        erase(ftp, "/bin", "BootImage", ".bin")
        store(ftp, "/bin", "BootImage.bin", image)
        erase(ftp, "/config", "C6600_Config_Upload", ".crf")
        store(ftp, "/config", "C6600_Config_Upload.crf", config)
        return config

    def refused(self, device):
        try:
            device.connect(timeout=1.0).close()
        except ConnectionRefusedError:
            return True
        return False

    def test_reset_installs_firmware_and_configuration_after_downtime(self):
        device = self.start(firmware_version="2.152", reset_downtime=0.5)
        ftp = self.session(device)
        config = self.upload_firmware_and_configuration(device, ftp, 2.3)
        for name in FIRMWARE_TRIGGERS:
            store(ftp, "/bin", name, b" ")
        store(ftp, "/config", "ExecuteBootLoad.CFG", b" ")
        store(ftp, "/bin", "SoftReset.exe", b" ")
        reset = device.wait_event("reset")
        self.assertEqual((reset["installed_firmware"], reset["installed_config"]), (True, True))
        self.assertTrue(self.refused(device))
        with self.assertRaises((EOFError, OSError)):
            ftp.voidcmd("NOOP")
        device.wait_event("up")
        ftp = self.session(device)
        self.assertIn(b"M4 Firmware: 2.300\r\n", fetch(ftp, "/bin", "SysInfo.txt"))
        self.assertEqual(fetch(ftp, "/config", "C6600_Config_Current.crf"), config)
        bin_text, config_text = listing(ftp, "/bin"), listing(ftp, "/config")
        for gone in ("UpdateFlags_", "_Valid", "_Erased", "ExecuteBootLoad", "SoftReset.exe"):
            self.assertNotIn(gone, bin_text + config_text)
        self.assertIn("BootImage.bin", bin_text)
        order = [r["event"] for r in device.events() if r["event"] in ("reset", "disconnect", "up")]
        self.assertEqual(order[:3], ["reset", "disconnect", "up"])
        uploads = [(r["folder"], r["name"]) for r in device.events("stor")]
        self.assertEqual(uploads[-2:], [("/config", "ExecuteBootLoad.CFG"), ("/bin", "SoftReset.exe")])

    def test_firmware_without_configuration_gets_a_default_one(self):
        device = self.start(firmware_version="2.152")
        ftp = self.session(device)
        erase(ftp, "/bin", "BootImage", ".bin")
        store(ftp, "/bin", "BootImage.bin", make_fixture.build_image(2.3, 0x66000001))
        erase(ftp, "/config", "C6600_Config_Upload", ".crf")
        store(ftp, "/bin", "ExecuteBootLoad.M4", b" ")
        store(ftp, "/bin", "SoftReset.exe", b" ")
        device.wait_event("up")
        ftp = self.session(device)
        header = parse_config_header(fetch(ftp, "/config", "C6600_Config_Current.crf"))
        self.assertEqual(header.version_text, b"2.300")
        self.assertIn("C6600_Config_Upload_Erased", listing(ftp, "/config"))

    def test_reset_without_install_trigger_keeps_the_version(self):
        device = self.start(firmware_version="2.152")
        ftp = self.session(device)
        self.upload_firmware_and_configuration(device, ftp, 2.3)
        store(ftp, "/bin", "ExecuteBootLoad.WEB", b" ")
        store(ftp, "/bin", "SoftReset.exe", b" ")
        device.wait_event("up")
        self.assertIn(b"M4 Firmware: 2.152\r\n", fetch(self.session(device), "/bin", "SysInfo.txt"))

    def test_the_port_is_outside_the_range_the_system_gives_out(self):
        # A port the system may hand to any connection could be taken while the device is down.
        low = device_sim.system_port_range()[0]
        for device in self.start_many([{}, {}, {}]):
            self.assertLess(device.port, low)
            self.assertGreaterEqual(device.port, device_sim.LOWEST_PORT)

    def test_device_that_never_comes_back(self):
        device = self.start(reset_downtime="forever")
        store(self.session(device), "/bin", "SoftReset.exe", b" ")
        device.wait_event("reset")
        time.sleep(0.5)
        self.assertTrue(self.refused(device))
        self.assertFalse(device.events("up"))


class FaultTest(SimTestCase):
    IMAGE = make_fixture.build_image(2.2, 0x66000001, body_size=2000)

    def prepared_session(self, device):
        ftp = self.session(device)
        erase(ftp, "/bin", "BootImage", ".bin")
        return ftp

    def test_missing_final_reply_keeps_the_image(self):
        device = self.start(faults=[{"type": "withhold_final_reply", "name": "BootImage.bin"}])
        ftp = self.prepared_session(device)
        ftp.sock.settimeout(0.5)
        with self.assertRaises(TimeoutError):
            store(ftp, "/bin", "BootImage.bin", self.IMAGE)
        stored = device.wait_event("stor", name="BootImage.bin")
        self.assertEqual((stored["complete"], stored["accepted"], stored["reply"]), (True, True, None))
        self.assertIn("BootImage_Valid", listing(self.session(device)))

    def test_connection_closed_after_the_data_keeps_the_image(self):
        device = self.start(faults=[{"type": "close_after_data", "command": "STOR"}])
        ftp = self.prepared_session(device)
        with self.assertRaises((EOFError, ConnectionError)):
            store(ftp, "/bin", "BootImage.bin", self.IMAGE)
        self.assertEqual(device.wait_event("disconnect")["reason"], "fault")
        self.assertIn("BootImage_Valid", listing(self.session(device)))

    def test_error_replies_after_the_data_discard_the_image(self):
        replies = (None, "451 Requested action aborted: local error in processing.")
        faults = [dict({"type": "abort_transfer", "name": "BootImage.bin"}, **({"reply": r} if r else {}))
                  for r in replies]
        devices = self.start_many([{"faults": [fault]} for fault in faults])
        for reply, device in zip(replies, devices):
            with self.subTest(reply=reply):
                ftp = self.prepared_session(device)
                with self.assertRaises(ftplib.error_temp) as raised:
                    store(ftp, "/bin", "BootImage.bin", self.IMAGE)
                self.assertEqual(str(raised.exception), reply or "426 Connection closed; transfer aborted.")
                stored = device.wait_event("stor", name="BootImage.bin")
                self.assertEqual((stored["accepted"], stored["reason"]), (False, "transfer aborted"))
                self.assertNotIn("BootImage_Valid", listing(ftp))

    def test_download_with_an_error_reply(self):
        device = self.start(faults=[{"type": "abort_transfer", "command": "RETR"}])
        ftp = self.session(device)
        with self.assertRaises(ftplib.error_temp):
            fetch(ftp, "/config", "C6600_Config_Current.crf")
        retrieved = device.wait_event("retr")
        self.assertEqual((retrieved["complete"], retrieved["ok"]), (True, False))

    def test_access_denied_on_a_chosen_command_and_name(self):
        device = self.start(faults=[{"type": "deny", "command": "DELE", "name": "BootImage.bin", "count": 1}])
        ftp = self.session(device)
        ftp.sendcmd("DELE /bin/WebImage.bin")
        with self.assertRaises(ftplib.error_perm) as raised:
            ftp.sendcmd("DELE /bin/BootImage.bin")
        self.assertEqual(str(raised.exception), "550 Access is denied")
        self.assertIn("BootImage.bin", listing(ftp))
        self.assertTrue(ftp.sendcmd("DELE /bin/BootImage.bin").startswith("250"))

    def test_access_denied_on_a_folder_change(self):
        device = self.start(faults=[{"type": "deny", "command": "CWD", "name": "config"}])
        ftp = self.session(device)
        ftp.cwd("/bin")
        with self.assertRaises(ftplib.error_perm):
            ftp.cwd("/config")
        self.assertEqual(device.wait_event("cwd", ok=False)["reply"], "550 Access is denied")

    def test_listing_failure(self):
        device = self.start(faults=[{"type": "fail_listing", "folder": "bin"}])
        ftp = self.session(device)
        self.assertIn("bin", listing(ftp, "/"))
        with self.assertRaises(ftplib.error_temp):
            listing(ftp, "/bin")
        self.assertEqual(device.wait_event("list", ok=False)["folder"], "/bin")

    def test_silent_listener_accepts_but_never_greets(self):
        device = self.start(faults=[{"type": "silent_listener", "count": 1}])
        with socket.create_connection((HOST, device.port), timeout=0.5) as silent:
            with self.assertRaises(TimeoutError):
                silent.recv(100)
        greeted = device.connect()
        self.addCleanup(greeted.close)
        self.assertTrue(greeted.getwelcome().startswith("220"))

    def test_silent_listener_from_a_later_session(self):
        device = self.start(faults=[{"type": "silent_listener", "from_session": 2}])
        greeted = device.connect()
        self.addCleanup(greeted.close)
        self.assertTrue(greeted.getwelcome().startswith("220"))
        with socket.create_connection((HOST, device.port), timeout=0.5) as silent:
            with self.assertRaises(TimeoutError):
                silent.recv(100)

    def test_wrong_address_in_the_passive_reply(self):
        device = self.start(faults=[{"type": "wrong_pasv_address", "count": 1}])
        ftp = self.session(device)
        self.assertIn("(127,0,0,2,", ftp.sendcmd("PASV"))
        self.assertIn("(127,0,0,1,", ftp.sendcmd("PASV"))

    def test_slow_transfer(self):
        device = self.start(faults=[{"type": "slow_transfer", "name": "BootImage.bin",
                                     "bytes_per_second": 4000}])
        ftp = self.prepared_session(device)
        started = time.monotonic()
        store(ftp, "/bin", "BootImage.bin", make_fixture.build_image(2.2, 0x66000001, body_size=12000))
        self.assertGreater(time.monotonic() - started, 1.0)


class DataConnectionTest(SimTestCase):
    def test_active_passive_and_extended_passive(self):
        device = self.start(areas={"WebImage": "erased"})
        for mode in ("PORT", "PASV", "EPSV"):
            with self.subTest(mode=mode):
                ftp = self.session(device)
                ftp.set_pasv(mode != "PORT")
                if mode == "EPSV":
                    ftp.makepasv = lambda: ftplib.parse229(ftp.sendcmd("EPSV"), ftp.sock.getpeername())
                data = mode.encode() * 100
                store(ftp, "/bin", "WebImage.bin", data)
                self.assertEqual(fetch(ftp, "/bin", "WebImage.bin"), data)
                self.assertIn("SysInfo.txt", listing(ftp))
                ftp.quit()


class EventLogTest(SimTestCase):
    def test_session_events_in_order(self):
        device = self.start()
        ftp = self.session(device)
        listing(ftp, "/config")
        fetch(ftp, "/config", "C6600_Config_Current.crf")
        ftp.mkd("/extra")
        ftp.quit()
        device.wait_event("disconnect")
        events = [(r["event"], r.get("folder", r.get("path"))) for r in device.events()]
        self.assertEqual(events, [("connect", None), ("login", None), ("cwd", "/config"),
                                  ("list", "/config"), ("cwd", "/config"), ("retr", "/config"),
                                  ("mkd", "/extra"), ("disconnect", None)])
        self.assertEqual(len({r["session"] for r in device.events() if "session" in r}), 1)


class ProcessLifeTest(SimTestCase):
    def test_ends_when_standard_input_closes(self):
        device = self.start()
        device.process.stdin.close()
        self.assertEqual(device.process.wait(WAIT), 0)
        device.wait_event("stop")

    def test_ends_when_its_parent_goes(self):
        workdir = tempfile.TemporaryDirectory()
        self.addCleanup(workdir.cleanup)
        scenario = os.path.join(workdir.name, "s.json")
        events = os.path.join(workdir.name, "e.jsonl")
        with open(scenario, "w") as out:
            json.dump({"user": USER, "password": PASSWORD}, out)
        stdin_read, stdin_write = os.pipe()
        self.addCleanup(os.close, stdin_write)
        launcher = ("import subprocess, sys; p = subprocess.Popen(sys.argv[1:], stdout=subprocess.PIPE,"
                    " stderr=subprocess.DEVNULL);"
                    " print(p.stdout.readline().decode().strip(), flush=True)")
        parent = subprocess.run([PYTHON, "-c", launcher, PYTHON, SIM, "--scenario", scenario,
                                 "--events", events], stdin=stdin_read, capture_output=True,
                                text=True, timeout=WAIT)
        os.close(stdin_read)
        self.assertTrue(parent.stdout.startswith("PORT "), parent.stderr)

        def stopped():
            with open(events) as source:
                return '"event": "stop"' in source.read()
        wait_until(stopped, what="the orphaned simulator to stop")

    def test_bad_scenario_is_refused(self):
        workdir = tempfile.TemporaryDirectory()
        self.addCleanup(workdir.cleanup)
        scenario = os.path.join(workdir.name, "s.json")
        with open(scenario, "w") as out:
            json.dump({"user": USER, "password": PASSWORD, "eras_seconds": 1}, out)
        result = subprocess.run([PYTHON, SIM, "--scenario", scenario], stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=WAIT)
        self.assertEqual(result.returncode, 2)
        self.assertIn("eras_seconds", result.stderr)
        self.assertEqual(result.stdout, "")


class PortClaimTest(unittest.TestCase):
    """The port a simulator listens on: never one that another program listens on or another
    simulator holds (also while that one is down after a reset), and held until it ends."""

    def setUp(self):
        lock_folder = tempfile.TemporaryDirectory()
        self.addCleanup(lock_folder.cleanup)
        saved = (device_sim.PORT_LOCK_FOLDER, device_sim.LOWEST_PORT, device_sim.system_port_range)
        self.addCleanup(self._restore, saved)
        device_sim.PORT_LOCK_FOLDER = lock_folder.name
        # A free port of the system's choice is the only candidate.
        probe = socket.socket()
        probe.bind((HOST, 0))
        self.port = probe.getsockname()[1]
        probe.close()
        device_sim.LOWEST_PORT = self.port
        device_sim.system_port_range = lambda: (self.port + 1, self.port + 1)

    @staticmethod
    def _restore(saved):
        device_sim.PORT_LOCK_FOLDER, device_sim.LOWEST_PORT, device_sim.system_port_range = saved

    def claim(self):
        reservation = device_sim.PortReservation()
        self.addCleanup(reservation.release)
        sock = device_sim.claim_port(reservation)
        self.addCleanup(sock.close)
        return sock.getsockname()[1], reservation

    def test_a_free_port_is_taken_and_held(self):
        port, reservation = self.claim()
        self.assertEqual(port, self.port)
        other = device_sim.PortReservation()
        self.assertFalse(other.take(self.port))
        reservation.release()
        self.assertTrue(other.take(self.port))
        other.release()

    def test_a_port_another_program_listens_on_is_skipped(self):
        listener = socket.socket()
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind((HOST, self.port))
        listener.listen(1)
        self.addCleanup(listener.close)
        port, _ = self.claim()
        self.assertNotEqual(port, self.port)

    def test_the_port_of_a_simulator_that_is_down_is_left_to_it(self):
        down = device_sim.PortReservation()
        self.assertTrue(down.take(self.port))
        self.addCleanup(down.release)
        port, _ = self.claim()
        self.assertNotEqual(port, self.port)

    def test_the_port_of_a_simulator_that_ended_is_free_again(self):
        ended = subprocess.run(
            [PYTHON, "-c", "import sys; sys.path.insert(0, %r); import device_sim; "
             "device_sim.PORT_LOCK_FOLDER = %r; device_sim.PortReservation().take(%d)"
             % (SIM_DIR, device_sim.PORT_LOCK_FOLDER, self.port)], check=True)
        self.assertEqual(ended.returncode, 0)
        port, _ = self.claim()
        self.assertEqual(port, self.port)


class ScenarioTest(unittest.TestCase):
    def test_mistakes_are_refused(self):
        base = {"user": USER, "password": PASSWORD}
        cases = [
            ("no password", {"user": USER}),
            ("unknown key", dict(base, reset_downtim=1)),
            ("bad area state", dict(base, areas={"BootImage": "gone"})),
            ("bad downtime", dict(base, reset_downtime="never")),
            ("unknown fault", dict(base, faults=[{"type": "explode"}])),
            ("deny without command", dict(base, faults=[{"type": "deny", "name": "x"}])),
            ("command a fault cannot take", dict(base, faults=[{"type": "withhold_final_reply", "command": "DELE"}])),
            ("command on a silent listener", dict(base, faults=[{"type": "silent_listener", "command": "USER"}])),
            ("erase fault without area", dict(base, faults=[{"type": "erase_never_ends"}])),
            ("slow transfer without rate", dict(base, faults=[{"type": "slow_transfer"}])),
            ("reply on a fault that sends none", dict(base, faults=[{"type": "close_after_data", "reply": "226 ok"}])),
            ("negative count", dict(base, faults=[{"type": "silent_listener", "count": -1}])),
            ("silent from session 0", dict(base, faults=[{"type": "silent_listener", "from_session": 0}])),
        ]
        for label, raw in cases:
            with self.subTest(label):
                with self.assertRaises(scenario_file.ScenarioError):
                    scenario_file.parse(raw)

    def test_defaults_and_folder_names(self):
        parsed = scenario_file.parse({"user": USER, "password": PASSWORD, "firmware_version": 2.5,
                                      "faults": [{"type": "deny", "command": "dele", "folder": "bin/"}]})
        self.assertEqual((parsed.firmware_version, parsed.config_version), ("2.5", "2.5"))
        self.assertEqual(parsed.reset_downtime, 2.0)
        fault = parsed.faults[0]
        self.assertEqual((fault.commands, fault.folder, fault.reply), (("DELE",), "/bin", "550 Access is denied"))
        self.assertEqual(sorted(parsed.areas), sorted(scenario_file.BIN_AREAS))


class FixtureTest(unittest.TestCase):
    def test_image_header_fields(self):
        for version, model_id, signed in ((2.152, 0x68000002, 0x68000002), (1.0, 0xFFFFFFFF, -1),
                                          (0.5, -1, -1)):
            with self.subTest(model_id=model_id):
                data = make_fixture.build_image(version, model_id, body=b"BODY")
                self.assertEqual(len(data), 72)
                header = parse_image_header(data)
                self.assertEqual(header.model_id, signed)
                self.assertAlmostEqual(header.version, version, places=6)
                self.assertEqual(data[68:], b"BODY")

    def test_config_header_fields(self):
        data = make_fixture.build_config("X" * 20, "1" * 21, body=b"", lead=b"L" * 9)
        self.assertEqual(data, b"L" * 9 + b"X" * 20 + b"1" * 21)
        header = parse_config_header(make_fixture.build_config("C6600-G1", "2.152"))
        self.assertEqual((header.model_text, header.version_text), (b"C6600-G1", b"2.152"))
        with self.assertRaises(ValueError):
            make_fixture.build_config("X" * 21)

    def test_command_line(self):
        workdir = tempfile.TemporaryDirectory()
        self.addCleanup(workdir.cleanup)
        image = os.path.join(workdir.name, "fw.BIN")
        config = os.path.join(workdir.name, "old.CDF")
        tool = os.path.join(SIM_DIR, "make_fixture.py")
        subprocess.run([PYTHON, tool, "image", image, "--version", "2.3", "--model-id", "0x67000002",
                        "--body-size", "10"], check=True)
        subprocess.run([PYTHON, tool, "config", config, "--model", "C6700-G2", "--version", "1.500",
                        "--truncate", "40"], check=True)
        with open(image, "rb") as source:
            header = parse_image_header(source.read())
        self.assertEqual(header.model_id, 0x67000002)
        self.assertEqual(os.path.getsize(image), 78)
        self.assertEqual(os.path.getsize(config), 40)


if __name__ == "__main__":
    unittest.main()
