#!/bin/sh
# The distributed Go at 1125 atoms (5 x 5 x 5 quartz cells) on 1, 2 and 4 ranks of this machine,
# one thread each, with the parallel efficiency T1 / (K TK). Run by hand from the build folder:
#   sh ../bench/distributed_bench.sh            # 1125 atoms on 1, 2, 4 ranks
#   sh ../bench/distributed_bench.sh 6 "1 4"    # 1944 atoms on 1 and 4 ranks
# (as root Open MPI also needs OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1).
set -eu
repeat=${1:-5}
ranks=${2:-1 2 4}
bench=${KERBOS_BENCH_DIR:-bench}/distributedgo_bench
t1=""
for k in $ranks; do
    line=$(mpirun -np "$k" --oversubscribe --bind-to none "$bench" --repeat "$repeat" --threads 1)
    seconds=$(echo "$line" | sed 's/.*seconds=\([0-9.]*\).*/\1/')
    [ -n "$t1" ] || t1=$(awk -v s="$seconds" -v k="$k" 'BEGIN { print s * k }')
    efficiency=$(awk -v t1="$t1" -v s="$seconds" -v k="$k" 'BEGIN { printf "%.2f", t1 / (k * s) }')
    echo "$line efficiency=$efficiency"
done
