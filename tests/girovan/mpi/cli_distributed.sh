#!/bin/sh
# girovan-cli under mpirun: a Go asked to run distributed gives the results of the single
# process to 1e-10 relative (both hands of quartz, with 1 and 4 ranks), rank 0 alone writes, and
# a run that is not asked and fits one rank stays in one process with the same output.
#   cli_distributed.sh MPIEXEC KERBOS GIROVAN_CLI SHARED_CIF_DIR
set -u
mpiexec=$1 kerbos=$2 cli=$3 cifs=$4
# The shared CIF files are the test's input; without them there is nothing to compare.
if [ ! -f "$cifs/quartz-P3121-cod1526860.cif" ] || [ ! -f "$cifs/quartz-P3221-cod5000035.cif" ]; then
    echo "skipped: the shared CIF files are not in $cifs"
    exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export KERBOS_REGISTRY_DIR="$tmp/registry"
"$kerbos" register > /dev/null || { echo "FAILED: kerbos register" >&2; exit 1; }
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# The numbers of two JSON results agree to 1e-10 relative to each one's scale; the keys match.
same() {
    python3 - "$1" "$2" <<'PY' || return 1
import json, sys
a, b = (json.load(open(p)) for p in sys.argv[1:3])
def flat(v):
    if isinstance(v, list):
        return [x for e in v for x in flat(e)]
    return [float(v)]
assert a.keys() == b.keys(), (a.keys(), b.keys())
for key in a:
    x, y = flat(a[key]), flat(b[key])
    scale = max([abs(v) for v in y] + [1e-300])
    for p, q in zip(x, y):
        assert abs(p - q) <= 1e-10 * scale, (key, p, q)
PY
}

for cif in quartz-P3121-cod1526860.cif quartz-P3221-cod5000035.cif; do
    "$cli" --json --renormalise on "$cifs/$cif" > "$tmp/serial.json" 2> "$tmp/err" || fail "$cif: the single process: $(cat "$tmp/err")"
    for ranks in 1 4; do
        "$mpiexec" -np $ranks --oversubscribe --bind-to none "$cli" --json --renormalise on --distributed "$cifs/$cif" > "$tmp/mpi.json" 2> "$tmp/err" ||
            fail "$cif on $ranks ranks: $(cat "$tmp/err")"
        [ "$(grep -c '"NX"' "$tmp/mpi.json")" = 1 ] || fail "$cif on $ranks ranks: not one result: $(head -c 300 "$tmp/mpi.json")"
        same "$tmp/mpi.json" "$tmp/serial.json" || fail "$cif on $ranks ranks differs from the single process"
    done
done

# Unasked, a small cell runs in one process: the text output is the single process's own.
cif="$cifs/quartz-P3121-cod1526860.cif"
"$cli" --renormalise on "$cif" > "$tmp/serial.txt" 2>&1
"$mpiexec" -np 2 --oversubscribe --bind-to none "$cli" --renormalise on "$cif" > "$tmp/mpi.txt" 2>&1 || fail "unasked on 2 ranks: $(cat "$tmp/mpi.txt")"
cmp -s "$tmp/serial.txt" "$tmp/mpi.txt" || fail "unasked on 2 ranks: the output differs: $(diff "$tmp/serial.txt" "$tmp/mpi.txt" | head)"

# Unasked, a run that needs more than --max-memory in one process but fits each rank's share
# runs distributed; one whose share does not fit either is refused with its message.
"$cli" --json --renormalise on --bonds off --max-memory 8K "$cif" > /dev/null 2> "$tmp/err" &&
    fail "the single process under 8K: no refusal"
"$mpiexec" -np 4 --oversubscribe --bind-to none "$cli" --json --renormalise on --bonds off --max-memory 512K "$cif" \
    > "$tmp/mpi.json" 2> "$tmp/err" || fail "4 ranks under 512K: $(cat "$tmp/err")"
"$cli" --json --renormalise on --bonds off "$cif" > "$tmp/serial.json" 2> /dev/null
same "$tmp/mpi.json" "$tmp/serial.json" || fail "4 ranks under 512K differ from the single process"
"$mpiexec" -np 4 --oversubscribe --bind-to none "$cli" --json --renormalise on --bonds off --max-memory 8K "$cif" \
    > /dev/null 2> "$tmp/err" && fail "4 ranks under 8K: no refusal"
grep -q '^The unit cell holds 9 atoms: each of the 4 ranks needs .* of memory, more than the limit of 8.0 KB\.$' "$tmp/err" ||
    fail "4 ranks under 8K: $(head -3 "$tmp/err")"

# The polarisation catastrophe (the CIF's default polarisabilities, not renormalised): the same
# notice and error from the distributed run, once, and exit status 1. The pivot of the notice
# comes from another factor: its first ten digits are compared.
"$cli" "$cif" > /dev/null 2> "$tmp/serial.err"
"$mpiexec" -np 4 --oversubscribe --bind-to none "$cli" --distributed "$cif" > /dev/null 2> "$tmp/mpi.err"
[ $? -ne 0 ] || fail "catastrophe on 4 ranks: no failure"
for file in serial mpi; do
    grep -c 'Error in invx ifail = 2' "$tmp/$file.err" > "$tmp/$file.count"
    grep -o '^\*\*\*\*\*\*\*\*\*\*Y IS \*\*\*\*\*\*\* -\{0,1\}[0-9.]\{10\}' "$tmp/$file.err" > "$tmp/$file.y"
done
[ "$(cat "$tmp/mpi.count")" = 1 ] || fail "catastrophe on 4 ranks: not one error: $(cat "$tmp/mpi.err")"
[ -s "$tmp/serial.y" ] && cmp -s "$tmp/serial.y" "$tmp/mpi.y" ||
    fail "catastrophe on 4 ranks: notice $(cat "$tmp/mpi.y") against $(cat "$tmp/serial.y")"

[ $failures -eq 0 ]
