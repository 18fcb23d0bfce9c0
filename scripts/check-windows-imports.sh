#!/usr/bin/env bash
# check-windows-imports.sh PROGRAM.exe...: each program imports only DLLs that every 64-bit
# Windows carries in its system folder, so that the single file runs where it is copied. A DLL of
# the compiler's runtime (libstdc++, libgcc, libwinpthread) or of any other library fails.
set -euo pipefail
system_dlls=(advapi32 bcrypt cfgmgr32 comctl32 comdlg32 gdi32 kernel32 msvcrt ntdll ole32
             oleaut32 setupapi shell32 shlwapi user32 uxtheme version winmm)

status=0
for program in "$@"; do
  imports=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\tDLL Name: //p')
  if [[ -z $imports ]]; then
    echo "check-windows-imports: $program: no import table found" >&2
    status=1
    continue
  fi
  others=()
  while IFS= read -r dll; do
    name=${dll,,}
    [[ " ${system_dlls[*]} " == *" ${name%.dll} "* ]] || others+=("$dll")
  done <<<"$imports"
  if ((${#others[@]})); then
    echo "check-windows-imports: $program imports ${others[*]}, which Windows does not carry" >&2
    status=1
  else
    echo "check-windows-imports: $(basename "$program"): $(tr '\n' ' ' <<<"$imports")"
  fi
done
exit $status
