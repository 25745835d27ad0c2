#!/usr/bin/env bash
# package_test.sh BUILD_DIR HARDENED VERSION
set -uo pipefail
build=$1 hardened=$2 version=$3

skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }
for tool in cpack dpkg dpkg-deb lintian appstreamcli; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup installs it)"
done
[[ "$hardened" == ON ]] ||
    skip "this build does not use the flags of dpkg-buildflags (a Debug, sanitizer or fuzzer build, or no dpkg-buildflags)"

WORK=$(mktemp -d)
manifest="$build/install_manifest.txt"
saved=""
if [[ -e "$manifest" ]]; then # a real install of this build: its manifest comes back after
    saved="$WORK/install_manifest.saved"
    cp -p "$manifest" "$saved"
fi
cleanup() {
    if [[ -n "$saved" ]]; then cp -p "$saved" "$manifest"; else rm -f "$manifest"; fi
    rm -rf "$WORK"
}
trap cleanup EXIT

# --- cmake --install into a private DESTDIR, then the uninstall target ----------------------
stage="$WORK/destdir"
DESTDIR="$stage" cmake --install "$build" >"$WORK/install.log" 2>&1 ||
    { cat "$WORK/install.log"; fail "cmake --install"; }
prefix=$(head -n1 "$manifest" | sed 's|/bin/brindle-cli$||')
for f in bin/brindle bin/brindle-cli share/man/man1/brindle.1.gz share/man/man1/brindle-cli.1.gz \
    share/applications/brindle.desktop share/icons/hicolor/scalable/apps/brindle.svg \
    share/metainfo/invalid.quarrow.brindle.metainfo.xml share/doc/brindle/copyright \
    share/brindle/schema/show.json share/brindle/schema/list.json \
    share/brindle/schema/same.json share/brindle/schema/check.json \
    share/bash-completion/completions/brindle-cli; do
    [[ -f "$stage$prefix/$f" ]] || fail "cmake --install did not put $prefix/$f in place"
done
cp -p "$manifest" "$WORK/manifest.ours"

# --- the packages ---------------------------------------------------------------------------
cpack --config "$build/CPackConfig.cmake" -B "$WORK/deb" >"$WORK/cpack.log" 2>&1 ||
    { cat "$WORK/cpack.log"; fail "cpack"; }
cmp -s "$manifest" "$WORK/manifest.ours" || fail "the package build replaced the install manifest"
gui="$WORK/deb/brindle_${version}_$(dpkg --print-architecture).deb"
cli="$WORK/deb/brindle-cli_${version}_$(dpkg --print-architecture).deb"
[[ -f "$gui" && -f "$cli" ]] || fail "cpack made $(ls "$WORK/deb")"

cli_depends=$(dpkg-deb -f "$cli" Depends)
gui_depends=$(dpkg-deb -f "$gui" Depends)
echo "brindle-cli Depends: $cli_depends"
echo "brindle Depends: $gui_depends"
[[ "$cli_depends" == *libc6* ]] || fail "brindle-cli depends on no C library: $cli_depends"
[[ "$cli_depends" != *qt* && "$cli_depends" != *libgl* && "$cli_depends" != *libx* ]] ||
    fail "brindle-cli depends on a desktop library"
[[ "$gui_depends" == *libqt6widgets6* ]] || fail "brindle does not depend on Qt Widgets"
dpkg-deb -c "$cli" | grep -q -E 'applications|icons|metainfo|/brindle$' &&
    fail "brindle-cli holds a part of the desktop program"

# Every tag lintian has fails the test, down to the pedantic and informational ones and the
# experimental ones, where the hardening tags are.
lintian --pedantic --info --display-experimental --fail-on error,warning,info,pedantic,experimental \
    "$gui" "$cli" \
    >"$WORK/lintian.log" 2>&1
status=$?
grep -v 'running with root privileges' "$WORK/lintian.log"
[[ $status -eq 0 ]] || fail "lintian reported the tags above"

root="$WORK/root"
mkdir -p "$root"
dpkg-deb -x "$gui" "$root"
metainfo="$root/usr/share/metainfo/invalid.quarrow.brindle.metainfo.xml"
appstreamcli validate --pedantic --no-net "$metainfo" >"$WORK/appstream.log" 2>&1
status=$?
cat "$WORK/appstream.log"
[[ $status -eq 0 ]] || fail "appstreamcli validate"
grep -E '^ *[EWP]: ' "$WORK/appstream.log" && fail "appstreamcli has a warning or a pedantic hint"
grep -q '<launchable type="desktop-id">brindle.desktop</launchable>' "$metainfo" &&
    [[ -f "$root/usr/share/applications/brindle.desktop" ]] || fail "the launchable is not installed"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/usr/share/applications/brindle.desktop" || fail "desktop entry"
fi
grep -q '^Exec=brindle$' "$root/usr/share/applications/brindle.desktop" &&
    grep -q '^Icon=brindle$' "$root/usr/share/applications/brindle.desktop" || fail "Exec or Icon"
rm -rf "$root"

# --- installed and removed by dpkg, in a root of its own ------------------------------------
# Where not root, dpkg can still unpack into a root we own; the dependencies are the
# host's, which this private database does not know of.
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg_root=(dpkg --root="$root" --force-depends --force-not-root --log=/dev/null)
"${dpkg_root[@]}" -i "$cli" "$gui" >"$WORK/dpkg.log" 2>&1 ||
    { cat "$WORK/dpkg.log"; fail "dpkg -i"; }
for f in usr/bin/brindle usr/bin/brindle-cli usr/share/doc/brindle/copyright \
    usr/share/doc/brindle-cli/changelog.gz usr/share/man/man1/brindle-cli.1.gz \
    usr/share/brindle/schema/check.json usr/share/bash-completion/completions/brindle-cli; do
    [[ -f "$root/$f" ]] || fail "the installed packages lack /$f"
done
"$root/usr/bin/brindle-cli" --help >/dev/null || fail "the installed brindle-cli does not run"
[[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/brindle" --version)" == "brindle $version" ]] ||
    fail "the installed brindle does not run"
zcat "$root/usr/share/man/man1/brindle-cli.1.gz" | grep -q '^\.TH ' ||
    fail "the manual page of brindle-cli is no page of its own"
"${dpkg_root[@]}" --purge brindle brindle-cli >>"$WORK/dpkg.log" 2>&1 ||
    { cat "$WORK/dpkg.log"; fail "dpkg --purge"; }
left=$(cd "$root" && find . -path ./var/lib/dpkg -prune -o ! -type d -print)
[[ -z "$left" ]] || fail "left after removing the packages: $left"

# --- the uninstall target takes back the cmake --install ------------------------------------
DESTDIR="$stage" cmake --build "$build" --target uninstall >"$WORK/uninstall.log" 2>&1 ||
    { cat "$WORK/uninstall.log"; fail "the uninstall target"; }
left=$(cd "$stage" && find . ! -type d)
[[ -z "$left" ]] || fail "left after the uninstall target: $left"
[[ ! -e "$stage$prefix/share/doc/brindle" ]] || fail "the documentation directory stayed"
[[ ! -e "$manifest" ]] || fail "the manifest of an undone install stayed"
echo "packages and uninstall: passed"
