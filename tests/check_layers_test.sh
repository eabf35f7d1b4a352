#!/usr/bin/env bash
# scripts/check-layers on a copy of the program's folders, with one include
# planted at a time: every way of writing an include that crosses the layer
# rule fails the check, naming the file, its line and the folder reached;
# includes that keep to the rule, however written, pass.
# Usage: check_layers_test.sh
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
check=$top/scripts/check-layers
work=$(mktemp -d "${TMPDIR:-/tmp}/tallowcast-layers.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
for folder in text response platform conf renderer settings scan service cgi standin tests; do
  cp -R -- "$top/$folder" "$work/"
done
failed=0

fail() {
  echo "FAIL: $*"
  failed=1
}

# plant FILE LINE: appends LINE to FILE of the copy (made when missing) and
# prints its line number there.
plant() {
  mkdir -p -- "$work/$(dirname "$1")"
  printf '%s\n' "$2" >> "$work/$1"
  wc -l < "$work/$1"
}

output=$(bash "$check" "$work") || fail "the copy as it stands: $output"

# FILE | the planted line | what the check must say of it (empty: passes)
while IFS='|' read -r file planted said; do
  saved=$work/saved
  existed=0
  [ -e "$work/$file" ] && { existed=1; cp -p -- "$work/$file" "$saved"; }
  line=$(plant "$file" "$planted")
  output=$(bash "$check" "$work")
  status=$?
  if [ -z "$said" ]; then
    [ $status -eq 0 ] && [ -z "$output" ] || fail "$file: $planted: refused: $output"
  else
    expected="$file:$line: $said: $planted"
    [ $status -ne 0 ] && [ "$output" = "$expected" ] ||
      fail "$file: $planted: status $status, said '$output', expected '$expected'"
  fi
  if ((existed)); then mv -- "$saved" "$work/$file"; else rm -f -- "$work/$file"; fi
done <<'CASES'
text/utf8.cc|#include "../conf/kvx_conf.h"|text/ may not include conf/ (conf/kvx_conf.h)
response/status.h|#include "conf/kvx_keys.h"|response/ may not include conf/ (conf/kvx_keys.h)
platform/nas_files.h|  #  include <settings/set_setting.h>|platform/ may not include settings/ (settings/set_setting.h)
conf/kvx_conf.cc|#include "../renderer/blacklist.h"|conf/ may not include renderer/ (renderer/blacklist.h)
text/deeper/piece.h|#include "../../cgi/operations.h"|text/ may not include cgi/ (cgi/operations.h)
renderer/blacklist.cc|#include "../tests/fake_nas.h"|renderer/ may not include tests/ (tests/fake_nas.h)
settings/set_setting.cc|#include "../../../outside.h"|settings/ may not include what lies outside the tree
text/utf8.h|#include "../settings/lang_table_rows.h"|text/ may not include settings/ (settings/lang_table_rows.h)
scan/rebuild_db.cc|#include SOME_HEADER|scan/ includes what cannot be checked
platform/nas_files.cc|#include "platform/nas/file_lock.h"|platform/ may not include platform/nas/ (platform/nas/file_lock.h)
platform/shell_path.cc|#include "nas/netif.h"|platform/ may not include platform/nas/ (platform/nas/netif.h)
platform/nas/volume.cc|#include "../../conf/kvx_keys.h"|platform/nas/ may not include conf/ (conf/kvx_keys.h)
platform/nas/netif.cc|#include "../nas_files.h"|
conf/kvx_conf.cc|#include <platform/nas/commands.h>|
conf/kvx_conf.cc|#include "kvx_keys.h"|
conf/kvx_conf.cc|#include "../text/utf8.h"|
settings/set_setting.cc|#include <renderer/blacklist.h>|
conf/app_paths.h|#include "platform/nas_path_values.h"|
platform/deeper/piece.cc|#include "../nas_files.h"|
cgi/operations.cc|#include <sys/stat.h>|
CASES
exit $failed
