#!/usr/bin/env bash
# Builds the Debian package from a build folder and tries it as a new user would on a fresh Debian 12 system:
# a minimal root made with debootstrap, `apt-get install ./mivora_*.deb`, the program started on a virtual
# display, its window compared with the one the build folder's program shows, then `apt-get purge`, after which
# no file of the package may be left. Needs root (debootstrap, chroot, mounts) and the network to a Debian mirror.
#   scripts/test-package.sh [BUILD_DIR]        (default: build)
# MIVORA_DEBIAN_MIRROR overrides the mirror; the minimal root is kept as a tarball in BUILD_DIR/package-test/ so
# that a second run does not fetch it again.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "${1:-build}")
work="$build/package-test"
mirror=${MIVORA_DEBIAN_MIRROR:-http://deb.debian.org/debian}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

say() { printf 'test-package: %s\n' "$*"; }
fail() { say "FAILED: $*"; exit 1; }
now() { date +%s.%N; }
# A screenshot of the display once a window has painted on it (the bare display is black), within 15 s.
shoot() {
    for _ in $(seq 30); do
        DISPLAY=$display import -window root "$1"
        [ "$(convert "$1" -format '%[fx:mean>0.2]' info:)" = 1 ] && return 0
        sleep 0.5
    done
    return 1
}

rm -rf "$work/out"
mkdir -p "$work/out"
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/mivora_*.deb)
say "package $(basename "$deb"): $(du -k "$deb" | cut -f1) KiB, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"
say "depends: $(dpkg-deb -f "$deb" Depends)"

root="$work/root"
display=""
cleanup() {
    set +e
    [ -n "${app_pid:-}" ] && $sudo kill "$app_pid" 2>/dev/null
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
    [ -n "${reference_xvfb:-}" ] && kill "$reference_xvfb" 2>/dev/null
    for mount in tmp/.X11-unix dev/pts dev proc; do
        mountpoint -q "$root/$mount" && $sudo umount -l "$root/$mount"
    done
}
trap cleanup EXIT

cleanup
$sudo rm -rf "$root"
mkdir -p "$root"
tarball="$work/bookworm-minbase.tar.gz"
started=$(now)
if [ ! -f "$tarball" ]; then
    $sudo debootstrap --variant=minbase --make-tarball="$tarball" bookworm "$work/tarball-root" "$mirror" \
        >"$work/debootstrap.log" 2>&1 || { tail -20 "$work/debootstrap.log"; fail "debootstrap could not fetch"; }
    $sudo rm -rf "$work/tarball-root"
fi
$sudo debootstrap --variant=minbase --unpack-tarball="$tarball" bookworm "$root" "$mirror" \
    >>"$work/debootstrap.log" 2>&1 || { tail -20 "$work/debootstrap.log"; fail "debootstrap"; }
say "fresh Debian 12 root in $(printf '%.0f' "$(echo "$(now) - $started" | bc)") s"

$sudo mount -t proc proc "$root/proc"
$sudo mount --bind /dev "$root/dev"
$sudo mount --bind /dev/pts "$root/dev/pts"
$sudo cp /etc/resolv.conf "$root/etc/resolv.conf"
$sudo cp "$deb" "$root/tmp/"
in_root() { $sudo chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }

# The virtual display runs outside the root; the program reaches it through the X socket folder.
for n in $(seq 150 199); do [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }; done
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
$sudo mkdir -p "$root/tmp/.X11-unix"
$sudo mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"

install_started=$(now)
in_root apt-get update >"$work/apt.log" 2>&1 || { tail -20 "$work/apt.log"; fail "apt-get update"; }
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y "/tmp/$(basename "$deb")" >>"$work/apt.log" 2>&1 ||
    { tail -30 "$work/apt.log"; fail "apt-get install ./$(basename "$deb")"; }
installed=$(now)
say "apt-get install took $(printf '%.0f' "$(echo "$installed - $install_started" | bc)") s"

entry=/usr/share/applications/org.mivora.Mivora.desktop
[ -f "$root$entry" ] || fail "no desktop entry at $entry"
exec_line=$(grep '^Exec=' "$root$entry" | cut -d= -f2 | cut -d' ' -f1)
[ -x "$root/usr/bin/$exec_line" ] || fail "the entry starts $exec_line, which is not installed"
# The dock finds the icon by the entry's Icon= name and ties the window to the entry by its StartupWMClass=.
icon=$(grep '^Icon=' "$root$entry" | cut -d= -f2)
wm_class=$(grep '^StartupWMClass=' "$root$entry" | cut -d= -f2)
[ -n "$icon" ] && [ -n "$wm_class" ] || fail "the entry names no Icon or no StartupWMClass"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon named $icon"
for size in 16 22 24 32 48 64 128 256 512; do
    [ -f "$root/usr/share/icons/hicolor/${size}x$size/apps/$icon.png" ] || fail "no $size px icon named $icon"
done
in_root "$exec_line" --version | grep -q '^Mivora ' || fail "--version"

# A new user: an empty home, nothing stored yet.
$sudo mkdir -p "$root/home/learner" "$root/run/learner"
$sudo chmod 700 "$root/run/learner"
# Started without a wrapping shell, so that the process to end later is the program itself.
$sudo chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME=/home/learner XDG_RUNTIME_DIR=/run/learner \
    DISPLAY="$display" "$exec_line" >"$work/app.log" 2>&1 &
app_pid=$!
window=""
for _ in $(seq 300); do
    window=$(DISPLAY=$display xdotool search --onlyvisible --class Mivora 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { cat "$work/app.log"; fail "no window appeared"; }
shown=$(now)
say "from apt-get install to a shown window: $(printf '%.1f' "$(echo "$shown - $install_started" | bc)") s" \
    "(start to window $(printf '%.1f' "$(echo "$shown - $installed" | bc)") s)"
DISPLAY=$display xprop -id "$window" WM_CLASS | grep -q "\"$wm_class\"\$" ||
    fail "the window's class is not the entry's StartupWMClass $wm_class"
sleep 2
shoot "$work/installed.png" || fail "the installed program's window stayed empty"
say "screenshot: $work/installed.png"
$sudo kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
app_pid=""
for _ in $(seq 100); do
    DISPLAY=$display xdotool search --onlyvisible --class Mivora >/dev/null 2>&1 || break
    sleep 0.1
done
DISPLAY=$display xdotool search --onlyvisible --class Mivora >/dev/null 2>&1 && fail "the installed program did not end"

# The same screen from the build folder, with a new home, on a display of its own as fresh as the one the installed
# program met, is what the installed one must show.
reference_display=""
for n in $(seq 200 249); do [ -e "/tmp/.X11-unix/X$n" ] || { reference_display=":$n"; break; }; done
Xvfb "$reference_display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb-reference.log" 2>&1 &
reference_xvfb=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${reference_display#:}" ] && break; sleep 0.1; done
reference_home=$(mktemp -d)
# The test command runs the tests offscreen; this one must reach the display.
QT_QPA_PLATFORM=xcb HOME=$reference_home XDG_RUNTIME_DIR=$reference_home DISPLAY=$reference_display \
    "$build/src/host/mivora_cn_jp" \
    >"$work/reference.log" 2>&1 &
app_pid=$!
for _ in $(seq 300); do
    DISPLAY=$reference_display xdotool search --onlyvisible --class "$wm_class" >/dev/null 2>&1 && break
    sleep 0.1
done
sleep 2
display=$reference_display shoot "$work/reference.png" ||
    { cat "$work/reference.log"; fail "the build folder's program showed no window"; }
kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
app_pid=""
kill "$reference_xvfb" 2>/dev/null || true
rm -rf "$reference_home"
differing=$(compare -metric AE -fuzz 8% "$work/installed.png" "$work/reference.png" /dev/null 2>&1 || true)
total=$((1280 * 800))
say "pixels differing from the build folder's search screen: $differing of $total"
[ "${differing%%.*}" -lt $((total / 100)) ] || fail "the installed program does not show the search screen"

in_root dpkg-query -L mivora >"$work/files.txt"
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y mivora >>"$work/apt.log" 2>&1 || fail "apt-get purge"
left=()
while read -r path; do
    [ -z "$path" ] && continue
    if [ -L "$root$path" ] || [ -f "$root$path" ]; then
        left+=("$path")
    elif [ -d "$root$path" ] && [ -z "$(ls -A "$root$path")" ] &&
        ! in_root dpkg-query -S "$path" >/dev/null 2>&1; then
        left+=("$path/")
    fi
done <"$work/files.txt"
[ ${#left[@]} -eq 0 ] || fail "left after purge: ${left[*]}"
say "purged; none of its $(wc -l <"$work/files.txt") paths left"
say "OK"
