#!/bin/sh
# Runs one test against a private, unlocked Secret Service (gnome-keyring) on a D-Bus session of its own, with a
# fresh HOME, so no keyring of the user is touched. Where that cannot start, the test runs alone and is told why
# through MIVORA_SECRET_SERVICE_UNAVAILABLE, so it can skip. MIVORA_SECRET_SERVICE=private tells the test that the
# service it reaches is the private one.
set -eu
test_binary=$1
shift

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home"
export XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
export XDG_RUNTIME_DIR="$home/runtime"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY

if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
    MIVORA_SECRET_SERVICE_UNAVAILABLE="dbus-run-session or gnome-keyring-daemon is not installed" \
        "$test_binary" "$@"
    exit $?
fi
if ! dbus-run-session -- true >/dev/null 2>&1; then
    MIVORA_SECRET_SERVICE_UNAVAILABLE="no D-Bus session could be started" "$test_binary" "$@"
    exit $?
fi

# The keyring password only guards this throw-away keyring in the temporary HOME.
dbus-run-session -- sh -c '
    if ! printf %s throwaway-keyring-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null; then
        export MIVORA_SECRET_SERVICE_UNAVAILABLE="gnome-keyring-daemon did not start"
    fi
    export MIVORA_SECRET_SERVICE=private
    exec "$0" "$@"' "$test_binary" "$@"
