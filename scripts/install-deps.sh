#!/usr/bin/env bash
# Installs every Debian package that Kelvane builds, runs or tests with.
# Idempotent: apt-get runs only when something is missing, and the package
# lists are refreshed only then.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  # platform layers
  libssl-dev libasound2-dev xdg-utils
  # recording core; its call-record databases: SQLite files and ODBC servers
  # (MariaDB, SQL Server through FreeTDS)
  libsoci-dev libboost-dev libsqlite3-dev unixodbc-dev odbc-mariadb tdsodbc
  # the alarm mail's SMTP client
  libcurl4-openssl-dev
  # the web server
  libcpp-httplib-dev
  # codecs
  libgsm1-dev
  # device manager (Qt Widgets; the CJK font makes its Chinese texts readable)
  qt6-base-dev fonts-noto-cjk
  # phone-book import (.xls, .xlsx); the charts of the disk-space view and the
  # statistics report (Qt Charts needs the OpenGL module's CMake files)
  libfreexl-dev libzip-dev libpugixml-dev qt6-charts-dev libqt6opengl6-dev
  # the MariaDB server that the database tests start on 127.0.0.1
  mariadb-server mariadb-client
  # test tools (the sqlite3 program sums call records independently of our code)
  clang libclang-rt-14-dev sqlite3
  # independent decoders for our wave files (libsndfile also reads boxsim's voice files)
  sox libsndfile1-dev sndfile-programs
  # pdftoppm renders the statistics report's PDF in tests
  poppler-utils
)

# The browser tests: Debian's Chromium, driven from Node (a Node that is
# already installed serves; else Debian's).
packages+=(chromium)
if ! command -v npm >/dev/null; then packages+=(nodejs npm); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
