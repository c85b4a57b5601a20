#!/bin/sh
# girovan-cli as a shell user meets it when the machine says no: a file-size limit (as a full
# disk stops a write), a memory limit in the calculation and inside the crystal component, a full
# output. Each case names the exit status
# and the stderr it must give; the tool never aborts and never hides why it stopped.
#   limits.sh KERBOS GIROVAN_CLI SANITIZED
# SANITIZED is 1 for a build with the address sanitizer, whose address space cannot be limited:
# the memory cases are then left out.
set -u
kerbos=$1 cli=$2 sanitized=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export KERBOS_REGISTRY_DIR="$tmp/registry"
"$kerbos" register > /dev/null || { echo "FAILED: kerbos register" >&2; exit 1; }
. "$(dirname "$0")/../../limits_common.sh"
{
    printf 'data_one\n_cell_length_a 4\n_cell_length_b 4\n_cell_length_c 4\n'
    printf '_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n'
    printf 'loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n'
    printf 'Si1 Si 0 0 0\n'
} > "$tmp/one.cif"

# A save that hits the file-size limit leaves the old project whole and nothing beside it; the
# run stops there. SIGXFSZ is ignored, as a full disk sends no signal either.
printf 'the user'"'"'s project\n' > "$tmp/old.gyr"
sh -c "trap '' XFSZ; ulimit -f 1; exec \"\$0\" --save \"\$1\" \"\$2\"" "$cli" "$tmp/old.gyr" "$tmp/grid.cif" \
    > /dev/null 2> "$tmp/err"
status=$?
expect "--save under a file-size limit" 1 "Cannot write $tmp/old.gyr: File too large"
[ "$(cat "$tmp/old.gyr")" = "the user's project" ] || fail "the old project was changed: $(head -c 200 "$tmp/old.gyr")"
[ -z "$(ls -A "$tmp" | grep '^\.old')" ] || fail "a temporary file was left: $(ls -A "$tmp")"

# Results that cannot be written are a failure, not a success.
"$cli" --json --alpha Si=1,1,1 "$tmp/one.cif" > /dev/full 2> "$tmp/err"
status=$?
expect "output to a full disk" 1 "girovan-cli: the output could not be written"

if [ "$sanitized" = 1 ]; then
    echo "memory limits left out: the address sanitizer's address space cannot be limited"
else
    # OpenBLAS starts a thread for every core as it is loaded, before main, each reserving tens
    # of MB of address space, and stops the process (SIGINT) when it cannot: with one thread the
    # start fits the limits below, which are about the tool's own allocations.
    export OPENBLAS_NUM_THREADS=1
    # The calculation's matrix cannot be had within 200 MB: the run is refused before it starts,
    # with the memory it needs (the Summary it has written stays on stdout).
    sh -c 'ulimit -v 200000; exec "$0" --json --alpha C=0.5,0.5,0.5 "$1"' "$cli" "$tmp/grid.cif" \
        > /dev/null 2> "$tmp/err"
    status=$?
    # (How much is available depends on what the loader has mapped by then.)
    [ "$status" -eq 1 ] || fail "the calculation under a memory limit: exit status $status, not 1"
    grep -qx "The unit cell holds 2000 atoms: the calculation needs 1.6 GB of memory, more than the [0-9.]* MB available." \
        "$tmp/err" || fail "the calculation under a memory limit: stderr was '$(cat "$tmp/err")'"

    # 200 MiB (sparse: it takes no disk space) within the bound for a CIF, but not within 150 MB
    # of address space: the component's import runs out of memory, and says so across the
    # component boundary instead of letting the exception through.
    : > "$tmp/sparse.cif"
    truncate -s 200M "$tmp/sparse.cif"
    sh -c 'ulimit -v 150000; exec "$0" --json "$1"' "$cli" "$tmp/sparse.cif" > /dev/null 2> "$tmp/err"
    status=$?
    expect "the import under a memory limit" 1 "Kerbos: Out of memory while reading $tmp/sparse.cif
$tmp/sparse.cif: the CIF could not be imported"
fi

[ "$failures" -eq 0 ] || exit 1
echo "girovan-cli said what failed"
