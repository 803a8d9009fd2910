#!/usr/bin/env bash
# Checks the language string tables: every number the program uses has a non-empty text in
# every language, every language has the numbers of the English table, no number appears
# twice, and no text exceeds the 255 characters the loader keeps (escapes count as one).
set -u
here=$(cd "$(dirname "$0")" && pwd)
numbers=$here/menu_e/numbers.txt
langs=(e g f d s i pl)
fail=0

# number<TAB>text lines of one table, comments and blank lines dropped
entries() { grep -v -e '^#' -e '^[[:space:]]*$' "$1"; }

if [ ! -s "$numbers" ]; then
  echo "missing or empty $numbers"
  exit 1
fi
english_numbers=$(entries "$here/menu_e/strings.txt" | cut -f1 | sort -n)

for l in "${langs[@]}"; do
  f=$here/menu_$l/strings.txt
  if [ ! -f "$f" ]; then
    echo "menu_$l: strings.txt missing"
    fail=1
    continue
  fi
  problems=$(entries "$f" | LC_ALL=C awk -F'\t' -v lang="menu_$l" -v numfile="$numbers" '
    BEGIN { while ((getline n < numfile) > 0) if (n != "") want[n + 0] = 1 }
    {
      if (NF < 2 || $1 !~ /^[0-9]+$/) { printf "%s: malformed line: %s\n", lang, $0; next }
      n = $1 + 0
      text = substr($0, index($0, "\t") + 1)
      if (n in seen) printf "%s: %d appears twice\n", lang, n
      seen[n] = 1
      if (text == "") printf "%s: %d has an empty text\n", lang, n
      # length in characters after unescaping: a backslash pair is one character, and
      # UTF-8 continuation bytes are dropped so that each character counts once
      plain = text
      gsub(/\\./, "x", plain)
      gsub(/[\200-\277]/, "", plain)
      if (length(plain) > 255) printf "%s: %d is %d characters long\n", lang, n, length(plain)
      have[n] = 1
    }
    END { for (n in want) if (!(n in have)) printf "%s: %d missing\n", lang, n }')
  if [ -n "$problems" ]; then
    echo "$problems"
    fail=1
  fi
  if [ "$l" != e ]; then
    diff_out=$(diff <(echo "$english_numbers") <(entries "$f" | cut -f1 | sort -n))
    if [ -n "$diff_out" ]; then
      echo "menu_$l: numbers differ from English:"
      echo "$diff_out"
      fail=1
    fi
  fi
done

if [ $fail -eq 0 ]; then
  echo "string tables OK: $(grep -c . "$numbers") numbers in ${#langs[@]} languages"
fi
exit $fail
