#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
# Checks of the installed tree, each run by CTest on its own:
#   check.sh install STAGE CMAKE BUILD_DIR   stages "cmake --install --prefix /usr" into STAGE
#   check.sh CHECK STAGE [ARG]               one check of the staged tree (see the check_ functions)
# The desktop's own tools judge the files: desktop-file-validate, appstreamcli,
# mandoc, shared-mime-info with xdg-mime, bash-completion, and the installed
# programs themselves on an X server of their own.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/xvfb.sh"
id=io.github.varnop.Varnop
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Compares a value with the expected one, naming what it is.
expect_eq() {
  if [[ $2 == "$3" ]]; then echo "ok: $1: $2"; else fail "$1: got '$2', expected '$3'"; fi
}

# A fresh folder, removed when the check ends.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/varnop-packaging.XXXXXX")
cleanups=("rm -rf '$scratch'")
on_exit() {
  local i
  for ((i = ${#cleanups[@]} - 1; i >= 0; i--)); do eval "${cleanups[i]}" || true; done
}
trap on_exit EXIT

check_install() {
  local cmake=$2 build=$3
  rm -rf "$stage"
  DESTDIR=$stage "$cmake" --install "$build" --prefix /usr >/dev/null
  [[ -x $stage/usr/bin/varnop ]] || fail "nothing was installed into $stage"
}

# The cmake --install route into a prefix of its own, twice: into an empty
# one, and into one where another program's file type and entry were there
# before. The uninstall, as its target runs it, leaves the first empty and the
# second as it was, with databases that no longer know Varnop.
check_uninstall() {
  local cmake=$2 build=$3 source=$4 prefix
  for prefix in "$scratch/empty" "$scratch/used"; do
    mkdir -p "$prefix"
    if [[ $prefix == */used ]]; then
      mkdir -p "$prefix/share/mime/packages" "$prefix/share/applications"
      cat >"$prefix/share/mime/packages/other.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-other-program"><glob pattern="*.other"/></mime-type>
</mime-info>
XML
      printf '[Desktop Entry]\nType=Application\nName=Other\nExec=true %%f\nMimeType=application/x-other-program;\n' \
        >"$prefix/share/applications/other.desktop"
      update-mime-database "$prefix/share/mime"
      update-desktop-database "$prefix/share/applications"
    fi
    (cd "$scratch" && find "$prefix" -printf '%P\n' | LC_ALL=C sort) >"$scratch/before"
    "$cmake" --install "$build" --prefix "$prefix" >/dev/null
    grep -q 'application/x-varnop-chunk=' "$prefix/share/applications/mimeinfo.cache" ||
      fail "the install did not update the desktop database"
    [[ -f $prefix/share/mime/application/x-varnop-chunk.xml ]] || fail "the install did not update the MIME database"
    "$cmake" -DMANIFEST="$build/install_manifest.txt" -DFOLDERS_FILE="$build/install_folders.cmake" \
      -P "$source/packaging/Uninstall.cmake" >/dev/null
    (cd "$scratch" && find "$prefix" -printf '%P\n' | LC_ALL=C sort) >"$scratch/after"
    if [[ $prefix == */empty ]]; then
      expect_eq "left in an empty prefix" "$(cat "$scratch/after")" ""
    else
      diff -u "$scratch/before" "$scratch/after" >&2 || fail "the uninstall left another set of files than it found"
      if grep -rl varnop "$prefix" >&2; then fail "a file left behind names Varnop"; else echo "ok: nothing names Varnop"; fi
    fi
  done
}

# The exact list of installed files and their modes.
check_files() {
  local expected=$scratch/expected actual=$scratch/actual
  grep -v '^#' "$here/installed-files.txt" | sort >"$expected"
  (cd "$stage" && find . ! -type d -printf '%m %p\n' | LC_ALL=C sort) >"$actual"
  LC_ALL=C sort -o "$expected" "$expected"
  if ! diff -u "$expected" "$actual"; then fail "the installed files differ from installed-files.txt (- expected, + installed)"; fi
  echo "checked $(wc -l <"$actual") files"
}

# The one version of the build in every place that shows one.
check_version() {
  local version=$2 share=$stage/usr/share
  expect_eq "varnop-cli --version" "$("$stage/usr/bin/varnop-cli" --version | head -1)" "varnop-cli $version"
  expect_eq "metainfo release" "$(grep -o '<release version="[^"]*"' "$share/metainfo/$id.metainfo.xml" | head -1)" \
    "<release version=\"$version\""
  expect_eq "Debian changelog" "$(zcat "$share/doc/varnop/changelog.gz" | head -1 | cut -d' ' -f1-2)" "varnop ($version)"
  local page
  for page in varnop varnop-cli; do
    expect_eq "manual page $page" "$(zcat "$share/man/man1/$page.1.gz" | grep '^\.TH' | grep -o '"Varnop [^"]*"')" \
      "\"Varnop $version\""
  done
}

# desktop-file-validate has nothing to say, not even a hint; the icon and the
# program an entry names are installed.
check_desktop_entries() {
  local entry output program
  for entry in "$stage/usr/share/applications/"*.desktop; do
    output=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate failed on $entry"
    [[ -z $output ]] && echo "ok: $(basename "$entry") validates" || fail "$(basename "$entry"): $output"
    expect_eq "$(basename "$entry") icon" "$(sed -n 's/^Icon=//p' "$entry")" "$id"
    program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    [[ -x $stage/usr/bin/$program ]] || fail "$(basename "$entry") runs '$program', which is not installed"
  done
  [[ -f $stage/usr/share/applications/$id.desktop ]] || fail "no desktop entry named after the id $id"
  [[ -f $stage/usr/share/icons/hicolor/scalable/apps/$id.svg ]] || fail "no scalable icon named $id"
}

# appstreamcli on the metainfo alone and on the installed tree (which also
# finds the launchable desktop entry and the icon).
check_metainfo() {
  local output
  output=$(appstreamcli validate --no-net --explain "$stage/usr/share/metainfo/$id.metainfo.xml" 2>&1) ||
    fail "appstreamcli validate: $output"
  if grep -qE '^ *[EW]: ' <<<"$output"; then fail "appstreamcli validate: $output"; fi
  output=$(appstreamcli validate-tree --no-net --explain "$stage" 2>&1) || fail "appstreamcli validate-tree: $output"
  if grep -qE '^ *[EW]: ' <<<"$output"; then fail "appstreamcli validate-tree: $output"; fi
  echo "$output"
}

# mandoc's lint at every level and man-db's rendering find nothing to say;
# each page has the sections a reader looks for.
check_manual_pages() {
  local page output section
  for page in "$stage/usr/share/man/man1/"*.1.gz; do
    output=$(mandoc -Tlint -Wall "$page" 2>&1) || fail "mandoc -Tlint: $output"
    [[ -z $output ]] || fail "mandoc -Tlint $(basename "$page"): $output"
    output=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l $page failed"
    [[ -z $output ]] || fail "man -l $(basename "$page"): $output"
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "CHUNK NAMES" FILES "EXIT STATUS" DIAGNOSTICS EXAMPLES; do
      zcat "$page" | grep -qx "\.SH \"\?$section\"\?" || fail "$(basename "$page") has no section $section"
    done
    echo "ok: $(basename "$page")"
  done
}

# Runs xdg-mime with only the check's own data: the staged files and the
# freedesktop.org base types, in a database built from both. Nothing else of
# the system's /usr/share is read, so a Varnop installed there (or any other
# program's types and entries) changes nothing here.
xdg_mime() {
  env -u XDG_CURRENT_DESKTOP -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID -u DESKTOP_SESSION \
    XDG_DATA_HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_CONFIG_DIRS="$scratch/config" \
    XDG_DATA_DIRS="$scratch/data" xdg-mime "$@"
}

# The check's MIME database from the staged types, the base types beside them
# and whatever the check put into $scratch/data/mime/packages itself.
build_mime_database() {
  cp /usr/share/mime/packages/freedesktop.org.xml "$scratch/data/mime/packages/"
  XDG_DATA_DIRS="$scratch/data" update-mime-database "$scratch/data/mime"
}

# A name ending in .000 is a first chunk, whose default application is the
# join entry; a type another program declares for the same names wins.
check_mime_type() {
  mkdir -p "$scratch/home" "$scratch/config" "$scratch/data/mime/packages" "$scratch/files"
  cp -r "$stage/usr/share/applications" "$scratch/data/"
  cp "$stage/usr/share/mime/packages/"*.xml "$scratch/data/mime/packages/"
  build_mime_database
  update-desktop-database "$scratch/data/applications"
  head -c 3000 /dev/urandom >"$scratch/files/movie.avi.000"
  echo "plain text" >"$scratch/files/notes.txt"
  expect_eq "type of movie.avi.000" "$(xdg_mime query filetype "$scratch/files/movie.avi.000")" application/x-varnop-chunk
  expect_eq "type of notes.txt" "$(xdg_mime query filetype "$scratch/files/notes.txt")" text/plain
  expect_eq "default application" "$(xdg_mime query default application/x-varnop-chunk)" "$id.desktop"

  cat >"$scratch/data/mime/packages/other.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-other-program"><glob pattern="*.000"/></mime-type>
</mime-info>
XML
  build_mime_database
  expect_eq "type of movie.avi.000 beside another program's" \
    "$(xdg_mime query filetype "$scratch/files/movie.avi.000")" application/x-other-program
}

# Open With as GNOME Files, Nemo and pcmanfm read it (through GIO and the MIME
# caches): Varnop is the default for a first chunk only, offered among all
# applications for every other file, and named so that "Open With Varnop"
# reads well; no entry of it reads "Join with Varnop".
check_open_with() {
  mkdir -p "$scratch/home" "$scratch/config" "$scratch/data/mime/packages" "$scratch/data/applications"
  cp "$stage/usr/share/applications/"*.desktop "$scratch/data/applications/"
  cp "$stage/usr/share/mime/packages/"*.xml "$scratch/data/mime/packages/"
  # Another program that opens videos and text, as every desktop has one.
  cat >"$scratch/data/applications/viewer.desktop" <<'ENTRY'
[Desktop Entry]
Type=Application
Name=Viewer
Exec=true %f
MimeType=video/x-msvideo;text/plain;
ENTRY
  build_mime_database
  update-desktop-database "$scratch/data/applications"
  local lists
  lists=$(env -u XDG_CURRENT_DESKTOP PATH="$stage/usr/bin:$PATH" XDG_DATA_HOME="$scratch/home" \
    XDG_CONFIG_HOME="$scratch/config" XDG_CONFIG_DIRS="$scratch/config" XDG_DATA_DIRS="$scratch/data" \
    /usr/bin/python3 "$here/open_with.py" application/x-varnop-chunk video/x-msvideo text/plain application/pdf)
  echo "$lists"
  field() { grep "^$1 " <<<"$lists" | tr ' ' '\n' | sed -n "s/^$2=//p"; }
  expect_eq "default for a first chunk" "$(field application/x-varnop-chunk default)" "$id.desktop"
  expect_eq "recommended for a first chunk" "$(field application/x-varnop-chunk recommended)" "$id.desktop"
  expect_eq "default for a video" "$(field video/x-msvideo default)" viewer.desktop
  expect_eq "default for text" "$(field text/plain default)" viewer.desktop
  expect_eq "default for a type nobody opens" "$(field application/pdf default)" ""
  local type shown
  for type in application/x-varnop-chunk video/x-msvideo application/pdf; do
    shown="|$(field "$type" shown)|"
    [[ $shown == *"|Varnop|"* ]] && echo "ok: Varnop offered for $type" || fail "Varnop is not offered for $type"
    [[ $shown != *"Join with Varnop"* ]] || fail "Join with Varnop is offered in Open With for $type"
  done
}

# What completion offers for a command line typed up to its end.
completions() {
  bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    cd "$2"
    COMP_LINE=$3 COMP_POINT=${#3}
    read -ra COMP_WORDS <<<"$3"
    [[ $3 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _varnop_cli varnop-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd " "
  ' completion "$stage/usr/share/bash-completion/completions/varnop-cli" "$scratch/files" "$1"
}

check_completion() {
  mkdir -p "$scratch/files/folder"
  touch "$scratch/files/"{movie.avi,movie.avi.000,movie.avi.001,movie.avi.sha256,notes.txt,-dash}
  local line expected
  while IFS='|' read -r line expected; do
    expect_eq "completion of '$line'" "$(completions "$line")" "$expected"
  done <<'CASES'
varnop-cli |check repair slice unslice
varnop-cli ch|check
varnop-cli check --|--help --quiet --start --status --version
varnop-cli check |folder movie.avi.000 movie.avi.001 movie.avi.sha256
varnop-cli --|--help --version
varnop-cli un|unslice
varnop-cli slice --|--bytes --checksum --delete --help --name --no-progress --number --progress --recovery --size --start --target-directory --version
varnop-cli unslice --|--allow-unequal --delete --help --no-progress --progress --start --stdout --target-directory --version
varnop-cli slice |-dash folder movie.avi movie.avi.000 movie.avi.001 movie.avi.sha256 notes.txt
varnop-cli slice --delete mo|movie.avi movie.avi.000 movie.avi.001 movie.avi.sha256
varnop-cli unslice |folder movie.avi.000 movie.avi.001
varnop-cli slice --size |
varnop-cli slice --bytes |
varnop-cli slice -t |folder
varnop-cli unslice --target-directory |folder
varnop-cli slice -- -|-dash
varnop-cli repair --|--help --no-progress --progress --start --version
varnop-cli repair |folder movie.avi.000 movie.avi.001
varnop-cli slice --recovery |
CASES
}

# --- the Exec lines, run on an X server of this check's own --------------

start_server() {
  if ! start_xvfb "$scratch"; then
    fail "Xvfb gave no display: $(cat "$scratch/xvfb.log")"
    exit 1
  fi
  cleanups+=("kill $xvfb_pid; wait $xvfb_pid 2>/dev/null")
  display=$xvfb_display
}

# The environment of a desktop session on that server, with the staged tree installed.
session() {
  session_env=(DISPLAY="$display" QT_QPA_PLATFORM=xcb LC_ALL=C XDG_RUNTIME_DIR="$scratch"
    XDG_CONFIG_HOME="$scratch/config" XDG_DATA_DIRS="$stage/usr/share:/usr/share" PATH="$stage/usr/bin:$PATH")
}

in_session() { env "${session_env[@]}" "$@"; }

# The Exec value of a group of an installed file.
exec_line() {
  awk -v group="[$2]" '/^\[/ { inside = ($0 == group) } inside && /^Exec=/ { sub(/^Exec=/, ""); print; exit }' "$1"
}

# Starts an Exec line as a launcher does, with FILE for its field code (none
# when FILE is empty); the program's pid in $program.
launch() {
  local line=$1 file=$2 word
  [[ $line =~ ^varnop(\ /[su])?\ %[fF]$ ]] || { fail "unexpected Exec line '$line'"; return 1; }
  local argv=()
  for word in $line; do
    if [[ $word == %[fF] ]]; then
      [[ -n $file ]] && argv+=("$file")
    else
      argv+=("$word")
    fi
  done
  expect_eq "program of '$line'" "$(in_session sh -c 'command -v varnop')" "$stage/usr/bin/varnop"
  env --chdir="$scratch/files" "${session_env[@]}" "${argv[@]}" >>"$scratch/program.log" 2>&1 &
  program=$!
  cleanups+=("kill $program 2>/dev/null")
}

# Keys for the program's window, once it shows.
keys() {
  local window
  window=$(in_session timeout 15 xdotool search --sync --onlyvisible --name '^Varnop$' | head -1)
  [[ -n $window ]] || { fail "no window showed"; return 1; }
  in_session xdotool windowfocus --sync "$window"
  in_session xdotool "$@"
}

wait_for() {
  for _ in $(seq 100); do
    eval "$1" && return 0
    sleep 0.1
  done
  fail "timed out waiting for: $1"
  return 1
}

# OK on the "Progress" page, which has the focus once the work is done, ends the program.
press_ok_and_expect_the_end() {
  in_session xdotool key space
  if wait_for "! kill -0 $program 2>/dev/null"; then
    local code=0
    wait "$program" || code=$?
    expect_eq "exit code" "$code" 0
  fi
}

# The files of a slice of a 3,000,000-byte file in the default chunks of 1.35 MB.
sliced() {
  [[ $(stat -c %s "$1.000" 2>/dev/null) == 1415578 && $(stat -c %s "$1.001" 2>/dev/null) == 1415578 &&
    $(stat -c %s "$1.002" 2>/dev/null) == 168844 ]]
}

# Slice: the file given to the Exec line is on the Slice tab: Tab 4 times
# reaches the Slice button, which writes its chunks.
expect_slice_of() {
  local entry=$1 group=$2 name=$3
  echo "-- $(basename "$entry") [$group] with $name"
  head -c 3000000 /dev/urandom >"$scratch/files/$name"
  launch "$(exec_line "$entry" "$group")" "$scratch/files/$name" || return
  keys key --delay 40 Tab Tab Tab Tab space || return
  wait_for "sliced '$scratch/files/$name'" && echo "ok: sliced into 3 chunks"
  press_ok_and_expect_the_end
  rm -f "$scratch/files/$name"*
}

# Unslice: the chunk given is on the Unslice tab: Tab 3 times reaches the
# Unslice button, which joins the series back.
expect_join_of() {
  local entry=$1 group=$2 name=$3
  echo "-- $(basename "$entry") [$group] with $name.000"
  head -c 3000000 /dev/urandom >"$scratch/original"
  cp "$scratch/original" "$scratch/files/$name"
  "$stage/usr/bin/varnop-cli" slice "$scratch/files/$name" && rm "$scratch/files/$name"
  launch "$(exec_line "$entry" "$group")" "$scratch/files/$name.000" || return
  keys key --delay 40 Tab Tab Tab space || return
  wait_for "cmp -s '$scratch/original' '$scratch/files/$name'" && echo "ok: joined back"
  press_ok_and_expect_the_end
  rm -f "$scratch/files/$name"*
}

check_exec_lines() {
  mkdir -p "$scratch/files" "$scratch/config"
  start_server
  session
  local share=$stage/usr/share
  # Started from the menu: an empty Slice tab; a path typed at its end is the whole path.
  echo "-- $id.desktop from the menu"
  head -c 3000000 /dev/urandom >"$scratch/files/typed.bin"
  if launch "$(exec_line "$share/applications/$id.desktop" "Desktop Entry")" "" &&
    keys key --delay 40 Tab End type --delay 20 "$scratch/files/typed.bin"; then
    in_session xdotool key --delay 40 Tab Tab Tab space
    wait_for "sliced '$scratch/files/typed.bin'" && echo "ok: empty Slice tab, sliced the typed path"
    press_ok_and_expect_the_end
  fi
  expect_slice_of "$share/applications/$id.desktop" "Desktop Entry" "holiday movie.avi"
  expect_join_of "$share/applications/$id.desktop" "Desktop Entry" "holiday movie.avi"
  expect_slice_of "$share/kio/servicemenus/$id.slice.desktop" "Desktop Action slice" "disk.img"
  expect_join_of "$share/kio/servicemenus/$id.join.desktop" "Desktop Action join" "disk.img"
  expect_slice_of "$share/nemo/actions/varnop-slice.nemo_action" "Nemo Action" "report.doc"
  expect_join_of "$share/nemo/actions/varnop-join.nemo_action" "Nemo Action" "report.doc"
}

check=${1:?which check}
stage=${2:?the staging folder}
shift
"check_${check//-/_}" "$@"
if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
