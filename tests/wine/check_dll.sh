#!/usr/bin/env bash
# check_dll.sh DLL DEF OBJDUMP FORMAT: the DLL as an IDE finds it: an image of
# FORMAT (pei-i386 for 32-bit IDEs, pei-x86-64 for 64-bit ones), exactly the
# 32 entry points of the .def file exported by their plain names, no MinGW
# runtime DLL needed.
set -euo pipefail
dll=$1 def=$2 objdump=$3 format=$4

headers=$("$objdump" -p "$dll")
grep -q "file format $format\$" <<<"$headers" || { echo "not a $format image"; exit 1; }

expected=$(sed -n 's/^ *\(Scc[A-Za-z]*\) *$/\1/p' "$def" | sort)
exported=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" | sed -n 's/^\s*\[ *[0-9]*\] \(.*\)$/\1/p' | sort)
[ "$(wc -l <<<"$expected")" -eq 32 ] || { echo "the .def file lists $(wc -l <<<"$expected") entry points"; exit 1; }
if [ "$expected" != "$exported" ]; then
  echo "exports differ from the .def file:"; diff <(echo "$expected") <(echo "$exported") || true; exit 1
fi

imports=$(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
for runtime in libgcc libstdc++ libwinpthread; do
  if grep -q "$runtime" <<<"$imports"; then echo "needs a MinGW runtime DLL: $imports"; exit 1; fi
done
echo "exports: 32 entry points; imports: $imports"
