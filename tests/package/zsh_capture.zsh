# zsh -f zsh_capture.zsh 'COMMAND LINE'
# Types the command line into an interactive zsh on a pseudo-terminal
# (zsh/zpty), presses Tab, and prints every match the completion system
# offers, one a line. The completion functions come from zsh's own fpath.
zmodload zsh/zpty
zpty capture zsh -f -i
zpty -w capture "source ${(q)0:h}/zsh_capture_setup.zsh"
zpty -r capture out '*<ready>*'
zpty -w -n capture "$1"$'\t'
zpty -r capture out '*<done>*'
print -r -- "$out" | tr -d '\r' | sed -n 's/^<match>//p'
zpty -d capture
