#!/bin/sh
# girovan-cli stopped by a signal in the middle of its lattice sums: the single process and the
# distributed Go on 2 ranks both show their progress first, then end with the same message and
# exit status, and the distributed run stops on every rank whichever rank was signalled (the
# job ends, nothing waits for a rank that stopped).
#   cli_cancel.sh MPIEXEC KERBOS GIROVAN_CLI
set -u
mpiexec=$1 kerbos=$2 cli=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export KERBOS_REGISTRY_DIR="$tmp/registry"
"$kerbos" register > /dev/null || { echo "FAILED: kerbos register" >&2; exit 1; }
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# 512 carbon atoms on an 8 x 8 x 8 grid in P 1: seconds of pair sums on one thread, a large run
# (over 300 atoms) whose progress is written.
{
    printf 'data_grid\n_cell_length_a 25\n_cell_length_b 25\n_cell_length_c 25\n'
    printf '_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n'
    printf "_symmetry_space_group_name_H-M 'P 1'\n"
    printf 'loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n'
    awk 'BEGIN { for (i = 0; i < 512; i++)
                     printf "C%d C %.4f %.4f %.4f\n", i + 1, (i % 8 + 0.5) / 8, (int(i / 8) % 8 + 0.5) / 8,
                            (int(i / 64) + 0.5) / 8 }'
} > "$tmp/grid.cif"
run="--json --threads 1 --alpha C=0.5,0.5,0.5"

# Waits (at most a minute) until the error stream $1 shows a progress line of the sums.
await_progress() {
    for _ in $(seq 600); do
        grep -q '^Lattice sums [0-9]*%$' "$1" && return 0
        sleep 0.1
    done
    return 1
}

# The run ($2 its error stream) ended with exit status $1 and the message of a cancelled run, said
# once, after progress lines, and wrote no results ($3).
check_cancelled() {
    what=$1 status=$2 err=$3 out=$4
    [ "$status" -eq 130 ] || fail "$what: exit status $status, not 130: $(tail -3 "$err")"
    [ "$(grep -c '^The calculation was cancelled\.$' "$err")" = 1 ] ||
        fail "$what: not one cancel message: $(cat "$err")"
    grep -q '^Lattice sums [0-9]*%$' "$err" || fail "$what: no progress line: $(cat "$err")"
    [ ! -s "$out" ] || fail "$what: results were written: $(head -c 200 "$out")"
}

# # # The single process, Ctrl+C (SIGINT).
# $run is split into words on purpose.
# shellcheck disable=SC2086
"$cli" $run "$tmp/grid.cif" > "$tmp/serial.out" 2> "$tmp/serial.err" &
pid=$!
if await_progress "$tmp/serial.err"; then
    kill -INT "$pid"
    wait "$pid"
    check_cancelled "the single process" $? "$tmp/serial.err" "$tmp/serial.out"
else
    kill "$pid" 2> /dev/null
    fail "the single process: no progress within a minute: $(cat "$tmp/serial.err")"
fi

# # # The distributed Go on 2 ranks, SIGINT to one of them: rank 0, which reports, then rank 1.
for signalled in 0 1; do
    rm -f "$tmp/pid.0" "$tmp/pid.1"
    # shellcheck disable=SC2086
    "$mpiexec" -np 2 --oversubscribe --bind-to none \
        sh -c 'echo $$ > "$0/pid.${OMPI_COMM_WORLD_RANK:-$PMI_RANK}"; exec "$@"' "$tmp" "$cli" $run --distributed "$tmp/grid.cif" \
        > "$tmp/mpi.out" 2> "$tmp/mpi.err" &
    pid=$!
    if await_progress "$tmp/mpi.err" && [ -s "$tmp/pid.$signalled" ]; then
        grep -q '^The unit cell holds 512 atoms: each of the 2 ranks needs up to .* of memory' "$tmp/mpi.err" ||
            fail "2 ranks: no estimate of the ranks' share: $(head -3 "$tmp/mpi.err")"
        kill -INT "$(cat "$tmp/pid.$signalled")"
        wait "$pid"
        check_cancelled "2 ranks, rank $signalled signalled" $? "$tmp/mpi.err" "$tmp/mpi.out"
    else
        kill "$pid" 2> /dev/null
        wait "$pid"
        fail "2 ranks: no progress within a minute: $(cat "$tmp/mpi.err")"
    fi
done

[ $failures -eq 0 ]
