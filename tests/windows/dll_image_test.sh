#!/usr/bin/env bash
# MoxTrace.dll's image as llvm-readobj reads it (usage: READOBJ DLL
# SYMBOLIZER DWARFDUMP DEBUG_FILE [PDBUTIL PDB]): the version of Vista for
# the system and the subsystem, NO_SEH, a relocatable image with data never executed, a
# load-configuration directory whose SafeSEH table is empty, only .data (and
# .bss) writable, a time stamp that the source decides (the hash of the image
# with the stamp and checksum zero, or SOURCE_DATE_EPOCH) and a checksum that
# holds; and an export's address resolved through the debug files (the
# DWARF file, and the PDB where the build makes one) to its function and
# source line, as a crash dump's would be. A PDB must be the one the DLL
# names (its GUID and age, as a debugger matches them), and the source line
# must come from it: the DLL alone gives none.
set -uo pipefail
readobj=$1
dll=$2
symbolizer=$3
dwarfdump=$4
debug_file=$5
pdbutil=${6:-}
pdb=${7:-}
failures=0
headers=$("$readobj" --file-headers --coff-load-config "$dll")
expect() {  # what, pattern that the headers must hold
  if grep -Eq "$2" <<<"$headers"; then
    echo "ok   $1"
  else
    echo "FAILED: $1 (no match for $2)"
    failures=$((failures + 1))
  fi
}
expect "OS version 6.0" "MajorOperatingSystemVersion: 6$"
expect "OS minor version 0" "MinorOperatingSystemVersion: 0$"
expect "subsystem version 6.0" "MajorSubsystemVersion: 6$"
expect "subsystem minor version 0" "MinorSubsystemVersion: 0$"
expect "NO_SEH" "IMAGE_DLL_CHARACTERISTICS_NO_SEH"
expect "relocatable" "IMAGE_DLL_CHARACTERISTICS_DYNAMIC_BASE"
expect "data not executable" "IMAGE_DLL_CHARACTERISTICS_NX_COMPAT"
expect "a load-configuration directory" "LoadConfigTableRVA: 0x[1-9A-F]"
expect "its SEH fields" "^  Size: 0x(4[89A-F]|[5-9A-F][0-9A-F])"
expect "an empty SafeSEH table" "SEHandlerCount: 0$"
# The write flag on .data and .bss only.
writable=$("$readobj" --sections "$dll" | awk '/Name:/ { name = $2 } /IMAGE_SCN_MEM_WRITE/ { print name }' |
  sort | tr '\n' ' ')
if [[ $writable == ".bss .data " || $writable == ".data " ]]; then
  echo "ok   writable: $writable"
else
  echo "FAILED: writable sections: $writable"
  failures=$((failures + 1))
fi

# The stamp and the checksum, computed again from the image's bytes.
copy=$(mktemp)
trap 'rm -f "$copy"' EXIT
cp "$dll" "$copy"
lfanew=$(od -An -tu4 -j 60 -N 4 "$copy" | tr -d ' ')
word_at() { od -An -tu4 -j "$1" -N 4 "$copy" | tr -d ' '; }
stamp=$(word_at $((lfanew + 8)))
checksum=$(word_at $((lfanew + 88)))
printf '\0\0\0\0' | dd of="$copy" bs=1 seek=$((lfanew + 8)) count=4 conv=notrunc status=none
printf '\0\0\0\0' | dd of="$copy" bs=1 seek=$((lfanew + 88)) count=4 conv=notrunc status=none
# The debug directory's entries carry the same stamp, zero for the hash.
entry_stamps=$("$readobj" --coff-debug-directory "$dll" | sed -n 's/^ *TimeDateStamp: .*(0x\(.*\))$/\1/p')
for entry_stamp in $entry_stamps; do
  if ((16#$entry_stamp != stamp)); then
    echo "FAILED: a debug directory entry's stamp 0x$entry_stamp is not the image's ($stamp)"
    failures=$((failures + 1))
  fi
done
debug_rva=$(word_at $((lfanew + 24 + 96 + 6 * 8)))
if ((debug_rva != 0)); then
  # The directory's file offset, through the section that holds it.
  at=
  while read -r virtual_size virtual_address raw_at; do
    if ((debug_rva >= virtual_address && debug_rva < virtual_address + virtual_size)); then
      at=$((raw_at + debug_rva - virtual_address))
    fi
  done < <("$readobj" --sections "$dll" |
    sed -n 's/^ *\(VirtualSize\|VirtualAddress\|PointerToRawData\): //p' | paste - - -)
  entries=$(($(word_at $((lfanew + 24 + 96 + 6 * 8 + 4))) / 28))
  for ((entry = 0; entry < entries; ++entry)); do
    printf '\0\0\0\0' | dd of="$copy" bs=1 seek=$((at + 28 * entry + 4)) count=4 conv=notrunc status=none
  done
fi
hash=$((16#$(sha256sum "$copy" | cut -c1-8)))
if [[ $stamp -eq $hash || ( -n ${SOURCE_DATE_EPOCH:-} && $stamp -eq $SOURCE_DATE_EPOCH ) ]]; then
  echo "ok   time stamp from the source ($stamp)"
else
  echo "FAILED: time stamp $stamp is neither the image's hash $hash nor SOURCE_DATE_EPOCH"
  failures=$((failures + 1))
fi
# The checksum is of the image as it is, its own field zero.
cp "$dll" "$copy"
printf '\0\0\0\0' | dd of="$copy" bs=1 seek=$((lfanew + 88)) count=4 conv=notrunc status=none
size=$(stat -c %s "$copy")
sum=$({ cat "$copy"; [[ $((size % 2)) -eq 0 ]] || printf '\0'; } | od -An -tu2 -v |
  awk -v size="$size" '{ for (i = 1; i <= NF; ++i) { s += $i; s = s % 65536 + int(s / 65536) } }
    END { s = s % 65536 + int(s / 65536); printf "%d", s + size }')
if [[ $sum -eq $checksum ]]; then
  echo "ok   checksum"
else
  echo "FAILED: checksum $checksum, the bytes sum to $sum"
  failures=$((failures + 1))
fi
# OpenMoxLogFile's address, image base plus its export's RVA.
base=$("$readobj" --file-headers "$dll" | sed -n 's/^ *ImageBase: //p')
rva=$("$readobj" --coff-exports "$dll" | grep -A1 "Name: OpenMoxLogFile$" | sed -n 's/^ *RVA: //p')
resolve() {  # what, symbolizer's object, what it must give
  local where
  where=$("$symbolizer" --obj="$2" $((base + rva)))
  if [[ $(head -1 <<<"$where") == OpenMoxLogFile && $(tail -1 <<<"$where") =~ $3 ]]; then
    echo "ok   $1: ${BASH_REMATCH[0]}"
  else
    echo "FAILED: $1: OpenMoxLogFile at $base + $rva resolved to: $where"
    failures=$((failures + 1))
  fi
}
if [[ -n $pdb ]]; then
  # The debug directory names the PDB without a folder: llvm-symbolizer,
  # like a debugger, looks for it beside the DLL.
  [[ $(dirname "$pdb") -ef $(dirname "$dll") ]] ||
    { echo "FAILED: $pdb is not beside $dll"; failures=$((failures + 1)); }
  resolve "OpenMoxLogFile resolved through the PDB" "$dll" '^trace[/\\]ModuleLog\.cc:[0-9]+'
  # The DLL alone, where no PDB lies beside it or in the working folder,
  # resolves to no source line: the line came from the PDB.
  alone=$(mktemp -d)
  trap 'rm -f "$copy"; rm -rf "$alone"' EXIT
  cp "$dll" "$alone/"
  where=$(cd "$alone" && "$symbolizer" --obj="$alone/$(basename "$dll")" $((base + rva)) 2>&1)
  if [[ $where != *ModuleLog* ]]; then
    echo "ok   without the PDB: no source line"
  else
    echo "FAILED: without the PDB, OpenMoxLogFile resolved to: $where"
    failures=$((failures + 1))
  fi
  # The PDB's GUID and age are those that the DLL's CodeView entry names.
  wanted=$("$readobj" --coff-debug-directory "$dll" |
    sed -n 's/^ *PDBGUID: (\(.*\))$/\1/p; s/^ *PDBAge: //p' | tr -d ' \n')
  summary=$("$pdbutil" dump --summary "$pdb")
  guid=$(sed -n 's/^ *GUID: {\(.*\)}$/\1/p' <<<"$summary")
  age=$(sed -n 's/^ *Age: //p' <<<"$summary")
  # llvm-pdbutil prints the GUID as a Microsoft GUID: its first three
  # fields little-endian, then the bytes as they lie.
  g=${guid//-/}
  as_bytes=${g:6:2}${g:4:2}${g:2:2}${g:0:2}${g:10:2}${g:8:2}${g:14:2}${g:12:2}${g:16:16}
  if [[ -n $wanted && ${wanted^^} == "${as_bytes^^}$age" ]]; then
    echo "ok   the PDB matches the DLL (GUID $guid, age $age)"
  else
    echo "FAILED: the DLL names the PDB $wanted, the PDB is $guid age $age"
    failures=$((failures + 1))
  fi
  # llvm-symbolizer reads the PDB of an image whose debug directory names
  # one, so the DWARF file is read by llvm-dwarfdump.
  where=$("$dwarfdump" --lookup=$((base + rva)) "$debug_file")
  if grep -q 'DW_AT_name.*("OpenMoxLogFile")' <<<"$where" &&
    grep -q 'DW_AT_name.*("\./trace/ModuleLog\.cc")' <<<"$where" &&
    [[ $where =~ Line\ info:\ file\ \'ModuleLog\.cc\',\ line\ [0-9]+ ]]; then
    echo "ok   OpenMoxLogFile resolved through the DWARF file: ${BASH_REMATCH[0]}"
  else
    echo "FAILED: OpenMoxLogFile at $base + $rva, in the DWARF file: $where"
    failures=$((failures + 1))
  fi
else
  resolve "OpenMoxLogFile resolved through the debug file" "$debug_file" \
    'trace/ModuleLog\.cc:[0-9]+'
fi
exit $((failures > 0))
