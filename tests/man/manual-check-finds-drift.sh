#!/usr/bin/env bash
# The check that keeps the manual in step with the help fails, naming the difference,
# where the two drift apart: the help as an eqhost in front of the real one prints it
# changed, or the page changed. Unchanged, the check passes.
#   manual-check-finds-drift.sh CHECK EQHOST PAGE
set -euo pipefail
check=${1:?usage: manual-check-finds-drift.sh CHECK EQHOST PAGE}
eqhost=${2:?usage: manual-check-finds-drift.sh CHECK EQHOST PAGE}
page=${3:?usage: manual-check-finds-drift.sh CHECK EQHOST PAGE}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Runs the real eqhost; where its arguments are $WHEN, passes what it prints through
# the sed script $EDIT, whatever its exit status.
cat >"$scratch/eqhost" <<EOF
#!/usr/bin/env bash
if [ "\$*" = "\${WHEN:-}" ]; then
    { "$eqhost" "\$@" 2>&1 || true; } | sed -E "\$EDIT"
    exit 0
fi
exec "$eqhost" "\$@"
EOF
chmod +x "$scratch/eqhost"

# name | arguments whose output changes | sed script for it | sed script for the page
# (on roff, where an option's dashes are \-) | what the check must say
cases=(
    "unchanged||||the manual names the"
    "new option in the help|process --help|/^Options:/a \\  --dither TEXT   Noise shaping||process --help has --dither, which its part of the page does not name"
    "option gone from the help|process --help|/^  --strict/d||names --strict under eqhost process, which has no such option"
    "new command in the help|--help|/^Commands:/a \\  mix   Mixes files||eqhost mix has no part of its own under COMMANDS"
    "new subcommand in the help|gains --help|/^Commands:/a \\  swap   Swaps two bands||eqhost gains swap has no part of its own under COMMANDS"
    "new preset|gains presets|\$a party  50 0 0 0 0 0 0 0 0 50   for dancing||the preset party is not named under eqhost gains preset"
    "misspelt option on the page|||s/\\\\-\\\\-quality/\\\\-\\\\-qualiti/g|the page names --qualiti under eqhost process, which has no such option"
    "example with another command's option|||s/^eqhost response --csv/eqhost demo --csv/|eqhost demo has no option --csv"
    "global option missing from OPTIONS|||/^\\\\fB\\\\-\\\\-version\\\\fR\$/,/^Prints the version/d|eqhost --help has --version, which OPTIONS does not name"
)

# The cases run at once, each in a folder of its own; then their verdicts are read.
for i in "${!cases[@]}"; do
    IFS='|' read -r _ when edit page_edit _ <<<"${cases[$i]}"
    mkdir "$scratch/$i"
    sed -E "${page_edit:-}" "$page" >"$scratch/$i/eqhost.1"
    (
        status=0
        WHEN=$when EDIT=$edit bash "$check" "$scratch/eqhost" "$scratch/$i/eqhost.1" >"$scratch/$i/out" 2>&1 ||
            status=$?
        echo "$status" >"$scratch/$i/status"
    ) &
done
wait

failures=0
for i in "${!cases[@]}"; do
    IFS='|' read -r name _ _ page_edit expected <<<"${cases[$i]}"
    if [ -n "$page_edit" ] && cmp -s "$page" "$scratch/$i/eqhost.1"; then
        echo "case \"$name\": the page's edit changed nothing" >&2
        failures=$((failures + 1))
        continue
    fi
    status=$(cat "$scratch/$i/status")
    want=1
    [ "$name" = unchanged ] && want=0
    if [ "$status" -ne "$want" ] || ! grep -qF -- "$expected" "$scratch/$i/out"; then
        echo "case \"$name\": the check exited $status (not $want) without \"$expected\":" >&2
        cat "$scratch/$i/out" >&2
        failures=$((failures + 1))
    fi
done
if ((failures)); then
    exit 1
fi
echo "the check found each of the $((${#cases[@]} - 1)) drifts and passed the unchanged page"
