#!/usr/bin/env bash
# The bash completions of parvex and mkfilecfg, sourced into a bash of their own, offer
# for each command line what may come next: options not given yet, directories after
# --board, file names where mkfilecfg takes files, and nothing where nothing may follow.
#   completion_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source=$1 work=$2

rm -rf "$work" && mkdir -p "$work/boards/one" "$work/boards/two" "$work/other"
touch "$work/boards/notes.txt" "$work/areas.txt" "$work/FILECFG.PRO"

# offered COMMAND WORD...: what the completion of COMMAND offers for the last WORD (the
# words as bash splits a command line, "=" apart), sorted, on one line.
offered() {
  local command=$1
  (cd "$work" && bash --norc --noprofile -c '
    source "$1"; shift
    function=$(complete -p "$1" | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
    COMP_WORDS=("$@") COMP_CWORD=$(($# - 1))
    COMP_LINE="$*" COMP_POINT=${#COMP_LINE}
    "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | tr "\n" " " | sed "s/ $//"
  ' completion "$source/completions/$command" "$@")
}

failed=0
# check WHAT EXPECTED COMMAND WORD...
check() {
  local what=$1 expected=$2 got
  shift 2
  got=$(offered "$@")
  if [[ $got != "$expected" ]]; then
    echo "FAIL: $what: '$*' offers '$got', not '$expected'"
    failed=1
  fi
}

long='-- --add --board --check --help --jobs --quiet --version'
check 'every long option for an empty word' "$long" parvex ''
check 'every option, short ones too, after a dash' \
  '-- --add --board --check --help --jobs --quiet --version -V -h -j -q' parvex -
check 'a long option by its start' '--board' parvex --bo
check 'a short option' '-q' parvex -q
check 'an option given is not offered again, in neither spelling' '-- --add --board --check --jobs' parvex -q --
check 'nor the long one for the short' '-- --add --board --check --quiet' parvex --jobs 2 --
check 'short options joined count as given' '-- --add --board --check' parvex -qj4 --
check 'help and version only as the first word' '-- --board --jobs --quiet' parvex --check --
check 'nothing after help' '' parvex --help ''
check 'nothing after a short version' '' parvex -V -
check 'nothing after the end of the options' '' parvex -- ''
check 'no operand' '' parvex bo
check 'directories after --board' 'boards/one boards/two' parvex --board boards/
check 'directories of the current one' 'boards other' parvex --board ''
check 'a directory after --board=, split at the "="' 'boards/one' parvex --board = boards/o
check 'directories right after --board=' 'boards other' parvex -q --board = ''
check 'a directory after --board=, all one word' '--board=boards/two' parvex --board=boards/t
check 'nothing for the number of --jobs' '' parvex --jobs ''
check 'nothing for the number of -j' '' parvex -j ''
check 'nothing for the number of joined short options' '' parvex -qj ''
check 'the board directory is no option given' '-- --add --check --jobs --quiet' parvex --board -q --
check 'options again after the board directory' '--quiet' parvex --board boards/one --q
check 'options again after the number of -j' '-- --add --board --check --quiet -q' parvex -j 4 -
check 'the options of --add after it, and no --check' '-- --area --board --dry-run --jobs --quiet' parvex --add --
check '--area again after its number' '--area' parvex --add --area 3 --ar
check '--area again after --area=N' '--area' parvex --add --area = 3 --ar
check 'nothing for the number of --area' '' parvex --add --area ''
check '--dry-run only once' '-- --area --board --jobs --quiet' parvex --add --dry-run --

check 'the options of mkfilecfg' '--dump --help --version -V -h' mkfilecfg -
check 'an option of mkfilecfg by its start' '--dump' mkfilecfg --d
check 'a text form first' 'areas.txt' mkfilecfg ar
check 'then FILECFG.PRO' 'FILECFG.PRO' mkfilecfg areas.txt F
check 'files and directories after --dump' 'FILECFG.PRO areas.txt boards other' mkfilecfg --dump ''
check 'nothing after the two files' '' mkfilecfg areas.txt FILECFG.PRO ''
check 'nothing after the dumped file' '' mkfilecfg --dump FILECFG.PRO ''
check 'nothing after help' '' mkfilecfg --help ''
check 'nothing after a short version' '' mkfilecfg -V ''

(( failed == 0 )) || exit 1
echo "the completions of parvex and mkfilecfg offer what may come next"
