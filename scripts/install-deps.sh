#!/usr/bin/env bash
# Installs every Debian package the suite's build, programs and tests need.
# Idempotent and non-interactive: packages already present are left alone.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  # windows, painting, printing, IPC
  qt6-base-dev qt6-base-dev-tools libgl-dev libqt6opengl6-dev
  # the embedded browser of the microblog login
  qt6-webengine-dev
  # 3D wall
  libirrlicht-dev
  # network, camera, sound, video, thumbnails, HMAC, saved pictures
  libcurl4-openssl-dev libv4l-dev libasound2-dev libmpv-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libssl-dev
  libjpeg62-turbo-dev libpng-dev
  # texts
  fonts-noto-cjk
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool libgl1-mesa-dri libglx-mesa0 libx11-dev
  libzbar-dev libqrencode-dev
  libturbojpeg0-dev
  python3-pyftpdlib python3-aiosmtpd python3-oauthlib openssl poppler-utils
  # test clips
  ffmpeg
  # real printing in tests: the CUPS scheduler and a PDF queue
  cups cups-client cups-bsd printer-driver-cups-pdf
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
