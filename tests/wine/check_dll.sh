#!/usr/bin/env bash
# The DLL as an IDE finds it: PE32 for i386, exactly the 32 entry points of
# the .def file exported by their plain names, no MinGW runtime DLL needed.
set -euo pipefail
dll=$1 def=$2 objdump=$3

headers=$("$objdump" -p "$dll")
grep -q 'file format pei-i386' <<<"$headers" || { echo "not a PE32 i386 image"; exit 1; }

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
