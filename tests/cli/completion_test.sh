#!/usr/bin/env bash
# tests/cli/completion_test.sh SCRIPT KORVANE_CLI ZSH_SCRIPT: the bash completion of
# korvane-cli and korvane.
# Loads SCRIPT as bash-completion would, checks what `complete -p` says of both commands,
# then completes a table of command lines in a folder of project files of every version
# (and files and folders that are no projects) and compares the candidates offered. Last,
# the options `KORVANE_CLI --help` lists are compared with those both completions offer, so
# that neither falls behind the program.
set -uo pipefail
script=$(realpath "$1")
cli=$(realpath "$2")
zsh_script=$(realpath "$3")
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
  "korvane-cli -|--all-versions --batch --events --everything --force --help --jobs --list --manifest --png --quiet --repair --tidy-names --version"
  "korvane-cli --r|--repair"
  "korvane-cli --repair a.gm6 |a.gm6 b.GMK c.gmd d.gm81 games media two words"
  "korvane-cli a.gm6 --repair |a.gm6 b.GMK c.gmd d.gm81 games media two words"
  "korvane-cli --ev|--events --everything"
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

# Every option of the help: "  -e, --events ..." and "      --batch OUTPUT_FOLDER" begin
# its option lines.
help_long=$("$cli" --help | sed -nE 's/^ +(-[a-zA-Z], )?(--[a-z-]+).*/\2/p' | sort -u | paste -sd ' ')
help_short=$("$cli" --help | sed -nE 's/^ +(-[a-zA-Z]), --.*/\1/p' | sort -u | paste -sd ' ')
[ -n "$help_long" ] || fail "no options read from '$cli --help'"
COMP_WORDS=(korvane-cli --) COMP_CWORD=1 COMPREPLY=()
_korvane_cli
bash_long=$(printf '%s\n' "${COMPREPLY[@]}" | sort -u | paste -sd ' ')
[ "$bash_long" = "$help_long" ] ||
  fail "bash completes the options '$bash_long', --help lists '$help_long'"
# zsh's korvane-cli part without the descriptions in brackets: a long option appears as
# --name, a short one as {-x, or {-x+.
zsh_cli=$(sed -n '/^  \*)/,$p' "$zsh_script" | sed -E 's/\[[^]]*\]//g')
zsh_long=$(grep -oE -- '--[a-z][a-z-]*' <<<"$zsh_cli" | sort -u | paste -sd ' ')
[ "$zsh_long" = "$help_long" ] ||
  fail "zsh completes the options '$zsh_long', --help lists '$help_long'"
zsh_short=$(grep -oE -- '\{-[a-zA-Z]' <<<"$zsh_cli" | sed 's/^{//' | sort -u | paste -sd ' ')
[ "$zsh_short" = "$help_short" ] ||
  fail "zsh completes the short options '$zsh_short', --help lists '$help_short'"

[ "$failures" -eq 0 ] && echo "completion: ${#cases[@]} cases passed"
exit $((failures > 0))
