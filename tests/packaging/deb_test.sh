#!/usr/bin/env bash
# Builds the three Debian packages from a Release build of their own (scripts/package, in a
# temporary folder), checks them with lintian, checks that the command line's package pulls in
# nothing of a desktop, unpacks the programs' packages into a temporary root and runs the
# programs from there (the window through its desktop entry's Exec command), installs and purges
# the packages with dpkg when run as root on a machine that has none of them, and builds the
# example in examples/ against the library installed into a temporary prefix, with CMake and
# with pkg-config. TORVANE_PACKAGE_BUILD_DIR names a Release build folder to reuse instead.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

build=${TORVANE_PACKAGE_BUILD_DIR:-$tmp/build}
"$source_dir/scripts/package" "$build" >"$tmp/package.log" 2>&1 || {
  tail -50 "$tmp/package.log"; fail "scripts/package"; }
cli_deb=$(ls "$build"/torvane_*.deb)
window_deb=$(ls "$build"/torvaneguard_*.deb)
library_deb=$(ls "$build"/libtorvanexml-dev_*.deb)
version=$(dpkg-deb -f "$cli_deb" Version)

# lintian: no errors and no warnings; its other findings are shown.
lintian "$cli_deb" "$window_deb" "$library_deb" 2>&1 | grep -v 'running with root privileges' \
  | tee "$tmp/lintian.log" || true
! grep -q '^[EW]:' "$tmp/lintian.log" || fail "lintian reports errors or warnings"

# The packages' dependencies: names of packages, one a line.
depends_of() { dpkg-deb -f "$1" Depends | tr ',' '\n' | awk 'NF {print $1}'; }
# Every dependency is a Debian package this machine has installed (shlibdeps found real ones).
for deb in "$cli_deb" "$window_deb"; do
  for name in $(depends_of "$deb"); do
    [ "$name" = torvane ] && continue
    dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed' \
      || fail "dependency $name of $deb is not an installed Debian package"
  done
done
depends_of "$window_deb" | grep -qx libqt6widgets6 || fail "the window has no Qt dependency"
dpkg-deb -f "$window_deb" Depends | grep -q "torvane (= $version)" \
  || fail "the window does not depend on torvane $version"
# What installing the command line would pull into a fresh root: everything its dependencies
# need in turn, and nothing of a desktop.
# shellcheck disable=SC2046  # the names are words
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
  --no-replaces --no-enhances $(depends_of "$cli_deb") 2>/dev/null \
  | grep -v '^ ' | sort -u >"$tmp/cli-closure.txt"
[ -s "$tmp/cli-closure.txt" ] || fail "no dependencies found for torvane"
if grep -E '^(libqt|qt6|libgtk|libx11|libwayland|libgl|fonts-|libfontconfig)' \
  "$tmp/cli-closure.txt"; then
  fail "torvane pulls in desktop packages"
fi

root=$tmp/root
for deb in "$cli_deb" "$window_deb"; do dpkg-deb -x "$deb" "$root"; done
# Each package holds its own program and man page.
dpkg-deb -c "$cli_deb" | grep -q '/usr/share/man/man1/torvane.1.gz' || fail "torvane's man page"
! dpkg-deb -c "$cli_deb" | grep -q 'TorvaneGuard' || fail "the window is in torvane's package"
! dpkg-deb -c "$window_deb" | grep -q 'bin/torvane$' || fail "torvane is in the window's package"
bin=$root/usr/bin
share=$root/usr/share
[ "$("$bin/torvane" --version)" = "torvane $version" ] || fail "torvane --version"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin/TorvaneGuard" --version \
  | grep -qx 'TorvaneGuard [0-9.]*' || fail "TorvaneGuard --version"

desktop=$share/applications/org.torvaneguard.TorvaneGuard.desktop
[ -z "$(desktop-file-validate "$desktop" 2>&1)" ] || fail "$(desktop-file-validate "$desktop" 2>&1)"
appstreamcli validate --no-net "$share/metainfo/org.torvaneguard.TorvaneGuard.metainfo.xml" \
  >"$tmp/appstream.log" 2>&1 || { cat "$tmp/appstream.log"; fail "appstreamcli validate"; }
for size in 16 22 24 32 48 64 128 256; do
  png=$share/icons/hicolor/${size}x${size}/apps/torvaneguard.png
  file "$png" | grep -q "PNG image data, $size x $size" || fail "icon $png"
done
for page in torvane TorvaneGuard; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$share/man/man1/$page.1.gz" 2>&1 \
    >/dev/null)
  [ -z "$warnings" ] || fail "man page $page: $warnings"
done

# A sample configuration, and a pair sealed from it by the unpacked torvane.
cat >"$tmp/app.xml" <<'XML'
<?xml version="1.0"?>
<settings><config file="x" password="y"/><server host="example.org" port="8080" secure="true"
timeout="2.5"/></settings>
XML
echo 'sample-password' | "$bin/torvane" seal --password-stdin -o "$tmp/pair" "$tmp/app.xml" \
  2>/dev/null

# The window starts from the desktop entry's command with a file; it is still running when
# timeout ends it (exit status 124).
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ "$exec_line" = "TorvaneGuard %f" ] || fail "Exec=$exec_line"
status=0
PATH=$bin:$PATH QT_QPA_PLATFORM=offscreen timeout 5 ${exec_line/\%f/"$tmp/app.xml"} \
  >"$tmp/window.log" 2>&1 || status=$?
[ "$status" -eq 124 ] || { cat "$tmp/window.log"; fail "the window ended with $status"; }

# The library from a temporary prefix: the example with find_package and with pkg-config.
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" --component library >/dev/null
cmake -S "$source_dir/examples" -B "$tmp/example" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  >/dev/null
cmake --build "$tmp/example" >/dev/null
pc_dir=$(dirname "$(find "$prefix" -name torvanexml.pc)")
# shellcheck disable=SC2046  # the flags are words
g++ -std=c++20 -o "$tmp/config_walk_pc" "$source_dir/examples/config_walk.cpp" \
  $(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags --libs torvanexml)

expected_walk='settings
  config file="x" password="y"
  server host="example.org" port="8080" secure="true" timeout="2.5"
port 8080, secure 1, timeout 2.5'
for example in "$tmp/example/config_walk" "$tmp/config_walk_pc"; do
  "$example" "$tmp/app.xml" >"$tmp/walk.out"
  [ "$(head -4 "$tmp/walk.out")" = "$expected_walk" ] || { cat "$tmp/walk.out"; fail "$example"; }
  grep -q 'port="8081"' "$tmp/walk.out" || fail "$example did not write the changed port"
  # The pair holds the XML without the config element's attributes.
  "$example" --protected "$tmp/pair" >"$tmp/walk.out"
  grep -qx '  config' "$tmp/walk.out" || { cat "$tmp/walk.out"; fail "$example --protected"; }
  grep -q '^port 8080, secure 1' "$tmp/walk.out" || fail "$example --protected: typed attributes"
  status=0
  "$example" --protected "$tmp/nowhere" 2>"$tmp/walk.err" || status=$?
  [ "$status" -eq 1 ] && grep -q '^config_walk: ' "$tmp/walk.err" \
    || fail "$example on a missing pair: $status $(cat "$tmp/walk.err")"
done
# The installed library's pkg-config flags name the prefix plainly.
[ "$(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags-only-I torvanexml | awk '{print $1}')" = \
  "-I$prefix/include/torvane" ] || fail "pkg-config --cflags: $(PKG_CONFIG_PATH=$pc_dir \
  pkg-config --cflags torvanexml)"
pc_in_package=$(dpkg-deb --fsys-tarfile "$library_deb" | tar -xO --wildcards '*/torvanexml.pc')
grep -qx 'prefix=/usr' <<<"$pc_in_package" || fail "the packaged .pc file: $pc_in_package"

# Installed and purged with dpkg, when this is root on a machine without them: every file goes
# with its package.
if [ "$(id -u)" -eq 0 ] && ! dpkg-query -W torvane torvaneguard libtorvanexml-dev >/dev/null 2>&1
then
  dpkg -i "$cli_deb" "$window_deb" "$library_deb" >"$tmp/dpkg.log" 2>&1 \
    || { cat "$tmp/dpkg.log"; fail "dpkg -i"; }
  files=$(dpkg -L torvane torvaneguard libtorvanexml-dev | sort -u)
  status=0
  [ "$(/usr/bin/torvane --version)" = "torvane $version" ] || status=1
  dpkg --purge torvaneguard libtorvanexml-dev torvane >>"$tmp/dpkg.log" 2>&1 || status=2
  [ "$status" -eq 0 ] || { cat "$tmp/dpkg.log"; fail "installed packages ($status)"; }
  for file in $files; do
    [ -d "$file" ] || [ ! -e "$file" ] || fail "$file stayed after the purge"
  done
else
  echo "not installed with dpkg: not root, or the packages are installed already"
fi
echo "packages: $(basename "$cli_deb") $(basename "$window_deb") $(basename "$library_deb")"
