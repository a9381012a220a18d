#!/usr/bin/env bash
# Shows the main job without a device: starts the simulated Corvane 6600 on this machine
# (127.0.0.1), makes a firmware image for it and an installation folder whose settings point at
# it, then runs a command-line upload and prints its log and exit code.
#   scripts/demo.sh            the command-line upload
#   scripts/demo.sh --window   the window on the same set-up instead (press Verify, then Begin)
#   scripts/demo.sh --tools    the upload with a rebuilt protocol map and logic program, made by the
#                              test stand-in registered as both tools
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode="${1:-}"
password="demo_pw"

"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --target quillmark >/dev/null

work="$(mktemp -d)"
cleanup() {
  [ -n "${SIM_PID:-}" ] && kill "$SIM_PID" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

install="$work/quillmark"
mkdir -p "$install" "$work/firmware"
cp "$root/build/bin/quillmark" "$install/"
cp -r "$root/build/bin/Documents" "$install/"

# The simulated device: a Corvane 6600 running firmware 2.100 with its configuration of 2.100.
cat > "$work/device.json" <<JSON
{"user": "admin", "password": "$password", "model_name": "C6600-G1", "model_code_id": "66000001",
 "firmware_version": "2.100", "erase_seconds": 2.0, "reset_delay": 0.5, "reset_downtime": 3.0}
JSON
/usr/bin/python3 "$root/tests/sim/make_fixture.py" image "$work/firmware/C6600_2152.BIN" \
  --version 2.152 --model-id 0x66000001 --body-size 2000000
# The register map of the device's configuration version, so that the configuration is carried over.
mkdir -p "$install/Registers" && echo "map" > "$install/Registers/C6x00_FR2100.so"

# The simulator runs while its standard input stays open, and prints "PORT <n>" when it listens.
coproc SIM { exec /usr/bin/python3 "$root/tests/sim/device_sim.py" --scenario "$work/device.json" \
  --events "$work/events.jsonl"; }
read -r -t 10 word port <&"${SIM[0]}" || true
[ "${word:-}" = "PORT" ] || { echo "The simulated device did not start." >&2; exit 1; }
echo "Simulated Corvane 6600 listening on 127.0.0.1:$port"

cat > "$install/Quillmark.ini" <<INI
[Default]
CorvaneType=4
User=admin
FlashFile_6600=$work/firmware/C6600_2152.BIN
IPAddress_6600=127.0.0.1
FTPPort_6600=$port
C6x00ResetTimeout=8
INI
printf '[Security]\nFallbackPassword=%s\n' "$password" > "$install/Installation.ini"

tool_switches=()
if [ "$mode" = "--tools" ]; then
  standin="\"/usr/bin/python3\" \"$root/tests/sim/tool_standin.py\" \"%1\""
  printf '[FileTypes]\nTBQ.File=%s\nCLOGIC.File=%s\n' "$standin" "$standin" >> "$install/Installation.ini"
  : > "$work/firmware/site.tbq"
  : > "$work/firmware/site.clogic"
  tool_switches=(-d:"$work/firmware/site.tbq" -l:"$work/firmware/site.clogic")
fi

if [ "$mode" = "--window" ]; then
  "$install/quillmark"
  exit 0
fi

echo "\$ quillmark -m:6600 -i:127.0.0.1 -s:$port -u:admin -p:****** ${tool_switches[*]} -f:$work/firmware/C6600_2152.BIN"
set +e
(cd "$install" && ./quillmark -m:6600 -i:127.0.0.1 -s:"$port" -u:admin -p:"$password" "${tool_switches[@]}" \
  -f:"$work/firmware/C6600_2152.BIN" 2>/dev/null)
code=$?
set -e
echo "Exit code: $code"
if [ "$mode" = "--tools" ]; then
  echo "Built binaries the device stored:"
  grep '"event": *"stor"' "$work/events.jsonl" | grep -o '"name": *"\(ProtocolMap\|LogicController\)\.bin"' || true
fi
