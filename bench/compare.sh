# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the benchmarks that time a program against an anchor with hyperfine. The
# caller sets `rounds` and works in a scratch folder, where the CSV files are left.
# Each round takes program and anchor in turn (the one that goes first alternates), so
# that whatever else the machine does weighs on both alike; the ratio printed is the
# median over the rounds of program / anchor medians.

# compare NAME RUNS ANCHOR PROGRAM: ROUNDS hyperfine rounds; prints the medians and ratio.
compare() {
    local name=$1 runs=$2 anchor=$3 program=$4 r key
    key=$(printf '%s' "$name" | tr -c 'a-z0-9' _)
    for r in $(seq "$rounds"); do
        local order=(-n anchor "$anchor" -n program "$program")
        ((r % 2)) || order=(-n program "$program" -n anchor "$anchor")
        hyperfine -N --style none --warmup 3 --runs "$runs" --export-csv "$key-$r.csv" \
            "${order[@]}" >/dev/null 2>"$key.log" || { cat "$key.log" >&2; exit 1; }
    done
    cat "$key"-*.csv | awk -F, -v name="$name" '
        $1 == "anchor" { a[++na] = $4 } $1 == "program" { p[++np] = $4 }
        function median(v, n,   i, j, t) {
            for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
            return (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        }
        END {
            for (i = 1; i <= na; i++) { r[i] = p[i] / a[i]; aa[i] = a[i]; pp[i] = p[i] }
            printf "%-34s anchor %8.3f ms  program %8.3f ms  ratio %.2f\n", name,
                   median(aa, na) * 1000, median(pp, np) * 1000, median(r, na)
        }'
}
