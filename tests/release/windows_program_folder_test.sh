#!/usr/bin/env bash
# Checks the executables of the Windows program folder as they ship: each is a program of the GUI
# subsystem (no console window opens with it); its resource directory, as objdump reads it, holds
# exactly the icon images 30001 and 30002, icon group 1 and version information 1, in US English;
# those resources, taken out of the executable by the MinGW resource compiler, pass the checks the
# compiled resource scripts pass (WindowsResources_test.cpp, built here for this machine); and it
# carries no debug sections but a link to its debug file, whose checksum matches.
#
# Usage: windows_program_folder_test.sh <source-folder> <program-folder> <debug-folder> <asset-folder>
set -euo pipefail
source=$1 folder=$2 debug=$3 assets=$4
fail() {
  echo "windows_program_folder_test: $*" >&2
  exit 1
}
say() { echo "windows_program_folder_test: $*"; }
triplet=x86_64-w64-mingw32
for tool in $triplet-objdump $triplet-objcopy $triplet-windres g++ python3; do
  command -v $tool >/dev/null || fail "$tool not found (see scripts/setup.sh)"
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for program in vantorix3 kestrom; do
  exe=$folder/$program.exe
  [ -f "$exe" ] || fail "$exe is missing"
  $triplet-objdump -p "$exe" >"$scratch/$program.p" || fail "objdump cannot read $exe"

  grep -Eq '^Subsystem[[:space:]]+00000002[[:space:]]+\(Windows GUI\)$' "$scratch/$program.p" ||
    fail "$program.exe is not a program of the GUI subsystem: $(grep '^Subsystem' "$scratch/$program.p")"

  # The resource tree, one line per leaf: type/name/language in hexadecimal, from the entries'
  # indentation (3 is RT_ICON, e RT_GROUP_ICON, 10 RT_VERSION, 18 RT_MANIFEST; 7531 and 7532 are 30001
  # and 30002).
  sed -n '/^The .rsrc Resource Directory section:/,/^ Resources start/p' "$scratch/$program.p" |
    awk 'match($0, /^[0-9a-f]+ +Entry: ID: 0x[0-9a-f]+/) {
           indent = index($0, "Entry") - index($0, " ")
           id = substr($0, index($0, "0x") + 2, 6); sub(/^0+/, "", id)
           if (indent == 3) type = id; else if (indent == 5) name = id; else if (indent == 7) print type "/" name "/" id
         }' | LC_ALL=C sort >"$scratch/$program.tree"
  printf '%s\n' 10/1/409 18/1/409 3/7531/409 3/7532/409 e/1/409 >"$scratch/expected.tree"
  diff -u "$scratch/expected.tree" "$scratch/$program.tree" >&2 ||
    fail "$program.exe holds other resources (type/name/language) than its icon images, group, version and manifest"
  say "$program.exe: $(grep '^Subsystem' "$scratch/$program.p" | tr -s '\t ' ' '); resources $(tr '\n' ' ' <"$scratch/$program.tree")"

  # The resources themselves, out of the executable.
  mkdir -p "$scratch/res"
  # windres writes the languages of an executable's resources as 0 when it writes a .res file
  # directly (its script output keeps them): through the script, then.
  $triplet-windres -i "$exe" -O rc -o "$scratch/$program.rc" || fail "windres cannot read the resources of $exe"
  $triplet-windres -i "$scratch/$program.rc" -O res -o "$scratch/res/$program.res" ||
    fail "windres cannot compile the resources it read from $exe"

  # Stripped, with a link to the debug file that matches it.
  if $triplet-objdump -h "$exe" | grep -q ' \.debug_'; then fail "$program.exe still has debug sections"; fi
  $triplet-objcopy --dump-section .gnu_debuglink="$scratch/$program.link" "$exe" "$scratch/$program.copy" ||
    fail "$program.exe has no debug link"
  $triplet-objdump -h "$debug/$program.exe.debug" 2>/dev/null | grep -q ' \.debug_info' ||
    fail "$debug/$program.exe.debug is missing or holds no debug information"
  python3 - "$scratch/$program.link" "$debug/$program.exe.debug" "$program.exe.debug" <<'PY' || fail "$program.exe's debug link does not match its debug file"
import struct, sys, zlib
link = open(sys.argv[1], "rb").read()
name = link[:link.index(b"\0")].decode()
crc, = struct.unpack("<I", link[-4:])
actual = zlib.crc32(open(sys.argv[2], "rb").read())
print(f"windows_program_folder_test: debug link {name}, checksum {crc:08x}, the file's {actual:08x}")
sys.exit(0 if name == sys.argv[3] and crc == actual else 1)
PY
done

# The checks the compiled resource scripts pass, on the resources of the executables.
g++ -std=c++20 -O1 -o "$scratch/windows_resources_tests" "$source/tests/release/WindowsResources_test.cpp" \
  -DRESOURCE_DIR="\"$scratch/res\"" -DASSET_DIR="\"$assets\"" -lgtest_main -lgtest -pthread ||
  fail "WindowsResources_test.cpp does not build here"
"$scratch/windows_resources_tests" || fail "the executables' resources are not the programs' icons and version"
say "both executables are GUI programs with their own icons and version, stripped, with matching debug files"
