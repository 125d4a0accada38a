# zsh -f complete.zsh FPATH_DIR OUT LINE: types LINE and Tab into an interactive zsh
# whose completion functions come from FPATH_DIR (and zsh's own), and writes the
# candidates it offers to OUT, one a line.
zmodload zsh/zpty || exit 1
dir=$1 out=$2 line=$3
: >$out
zpty -b shell zsh -f -i
# No prompt, no compinit dump file; each candidate that reaches compadd is written to
# OUT before it is added, and once the first Tab's completion has run a line "<done>".
zpty -w shell "PS1= PS2= fpath=(${(q)dir} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w shell "zstyle ':completion:*' insert-tab false; zstyle ':completion:*' menu no"
zpty -w shell 'compadd() { local -a got; builtin compadd -O got "$@"; print -rl -- $got >>'${(q)out}'; builtin compadd "$@"; }'
zpty -w shell 'comppostfuncs=(_eqhost_test_done); _eqhost_test_done() { print "<done>" >>'${(q)out}'; }'
zpty -w shell 'bindkey "^I" complete-word'
zpty -w -n shell "$line"$'\t'
# Wait for the end of the completion: a minute at most, for a loaded machine.
for ((i = 0; i < 600; i++)); do
    [[ -n ${(M)${(f)"$(<$out)"}:#<done>} ]] && break
    zpty -r -t shell chunk
    sleep 0.1
done
zpty -d shell
[[ -n ${(M)${(f)"$(<$out)"}:#<done>} ]] || { print -u2 "zsh never completed: $line"; exit 1; }
lines=(${(f)"$(<$out)"})
print -rl -- ${lines:#<done>} >$out
