#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run. Safe to run again.
set -euo pipefail

packages=(
  cmake g++ make pkg-config build-essential git man-db libglib2.0-bin fontconfig
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-webengine-dev
  libxcb1-dev libxcb-shape0-dev libfontconfig-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils openbox xdotool imagemagick
  weston xwayland picom x11-xserver-utils
  fonts-liberation fonts-dejavu-core
  desktop-file-utils appstream binutils-mingw-w64-x86-64 dpkg-dev file
  lintian zlib1g-dev gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
  # The Windows build (Qt for Windows from its Debian source) and its tests under Wine.
  ninja-build wine64 nsis zip unzip xclip
  python3-pyatspi at-spi2-core dbus dbus-x11 qt6ct fonts-urw-base35
  debhelper diffoscope-minimal python3-dbus python3-gi
  # Reading the screen in Wayland sessions, and the headless sessions that test it (the GNOME
  # backend without its recommendations, which would bring a whole desktop).
  libpipewire-0.3-dev libwayland-dev pipewire pipewire-bin wireplumber xdg-desktop-portal
  sway xdg-desktop-portal-wlr mutter xdg-desktop-portal-gnome
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

# Only installing needs root: a user without sudo can build and test once the packages are there.
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: run as root or install sudo to install ${missing[*]}" >&2; exit 1; }
  sudo_cmd=(sudo)
fi

echo "setup: installing ${missing[*]}"
# sudo does not pass the caller's environment on, so the front end is set for apt-get itself.
apt_get=("${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
"${apt_get[@]}" update -qq
"${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "setup: done"
