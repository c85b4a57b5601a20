# Shared by the tools' limit checks (tests/*/cli/limits.sh, sourced after they have made $tmp):
# failure counting, the expectation of a status and a stderr, and a large generated CIF.

failures=0

fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# expect NAME STATUS STDERR: the last command's status and stderr ($tmp/err) must be these.
expect() {
    if [ "$status" -ne "$2" ]; then fail "$1: exit status $status, not $2; stderr: $(cat "$tmp/err")"; return; fi
    printf '%s\n' "$3" > "$tmp/want"
    cmp -s "$tmp/want" "$tmp/err" || fail "$1: stderr was '$(cat "$tmp/err")', not '$3'"
}

# $tmp/grid.cif: a P 1 crystal of 2000 carbon atoms on a 13 x 13 x 13 grid, a CIF of some 60 kB
# whose dipole matrix alone takes over half a gigabyte.
{
    printf 'data_grid\n_cell_length_a 40\n_cell_length_b 40\n_cell_length_c 40\n'
    printf '_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n'
    printf "_symmetry_space_group_name_H-M 'P 1'\n"
    printf 'loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n'
    awk 'BEGIN { for (i = 0; i < 2000; i++)
                     printf "C%d C %.4f %.4f %.4f\n", i + 1, (i % 13 + 0.5) / 13, (int(i / 13) % 13 + 0.5) / 13,
                            (int(i / 169) + 0.5) / 13 }'
} > "$tmp/grid.cif"
