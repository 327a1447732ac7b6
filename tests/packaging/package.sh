#!/usr/bin/env bash
# The installation's files and the Debian package, checked with Debian's
# own tools:
#   package.sh build BUILD_DIR            builds the .deb with CPack into
#                                         BUILD_DIR/package and extracts it
#                                         into BUILD_DIR/package/root
#   package.sh lintian BUILD_DIR          lintian finds nothing to say
#   package.sh contents BUILD_DIR         the control fields and the files
#   package.sh desktop-entry FILE         desktop-file-validate
#   package.sh metainfo FILE              appstreamcli validate --no-net
#   package.sh readme SOURCE_DIR BUILD_DIR  the README's package and install
#                                         commands, as README.md writes
#                                         them, on a fresh copy of the
#                                         sources in BUILD_DIR/readme
set -euo pipefail
mode=$1
target=$2

the_deb() {
  local debs=("$target"/package/vitrine_*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "not one package in $target/package: ${debs[*]}" >&2; exit 1; }
  echo "${debs[0]}"
}

case $mode in
build)
  rm -rf "$target/package"
  cpack --config "$target/CPackConfig.cmake" -B "$target/package" -G DEB >/dev/null
  deb=$(the_deb)
  dpkg-deb -x "$deb" "$target/package/root"
  echo "built and extracted $deb"
  ;;
lintian)
  deb=$(the_deb)
  # Every tag at every level, overrides kept to those the package's
  # lintian-overrides explains; an error or a warning fails.
  rc=0
  out=$(lintian --info --pedantic --display-experimental --fail-on error,warning "$deb" 2>&1) || rc=$?
  out=$(grep -v '^running with root privileges is not recommended!$' <<<"$out" || true)
  if [ $rc -ne 0 ] || [ -n "$out" ]; then echo "$out"; exit 1; fi
  ;;
contents)
  deb=$(the_deb)
  fail() { echo "contents: $*" >&2; exit 1; }
  case $(basename "$deb") in vitrine_1.0.0.1-1_*.deb) ;; *) fail "file name $(basename "$deb")" ;; esac
  [ "$(dpkg-deb -f "$deb" Section)" = graphics ] || fail "section"
  [ "$(dpkg-deb -f "$deb" Recommends)" = "xdg-utils, qt6-wayland" ] || fail "recommends"
  [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "maintainer"
  depends=$(dpkg-deb -f "$deb" Depends)
  # From the libraries the program and its modules really link.
  for library in libqt6widgets6 libqt6gui6 libxcb1 libxcb-shm0 libxcb-composite0 libjpeg62-turbo libchm1; do
    grep -q "\b$library\b" <<<"$depends" || fail "no $library in Depends: $depends"
  done
  expected="./usr/bin/vitrine
./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/vitrine/hhctrl.so
./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/vitrine/vitrine-help-reader
./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/vitrine/vitrine-kwin.so
./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/vitrine/vitrine-session-probe
./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/vitrine/vitrine-window.so
./usr/share/applications/org.example.vitrine.desktop
./usr/share/doc/vitrine/changelog.Debian.gz
./usr/share/doc/vitrine/copyright
./usr/share/icons/hicolor/128x128/apps/vitrine.png
./usr/share/icons/hicolor/16x16/apps/vitrine.png
./usr/share/icons/hicolor/22x22/apps/vitrine.png
./usr/share/icons/hicolor/24x24/apps/vitrine.png
./usr/share/icons/hicolor/256x256/apps/vitrine.png
./usr/share/icons/hicolor/32x32/apps/vitrine.png
./usr/share/icons/hicolor/48x48/apps/vitrine.png
./usr/share/icons/hicolor/64x64/apps/vitrine.png
./usr/share/icons/hicolor/scalable/apps/vitrine.svg
./usr/share/lintian/overrides/vitrine
./usr/share/man/man1/vitrine.1.gz
./usr/share/metainfo/org.example.vitrine.metainfo.xml
./usr/share/vitrine/Vitrine.chm"
  files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort)
  [ "$files" = "$expected" ] || fail "files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$files") || true)"
  root="$target/package/root"
  # No maintainer scripts: nothing of the package is left registered once
  # it is removed.
  scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -v -x -e './' -e './control' -e './md5sums' || true)
  [ -z "$scripts" ] || fail "control files beyond control and md5sums: $scripts"
  # The menu's entry names the installed program by its path, as KWin
  # matches it to grant the window pictures the entry asks for.
  entry="$root/usr/share/applications/org.example.vitrine.desktop"
  grep -qx 'Exec=/usr/bin/vitrine' "$entry" || fail "the desktop entry's Exec: $(grep '^Exec=' "$entry")"
  grep -qx 'X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2' "$entry" ||
    fail "the desktop entry grants no window pictures"
  "$0" desktop-entry "$entry" || fail "the installed desktop entry is not valid"
  # Each PNG is the size its folder names.
  for png in "$root"/usr/share/icons/hicolor/*x*/apps/vitrine.png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    [ "$(identify -format '%wx%h' "$png")" = "$size" ] || fail "$png is not $size"
  done
  # The manual page reads without a warning from man.
  warnings=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/vitrine.1.gz" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "man: $warnings"
  ;;
desktop-entry)
  # Categories name both Graphics and Utility, two main categories: the
  # validator's hint about that is the one line it may print.
  out=$(desktop-file-validate "$target" 2>&1) || { echo "$out"; exit 1; }
  rest=$(grep -v 'hint: value "Graphics;Utility;" for key "Categories" in group "Desktop Entry" contains more than one main category' <<<"$out" || true)
  if [ -n "$rest" ]; then echo "$rest"; exit 1; fi
  ;;
metainfo)
  out=$(appstreamcli validate --no-net --pedantic --explain "$target" 2>&1) || { echo "$out"; exit 1; }
  [ "$out" = "✔ Validation was successful." ] || { echo "$out"; exit 1; }
  ;;
readme)
  source_dir=$target
  build_dir=$3
  readme="$source_dir/README.md"
  fail() { echo "readme: $*" >&2; exit 1; }
  # The Installing section's indented command lines, in order: building the
  # package, then installing it.
  mapfile -t commands < <(awk '/^## /{inside = ($0 == "## Installing")} inside && /^    [^ ]/{sub(/^    /, ""); print}' "$readme")
  [ ${#commands[@]} -eq 2 ] || fail "not two commands in Installing: ${commands[*]}"
  build_command=${commands[0]}
  install_command=${commands[1]}
  [[ $install_command == "sudo apt-get install ./"* ]] || fail "not an apt-get install of a file: $install_command"

  # What a clone has: the files git keeps, without any build; the whole
  # tree less build/ where the sources are no git work tree.
  copy="$build_dir/readme/src"
  rm -rf "$build_dir/readme"
  mkdir -p "$copy"
  if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
      tar --null --ignore-failed-read -T - -cf -) | tar -xf - -C "$copy"
  else
    (cd "$source_dir" && tar --exclude=./build -cf - .) | tar -xf - -C "$copy"
  fi
  [ ! -e "$copy/build" ] || fail "the copy has a build folder"

  echo "readme: running: $build_command"
  (cd "$copy" && bash -euo pipefail -c "$build_command") || fail "failed: $build_command"
  # The file the install command names: exactly one package, the one made.
  deb_pattern=${install_command#sudo apt-get install ./}
  debs=("$copy"/$deb_pattern)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "$install_command names no one package: ${debs[*]}"
  [ "$(dpkg-deb -f "${debs[0]}" Package)" = vitrine ] || fail "${debs[0]} is not the vitrine package"
  dpkg-deb -x "${debs[0]}" "$build_dir/readme/root"
  "$build_dir/readme/root/usr/bin/vitrine" --version | grep -q '^vitrine ' || fail "the packaged program does not run"

  # The install into a prefix of one's own, on the build the package came
  # from.
  install_template=$(grep -o '`cmake --install build/<preset> --prefix <folder>`' "$readme" | tr -d '`') ||
    fail "no cmake --install command"
  prefix="$build_dir/readme/prefix"
  install_command=${install_template/<preset>/program}
  install_command=${install_command/<folder>/$prefix}
  (cd "$copy" && $install_command >/dev/null) || fail "failed: $install_command"
  for file in bin/vitrine share/vitrine/Vitrine.chm share/man/man1/vitrine.1.gz; do
    [ -f "$prefix/$file" ] || fail "$install_command installed no $file"
  done
  grep -qx "Exec=$prefix/bin/vitrine" "$prefix/share/applications/org.example.vitrine.desktop" ||
    fail "$install_command installed a desktop entry whose Exec is not $prefix/bin/vitrine"
  compgen -G "$prefix/lib/*/vitrine/hhctrl.so" >/dev/null || compgen -G "$prefix/lib/vitrine/hhctrl.so" >/dev/null ||
    fail "$install_command installed no help module"
  rm -rf "$build_dir/readme"
  echo "readme: $build_command made ${debs[0]##*/}; $install_template installs"
  ;;
*)
  echo "package.sh: unknown mode $mode" >&2
  exit 2
  ;;
esac
