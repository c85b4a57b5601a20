#!/bin/sh
# The headless tools on a machine without Qt: kerbos and girovan-cli run with every Qt library
# hidden from the loader (the audit module hide_qt). The desktop program, which needs Qt, is the
# control: with Qt hidden it must fail to start, naming the Qt library it could not find.
#   headless_tools.sh HIDE_QT_MODULE KERBOS GIROVAN_CLI GIROVAN EXAMPLES_DIR
set -eu
audit=$1 kerbos=$2 cli=$3 gui=$4 examples=$5
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export KERBOS_REGISTRY_DIR="$tmp/registry"

fail() { echo "FAILED: $*" >&2; exit 1; }
# Runs a command with Qt hidden; stdout to $tmp/out, stderr to $tmp/err.
hidden() { LD_AUDIT="$audit" "$@" > "$tmp/out" 2> "$tmp/err"; }
loaded_audit() { ! grep -q "audit interface" "$tmp/err" || fail "the loader refused the audit module: $(cat "$tmp/err")"; }

if hidden "$gui"; then fail "girovan started although Qt was hidden"; fi
loaded_audit
# The loader names no file here: the audit module refused it before the search began.
grep -q "error while loading shared libraries" "$tmp/err" || fail "girovan did not miss Qt: $(cat "$tmp/err")"

hidden "$kerbos" register || fail "kerbos register: $(cat "$tmp/err")"
loaded_audit
hidden "$kerbos" spacegroup 'P 21/c' || fail "kerbos spacegroup: $(cat "$tmp/err")"
grep -qx 'number: 14' "$tmp/out" || fail "kerbos spacegroup printed: $(cat "$tmp/out")"
hidden "$kerbos" cif "$examples/alpha-quartz.cif" || fail "kerbos cif: $(cat "$tmp/err")"
grep -q '^sites: 2$' "$tmp/out" || fail "kerbos cif printed: $(cat "$tmp/out")"
hidden "$kerbos" cif "$examples/alpha-quartz.cif" --write "$tmp/copy.cif" || fail "kerbos cif --write: $(cat "$tmp/err")"
hidden "$kerbos" reflections "$examples/alpha-quartz.cif" --exclude-equiv --json || fail "kerbos reflections: $(cat "$tmp/err")"
grep -q '"two_theta"' "$tmp/out" || fail "kerbos reflections printed: $(cat "$tmp/out")"
hidden "$kerbos" powder "$examples/alpha-quartz.cif" --xy "$tmp/quartz.xy" || fail "kerbos powder: $(cat "$tmp/err")"
[ -s "$tmp/quartz.xy" ] || fail "kerbos powder wrote no pattern"
# Only a plot needs Qt: without it the command says so and fails.
if hidden "$kerbos" powder "$examples/alpha-quartz.cif" --png "$tmp/quartz.png"; then fail "kerbos powder --png ran without Qt"; fi
grep -q '^kerbos powder: plots need Qt' "$tmp/err" || fail "kerbos powder --png without Qt said: $(cat "$tmp/err")"
hidden "$cli" "$examples/alpha-quartz.gyr" || fail "girovan-cli: $(cat "$tmp/err")"
grep -q 'REFRACTIVE INDICES' "$tmp/out" || fail "girovan-cli printed no indices"
hidden "$cli" --json "$tmp/copy.cif" --alpha Si=0.2,0.2,0.2 --alpha O=1.3,1.3,1.3 || fail "girovan-cli --json: $(cat "$tmp/err")"
grep -q '"NX"' "$tmp/out" || fail "girovan-cli --json printed: $(cat "$tmp/out")"
echo "kerbos and girovan-cli ran with Qt hidden"
