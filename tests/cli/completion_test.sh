#!/usr/bin/env bash
# tests/cli/completion_test.sh SCRIPT: the bash completion of korvane-cli and korvane.
# Loads SCRIPT as bash-completion would, checks what `complete -p` says of both commands,
# then completes a table of command lines in a folder of project files of every version
# (and files and folders that are no projects) and compares the candidates offered.
set -uo pipefail
script=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir -p media games/old "two words"
touch a.gm6 b.GMK c.gmd d.gm81 notes.txt e.gm6.bak games/x.gm6 games/y.png "two words/z.gmk"

failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# shellcheck source=/dev/null
source "$script"
[ "$(complete -p korvane-cli)" = "complete -F _korvane_cli korvane-cli" ] ||
  fail "complete -p korvane-cli: $(complete -p korvane-cli 2>&1)"
[ "$(complete -p korvane)" = "complete -F _korvane_window korvane" ] ||
  fail "complete -p korvane: $(complete -p korvane 2>&1)"

# Each case: the words of the command line up to the cursor, "|", the candidates expected
# in sorted order ("" for none). The last word is the one being completed.
cases=(
  "korvane-cli --ba|--batch"
  "korvane-cli --t|--tidy-names"
  "korvane-cli --l|--list"
  "korvane-cli -|--all-versions --batch --events --help --jobs --list --manifest --png --quiet --tidy-names --version"
  "korvane-cli |a.gm6 b.GMK c.gmd d.gm81 games media two words"
  "korvane-cli games/|games/old games/x.gm6"
  "korvane-cli a.gm6 |games media two words"
  "korvane-cli --png a.gm6 m|media"
  "korvane-cli --list |a.gm6 b.GMK c.gmd d.gm81 games media two words"
  "korvane-cli --batch |games media two words"
  "korvane-cli --batch m|media"
  "korvane-cli --batch = m|media"
  "korvane-cli --batch media |a.gm6 b.GMK c.gmd d.gm81 games media two words"
  "korvane-cli --batch media a.gm6 |a.gm6 b.GMK c.gmd d.gm81 games media two words"
  "korvane-cli --jobs |"
  "korvane-cli -- -|"
  "korvane-cli two|two words"
  "korvane-cli two\\ words/|two words/z.gmk"
  "korvane --a|--all-versions"
  "korvane |a.gm6 b.GMK c.gmd d.gm81 games media two words"
)
for case in "${cases[@]}"; do
  line=${case%%|*}
  expected=${case#*|}
  # An escaped space stays inside its word, as bash passes it ("two\ words/").
  read -r -a COMP_WORDS <<<"${line//\\ /$'\x1f'}"
  COMP_WORDS=("${COMP_WORDS[@]//$'\x1f'/\\ }")
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  if [ "${COMP_WORDS[0]}" = korvane ]; then _korvane_window; else _korvane_cli; fi
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | sed '/^$/d' | paste -sd ' ')
  [ "$got" = "$expected" ] || fail "'$line': offered '$got', expected '$expected'"
done
[ "$failures" -eq 0 ] && echo "completion: ${#cases[@]} cases passed"
exit $((failures > 0))
