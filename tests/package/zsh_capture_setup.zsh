# Sourced by zsh_capture.zsh in the interactive zsh it drives.
PROMPT='' RPROMPT='' PS2=''
unset zle_bracketed_paste
autoload -Uz compinit && compinit -u -D
# Every match the completion functions add is printed as well, one a line.
# Calls that only compute matches into an array (-O, -A, -D) add nothing.
compadd() {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then
    builtin compadd "$@"
    return
  fi
  local -a matches
  builtin compadd -A matches "$@"
  local match
  for match in $matches; do print -rn -- $'\n<match>'$match; done
  builtin compadd "$@"
}
# After the first completion: the end mark, and the shell ends.
comppostfuncs=(capture_done)
capture_done() { print -rn -- $'\n<done>\n'; exit }
bindkey '^I' complete-word
print -rn -- $'<ready>\n'
