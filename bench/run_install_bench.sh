#!/usr/bin/env bash
# The whole installation against bsdtar, and the archiver alone on a large -lh5-
# archive and a 1 GB one; prints each figure with the command that reproduces it.
# Not part of ctest.
#
#   bench/run_install_bench.sh BUILD_DIR [WORK_DIR]
#
# BUILD_DIR must hold Setup, grpconv, bench/install_watch and
# bench/unlha_bench_extract (cmake --build BUILD_DIR --target Setup grpconv
# install_watch unlha_bench_extract). WORK_DIR (default /work/benchdata/install,
# else a temporary folder) needs about 4 GB on the disk to be measured; it is
# removed at the end. Needs Xvfb, xprop (x11-utils), jlha (jlha-utils) and bsdtar
# (libarchive-tools). BENCH_RUNS sets the number of runs of each figure (5).
#
# The installer runs from a medium that tools/make-medium made, on an Xvfb of its
# own without a window manager. install_watch starts it, presses Enter in the
# destination dialog and times, from the X event stream, the mapping of the status
# dialog that follows the extraction and of the completion dialog. Each run of
# the installer alternates with bsdtar -xf of the same archive onto the same disk,
# and with bsdtar -xf followed by sync -f: the installer makes every file durable
# before the completion dialog, bsdtar leaves its data in the page cache.
set -euo pipefail
shopt -s inherit_errexit

[ $# -ge 1 ] || { sed -n '2,13p' "$0" >&2; exit 2; }
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
tools=$(cd "$here/../tools" && pwd)
work=${2:-/work/benchdata/install}
[ -n "${2:-}" ] || [ -d /work ] || work=$(mktemp -d)
# The folder is removed at the end, so it must hold nothing of anyone's.
if [ -e "$work" ] && [ -n "$(ls -A "$work")" ]; then
  echo "$work is not empty; give a new or empty folder" >&2
  exit 2
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)
runs=${BENCH_RUNS:-5}
python=/usr/bin/python3
[ -x "$python" ] || python=python3
watch="$build/bench/install_watch"
extract="$build/bench/unlha_bench_extract"
for program in "$build/Setup" "$build/grpconv" "$watch" "$extract"; do
  [ -x "$program" ] || { echo "$program is missing: build it first" >&2; exit 2; }
done

xvfb_pid=""; keeper_pid=""
cleanup() {
  [ -z "$keeper_pid" ] || kill "$keeper_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || { kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; } || true
  rm -rf "$work"
}
trap cleanup EXIT

# Nothing of the user's: home, XDG folders, temporary files and the prefix all
# lie in the work folder.
export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
export XDG_DATA_DIRS="$work/share" XDG_CONFIG_DIRS="$work/etc/xdg" XDG_RUNTIME_DIR="$work/runtime"
export TMPDIR="$work/tmp" SETUP_PREFIX="$work/prefix" WINEPREFIX="$work/wine"
export LANG=C.UTF-8 QT_QPA_PLATFORM=xcb
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$TMPDIR"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# A private X server; a client of our own stays connected all along, so that the
# server does not reset between runs and drop the next run's first connection.
mkfifo "$work/displayfd" "$work/keeper"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/displayfd" >/dev/null 2>&1 &
xvfb_pid=$!
read -r display_number <"$work/displayfd"
export DISPLAY=":$display_number"
for attempt in 1 2 3 4 5; do
  xprop -root -spy _SETUP_BENCH_KEEPER >"$work/keeper" 2>/dev/null &
  keeper_pid=$!
  read -r _ <"$work/keeper" && break
  wait "$keeper_pid" || true
  keeper_pid=""
  [ "$attempt" -lt 5 ] || { echo "Xvfb on $DISPLAY takes no clients" >&2; exit 1; }
  sleep 0.2
done

package="ベンチ"
installed="$SETUP_PREFIX/drive_c/Program Files/Korvane/Tavolin/$package"
mkdir -p "$work/bundle"
cp "$build/Setup" "$build/grpconv" "$work/bundle/"

source "$here/timing.sh"
spread() { printf '%s\n' "$@" | sort -g | sed -n '1h; $ { H; x; s/\n/ to /; p }'; }  # "MIN to MAX"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mb() { awk -v b="$1" 'BEGIN { printf "%.0f", b / 1000000 }'; }
tree_bytes() { find "$1" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }'; }
bsdtar_x() { bsdtar --options lha:hdrcharset=CP932 -xf "$1" -C "$2"; }
bsdtar_x_sync() { bsdtar_x "$1" "$2" && sync -f "$2"; }

# make_medium TREE OUT METHOD: a medium as a publisher makes it, the package
# whole on disk 1.
make_medium() {
  "$tools/make-medium" --name "$package" --from "$1" --to "$2" --method "$3" \
    --bundle "$work/bundle" >/dev/null 2>"$work/make-medium.log" ||
    { cat "$work/make-medium.log" >&2; exit 1; }
}

# install_once DISK1: the seconds from Enter to the completion dialog, then to the
# status dialog after the extraction.
install_once() {
  rm -rf "$installed"
  sync
  local line
  line=$(cd "$1" && INSTALL_WATCH_TIMEOUT=120 "$watch" ./Setup) ||
    { echo "the installation from $1 did not complete" >&2; exit 1; }
  sed -E 's/enter_to_status=([0-9.]+) enter_to_completion=([0-9.]+)/\2 \1/' <<<"$line"
}

# theirs FUNCTION ARCHIVE DEST: wall seconds of bsdtar onto a fresh folder.
theirs() {
  rm -rf "$3"; mkdir -p "$3"; sync
  seconds "$1" "$2" "$3"
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'),"\
  "$(free -g | awk '/Mem:/ {print $2}') GB RAM; file system of $work: $(df -T "$work" | awk 'NR==2 {print $2}');"\
  "load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "tools: $(bsdtar --version | head -1)"
echo

# whole_install LABEL FILES BYTES: the installation of a package of FILES files of
# about BYTES bytes in all, packed -lh7-, against bsdtar of the same archive.
# Sets ours_median.
whole_install() {
  local label=$1 files=$2 bytes=$3 dir="$work/install-$2"
  mkdir -p "$dir/tree"
  "$python" "$here/make_tree.py" "$dir/tree" "$files" "$bytes"
  make_medium "$dir/tree" "$dir/medium" lh7
  local disk1="$dir/medium/disk1" archive="$dir/medium/disk1/$package.LZH"
  cat "$archive" >/dev/null
  local ours=() extracted=() bsd=() bsdsync=() line times
  for i in $(seq "$runs"); do
    line=$(install_once "$disk1")
    read -r -a times <<<"$line"
    ours+=("${times[0]}"); extracted+=("${times[1]}")
    if [ "$i" -eq 1 ]; then
      diff -r "$dir/tree" "$installed" >/dev/null || { echo "$label: the installed tree differs" >&2; exit 1; }
    fi
    bsd+=("$(theirs bsdtar_x "$archive" "$dir/bsd")")
    bsdsync+=("$(theirs bsdtar_x_sync "$archive" "$dir/bsd")")
  done
  diff -r "$dir/tree" "$dir/bsd" >/dev/null || { echo "$label: bsdtar's tree differs" >&2; exit 1; }
  ours_median=$(median "${ours[@]}")
  local e b s
  e=$(median "${extracted[@]}"); b=$(median "${bsd[@]}"); s=$(median "${bsdsync[@]}")
  echo "$label install $files files ($(mb "$(stat -c %s "$archive")") MB -lh7-, $(mb "$(tree_bytes "$dir/tree")") MB" \
    "unpacked): Enter to completion dialog ${ours_median}s ($(spread "${ours[@]}")), to the status dialog after" \
    "the extraction ${e}s; bsdtar -xf ${b}s ($(spread "${bsd[@]}")), ratio $(ratio "$ours_median" "$b");" \
    "bsdtar -xf then sync -f ${s}s, ratio $(ratio "$ours_median" "$s") (median of $runs)"
  echo "    DISPLAY=$DISPLAY SETUP_PREFIX=$SETUP_PREFIX sh -c 'cd $disk1 && $watch ./Setup'" \
    "(the installed folder removed before)   vs   bsdtar --options lha:hdrcharset=CP932 -xf $archive -C DEST [&& sync -f DEST]"
  rm -rf "$dir"
}

# The installation of a package of the usual kind, and of many small files.
whole_install "(a)" 2000 84000000
whole_install "(b)" 20000 6000000
many=$ours_median
whole_install "(c)" 10000 3000000
echo "(b)/(c) installing 20,000 small files against 10,000: ratio $(ratio "$many" "$ours_median")"
echo

# (d) The archiver alone on an -lh5- archive of about 120 MB in 2,000 files.
mkdir -p "$work/d/tree"
"$python" "$here/make_tree.py" "$work/d/tree" 2000 220000000
(cd "$work/d/tree" && "$tools/make_lzh_jlha.sh" 2o5 "$work/d/big.lzh" . *)
cat "$work/d/big.lzh" >/dev/null
ours_d=(); bsd_d=(); bsdsync_d=()
for _ in $(seq "$runs"); do
  rm -rf "$work/d/ours"; sync
  ours_d+=("$(seconds "$extract" "$work/d/big.lzh" "$work/d/ours")")
  bsd_d+=("$(theirs bsdtar_x "$work/d/big.lzh" "$work/d/bsd")")
  bsdsync_d+=("$(theirs bsdtar_x_sync "$work/d/big.lzh" "$work/d/bsd")")
done
diff -r "$work/d/tree" "$work/d/ours" >/dev/null || { echo "(d): the extracted tree differs" >&2; exit 1; }
od=$(median "${ours_d[@]}"); bd=$(median "${bsd_d[@]}"); sd=$(median "${bsdsync_d[@]}")
echo "(d) archiver alone, $(mb "$(stat -c %s "$work/d/big.lzh")") MB -lh5- archive of 2000 files" \
  "($(mb "$(tree_bytes "$work/d/tree")") MB unpacked): Unlha ${od}s ($(spread "${ours_d[@]}")); bsdtar -xf ${bd}s" \
  "($(spread "${bsd_d[@]}")), ratio $(ratio "$od" "$bd");" \
  "bsdtar -xf then sync -f ${sd}s, ratio $(ratio "$od" "$sd") (median of $runs)"
echo "    $extract $work/d/big.lzh DEST   vs   bsdtar --options lha:hdrcharset=CP932 -xf $work/d/big.lzh -C DEST [&& sync -f DEST]"
rm -rf "$work/d"

# (e) Peak resident memory of the archiver alone on a 1 GB -lh7- archive: one file
# of 80 MB, four fifths random, packed once and copied under 15 names.
mkdir -p "$work/e/tree"
"$python" - "$work/e/tree/part00.bin" <<'EOF'
import os, sys
text = ("ソフトウェア 表示 能力 予定 データ 設定 install readme value " * 2000).encode("cp932")[:65536]
with open(sys.argv[1], "wb") as f:
    for block in range(80 * 16):
        f.write(os.urandom(65536) if block % 5 else text)
EOF
(cd "$work/e/tree" && "$tools/make_lzh_jlha.sh" 2o7 "$work/e/one.lzh" . part00.bin)
"$python" "$here/repeat_lzh_entry.py" "$work/e/one.lzh" "$work/e/huge.lzh" 15
rm -rf "$work/e/tree" "$work/e/one.lzh"
line=$("$extract" "$work/e/huge.lzh" "$work/e/out")
echo "(e) archiver alone, $(mb "$(stat -c %s "$work/e/huge.lzh")") MB -lh7- archive of 15 files" \
  "($(mb "$(tree_bytes "$work/e/out")") MB unpacked): $line"
echo "    $extract $work/e/huge.lzh DEST   (maxrss_kb: the peak resident memory, from getrusage)"
