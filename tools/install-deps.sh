#!/usr/bin/env bash
# Installs the Debian packages Brivane needs to build, run and test.
# Idempotent: asks apt only for what is missing, and runs `apt-get update`
# only when something must be installed.
set -euo pipefail
if [ $# -ne 0 ]; then
  echo "usage: bash tools/install-deps.sh   (no arguments; as root, or with sudo at hand)" >&2
  exit 2
fi

PACKAGES=(
  build-essential cmake ninja-build ccache lld pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  qt6-declarative-dev
  nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libzip-dev libsecret-1-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  libcpp-httplib-dev curl
  chromium chromium-driver python3-selenium
  xvfb xauth netcat-openbsd python3
  qt6-base-private-dev qt6-shadertools-dev libqt6opengl6-dev
  libgl1-mesa-dri mesa-vulkan-drivers
  sox
  librtaudio-dev libasound2-dev pulseaudio pulseaudio-utils libpulse-dev
  fonts-dejavu-core
  dbus
  libsrt-gnutls-dev libsrt1.5-openssl srt-tools nginx libnginx-mod-rtmp
  qt6-svg-dev libqrencode-dev fonts-liberation2
  qt6-multimedia-dev gstreamer1.0-plugins-good
  libxcb-shm0-dev libxcb-composite0-dev libxcb-icccm4-dev libxcb-ewmh-dev x11-xserver-utils
  qt6-webengine-dev
  qt6-serialport-dev qt6-pdf-dev
  libssl-dev openssl
  libxml2-utils xmlstarlet
  python3-openpyxl
  liblo-dev liblo-tools
  libebur128-dev
  librtmidi-dev libsdl2-dev xdotool jackd2 python3-rtmidi socat
  libxtst-dev
  zbar-tools
  csvkit tzdata
  faketime libfaketime
  opencolorio-tools python3-numpy locales
  python3-opencv
  libhunspell-dev hunspell-en-us
  libzvbi-dev libbitstream-dev gstreamer1.0-plugins-bad gstreamer1.0-tools
  libtesseract-dev tesseract-ocr tesseract-ocr-eng tesseract-ocr-rus fonts-roboto python3-pil imagemagick
  # Custom inputs run Python scripts with numpy (and Pillow in an example);
  # the set-up makes its own environment with venv.
  python3-venv
  # Presentation inputs: LibreOffice converts decks, poppler renders its PDFs
  # for comparison, odf and reportlab write the outside check's decks.
  libreoffice-impress-nogui fonts-crosextra-carlito fonts-noto-core
  python3-odf python3-reportlab poppler-utils
  # Peer connections: ICE, SRTP, SCTP data channels; a TURN server for tests.
  libnice-dev libsrtp2-dev libusrsctp-dev coturn
  # The meeting engine's WebSocket client is checked against a TLS server
  # written with python3-websockets.
  python3-websockets
  # Windows are checked with a window manager as well as without one.
  openbox
  # The media engine's interop check talks to a python3-aiortc peer.
  python3-aiortc
  # The MTS Link and Telemost stand-ins: their REST and signalling over
  # python3-aiohttp, their media servers on python3-aiortc with python3-av
  # pictures.
  python3-aiohttp python3-av python3-numpy
  # Packed callback bodies of the Teams client are inflated with zlib.
  zlib1g-dev
  # The Brivane Audio devices are also checked on a private PipeWire.
  pipewire pipewire-pulse wireplumber
  # Audio plug-ins are hosted through the VST3-compatible C headers of DPF.
  dpf-source libx11-dev x11-utils
  # The file dialogs' toolbar and file-type icons: light icons for the dark
  # themes (breeze-dark), read by Qt's SVG icon engine.
  breeze-icon-theme
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  # The downloaded packages (about 1.8 GB on a fresh machine) are not
  # needed once installed, and the build and the tests need the disk.
  $SUDO apt-get clean
fi

# A locale that writes decimal commas, for the tests of locale-independent
# number output.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $SUDO sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
