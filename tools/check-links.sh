#!/usr/bin/env bash
# Checks that each library folder links exactly the project libraries whose headers it includes:
# the folders named by its sources' #include "folder/..." lines against the slot_* libraries its
# CMakeLists.txt links (both without the folder itself).
#   check-links.sh SOURCE_DIR
set -euo pipefail
root=${1:-.}

declare -A folder_of=(
  [slot_base]=base [slot_engine]=engine [slot_sim_stats]=sim [slot_store]=store [slot_history]=store
  [slot_sound]=sound [slot_play]=play [slot_ui]=ui [slot_texts]=ui [slot_launch]=app
  [slot_single_instance]=app [slot_sim_cli]=slot_sim [slot_sim_plot]=slot_sim
)

status=0
for dir in base engine sim store sound play ui app slot_sim tools/slot_sim_study; do
  own=${dir%%/*}
  included=$(grep -rhoE '^#include "[a-z_]+/' "$root/$dir" --include='*.cpp' --include='*.h' |
    sed -E 's/^#include "([a-z_]+)\//\1/' | grep -vx "$own" | LC_ALL=C sort -u || true)
  linked=$(grep -ozE 'target_link_libraries\([^)]*\)' "$root/$dir/CMakeLists.txt" | tr '\0' '\n' |
    grep -oE '\bslot_[a-z_]+' | while read -r lib; do echo "${folder_of[$lib]:-}"; done |
    grep -v '^$' | grep -vx "$own" | LC_ALL=C sort -u || true)
  if [ "$included" != "$linked" ]; then
    echo "FAIL: $dir includes [$(echo $included)] but links [$(echo $linked)]" >&2
    status=1
  else
    echo "$dir: $(echo ${included:-nothing else})"
  fi
done
exit $status
