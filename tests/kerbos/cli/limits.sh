#!/bin/sh
# kerbos cif as a shell user meets it when the machine says no: a file-size limit (as a full disk
# stops a write), a memory limit, a device for a file, a full output. Each case names the exit
# status and the stderr it must give; the tool never aborts and never loses the user's file.
#   limits.sh KERBOS SANITIZED
# SANITIZED is 1 for a build with the address sanitizer, whose address space cannot be limited:
# the memory cases are then left out.
set -u
kerbos=$1 sanitized=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/../../limits_common.sh"

# A write that hits the file-size limit leaves the old file whole and nothing beside it. SIGXFSZ
# is ignored, as a full disk sends no signal either: the write fails with EFBIG.
printf 'the user'"'"'s crystal\n' > "$tmp/old.cif"
sh -c "trap '' XFSZ; ulimit -f 8; exec \"\$0\" cif \"\$1\" --write \"\$2\"" "$kerbos" "$tmp/grid.cif" "$tmp/old.cif" \
    > /dev/null 2> "$tmp/err"
status=$?
expect "--write under a file-size limit" 1 "Kerbos: Cannot write $tmp/old.cif: File too large
kerbos cif: cannot write '$tmp/old.cif'"
[ "$(cat "$tmp/old.cif")" = "the user's crystal" ] || fail "the old file was changed: $(head -c 200 "$tmp/old.cif")"
[ -z "$(ls -A "$tmp" | grep '^\.old')" ] || fail "a temporary file was left: $(ls -A "$tmp")"

# Output that cannot be written is a failure, not a success.
"$kerbos" cif "$tmp/grid.cif" > /dev/full 2> "$tmp/err"
status=$?
expect "output to a full disk" 1 "kerbos: the output could not be written"

# A device is no CIF (reading /dev/zero once ran until memory ran out, then aborted).
if [ "$sanitized" = 1 ]; then
    "$kerbos" cif /dev/zero > /dev/null 2> "$tmp/err"
else
    sh -c 'ulimit -v 1000000; exec "$0" cif /dev/zero' "$kerbos" > /dev/null 2> "$tmp/err"
fi
status=$?
expect "a device" 1 "kerbos cif: cannot read '/dev/zero': not a regular file"

if [ "$sanitized" = 1 ]; then
    echo "memory limits left out: the address sanitizer's address space cannot be limited"
else
    # 200 MiB (sparse: it takes no disk space) within the bound for a CIF, but not within 100 MB
    # of address space: the read runs out of memory, and the tool says so instead of aborting.
    : > "$tmp/sparse.cif"
    truncate -s 200M "$tmp/sparse.cif"
    sh -c 'ulimit -v 100000; exec "$0" cif "$1"' "$kerbos" "$tmp/sparse.cif" > /dev/null 2> "$tmp/err"
    status=$?
    expect "reading under a memory limit" 1 "kerbos cif: out of memory while reading '$tmp/sparse.cif'"
fi

[ "$failures" -eq 0 ] || exit 1
echo "kerbos cif kept every file and said what failed"
