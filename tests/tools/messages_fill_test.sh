#!/usr/bin/env bash
# pelmo messages fill: the named cells written, every other byte of the table
# kept (byte-order mark, TABs, CR LFs, the text after the last CR LF), the
# shipped table read back byte for byte; its refusals leave the table as it was.
# Usage: messages_fill_test.sh PATH/TO/pelmo SHIPPED_TABLE
. "$(dirname "$0")/../support/check.sh"
pelmo=$1
shipped=$2
cd "$work" || exit 1

# A row of the table as UTF-8 text: KEY, then one cell per column, empty
# unless named (COLUMN=TEXT; en is 1, cs 4, de 6, cz 26).
row() {  # row KEY [COLUMN=TEXT]...
  local key=$1 cells=() i
  shift
  for ((i = 1; i <= 27; i++)); do cells[i]=''; done
  for cell in "$@"; do cells[${cell%%=*}]=${cell#*=}; done
  printf '%s' "$key"
  for ((i = 1; i <= 27; i++)); do printf '\t%s' "${cells[i]}"; done
  printf '\r\n'
}
# UTF-8 text as the table's UTF-16LE bytes, with the byte-order mark unless --no-mark.
table() {  # table [--no-mark] < TEXT
  [[ ${1:-} == --no-mark ]] || printf '\xFF\xFE'
  iconv -f UTF-8 -t UTF-16LE
}

{ row k1 1=One; row k2 1=Two; printf 'tail'; } | table > start.tbl
printf 'code\trow1\trow2\nde\tEins\tZwei\ncs\tJedna\r\nD\xc5\xafm\n' > bad-fields.tsv
printf 'code\trow1\trow2\nde\tEins\tZwei\ncs\tJedna\tDv\xc4\x9b\n' > texts.tsv
{ row k1 1=One 4=Jedna 6=Eins 26=Jedna; row k2 1=Two 4=Dvě 6=Zwei 26=Dvě; printf 'tail'; } | table > filled.tbl

cp start.tbl work.tbl
expect fill 0 $'6 cells written, 0 already held their text\n' '' -- "$pelmo" messages fill --copy cs:cz work.tbl texts.tsv
check "the filled table is the expected bytes (mark, tail and every other cell kept)" cmp -s work.tbl filled.tbl
expect fill-again 0 $'0 cells written, 6 already held their text\n' '' -- "$pelmo" messages fill --copy=cs:cz work.tbl texts.tsv
check "filling again changes nothing" cmp -s work.tbl filled.tbl

# A table without a byte-order mark stays without one.
{ row k1 1=One; row k2 1=Two; } | table --no-mark > start-no-mark.tbl
{ row k1 1=One 4=Jedna 6=Eins; row k2 1=Two 4=Dvě 6=Zwei; } | table --no-mark > filled-no-mark.tbl
cp start-no-mark.tbl work.tbl
expect fill-no-mark 0 $'4 cells written, 0 already held their text\n' '' -- "$pelmo" messages fill work.tbl texts.tsv
check "a table without a mark is filled without one" cmp -s work.tbl filled-no-mark.tbl

# Another text in a filled cell: refused, unless --replace.
printf 'code\trow1\nde\tEins!\n' > correction.tsv
cp filled.tbl work.tbl
expect replace-refused 1 '' $'pelmo messages: de: row 1 already holds "Eins" (--replace takes the new text); nothing written\n' \
  -- "$pelmo" messages fill work.tbl correction.tsv
check "a refused fill leaves the table as it was" cmp -s work.tbl filled.tbl
{ row k1 1=One 4=Jedna 6=Eins! 26=Jedna; row k2 1=Two 4=Dvě 6=Zwei 26=Dvě; printf 'tail'; } | table > corrected.tbl
expect replace 0 $'1 cells written, 0 already held their text\n' '' -- "$pelmo" messages fill --replace work.tbl correction.tsv
check "--replace writes the correction" cmp -s work.tbl corrected.tbl

# Refusals: nothing written, exit 1.
printf 'code\trow1\nzz\tx\n' > unknown-code.tsv
printf 'code\trow9\nde\tx\n' > no-row.tsv
printf 'code\tline1\nde\tx\n' > bad-header.tsv
printf 'code\trow1\nde\t\xc3\n' > bad-utf8.tsv
printf 'code\trow1\nde\t\n' > empty-text.tsv
printf 'code\trow1\trow2\nde\tx\n' > short-line.tsv
printf '\xFF\xFEk\x00\r' > odd.tbl
{ printf 'k1\tOne\r\n'; } | table > narrow.tbl
refusal() {  # refusal NAME REASON TABLE TEXTS [OPTION...]
  local name=$1 reason=$2 table=$3 texts=$4
  shift 4
  cp "$table" work.tbl
  expect "$name" 1 '' "pelmo messages: $reason; nothing written
" -- "$pelmo" messages fill "$@" work.tbl "$texts"
  check "$name leaves the table as it was" cmp -s work.tbl "$table"
}
refusal unknown-code "'zz' is no language code of the table" start.tbl unknown-code.tsv
refusal no-row "de: the table has no row 9" start.tbl no-row.tsv
refusal bad-header "header cell 'line1' is not rowN" start.tbl bad-header.tsv
refusal bad-utf8 "malformed UTF-8 in the texts" start.tbl bad-utf8.tsv
refusal empty-text "de: an empty text fills nothing" start.tbl empty-text.tsv
refusal short-line "'de': not one text per row" start.tbl short-line.tsv
refusal line-break-in-text "'cs': not one text per row" start.tbl bad-fields.tsv
refusal odd-table "the table has an odd number of bytes" odd.tbl texts.tsv
refusal no-cell "de: row 1 has no cell for column 6" narrow.tbl correction.tsv
printf 'code\trow1\n' > copy-only.tsv
refusal copy-from-nothing "cz (from de): an empty text fills nothing" start.tbl copy-only.tsv --copy de:cz

# The shipped table reads back byte for byte: a fill that names no row keeps it.
printf 'code\n' > header-only.tsv
cp "$shipped" work.tbl
expect shipped-round-trip 0 $'0 cells written, 0 already held their text\n' '' -- "$pelmo" messages fill work.tbl header-only.tsv
check "the shipped table is kept byte for byte" cmp -s work.tbl "$shipped"

# Usage: two operands, the table a file.
# Usage errors: the reason, then where the help is.
see='see pelmo messages fill --help'
expect usage-operands 2 '' "pelmo messages fill: TABLE and TEXTS are expected
$see
" -- "$pelmo" messages fill work.tbl
expect usage-table-stdin 2 '' "pelmo messages fill: TABLE is rewritten in place: it cannot be -
$see
" -- "$pelmo" messages fill - texts.tsv
expect usage-copy 2 '' "pelmo messages fill: --copy 'cs' is not FROM:TO
$see
" -- "$pelmo" messages fill --copy cs work.tbl texts.tsv
expect usage-option 2 '' "pelmo messages fill: unknown option '--frob'
$see
" -- "$pelmo" messages fill --frob work.tbl texts.tsv
expect help 0 '~usage: pelmo messages fill *' '' -- "$pelmo" messages fill --help
expect unreadable 2 '' "pelmo messages: cannot read 'missing.tsv': No such file or directory
" -- "$pelmo" messages fill work.tbl missing.tsv
finish
