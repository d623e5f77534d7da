#!/usr/bin/env bash
# Installs, only when missing, every Debian package needed to build, test and run Mivora.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config clang-format
  clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6sql6-sqlite
  qt6-svg-dev qt6-networkauth-dev qt6-httpserver-dev
  qcoro-qt6-dev qtkeychain-qt6-dev nlohmann-json3-dev
  libgl-dev libvulkan-dev
  libbenchmark-dev libsimdjson-dev
  libcsv-dev libquazip1-qt6-dev libzstd-dev
  libgumbo-dev
  libsqlite3-dev
  fonts-noto-cjk fonts-material-design-icons-iconfont
  xvfb x11-utils imagemagick xauth
  dbus dbus-bin gnome-keyring
  qt6-translations-l10n
  qt6-xdgdesktopportal-platformtheme
  qt6-speech-dev qt6-declarative-dev qt6-speech-speechd-plugin speech-dispatcher speech-dispatcher-espeak-ng espeak-ng libspeechd-dev
  dpkg-dev desktop-file-utils appstream debootstrap xdotool bc
  libicu-dev libopencc-dev libmecab-dev mecab-ipadic-utf8 edict rime-data-pinyin-simp rime-data-terra-pinyin
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# The review scheduler's reference runs on Node. A machine may already have Node with its own npm from elsewhere,
# which Debian's npm package conflicts with, so the commands decide, not the packages.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
