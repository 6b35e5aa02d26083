# Sourced by the Windows benchmarks (bench-windows.sh, bench-cold-start.sh):
# their one argument shape, [ROUNDS] [--update-readme], read into `rounds`
# (default 21) and `update` (0 or 1); help on stdout, a word they do not take
# refused with exit 2 before anything is built.
usage="usage: scripts/$(basename "$0") [ROUNDS] [--update-readme]   (default 21 rounds)"
rounds=21
update=0
while (( $# > 0 )); do
  case $1 in
    -h|--help) echo "$usage"; exit 0 ;;
    --update-readme) update=1; shift ;;
    [0-9]*) [[ $1 =~ ^[1-9][0-9]*$ ]] || { printf '%s\n' "ROUNDS is a number of rounds (1 or more), not '$1'" "$usage" >&2; exit 2; }
      rounds=$1; shift ;;
    *) printf '%s\n' "unknown argument '$1'" "$usage" >&2; exit 2 ;;
  esac
done
