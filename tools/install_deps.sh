#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need,
# and only those that are missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libssl-dev libgtest-dev libgmock-dev libbenchmark-dev
  libspdlog-dev libboost-dev
  # benchmarks only: QuickFIX (order_round_trip's FIX engine rows; the build
  # skips them without it) and sockperf (bench/loopback_baseline.sh)
  libquickfix-dev sockperf
  clang libclang-rt-dev clang-format clang-tidy iproute2
  # trade_probe's line editing at the terminal (optional: the build reads
  # plain lines without it)
  libedit-dev
  python3 python3-numpy python3-matplotlib
  python3-dev pybind11-dev python3-pybind11 python3-setuptools python3-pytest python3-venv python3-pip
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
