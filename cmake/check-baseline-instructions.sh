#!/bin/sh
# SPDX-License-Identifier: MIT
# Fails when code of the shared library outside the BMI2/ADX copy of the
# rows (ostrevan::rows_adx) uses an instruction that the first x86-64
# processors lack: such a library would die with SIGILL on them.  Usage:
# check-baseline-instructions.sh OBJDUMP LIBRARY
set -eu
objdump=$1
library=$2
found=$("$objdump" -d -C --no-show-raw-insn "$library" | awk '
  /^[0-9a-f]+ <.*>:$/ { routine = $0 }
  /\t(mulx|adcx|adox|shlx|shrx|sarx|rorx|bzhi|pdep|pext|andn|blsi|blsr|blsmsk|movbe|lzcnt|popcnt)[ \t]/ {
    if (routine !~ /rows_adx::/) print routine
  }' | sort -u)
if [ -n "$found" ]; then
  echo "instructions beyond the x86-64 baseline outside the BMI2/ADX rows, in:"
  echo "$found"
  exit 1
fi
echo "only the BMI2/ADX rows go beyond the x86-64 baseline"
