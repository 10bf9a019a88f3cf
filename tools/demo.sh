#!/usr/bin/env bash
# The suite's main job, end to end under Wine: builds everything, installs Zapper with a
# small button table and the stand-in hardware library, Tunerdesk and Tilehop beside it,
# starts it, presses buttons on the simulated remote control and sends the tile launcher's
# notifications, and shows what Zapper did (its debugger output, the keys it sent, what it
# asked the hardware library) and where the guide button's press ended: Tunerdesk, Tilehop's
# hand-over to the HID launcher service stand-in, the PC TV application started with its
# programme guide. Then it stops Zapper with "/exit".
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build

bash tools/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" >/dev/null

SUITE_WINEPREFIX=$build/wineprefix
. tools/wine-env.sh
tools/wine-session.sh start "$WINEPREFIX" "$build"
trap 'tools/wine-session.sh stop "$WINEPREFIX" "$build"' EXIT
run() { "$build/wine-run" "$@"; }
say() { printf '\n== %s\n' "$*"; }

# Zapper's folder: the program, the stand-in hardware library (which woke the machine with
# the Media Center button), Tunerdesk and Tilehop, and a debug log to the debugger output
# for the three programs.
demo=$build/demo
rm -rf "$demo" && mkdir -p "$demo"
cp "$build/bin/Zapper.exe" "$build/bin/SysBridge.dll" "$build/bin/Tunerdesk.exe" \
    "$build/bin/Tilehop.exe" "$demo/"
printf '[SysBridge]\r\nWakeupCode=0x90\r\nManufactureID=0x1234\r\nMachineID=0x42\r\n' >"$demo/SysBridge.ini"
printf '[LOG]\r\nLevel=2\r\nDestination=1\r\n' >"$demo/DbgLog.ini"
windemo=$(printf 'Z:%s' "$demo" | tr / '\\')

# The PC TV application Tunerdesk starts: a recorder under its name, with the registry entries
# Tunerdesk reads ("Dir") and the shell resolves its bare name by (App Paths).
mkdir -p "$demo/PCastTV4"
cp "$build/bin/recorder.exe" "$demo/PCastTV4/PCastHD2.exe"
pcast='HKLM\SOFTWARE\BUFFALO INC.\PCastTV4'
apppath='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\PCastHD2.exe'
run reg add "$pcast" /v Dir /d "$windemo\\PCastTV4\\" /f /reg:32 >/dev/null
run reg add "$apppath" /ve /d "$windemo\\PCastTV4\\PCastHD2.exe" /f /reg:32 >/dev/null

say "Button table (HKLM\\SOFTWARE\\KESTREL\\Zapper, copied to the user on first start)"
key='HKLM\SOFTWARE\KESTREL\Zapper'
run reg delete 'HKCU\SOFTWARE\KESTREL\Zapper' /f >/dev/null 2>&1 || true
run reg delete "$key" /f /reg:32 >/dev/null 2>&1 || true
table=(
    "MCE,6F,FFBC,88,0,0,0,0,,0,200,5B"
    "ThreeD,90,FF00,1,0,0,0,0,,0,200,33"
    "Play,B0,C,1,0,0,0,0,,0,201,B3"
    "Record,B2,C,1,0,0,0,0,,0,200,11&52"
    "TV,67,FF00,1,0,0,0,0,,0,200,11&54"
    "Guide,8D,FFBC,88,0,0,0,0,,0,100,Tunerdesk.exe /Guide"
)
run reg add "$key" /v CurrentVersion /d 3.0.1 /f /reg:32 >/dev/null
run reg add "$key" /v DemoSetting /t REG_DWORD /d 1 /f /reg:32 >/dev/null
for i in "${!table[@]}"; do
    run reg add "$key\\DemoSetting" /v "Line$i" /d "${table[$i]}" /f /reg:32 >/dev/null
    echo "  ${table[$i]}"
done

# The HID launcher service stand-in, which Tilehop hands its requests to.
rm -f "$demo/hidlauncher.txt"
run "$build/bin/hidlauncher.exe" --record "$windemo\\hidlauncher.txt" &
service=$!
for _ in $(seq 100); do grep -q '^ready' "$demo/hidlauncher.txt" 2>/dev/null && break; sleep 0.1; done

say "Starting Zapper (it polls the firmware for the wake-up code first, about 3 s)"
# The session's desktop stand-in (started with the session) keeps a focus window in front:
# Wine hands HID input only to a session whose foreground thread has one, as Windows' shell
# always provides.
run "$build/bin/dbgcapture.exe" -o "$windemo\\debug.txt" -t 30 &
capture=$!
run "$build/bin/zapperctl.exe" keys 25 >"$demo/keys.txt" &
keys=$!
sleep 1
run "$demo/Zapper.exe" &
zapper=$!
run "$build/bin/zapperctl.exe" wait 30
echo "  Zapper is running, its window hidden: $(run "$build/bin/zapperctl.exe" running && echo yes)"

say "Remote control: Play (a hold line), Guide (starts Tunerdesk /Guide), the 3D button"
run "$build/bin/remote.exe" -v hold Play 300 wait 100 click Guide wait 100 click 3D
for _ in $(seq 150); do [ -f "$demo/PCastTV4/PCastHD2.exe.log" ] && break; sleep 0.1; done
sleep 1

say "Tile launcher: record, then TV (notifications 0x0D63 and 0x0D67)"
run "$build/bin/tilelauncher.exe" record
run "$build/bin/tilelauncher.exe" tv
sleep 1

say "Stopping Zapper with /exit"
run "$demo/Zapper.exe" /exit
wait "$zapper"
echo "  Zapper has ended"
sleep 1
kill "$capture" "$keys" 2>/dev/null || true
# Not a bare wait: the service stand-in runs on for Tilehop's own hand-overs below.
wait "$capture" "$keys" 2>/dev/null || true

say "What Zapper wrote to the debugger output"
grep -E '\[Zapper\]|\[INF\].*(execute :|ev Page)|CreateKeyEvent|Change3DState' "$demo/debug.txt" | sed 's/^/  /' || true
say "Keys Zapper sent"
sed 's/^/  /' "$demo/keys.txt"
say "What Zapper asked the hardware library"
sed 's/^/  /' "$demo/SysBridge.calls.txt"

say "The guide press's road: Tunerdesk's debug log, the service's record, the TV application"
grep -E 'Tunerdesk.cpp.*\[(INF|ERR)\]' "$demo/debug.txt" | sed 's/^/  /' || true
sed 's/^/  service: /' "$demo/hidlauncher.txt"
if [ -f "$demo/PCastTV4/PCastHD2.exe.log" ]; then
    sed -n 's/^command=/  PCastHD2 started: /p' "$demo/PCastTV4/PCastHD2.exe.log"
else
    echo "  PCastHD2 was not started"
fi
run reg delete "$pcast" /f /reg:32 >/dev/null 2>&1 || true
run reg delete "$apppath" /f /reg:32 >/dev/null 2>&1 || true

say "Tilehop on its own hands two more launches over to the service"
rm -f "$demo/hidlauncher.txt"
for request in "" 'C:\Program Files\Kestrel\TV\PCastHD2.exe /show_full'; do
    code=0
    run "$demo/Tilehop.exe" $request || code=$?
    echo "  Tilehop ${request:-(no arguments: \"switch\")}: exit code $code (1: the service took it)"
done
kill "$service" 2>/dev/null || true
wait "$service" 2>/dev/null || true
say "What the service received and did"
sed 's/^/  /' "$demo/hidlauncher.txt"
