#!/usr/bin/env bash
# completion_test.sh TOOL COMPLETION: the bash completion offers every option the tool's help
# lists (the global ones and each command's), and the options of a command after that command.
set -euo pipefail
tool=$1
completion=$2
export LC_ALL=C # the help's headings in English, whatever the machine's language

# offered WORDS...: what the completion offers for the last word of the command line.
offered() {
  bash "$(dirname "$0")/../../scripts/complete-words.sh" "$completion" kq4806-fwtool "$@"
}

# The options a help text defines, one a line: "  -y,--yes  ...", "  --reader N  ...".
options_in() {
  awk '/^  -/ {print $1}' | tr ',' '\n' | sort -u
}

failed=0
commands=$("$tool" --help | sed -n '/^Subcommands:/,/^$/p' | awk '/^  [a-z]/ {print $1}')
[[ -n $commands ]] || { echo "no commands in the help"; exit 1; }

everything=$(offered -)
for option in $("$tool" --help | options_in); do
  grep -qx -- "$option" <<<"$everything" || { echo "kq4806-fwtool $option: not offered"; failed=1; }
done
for command in $commands; do
  here=$(offered "$command" -)
  for option in $("$tool" "$command" --help | options_in); do
    grep -qx -- "$option" <<<"$here" || { echo "kq4806-fwtool $command $option: not offered"; failed=1; }
  done
done

# A few lines as a person types them: "COMMAND LINE|OFFERED".
cases=(
  "update -y|-y"
  "restore --f|--force"
  "report --a|--anonymise"
  "check --j|--journal --json"
  "list --j|--json"
  "update --port |"
  "--emulate x.json up|update"
)
for entry in "${cases[@]}"; do
  line=${entry%|*}
  expected=${entry##*|}
  read -r -a words <<<"$line"
  [[ $line == *" " ]] && words+=("")
  got=$(offered "${words[@]}" | LC_ALL=C sort | paste -sd" ")
  [[ $got == "$expected" ]] || { echo "kq4806-fwtool $line: got '$got', expected '$expected'"; failed=1; }
done
exit $failed
