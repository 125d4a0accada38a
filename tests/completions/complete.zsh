# zsh -f complete.zsh FPATH_DIR OUT LINE...: types each LINE and Tab into one
# interactive zsh whose completion functions come from FPATH_DIR (and zsh's own), and
# writes the candidates offered for the n-th LINE to OUT.n, one a line.
zmodload zsh/zpty || exit 1
dir=$1 out=$2
shift 2
zpty -b shell zsh -f -i
# No prompt, no compinit dump file. Each candidate that reaches compadd is written to
# OUT.n before it is added, and once a Tab's completion has run, a line "<done>"; then
# n counts on.
zpty -w shell "PS1= PS2= fpath=(${(q)dir} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w shell "zstyle ':completion:*' insert-tab false; zstyle ':completion:*' menu no"
zpty -w shell "integer case=1; out=${(q)out}"
zpty -w shell 'compadd() { local -a got; builtin compadd -O got "$@"; print -rl -- $got >>$out.$case; builtin compadd "$@"; }'
zpty -w shell 'tab() { zle complete-word; print "<done>" >>$out.$case; (( case++ )); }; zle -N tab'
zpty -w shell 'bindkey "^I" tab; bindkey "^U" kill-whole-line'

integer n=0
for line; do
    (( n++ ))
    file=$out.$n
    : >$file
    zpty -w -n shell "$line"$'\t'
    # Wait for the end of the completion: a minute at most, for a loaded machine.
    for ((i = 0; i < 3000; i++)); do
        [[ -n ${(M)${(f)"$(<$file)"}:#<done>} ]] && break
        zpty -r -t shell chunk
        sleep 0.02
    done
    if [[ -z ${(M)${(f)"$(<$file)"}:#<done>} ]]; then
        print -u2 "zsh never completed: $line"
        zpty -d shell
        exit 1
    fi
    lines=(${(f)"$(<$file)"})
    print -rl -- ${lines:#<done>} >$file
    # The line is cleared for the next.
    zpty -w -n shell $'\C-u'
done
zpty -d shell
