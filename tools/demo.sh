#!/usr/bin/env bash
# The suite's main job. On a fresh Debian 12 machine it installs what is missing, builds the
# suite and its installer, makes the Wine prefix with the simulated machine, installs the suite
# silently with its installer, starts Zapper the way a session start does, and plays a short
# scripted sequence on the simulated remote control. For each button it tells the line that
# ran (as Zapper's log names it) and what the suite did, each step marked as expected or not, the
# expectations being those of the default table; then it uninstalls the suite and leaves nothing
# running. Exit code 0 when every step went as expected.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build

echo "Setting up: packages, build, installer, Wine prefix with the simulated machine ..."
bash tools/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j2 >/dev/null
setup=$(ls "$build"/KestrelButtons-*-setup.exe)

SUITE_WINEPREFIX=$build/wineprefix
. tools/wine-env.sh
tools/wine-session.sh start "$WINEPREFIX" "$build"
run() { "$build/wine-run" "$@"; }
say() { printf '\n== %s\n' "$*"; }
windows() { printf 'Z:%s' "$1" | tr / '\\'; }

folder='C:\Program Files (x86)\KESTREL\Buttons'
unix_folder="$WINEPREFIX/drive_c/Program Files (x86)/KESTREL/Buttons"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KestrelButtons'
syswow64=$WINEPREFIX/drive_c/windows/syswow64
demo=$build/demo
rm -rf "$demo" && mkdir -p "$demo"
pcast='HKLM\SOFTWARE\BUFFALO INC.\PCastTV4'
apppath='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\PCastHD2.exe'

# Polls COMMAND every 0.1 s until it succeeds, for at most SECONDS.
wait_for() {
    local seconds=$1
    shift
    for _ in $(seq $((seconds * 10))); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    return 1
}
installed() { run reg query "$uninstall_key" /reg:32 >/dev/null 2>&1; }
uninstall() {
    run "$folder\\Uninstall.exe" /S
    # The uninstaller goes on in a copy of itself; its last step removes its own entry.
    wait_for 60 bash -c '! "$0" reg query "$1" /reg:32' "$build/wine-run" "$uninstall_key"
}

# At the end the simulated machine goes too, so that the prefix is the tests' again.
helpers=()
finish() {
    for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    if installed; then uninstall || true; fi
    rm -f "$syswow64"/SysBridge.*
    run "$build/bin/lcdctl.exe" reset || true
    for key in "$pcast" "$apppath" 'HKCU\SOFTWARE\KESTREL\Zapper'; do
        run reg delete "$key" /f /reg:32 >/dev/null 2>&1 || true
    done
    tools/wine-session.sh stop "$WINEPREFIX" "$build"
}
trap finish EXIT

# --- The simulated machine, which is not the suite ---------------------------------------
# The maker's hardware library in the system folder; the remote's QuickPlay button switched
# the machine on (wake-up code 0x66).
cp "$build/bin/SysBridge.dll" "$syswow64/"
printf '[SysBridge]\r\nWakeupCode=0x66\r\n' >"$syswow64/SysBridge.ini"
rm -f "$syswow64/SysBridge.calls.txt"
# The display's brightness control (the LCD stand-in): five levels, the second one set.
run "$build/bin/lcdctl.exe" reset
run "$build/bin/lcdctl.exe" set-levels 20,40,60,80,100
run "$build/bin/lcdctl.exe" set-current 40
# The PC TV application: a recorder under its name, with the registry entries Tunerdesk reads
# ("Dir") and the shell resolves its bare name by (App Paths).
mkdir -p "$demo/PCastTV4"
cp "$build/bin/recorder.exe" "$demo/PCastTV4/PCastHD2.exe"
run reg add "$pcast" /v Dir /d "$(windows "$demo/PCastTV4")\\" /f /reg:32 >/dev/null
run reg add "$apppath" /ve /d "$(windows "$demo/PCastTV4/PCastHD2.exe")" /f /reg:32 >/dev/null
# The maker's HID launcher service, which Tilehop hands its requests to.
run "$build/bin/hidlauncher.exe" --record "$(windows "$demo/service.txt")" &
helpers+=($!)
wait_for 10 grep -q '^ready' "$demo/service.txt"
# An application in front, which receives the keys Zapper sends; and the debugger output,
# where the suite's debug log goes once it is switched on below.
run "$build/bin/zapperctl.exe" focus 300 "$(windows "$demo/keys.txt")" &
helpers+=($!)
run "$build/bin/dbgcapture.exe" -o "$(windows "$demo/debug.txt")" -t 300 &
helpers+=($!)
# A machine on which the suite was never started: no earlier installation, no user copy.
if installed; then uninstall; fi
run reg delete 'HKCU\SOFTWARE\KESTREL\Zapper' /f >/dev/null 2>&1 || true

# --- Installing and starting -------------------------------------------------------------
say "Installing $(basename "$setup") silently"
run "$setup" /S
echo "  $folder:"
ls "$unix_folder" | sed 's/^/    /'
run reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Run' /v KestrelZapper /reg:32 |
    sed -n 's/^ *KestrelZapper *REG_SZ *\(.*\)/  started at every session: \1/p'
run "$build/bin/tablecheck.exe" --quiet --machine | sed 's/^/  machine master: /'
# The suite's debug log, to the debugger output, so that the account can tell what it did.
printf '[LOG]\r\nLevel=2\r\nDestination=1\r\n' >"$unix_folder/DbgLog.ini"

say "Session start (wineboot runs the machine's Run key)"
run wineboot
run "$build/bin/zapperctl.exe" wait 60 && echo "  Zapper runs, its window hidden; its start-up is over"
listing=$(run "$build/bin/tablecheck.exe" --user | tr -d '\r')
echo "$listing" | sed -n '2p;$p' | sed 's/^ */  user copy: /'
echo
echo "The steps below expect what the default table (installer/ButtonTable.txt) says: an edited"
echo "table would run other lines. Each step shows the line that ran, as Zapper's log names it."

# --- The account --------------------------------------------------------------------------
steps=0
good=0
mark() { # mark DESCRIPTION yes|no
    steps=$((steps + 1))
    if [ "$2" = yes ]; then
        good=$((good + 1))
        echo "   [expected] $1"
    else
        echo "   [NOT EXPECTED] $1"
    fi
}
count() { [ -f "$1" ] && wc -l <"$1" || echo 0; }
# The line Zapper ran after line N of its debugger output, from its log line
# "Line SET\VALUE (NAME) runs": SET\VALUE and NAME, as "SET\VALUE NAME".
ran_after() {
    wait_for 15 bash -c 'tail -n +$(($1 + 1)) "$0" | grep -q ": Line .* runs"' "$demo/debug.txt" "$1" || true
    tail -n +$(($1 + 1)) "$demo/debug.txt" 2>/dev/null | tr -d '\r' |
        sed -n 's/.*: Line \([^ ]*\) (\(.*\)) runs$/\1 \2/p' | head -1
}
# Shows the line that ran after line N of the debugger output, with what the checker says it
# does, and sets `ran` to its name field.
show_ran() {
    local found value
    found=$(ran_after "$1")
    ran=${found#* }
    value=${found%% *}
    if [ -z "$found" ]; then
        ran=
        echo "   ran    no line (Zapper's log names none)"
        return
    fi
    echo "   ran    $value ($ran), as Zapper's log names it"
    echo "$listing" | awk -v want="${value##*\\}" '
        /^Line[0-9]+ / { show = ($1 == want); if (show) print "          " $0; next }
        /^[^ ]/ { show = 0 }
        show && /^    (when|do) / { sub(/^    /, "          "); print }'
}
since() { tail -n +$(($2 + 1)) "$1" 2>/dev/null | tr -d '\r'; }
key_name() {
    case $1 in
    0x10) echo Shift ;;
    0x11) echo Ctrl ;;
    0xAF) echo VolumeUp ;;
    0xB3) echo PlayPause ;;
    0x[45][0-9A-F]) printf "\\x${1#0x}" ;;
    *) echo "$1" ;;
    esac
}
name_keys() { # "0x11 down" lines as "Ctrl down, M down, ..."
    while read -r key state; do
        printf '%s %s\n' "$(key_name "$key")" "$state"
    done | paste -sd, - | sed 's/,/, /g'
}
keys_after() { since "$demo/keys.txt" "$1" | name_keys; }
wait_keys() { wait_for 15 bash -c '[ "$(wc -l <"$0")" -ge "$1" ]' "$demo/keys.txt" "$1" || true; }

say "1. Wake-up code at start: the QuickPlay button switched the machine on"
wait_keys 2
show_ran 0
code=$(sed -n 's/^SYSBRIDGE_GetWakeupCode() = 1 code=\(0x[0-9A-Fa-f]*\)/\1/p' "$syswow64/SysBridge.calls.txt" | tail -1)
cleared=$(grep -c '^SYSBRIDGE_ClearWakeupCode' "$syswow64/SysBridge.calls.txt" || true)
seen=$(keys_after 0)
echo "   did    read wake-up code ${code:-none} from the firmware, cleared it ($cleared); keys seen: ${seen:-none}"
[ "$ran" = QuickPlay ] && [ "$seen" = "PlayPause down, PlayPause up" ] && [ "$cleared" -ge 1 ] && ok=yes || ok=no
mark "PlayPause pressed once Zapper started, the code cleared" $ok

say "2. A key line: MyMusic, into the application in front"
before=$(count "$demo/keys.txt")
debug_before=$(count "$demo/debug.txt")
run "$build/bin/remote.exe" click MyMusic
wait_keys $((before + 4))
show_ran "$debug_before"
seen=$(keys_after "$before")
echo "   did    keys seen by the application in front: ${seen:-none}"
[ "$ran" = MyMusic ] && [ "$seen" = "Ctrl down, M down, Ctrl up, M up" ] && ok=yes || ok=no
mark "Ctrl+M reached the application in front" $ok

say "3. A hold line: VolumeUp, held down, then let go"
before=$(count "$demo/keys.txt")
debug_before=$(count "$demo/debug.txt")
run "$build/bin/remote.exe" press VolumeUp
wait_keys $((before + 1))
show_ran "$debug_before"
held=$(keys_after "$before")
run "$build/bin/remote.exe" release VolumeUp
wait_keys $((before + 2))
seen=$(keys_after "$before")
echo "   did    while held: ${held:-none}; after letting go: ${seen:-none}"
[ "$ran" = VolumeUp ] && [ "$held" = "VolumeUp down" ] && [ "$seen" = "VolumeUp down, VolumeUp up" ] && ok=yes || ok=no
mark "VolumeUp went down with the button and up when it was let go" $ok

say "4. Guide: Tunerdesk, Tilehop's hand-over, the PC TV application's programme guide"
debug_before=$(count "$demo/debug.txt")
service_before=$(count "$demo/service.txt")
run "$build/bin/remote.exe" click Guide
wait_for 20 test -f "$demo/PCastTV4/PCastHD2.exe.log" || true
show_ran "$debug_before"
started=$(since "$demo/debug.txt" "$debug_before" | sed -n 's/.*execute : \(.*\)$/\1/p' | head -1)
request=$(since "$demo/service.txt" "$service_before" | sed -n 's/^request: //p' | head -1)
reply=$(since "$demo/service.txt" "$service_before" | sed -n 's/^reply: //p' | head -1)
tv=$(sed -n 's/^arguments=//p' "$demo/PCastTV4/PCastHD2.exe.log" 2>/dev/null | tr -d '\r' | head -1)
echo "   did    Zapper started: ${started:-nothing}"
echo "          Tilehop's hand-over to the HID launcher service: request \"${request:-none}\", reply \"${reply:-none}\""
echo "          Tunerdesk started PCastHD2.exe with: ${tv:-nothing}"
[ "$ran" = Guide ] && [[ "$started" == *'Tunerdesk.exe /Guide' ]] && [ "$request" = switch ] && [ "$reply" = OK ] &&
    [ "$tv" = '/show_full /show_epg' ] && ok=yes || ok=no
mark "Tunerdesk /Guide, the hand-over answered OK, PCastHD2 /show_full /show_epg" $ok

say "5. BrightnessUp: one step of the display's brightness"
level() { run "$build/bin/lcdctl.exe" query | sed -n 's/.*AC \([0-9]*\),.*/\1/p'; }
from=$(level)
debug_before=$(count "$demo/debug.txt")
run "$build/bin/remote.exe" click BrightnessUp
wait_for 10 bash -c '[ "$("$0" "$1" query | sed -n "s/.*AC \([0-9]*\),.*/\1/p")" != "$2" ]' \
    "$build/wine-run" "$build/bin/lcdctl.exe" "$from" || true
to=$(level)
show_ran "$debug_before"
echo "   did    brightness before: $from, after: $to (levels 20,40,60,80,100)"
[ "$ran" = BrightnessUp ] && [ "$from" = 40 ] && [ "$to" = 60 ] && ok=yes || ok=no
mark "the brightness went one level up" $ok

say "6. Record, pressed through the tile launcher's notification"
before=$(count "$demo/keys.txt")
debug_before=$(count "$demo/debug.txt")
run "$build/bin/tilelauncher.exe" record
wait_keys $((before + 4))
show_ran "$debug_before"
seen=$(keys_after "$before")
echo "   did    keys seen by the application in front: ${seen:-none}"
[ "$ran" = Record ] && [ "$seen" = "Ctrl down, R down, Ctrl up, R up" ] && ok=yes || ok=no
mark "Ctrl+R reached the application in front" $ok

say "7. Why LiveTV does what it does: the checker explains the button on this machine"
# Two lines share the button, one for each Rozuroz IV state. The firmware now reports Rozuroz
# IV as not active; the checker asks the machine's hardware library, as Zapper does (run from
# a folder without the build's stand-in beside it).
printf 'InstantTVError=0x8D50\r\n' >>"$syswow64/SysBridge.ini"
cp "$build/bin/tablecheck.exe" "$demo/"
explained=$(run "$demo/tablecheck.exe" --explain LiveTV | tr -d '\r') && status=0 || status=$?
echo "$explained" | sed 's/^/   /'
echo "$explained" | grep -q 'skipped: its condition does not hold' &&
    echo "$explained" | grep -q '^Zapper runs ' && [ "$status" = 0 ] && ok=yes || ok=no
mark "the checker named the line Zapper runs now and why the first one does not" $ok

# --- Uninstalling -------------------------------------------------------------------------
say "Uninstalling silently"
rm -f "$unix_folder/DbgLog.ini"
uninstall && echo "  the uninstaller has finished"
run "$build/bin/zapperctl.exe" running && echo "  Zapper still runs" || echo "  Zapper has ended"
[ -e "$unix_folder" ] && echo "  $folder is still there" || echo "  $folder is gone"
run reg query 'HKLM\SOFTWARE\KESTREL\Zapper' /v CurrentVersion /reg:32 >/dev/null 2>&1 &&
    echo "  the machine master is still there" || echo "  the machine master is gone"
run reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Run' /v KestrelZapper /reg:32 \
    >/dev/null 2>&1 && echo "  Zapper still starts with a session" || echo "  Zapper no longer starts with a session"
run reg query 'HKCU\SOFTWARE\KESTREL\Zapper' >/dev/null 2>&1 &&
    echo "  the user's copy of the table stays: it is the user's"

say "$good of $steps steps as expected"
[ "$good" -eq "$steps" ]
