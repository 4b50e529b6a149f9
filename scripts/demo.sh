#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The demo: builds both architectures, then in a throwaway Wine prefix lays
# out a sample release tree, runs CreateMenuShortcuts.exe, shows the links it
# made (read back from the files), runs RemoveMenuShortcuts.exe and shows
# that the links and their folders are gone while everything else stays.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$repo"

arch=${DEMO_ARCH:-x86_64}
case "$arch" in
    x86_64) loader=/usr/lib/wine/wine64 ;;
    i686) loader=/usr/lib/wine/wine ;;
    *) echo "DEMO_ARCH must be i686 or x86_64" >&2; exit 2 ;;
esac
bin="$repo/build/$arch/bin"

# The same fresh prefix as a test run makes, in a folder of its own.
run_dir=$(mktemp -d "${TMPDIR:-/tmp}/kzm-demo.XXXXXX")
. "$repo/cmake/wine-env"
wine_env_for_run "$run_dir"
# Derived from the checkout's template, as the test prefixes are.
export INSTALLSUPPORT_WINE_TEMPLATE="$repo/build/wine-template"
cleanup() {
    "$repo/cmake/wine-prefix" stop "$run_dir" "$loader"
    rm -rf "$run_dir"
}
trap cleanup EXIT
echo "== a throwaway Wine prefix in $run_dir"
"$repo/cmake/wine-prefix" start "$run_dir" "$loader"

drive_c="$WINEPREFIX/drive_c"
root_win='C:\Quorl\Release 18'
root="$drive_c/Quorl/Release 18"
programs_dir="$root/KZM/bin/tools/setup"
mkdir -p "$root/commonfiles/globalsettings" "$programs_dir"
cat >"$root/commonfiles/globalsettings/relinfo.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<release>
  <startMenu startMenuFolderName="Quorl 18" startMenuShortcutAppendRevision="18.1"/>
</release>
XML
cp "$bin/CreateMenuShortcuts.exe" "$bin/RemoveMenuShortcuts.exe" "$programs_dir/"
setup_win="$root_win\\KZM\\bin\\tools\\setup"
start_menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"

echo "== release root: $root_win"
echo "   settings:     $root_win\\commonfiles\\globalsettings\\relinfo.xml"
sed 's/^/     | /' "$root/commonfiles/globalsettings/relinfo.xml"
echo "   programs:     $setup_win (four levels below the root)"

# Something that belongs to someone else, to show that it survives.
mkdir -p "$start_menu/Other Tools"
printf 'not ours' >"$start_menu/Other Tools/Other.lnk"

show_tree() {
    (cd "$start_menu" && find "Quorl 18" "Other Tools" 2>/dev/null | sort | sed 's|^|   Programs/|') || true
}

echo
echo "== CreateMenuShortcuts.exe ($arch)"
"$loader" "$setup_win\\CreateMenuShortcuts.exe"
echo "   exit code $?"
show_tree
links=()
while IFS= read -r -d '' link; do
    links+=("$("$loader" winepath -w "$link" 2>/dev/null)")
done < <(find "$start_menu/Quorl 18/KZM" -name '*.lnk' -print0 | sort -z)
echo
"$loader" "$bin/lnk_dump.exe" "${links[@]}" | sed 's/^/   /'

echo
echo "== RemoveMenuShortcuts.exe ($arch)"
"$loader" "$setup_win\\RemoveMenuShortcuts.exe"
echo "   exit code $?"
show_tree
if [ -e "$start_menu/Quorl 18" ] || [ ! -e "$start_menu/Other Tools/Other.lnk" ]; then
    echo "   unexpected: see the listing above" >&2
    exit 1
fi
echo "   the two links, Quorl 18\\KZM and Quorl 18 are gone; Other Tools stays."
