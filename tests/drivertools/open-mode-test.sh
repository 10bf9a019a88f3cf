#!/usr/bin/env bash
# How ModelProbe and Dimmer open \\.\PLTSVC, read from Wine's own trace of their CreateFileW
# and NtCreateFile calls. The platform driver stand-in records each open's share mode, but not
# the desired access: Wine's ntoskrnl hands IRP_MJ_CREATE no security context
# (dlls/ntoskrnl.exe/ntoskrnl.c, dispatch_create: "SecurityContext = NULL; /* FIXME */").
# Runs against the stand-in's defaults (every request answered with status 0), with no
# illumination program window.
#   open-mode-test.sh BUILD_DIR
set -euo pipefail
build=$1
trace=$(mktemp)
trap 'rm -f "$trace"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The one trace line of CALL that names the device, with runs of blanks made one.
device_call() {
    local call=$1 name=$2 lines
    lines=$(tr -d '\r' <"$trace" | grep -aF "trace:file:$call " | grep -aF "$name" | tr -s ' ' || true)
    [ -n "$lines" ] || fail "$program: no $call of $name in Wine's trace"
    [ "$(wc -l <<<"$lines")" = 1 ] || fail "$program: more than one $call of $name: $lines"
    echo "$lines"
}

# check PROGRAM EXIT_CODE CREATEFILE_ARGUMENTS NT_ACCESS NT_SHARING
check() {
    program=$1
    local want_exit=$2 want_arguments=$3 want_access=$4 want_sharing=$5 rc=0 line arguments
    WINEDEBUG=trace+file "$build/wine-run" "$build/bin/$program" </dev/null >/dev/null 2>"$trace" ||
        rc=$?
    [ "$rc" = "$want_exit" ] || fail "$program: exit code $rc, not $want_exit"

    # kernelbase: CreateFileW L"\\\\.\\PLTSVC" <access and share flags> creation N attributes 0xN
    line=$(device_call CreateFileW 'L"\\\\.\\PLTSVC"')
    arguments=${line#*PLTSVC\" }
    [ "$arguments" = "$want_arguments" ] ||
        fail "$program: CreateFileW($arguments), not ($want_arguments)"

    # ntdll: the access mask as passed on (kernelbase adds SYNCHRONIZE | FILE_READ_ATTRIBUTES),
    # the share mode, and disposition 1 (FILE_OPEN: existing only).
    line=$(device_call NtCreateFile 'name=L"\\??\\PLTSVC"')
    [[ $line == *" access=$want_access "* ]] || fail "$program: not access=$want_access: $line"
    [[ $line == *" sharing=$want_sharing disp=1 "* ]] ||
        fail "$program: not sharing=$want_sharing disp=1: $line"
    echo "ok: $program: CreateFileW($arguments)"
}

# Reading and writing, sharing both; an existing device; normal attributes (0x80).
check ModelProbe.exe 1 "GENERIC_READ GENERIC_WRITE FILE_SHARE_READ FILE_SHARE_WRITE creation 3 attributes 0x80" \
    c0100080 00000003
# Reading only, without sharing.
check Dimmer.exe 1 "GENERIC_READ creation 3 attributes 0x80" 80100080 00000000
