# Debian packages the build, the program and the tests need; sourced by scripts/run, scripts/test and scripts/fuzz.
KELVARIN_PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git mold
  # network namespaces for tests that run the program where only loopback exists
  iproute2 util-linux
  # Qt 5.15
  qtbase5-dev qtbase5-dev-tools qttools5-dev-tools libqt5websockets5-dev qtmultimedia5-dev
  libqt5multimedia5-plugins gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-pulseaudio
  libqt5sql5-sqlite libqt5svg5-dev qtwebengine5-dev libqt5webchannel5-dev
  qtconnectivity5-dev
  # libraries
  libhidapi-dev libsamplerate0-dev libsbc-dev libgrpc++-dev protobuf-compiler-grpc libprotobuf-dev
  protobuf-compiler libcpp-httplib-dev libquazip5-dev libssl-dev libxtst-dev libx11-dev libxi-dev
  libpulse-dev libudev-dev
  # benchmarks (GNU time for their peak memory)
  libspdlog-dev time
  # fuzzing (scripts/fuzz): clang with libFuzzer and the sanitizer run-times, LLVM's linker
  clang-14 libclang-rt-14-dev lld-14
  # test peers and display
  xvfb xauth x11-utils xdotool xclip desktop-file-utils tinyproxy nginx openssl sox sbc-tools espeak-ng pulseaudio pulseaudio-utils
  # spoken prompts play through Qt Multimedia's GStreamer back end into PulseAudio
  gstreamer1.0-plugins-good gstreamer1.0-pulseaudio
  # a nested X server for tests that need two monitors side by side
  xserver-xephyr
  # a window manager and a compositing manager for tests of floating windows on a desktop
  openbox xcompmgr
  socat curl python3-aiosmtpd swaks
  # the SQLite command line: database checks in tests and the recording database benchmark
  sqlite3
  # the desktop proxy setting (org.gnome.system.proxy) and its command-line tool
  gsettings-desktop-schemas libglib2.0-bin
  # a private dconf database on its own session bus (dbus-run-session) for the desktop proxy tests
  dbus-daemon dconf-service dconf-gsettings-backend
  # locale data for tests that run under a non-English locale
  locales-all
  # the desktop's file handlers (xdg-mime, xdg-open) for tests that open files
  xdg-utils file
  # the CJK family that stands in for the program's font ("Microsoft Yahei")
  fonts-noto-cjk
  # the widget kit's icon font is built with fontTools (scripts/make_widget_kit_resources.py)
  python3-fonttools
)

kelvarin_install_packages() {
  local missing=()
  local pkg
  for pkg in "${KELVARIN_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

# Parallel jobs: KELVARIN_JOBS when set, else one per processor.
kelvarin_jobs() {
  if [ -n "${KELVARIN_JOBS:-}" ]; then echo "$KELVARIN_JOBS"; else nproc 2>/dev/null || echo 2; fi
}
