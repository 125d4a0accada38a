#!/usr/bin/env bash
# tmux-bash.sh EQHOST BUILD_DIR SCRATCH
# A person's bash in a terminal (tmux), with bash-completion loaded as Debian's bashrc
# loads it and the completion installed into a scratch prefix: typing "eqhost pro" and
# Tab completes the line to "eqhost process ", and two Tabs after "eqhost gains preset "
# list the presets.
set -euo pipefail
eqhost=$1 build=$2 scratch=$3
bash_completion=/usr/share/bash-completion/bash_completion
for tool in tmux bash; do
    command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
[[ -r $bash_completion ]] || { echo "SKIP: bash-completion is not installed"; exit 77; }

rm -rf "$scratch"
mkdir -p "$scratch/home" "$scratch/bin"
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" --component completions >/dev/null
ln -s "$eqhost" "$scratch/bin/eqhost"
cat >"$scratch/home/.bashrc" <<EOF
PS1='$ '
PATH=$scratch/bin:\$PATH
XDG_DATA_DIRS=$prefix/share
source $bash_completion
EOF

# A short socket path: the scratch folder may lie deeper than a socket's name may be.
socket_dir=$(mktemp -d)
tmux=(tmux -S "$socket_dir/s")
cleanup() {
    "${tmux[@]}" kill-server 2>/dev/null || true
    rm -rf "$socket_dir"
}
trap cleanup EXIT
"${tmux[@]}" -f /dev/null new-session -d -x 120 -y 30 \
    "env -i HOME=$scratch/home TERM=xterm INPUTRC=/dev/null bash --rcfile $scratch/home/.bashrc -i"

# Waits (a minute at most, for a loaded machine) until the screen shows WANT; tmux
# drops the spaces that end a line.
screen_shows() {
    local want=$1 screen=''
    for ((i = 0; i < 600; i++)); do
        screen=$("${tmux[@]}" capture-pane -p)
        [[ $screen == *"$want"* ]] && return 0
        sleep 0.1
    done
    echo "FAIL: the screen never showed '$want'; it shows:"
    echo "$screen"
    exit 1
}

screen_shows '$'
"${tmux[@]}" send-keys 'eqhost pro' Tab
screen_shows '$ eqhost process'
echo "ok: 'eqhost pro<Tab>' became 'eqhost process '"
"${tmux[@]}" send-keys C-u 'eqhost gains preset ' Tab Tab
mapfile -t presets < <("$eqhost" gains presets | awk 'NR > 1 { print $1 }')
((${#presets[@]} >= 6))
for preset in "${presets[@]}"; do
    screen_shows "$preset"
done
echo "ok: 'eqhost gains preset <Tab><Tab>' listed ${presets[*]}"
"${tmux[@]}" capture-pane -p | sed '/^$/d'
