#!/bin/sh
# The core keeps no state of its own outside the compile records: the only
# writable data of its objects are the host globals and the default record
# behind them. Lists every other object in a writable section and fails.
#   writable.sh OBJECT...   (the core's objects, as the build has them now)
set -eu
allowed='callbacks ExtData ExternalVars ExternalFuncs defaultCompiler'
bad=0
[ $# -gt 0 ] || { echo "writable.sh: no objects"; exit 2; }
for o in "$@"; do
  # objdump -t: flags, section, size, name; objects in .data/.bss/.tdata/
  # .tbss, not the read-only-after-relocation .data.rel.ro.
  found=$(objdump -t "$o" | awk '$3 == "O" || $2 == "O" {
      for (i = 1; i <= NF; i++) if ($i ~ /^\./) { sec = $i; break }
      name = $NF
      if (sec ~ /^\.(data|bss|tdata|tbss)(\.|$)/ && sec !~ /^\.data\.rel\.ro/ &&
          name !~ /^(DW\.ref\.|_*asan|__odr_asan|__ubsan|__sancov|\.L)/)
        print name }' | c++filt)
  for name in $found; do
    case " $allowed " in
      *" $name "*) ;;
      *) echo "writable data outside the compile record: $name in $(basename "$o")"
         bad=1 ;;
    esac
  done
done
exit $bad
