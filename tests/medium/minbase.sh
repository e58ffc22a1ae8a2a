#!/usr/bin/env bash
# Prints the path of a minimal Debian 12 root file system (debootstrap's minbase
# variant), unpacked into a fresh folder under $1. The debootstrap itself is slow
# (minutes), so its result is kept as a tarball in a cache outside the clone, keyed by
# everything that went into it; later runs only unpack it.
#   minbase.sh WORK_DIR
# SETUP_MINBASE_CACHE overrides the cache folder (default /var/cache/setup-minbase).
set -euo pipefail

work=$1
cache=${SETUP_MINBASE_CACHE:-/var/cache/setup-minbase}
suite=bookworm
variant=minbase
arch=$(dpkg --print-architecture)
# The mirror this machine's apt uses, so that the test needs no other network access.
mirror=$( { cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null || true; } \
  | grep -o 'http[s]*://[^ ]*/debian/\?\( \|$\)' | head -n 1 | tr -d ' ' || true)
mirror=${mirror:-http://deb.debian.org/debian}
key=$(printf '%s\n' "$suite" "$variant" "$arch" "$mirror" "$(debootstrap --version 2>/dev/null || true)" \
  | sha256sum | cut -c1-16)
tarball="$cache/$suite-$variant-$arch-$key.tar"

if [ ! -s "$tarball" ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "minbase.sh: making the minimal root takes root (debootstrap); run once as root to fill $cache" >&2
    exit 1
  fi
  mkdir -p "$cache"
  staging=$(mktemp -d "$cache/staging.XXXXXX")
  trap 'rm -rf "$staging"' EXIT
  echo "minbase.sh: debootstrap --variant=$variant $suite from $mirror (once; cached in $cache)" >&2
  debootstrap --variant="$variant" --arch="$arch" "$suite" "$staging/root" "$mirror" >"$staging/log" 2>&1 \
    || { tail -n 30 "$staging/log" >&2; exit 1; }
  # Nothing of the package cache is needed to run a program in it.
  rm -rf "$staging/root/var/cache/apt/archives/"*.deb
  tar -C "$staging/root" -cf "$staging/root.tar" .
  mv "$staging/root.tar" "$tarball"
fi

root="$work/minbase"
rm -rf "$root"
mkdir -p "$root"
tar -C "$root" -xf "$tarball"
printf '%s\n' "$root"
