#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# check_install.sh BUILD MODULES DATA: wherever `cmake --install` puts the build (the
# prefix it was configured for, or any other given with --prefix), the modules and the
# music lie where the installed programs look for them, MODULES and DATA from their own
# folder, and the installed vandrelle-dump reads the installed sample record.
set -euo pipefail
build=$(realpath "$1") modules=$2 data=$3
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
failed=0

# Each installed FILE (under DEST) lies in the folder RELATIVE to the programs' BIN.
expect_beside() {
    local what=$1 relative=$2 file looked
    shift 2
    for file; do
        looked=$(realpath -m "$bin/$relative/$(basename "$file")")
        if [[ "$looked" != "$file" ]]; then
            echo "FAIL ($where): $what ${file#"$dest"} installed, looked for as ${looked#"$dest"}"
            failed=1
        fi
    done
}

for prefix in "" /usr /opt/elsewhere; do
    where=${prefix:-the configured prefix}
    dest="$stage/dest${prefix//\//-}"
    DESTDIR="$dest" cmake --install "$build" ${prefix:+--prefix "$prefix"} >/dev/null
    bin=$(dirname "$(find "$dest" -path '*/bin/vandrelle-dump' -type f)")
    mapfile -t found < <(find "$dest" -name 'vandrelle-*.so' -type f)
    mapfile -t music < <(find "$dest" -name SYSCONF.OBR -type f)
    if [[ ${#found[@]} -eq 0 ]]; then
        echo "FAIL ($where): no module installed"
        failed=1
    fi
    expect_beside module "$modules" "${found[@]}"
    expect_beside music "$data" "${music[@]}"
    sample=$(find "$dest" -path '*/examples/sample-record.bin' -type f)
    if ! "$bin/vandrelle-dump" --json "$sample" | grep -q '"LModel":"'; then
        echo "FAIL ($where): the installed vandrelle-dump read no record"
        failed=1
    fi
    echo "$where: programs in ${bin#"$dest"}, modules in $(dirname "${found[0]#"$dest"}")"
done
exit "$failed"
