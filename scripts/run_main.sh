#!/usr/bin/env bash
# Main job: builds the installer and the packing tool, packs data/sample and runs
# the packed installer. With a display the user steps through it (MARN_DRIVE=1
# lets the driver do it there too); without one a private Xvfb is started and
# xdotool walks every page: language, Agree, Install, Next, Finish. Then the
# install log, the installed files with their modes and the shortcut files are
# printed, and a PNG of every page is left in the folder named at the start
# (MARN_RUN_FOLDER, default a fresh folder under /tmp).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
bash scripts/deps.sh xvfb xauth xdotool x11-apps netpbm xdg-utils desktop-file-utils
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMARN_TESTS=OFF >/dev/null
cmake --build build/release -j"${MARN_JOBS:-$(nproc)}" --target installer installer-pack

run=${MARN_RUN_FOLDER:-$(mktemp -d /tmp/marn-sample.XXXXXX)}
mkdir -p "$run/pages"
chmod 755 "$run"
echo "run_main: working in $run (page pictures in $run/pages)"
sh data/sample/link_fonts.sh "$run/fonts"
./build/release/installer-pack -i build/release/installer -f "$run/fonts" data/sample/sample.xml "$run/sample-setup"
chmod 755 "$run/sample-setup"

xvfb_pid=
installer_pid=
watcher_pid=
cleanup() {
  [ -n "$watcher_pid" ] && kill "$watcher_pid" 2>/dev/null || true
  [ -n "$installer_pid" ] && kill "$installer_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

# The library takes the home folder from the user database; HOME counts only
# for a user without an entry there. Unattended as root, the installer runs as
# such a user so that everything it writes stays in the run folder.
drive=${MARN_DRIVE:-}
run_as=()
if [ -z "${DISPLAY:-}" ]; then
  drive=1
  for n in $(seq 0 99); do [ ! -e "/tmp/.X11-unix/X$((90 + n))" ] && [ ! -e "/tmp/.X$((90 + n))-lock" ] && break; done
  export DISPLAY=":$((90 + n))"
  Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >"$run/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break; sleep 0.1; done
  if [ "$(id -u)" -eq 0 ]; then
    home=$run/home
    user=54321
    while getent passwd "$user" >/dev/null || getent group "$user" >/dev/null; do user=$((user + 1)); done
    mkdir -p "$home/tmp" "$home/Desktop" "$home/.config" "$home/.local/share" "$home/.cache" "$home/run"
    chmod 700 "$home/run"
    chown -R "$user:$user" "$home"
    run_as=(setpriv --reuid="$user" --regid="$user" --clear-groups env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY"
      HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"
      XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_DIRS="$home/.config" XDG_DATA_DIRS="$home/.local/share")
  fi
fi
home=${home:-$(getent passwd "$(id -u)" | cut -d: -f6)}
home=${home:-$HOME}
data_home=$home/.local/share
[ ${#run_as[@]} -eq 0 ] && data_home=${XDG_DATA_HOME:-$home/.local/share}

(cd "$home" && exec "${run_as[@]}" "$run/sample-setup") >"$run/installer.out" 2>&1 &
installer_pid=$!

fail() { echo "run_main: $*" >&2; cat "$run/installer.out" >&2; exit 1; }

window=
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --name '^(Sample Setup|Beispiel-Installation)$' 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  kill -0 "$installer_pid" 2>/dev/null || fail "the installer ended before its window appeared"
  sleep 0.1
done
[ -n "$window" ] || fail "no installer window"
eval "$(xdotool getwindowgeometry --shell "$window")"
# The dialog (600 x 440, set by the sample) sits in the middle of the window.
dialog_x=$(( (WIDTH - 600) / 2 ))
dialog_y=$(( (HEIGHT - 440) / 2 ))

# A fingerprint of the dialog's title bar: every page has its own title.
title() {
  xwd -silent -id "$window" 2>/dev/null | xwdtopnm 2>/dev/null | pamcut -left "$dialog_x" -top "$dialog_y" -width 600 -height 24 2>/dev/null | md5sum | cut -d' ' -f1
}
# Waits (up to $2 tenths of a second) for a title other than $1 that holds still.
wait_new_title() {
  local before=$1 last= now still=0
  for _ in $(seq "$2"); do
    now=$(title)
    if [ "$now" != "$before" ] && [ "$now" = "$last" ]; then
      still=$((still + 1))
      [ "$still" -ge 3 ] && { current=$now; return 0; }
    else
      still=0
    fi
    last=$now
    kill -0 "$installer_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
page=0
shoot() {
  page=$((page + 1))
  # The pointer off the buttons, so the picture shows the page rather than a
  # hint of the button the last click left it on.
  [ -n "$drive" ] && { xdotool mousemove --window "$window" 10 10; sleep 0.3; }
  xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng >"$run/pages/$(printf %02d "$page")-$1.png"
}

current=
if [ -n "$drive" ]; then
  # A hand's click: the press and the release a moment apart.
  click() {
    xdotool mousemove --window "$window" $((dialog_x + $1)) $((dialog_y + $2))
    sleep 0.3; xdotool mousedown 1; sleep 0.2; xdotool mouseup 1
  }
  # Clicks until the page changes; a click the installer missed is given again.
  next_page() {
    local before=$current
    for _ in 1 2 3; do
      click "$1" "$2"
      wait_new_title "$before" 100 && return 0
      kill -0 "$installer_pid" 2>/dev/null || fail "the installer ended on the way ($3)"
    done
    fail "the page did not change ($3)"
  }
  current=$(ppmmake black 600 24 | md5sum | cut -d' ' -f1)   # the bar before the first page is drawn
  wait_new_title "$current" 200 || fail "the language page did not appear"
  shoot language
  next_page 293 191 language;  shoot licence
  next_page 572 423 Agree;     shoot options
  next_page 572 423 Install
  log=$home/.marn-sample/bin/install_log.txt
  for _ in $(seq 600); do grep -q "^Installation completed" "$log" 2>/dev/null && break; sleep 0.1; done
  grep -q "^Installation completed" "$log" 2>/dev/null || fail "the installation did not complete"
  sleep 0.5;                   shoot installing
  next_page 572 423 Next;      shoot readme
  click 572 423   # Finish
else
  echo "run_main: step through the installer on $DISPLAY"
  # Pictures of each page the user reaches.
  (
    while kill -0 "$installer_pid" 2>/dev/null; do
      if wait_new_title "$current" 10; then shoot page; fi
    done
  ) &
  watcher_pid=$!
fi

status=0
for _ in $(seq 300); do kill -0 "$installer_pid" 2>/dev/null || break; [ -n "$drive" ] && sleep 0.1 || sleep 1; done
if [ -n "$drive" ] && kill -0 "$installer_pid" 2>/dev/null; then fail "the installer did not end after Finish"; fi
wait "$installer_pid" || status=$?
installer_pid=
[ -n "$watcher_pid" ] && { wait "$watcher_pid" 2>/dev/null || true; watcher_pid=; }

folder=$home/.marn-sample/bin
echo "== install log ($folder/install_log.txt)"
cat "$folder/install_log.txt" || fail "no install log"
echo "== installed files"
find "$folder" -type f -printf '%m %p\n' | sort -k2
echo "== shortcut files"
for file in "$home/Desktop/Sample_Tool.desktop" "$data_home"/applications/*Sample_Tool.desktop; do
  [ -f "$file" ] || continue
  echo "-- $file"
  cat "$file"
done
echo "== page pictures"
ls "$run/pages"
[ "$status" -eq 0 ] || fail "the installer ended with status $status"
grep -q "^Installation completed without any errors.$" "$folder/install_log.txt" || fail "the installation had errors"
[ -z "$(find "$home" -name installer.pkg)" ] || fail "installer.pkg was left behind"
echo "run_main: the sample was installed into $folder; pages in $run/pages"
