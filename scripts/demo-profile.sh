#!/usr/bin/env bash
# The demo profile that `make run` starts the host build on: a C: and a D: drive in
# folders of their own, junk in every cleanup target, large files for the disk analyser,
# startup entries (one of a program that is gone) and a processor name. Every folder the
# program reads from its environment lies inside, so nothing outside it can be changed.
#
#   demo-profile.sh DIR                  makes the profile in DIR, or refreshes it
#   demo-profile.sh DIR -- PROGRAM ARGS  and then runs PROGRAM in it
#
# DIR/env holds the profile's environment, one NAME=VALUE a line. Each run puts back the
# junk, the large files and the startup entries as they were made; the saved state and
# the window's browser profile stay.
set -euo pipefail

fail() { echo "demo-profile.sh: $*" >&2; exit 2; }

[ $# -ge 1 ] || fail "usage: demo-profile.sh DIR [-- PROGRAM ARGS...]"
dir=$(realpath -m -- "$1")
shift
if [ $# -gt 0 ]; then
  if [ "$1" != "--" ] || [ $# -lt 2 ]; then fail "usage: demo-profile.sh DIR [-- PROGRAM ARGS...]"; fi
  shift
fi
# VANTLE_DRIVES separates its drives with ";" and the env file its lines.
case $dir in *';'* | *$'\n'*) fail "$dir: the folder's path may not hold ';' or a line end" ;; esac
marker=$dir/.vantle-demo
if [ -e "$dir" ] && [ ! -e "$marker" ]; then
  [ -d "$dir" ] || fail "$dir is not a folder"
  [ -z "$(ls -A -- "$dir")" ] || fail "$dir is not empty and not a demo profile: pick another folder"
fi
mkdir -p -- "$dir"
touch -- "$marker"

c=$dir/C
d=$dir/D
user=$c/Users/demo
local=$user/AppData/Local
roaming=$user/AppData/Roaming
windows=$c/Windows
programData=$c/ProgramData
programFiles="$c/Program Files"
programFilesX86="$c/Program Files (x86)"
dataHome=$user/.local/share

env=(
  "VANTLE_DRIVES=C=$c;D=$d"
  "USERNAME=demo"
  "USERPROFILE=$user"
  "HOME=$user"
  "LOCALAPPDATA=$local"
  "APPDATA=$roaming"
  "TEMP=$local/Temp"
  "TMP=$local/Temp"
  "ProgramData=$programData"
  "SystemRoot=$windows"
  "windir=$windows"
  "ProgramFiles=$programFiles"
  "ProgramFiles(x86)=$programFilesX86"
  # The Recycle Bin is the trash here; the window's browser keeps its files here too.
  "XDG_DATA_HOME=$dataHome"
  "XDG_CONFIG_HOME=$user/.config"
  "XDG_CACHE_HOME=$user/.cache"
)

paths=()
old=()  # dated a month back, so that every age rule lets them go

# file SIZE PATH...: files of SIZE (as truncate reads it), sparse, so they cost no space.
file() {
  local size=$1 path folders=()
  shift
  for path in "$@"; do folders+=("${path%/*}"); done
  mkdir -p -- "${folders[@]}"
  truncate -s "$size" -- "$@"
}

# junk SIZE PATH...: old files of SIZE.
junk() {
  file "$@"
  shift
  old+=("$@")
}

# numbered FOLDER FORMAT FIRST LAST: sets `paths` to the files of FOLDER named by printf
# FORMAT for each number.
numbered() {
  local i
  paths=()
  # shellcheck disable=SC2059 # the format is the caller's
  for ((i = $3; i <= $4; i++)); do paths+=("$1/$(printf "$2" "$i")"); done
}

make_junk() {
  local temp=$local/Temp explorer=$local/Microsoft/Windows/Explorer
  junk 48M "$temp/setup-log-2291.tmp" "$temp/~DF3A91C2.tmp"
  junk 3M "$temp/crash-upload.dmp" "$temp/installer/cache/part-1.cab" "$temp/installer/cache/part-2.cab"
  numbered "$temp" tmp%04d.tmp 1 40
  junk 120K "${paths[@]}"
  file 2M "$temp/fresh-download.part"
  touch -- "$temp/fresh-download.part"  # new, so a clean leaves it
  junk 6M "$windows/Temp/MpCmdRun.log" "$windows/Temp/CBS-staging/update.tmp"
  junk 24M "$explorer/thumbcache_256.db" "$explorer/thumbcache_1024.db"
  junk 4M "$explorer/thumbcache_96.db" "$explorer/iconcache_32.db" "$explorer/iconcache_48.db"
  junk 180M "$local/CrashDumps/game.exe.4412.dmp"
  junk 2M "$local/Microsoft/Windows/WER/ReportArchive/AppCrash_app.exe_1/Report.wer" \
    "$local/Microsoft/Windows/WER/ReportQueue/AppHang_chat.exe_2/Report.wer" \
    "$programData/Microsoft/Windows/WER/ReportArchive/Kernel_141_1/Report.wer" \
    "$programData/Microsoft/Windows/WER/ReportQueue/NonCritical_3/Report.wer"
  junk 300M "$windows/Minidump/031524-9812-01.dmp" "$windows/LiveKernelReports/WATCHDOG-20240315.dmp"
  junk 350M "$windows/SoftwareDistribution/Download/2f1c0a/windows10.0-kb5034441-x64.cab"
  junk 90M "$windows/ServiceProfiles/NetworkService/AppData/Local/Microsoft/Windows/DeliveryOptimization/Cache/7e/a1b2c3"
  junk 15M "$windows/Logs/CBS/CBS.log" "$windows/Logs/DISM/dism.log" "$windows/Panther/setupact.log"
  make_browser_junk
  make_app_junk
  make_trash
}

# A Chromium-like browser's profile under ROOT (its "User Data" folder).
chromium_junk() {
  local root=$1 profile
  for profile in "$root/Default" "$root/Profile 1"; do
    file 40K "$profile/Preferences"  # what makes it a profile; no target's
    junk 12M "$profile/Cache/Cache_Data/data_1" "$profile/Cache/Cache_Data/data_2" "$profile/Code Cache/js/index"
    junk 6M "$profile/GPUCache/data_0" "$profile/Service Worker/CacheStorage/a1/0" \
      "$profile/Service Worker/ScriptCache/index"
    junk 512K "$profile/Network/Cookies" "$profile/Network/Cookies-journal"
  done
  junk 3M "$root/ShaderCache/data_0" "$root/GrShaderCache/data_0" "$root/GraphiteDawnCache/data_0"
}

make_browser_junk() {
  chromium_junk "$local/Google/Chrome/User Data"
  chromium_junk "$local/Microsoft/Edge/User Data"
  chromium_junk "$local/BraveSoftware/Brave-Browser/User Data"
  chromium_junk "$local/Vivaldi/User Data"
  local opera
  for opera in "Opera GX Stable" "Opera Stable"; do
    junk 20M "$local/Opera Software/$opera/Cache/Cache_Data/data_1"
    junk 5M "$roaming/Opera Software/$opera/Code Cache/js/index" "$roaming/Opera Software/$opera/GPUCache/data_0" \
      "$roaming/Opera Software/$opera/Service Worker/CacheStorage/b2/0" "$roaming/Opera Software/$opera/ShaderCache/data_0"
    junk 256K "$roaming/Opera Software/$opera/Network/Cookies" "$roaming/Opera Software/$opera/Cookies"
  done
  local firefox=Mozilla/Firefox/Profiles/x7k2m9qa.default-release
  file 8K "$roaming/$firefox/prefs.js"
  junk 1M "$roaming/$firefox/cookies.sqlite" "$roaming/$firefox/cookies.sqlite-wal"
  junk 30M "$local/$firefox/cache2/entries/3F9A2B" "$local/$firefox/cache2/entries/8C1D4E"
  junk 4M "$local/$firefox/startupCache/startupCache.8.little"
}

make_app_junk() {
  junk 25M "$roaming/discord/Cache/Cache_Data/data_1" "$roaming/discord/Code Cache/js/index" \
    "$roaming/discord/GPUCache/data_0"
  junk 40M "$local/Steam/htmlcache/Cache/data_1"
  junk 64M "$local/D3DSCache/5a0c/shader.idx" "$local/NVIDIA/DXCache/dx.bin" "$local/NVIDIA/GLCache/gl.bin" \
    "$user/AppData/LocalLow/NVIDIA/PerDriverVersion/DXCache/drv.bin" "$local/AMD/DxCache/a.bin" \
    "$local/AMD/DxcCache/b.bin" "$local/AMD/GLCache/c.bin" "$local/AMD/VkCache/d.bin"
  junk 30M "$local/Packages/MSTeams_8wekyb3d8bbwe/LocalCache/Microsoft/MSTeams/EBWebView/Default/Cache/data_1" \
    "$roaming/Microsoft/Teams/Cache/data_1"
}

# The trash that is the Recycle Bin: each entry with its description.
make_trash() {
  local trash=$dataHome/Trash name from
  mkdir -p -- "$trash/info"
  junk 2M "$trash/files/old-report.docx"
  junk 700M "$trash/files/holiday-raw/clip-1.mov" "$trash/files/holiday-raw/clip-2.mov"
  for name in old-report.docx holiday-raw; do
    from=$user/Documents/$name
    from=${from//%/%25}
    printf '[Trash Info]\nPath=%s\nDeletionDate=2024-03-01T10:00:00\n' "${from// /%20}" >"$trash/info/$name.trashinfo"
  done
}

make_disk() {
  file 2500M "$user/Downloads/linux-installer.iso"
  file 180M "$user/Downloads/setup-tools.msi" "$user/Downloads/drivers.zip"
  numbered "$user/Videos" screen-recording-%d.mp4 1 3
  file 700M "${paths[@]}"
  numbered "$user/Documents" letter-%02d.docx 1 12
  file 600K "${paths[@]}"
  file 1G "$c/pagefile.sys"          # in the drive's root: protected
  file 800M "$windows/MEMORY.DMP"    # below Windows: protected
  file 5G "$d/Games/Starfall/data0.pak"
  file 2G "$d/Games/Starfall/data1.pak"
  numbered "$d/Games/Starfall/movies" intro-%d.webm 1 4
  file 300M "${paths[@]}"
  file 1800M "$d/Videos/wedding.mkv"
  file 1200M "$d/Videos/holiday-2023.mp4"
  numbered "$d/Photos/2024" IMG_%04d.jpg 1 120
  file 3500K "${paths[@]}"
  numbered "$d/Music" album-%02d.flac 1 30
  file 28M "${paths[@]}"
  file 3G "$d/Backups/laptop-2023.vhdx"
}

# A Run value's command line and the registry's own escapes of it.
regText() { local s=${1//\\/\\\\}; printf '"%s"' "${s//\"/\\\"}"; }

make_startup() {
  file 4M "$programFiles/Demo Sync/sync.exe" "$programFiles/Audio Panel/panel.exe" \
    "$programFilesX86/Demo Tray/tray.exe" "$local/Chat/chat.exe"
  file 2K "$roaming/Microsoft/Windows/Start Menu/Programs/Startup/Notes.lnk" \
    "$programData/Microsoft/Windows/Start Menu/Programs/StartUp/Backup Agent.lnk"
  local registry=$local/Vantle/registry.reg run='Software\Microsoft\Windows\CurrentVersion'
  mkdir -p -- "$local/Vantle"
  cat >"$registry.tmp" <<EOF
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\\$run\\Run]
"Demo Sync"=$(regText '"C:\Program Files\Demo Sync\sync.exe" --background')
"Chat"=$(regText 'C:\Users\demo\AppData\Local\Chat\chat.exe --minimized')
"Old Updater"=$(regText '"C:\Program Files\Old Updater\updater.exe" /silent')

[HKEY_CURRENT_USER\\$run\\Explorer\\StartupApproved\\Run]
"Chat"=hex:03,00,00,00,00,c0,89,76,45,3c,da,01

[HKEY_LOCAL_MACHINE\\$run\\Run]
"Audio Panel"=$(regText '"C:\Program Files\Audio Panel\panel.exe"')

[HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run]
"Demo Tray"=$(regText '"C:\Program Files (x86)\Demo Tray\tray.exe" /tray')

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]
"ProductName"="Windows 10 Pro"
"CurrentBuild"="22631"
"DisplayVersion"="23H2"

[HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0]
"ProcessorNameString"="Demo 8-Core Processor @ 3.60 GHz"
EOF
  mv -f -- "$registry.tmp" "$registry"
}

# The window's browser is looked up on PATH and started by its Windows path, so it has to
# lie on a mapped drive: links to the host's own browsers, in the demo's Program Files.
# As root only a browser that root alone can change is taken: no one else may write
# to the folders of the links.
link_browsers() {
  local browsers="$programFiles/Host browsers" name found
  rm -rf -- "$browsers"
  mkdir -p -- "$browsers"
  chmod go-w -- "$dir" "$c" "$programFiles" "$browsers"
  for name in microsoft-edge google-chrome chromium brave-browser; do
    found=$(command -v -- "$name" || true)
    if [ "${found:0:1}" = / ]; then ln -s -- "$found" "$browsers/$name"; fi
  done
  # Once only, when started from a shell of the profile's own.
  local path=":$PATH:"
  path=${path//":$browsers:"/:}
  path=${path#:}
  env+=("PATH=$browsers:${path%:}")
}

make_junk
make_disk
make_startup
link_browsers
touch -d '30 days ago' -- "${old[@]}"
printf '%s\n' "${env[@]}" >"$dir/env.tmp"
mv -f -- "$dir/env.tmp" "$dir/env"

[ $# -gt 0 ] || exit 0
# The display's key lies in the developer's own home, which the profile replaces.
if [ -n "${DISPLAY:-}" ] && [ -z "${XAUTHORITY:-}" ] && [ -f "${HOME:-}/.Xauthority" ]; then
  env+=("XAUTHORITY=$HOME/.Xauthority")
fi
exec env "${env[@]}" "$@"
