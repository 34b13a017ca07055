# bash completion for korvane-cli and korvane: their options, the value of --batch (a
# folder), and as operands the project files of every version of the format (.gm6, .gmd,
# .gmk, .gm81, in either case) and folders; a single run's second operand is its output
# folder, or with --repair the project file to write. Installed as
# share/bash-completion/completions/korvane-cli and .../korvane, where
# bash-completion loads it the first time either command is completed.

# Folders beginning with $1, and, unless $2 is "folders", project files.
_korvane_paths() {
  local cur=$1 what=$2 extglob_was_on=0 IFS=$'\n'
  cur=${cur//\\/}  # "two\ words" as typed names "two words"
  shopt -q extglob && extglob_was_on=1
  shopt -s extglob
  COMPREPLY=($(compgen -d -- "$cur"))
  if [ "$what" != folders ]; then
    COMPREPLY+=($(compgen -f -X '!*.@([gG][mM]6|[gG][mM][dD]|[gG][mM][kK]|[gG][mM]81)' -- "$cur"))
  fi
  [ "$extglob_was_on" -eq 1 ] || shopt -u extglob
  compopt -o filenames 2>/dev/null
}

_korvane_cli() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local options="--events --quiet --all-versions --batch --jobs --manifest --png --list
                 --tidy-names --everything --repair --force --help --version"
  # "--batch=FOLDER" reaches here as "--batch" "=" "FOLDER" (bash splits words at '=').
  if [ "$prev" = "=" ] && [ "$COMP_CWORD" -ge 2 ]; then prev=${COMP_WORDS[COMP_CWORD - 2]}
  elif [ "$cur" = "=" ]; then prev=${COMP_WORDS[COMP_CWORD - 1]} cur=""; fi
  case $prev in
    --batch) _korvane_paths "$cur" folders; return ;;
    -j|--jobs) COMPREPLY=(); return ;;
  esac
  # Which operand this is: a single run takes PROJECT then OUTPUT_FOLDER, a batch projects.
  local i word operands=0 batch=0 repair=0 ended=0
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [ "$ended" -eq 1 ]; then operands=$((operands + 1)); continue; fi
    case $word in
      --) ended=1 ;;
      --batch)
        batch=1
        if [ "${COMP_WORDS[i + 1]}" = "=" ]; then i=$((i + 2)); else i=$((i + 1)); fi ;;
      --repair) repair=1 ;;
      -j|--jobs)
        if [ "${COMP_WORDS[i + 1]}" = "=" ]; then i=$((i + 2)); else i=$((i + 1)); fi ;;
      -*) ;;
      *) operands=$((operands + 1)) ;;
    esac
  done
  if [ "$ended" -eq 0 ] && [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  if [ "$batch" -eq 0 ] && [ "$operands" -eq 1 ] && [ "$repair" -eq 0 ]; then
    _korvane_paths "$cur" folders
  else
    _korvane_paths "$cur" projects
  fi
}

_korvane_window() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "--all-versions --help --version" -- "$cur"))
    return
  fi
  _korvane_paths "$cur" projects
}

complete -F _korvane_cli korvane-cli
complete -F _korvane_window korvane
