#!/usr/bin/env bash
# Runs a Windows program under Wine in the build's own prefix:  wine-run.sh prog.exe args...
# With --init it only makes sure the prefix exists.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build/windows/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
# Wine keeps its Recycle Bin (and menu entries) under XDG_DATA_HOME. Inside the prefix's
# own C: drive, a test that empties the Recycle Bin never touches the user's real trash.
export XDG_DATA_HOME=$WINEPREFIX/drive_c/xdg-data

wine=$(command -v wine64 || true)
for candidate in /usr/lib/wine/wine64 /usr/lib/x86_64-linux-gnu/wine/wine64; do
  [ -n "$wine" ] || { [ -x "$candidate" ] && wine=$candidate; }
done
[ -n "$wine" ] || { echo "wine64 not found (install the wine64 package)" >&2; exit 127; }
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo wineserver)

init_prefix() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.vantle-ready" ]; then
    "$wine" wineboot -i >/dev/null 2>&1 || true
    "$wineserver" -w || true
    # Wine links profile folders to the Unix home; a test prefix gets plain folders.
    for user in "$WINEPREFIX"/drive_c/users/*/; do
      for f in "$user"*; do
        if [ -L "$f" ]; then rm -f "$f" && mkdir -p "$f"; fi
      done
    done
    touch "$WINEPREFIX/.vantle-ready"
  fi
  flock -u 9
  exec 9>&-
}

init_prefix
mkdir -p "$XDG_DATA_HOME"  # Wine makes the Trash folder, not its parents
if [ "${1:-}" = "--init" ]; then exit 0; fi
exec "$wine" "$@"
