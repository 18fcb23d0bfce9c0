#!/usr/bin/env bash
# complete-words.sh COMPLETION WORDS...: what the bash completion script COMPLETION offers for the
# last of WORDS (the command line, starting with kq4806-fwtool), one word a line.
# No strict mode: the completion scripts rely on unset variables and failing tests.
completion=$1
shift
source /usr/share/bash-completion/bash_completion
source "$completion"
COMP_WORDS=("$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE="${COMP_WORDS[*]}"
COMP_POINT=${#COMP_LINE}
_kq4806_fwtool kq4806-fwtool "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf "%s\n" "${COMPREPLY[@]}"
