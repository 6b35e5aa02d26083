# Sourced: which wine loader runs a program (wine_loader, program_machine).
# The loader that runs a program of the given machine as the process it
# starts. Debian's `wine` is the 32-bit loader: it hands a 64-bit program to
# start.exe, which starts it as a child, and under load that child was seen to
# fail to start (both times while the package test's scenarios booted their
# prefixes): "ShellExecuteEx failed: Internal error" on stdout, exit code 1.
wine_loader() {  # wine_loader x86|x64
  if [[ $1 == x64 && -x /usr/lib/wine/wine64 ]]; then
    echo /usr/lib/wine/wine64
  else
    echo wine
  fi
}

# The machine of a program file: x64 for an AMD64 image, else x86.
program_machine() {  # program_machine FILE
  local header
  header=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ')
  if [[ $header =~ ^[0-9]+$ && $(od -An -tx2 -j$((header + 4)) -N2 "$1" 2>/dev/null | tr -d ' ') == 8664 ]]; then
    echo x64
  else
    echo x86
  fi
}
