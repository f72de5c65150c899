#!/usr/bin/env bash
# Fails when code under src/ reaches a layer it may not use.
#
# Layers, each using only those before it (and its own subsystem):
#   0 support   1 platform   2 core   3 data, printing, shell   4 screens   5 main
# Qt only in printing (QtCore, QtGui, QtPrintSupport: the page device), the
# screens and main; QtWidgets only in the screens and main.
# Checked: every #include of a project header or a Qt header in src/, and the
# libraries each module's CMakeLists.txt links. Also checked: the headers that
# every screen includes (the records, the store interface) do not pull in the
# JSON parser.
#
# usage: check-layers.sh [repository root]   (default: this script's repository)
set -uo pipefail

root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
src="$root/src"
[ -d "$src" ] || { echo "check-layers: no src folder under $root" >&2; exit 2; }

failures=0
fail() {
  echo "layering: $*" >&2
  failures=$((failures + 1))
}

# Sets group to the subsystem of a path relative to src/ ("" when none).
group_of() {
  case "$1" in
    support/*) group=support ;;
    platform/*) group=platform ;;
    core/*) group=core ;;
    data/*) group=data ;;
    printing/*) group=printing ;;
    shell/*) group=shell ;;
    screens/*) group=screens ;;
    main.cpp | main/* | app/*) group=main ;;
    *) group="" ;;
  esac
}

declare -A layer=([support]=0 [platform]=1 [core]=2 [data]=3 [printing]=3 [shell]=3 [screens]=4 [main]=5)

# may_use <from group> <to group>
may_use() {
  [ "$1" = "$2" ] && return 0
  [ "${layer[$2]}" -lt "${layer[$1]}" ]
}

qt_allowed() { case "$1" in printing | screens | main) return 0 ;; esac; return 1; }
widgets_allowed() { case "$1" in screens | main) return 0 ;; esac; return 1; }

# Names of the QtWidgets headers, to tell them from QtGui's in the printing layer.
qt_widgets_dir=""
for d in /usr/include/x86_64-linux-gnu/qt6/QtWidgets /usr/include/*/qt6/QtWidgets /usr/include/qt6/QtWidgets; do
  if [ -d "$d" ]; then
    qt_widgets_dir=$d
    break
  fi
done
is_widgets_header() {
  case "$1" in QtWidgets/*) return 0 ;; esac
  [ -n "$qt_widgets_dir" ] && [ -e "$qt_widgets_dir/$1" ]
}

# 1. Includes (one grep over the whole tree: file:line:text).
while IFS= read -r -d '' file; do
  rel=${file#"$src"/}
  group_of "$rel"
  [ -z "$group" ] && fail "$rel: not in a known layer folder"
done < <(find "$src" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) -print0)

while IFS= read -r line; do
  file=${line%%:*}
  rest=${line#*:}
  num=${rest%%:*}
  text=${rest#*:}
  rel=${file#"$src"/}
  group_of "$rel"
  from=$group
  [ -z "$from" ] && continue
  if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
    inc=${BASH_REMATCH[1]}
    group_of "$inc"
    to=$group
    [ -z "$to" ] && continue
    if ! may_use "$from" "$to"; then
      fail "$rel:$num: $from may not include $inc ($to)"
    fi
  elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<(Q[A-Za-z0-9_/.]*)\> ]]; then
    inc=${BASH_REMATCH[1]}
    if ! qt_allowed "$from"; then
      fail "$rel:$num: $from may not include Qt <$inc>"
    elif is_widgets_header "$inc" && ! widgets_allowed "$from"; then
      fail "$rel:$num: $from may not include Qt Widgets <$inc>"
    fi
  fi
done < <(grep -rn --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' \
  '^[[:space:]]*#[[:space:]]*include' "$src")

# 2. Libraries linked by each module.
declare -A module_group=()
declare -A module_deps=()
while IFS= read -r -d '' cml; do
  rel=${cml#"$src"/}
  group_of "$rel"
  g=$group
  flat=$(sed 's/#.*//' "$cml" | tr '\n' ' ')
  while [[ $flat =~ caisse_module\(([A-Za-z0-9_]+)([^\)]*)\) ]]; do
    name=${BASH_REMATCH[1]}
    module_group[$name]=$g
    module_deps[$name]=${BASH_REMATCH[2]}
    flat=${flat#*"${BASH_REMATCH[0]}"}
  done
  # Any other way of linking (target_link_libraries) counts as well.
  while [[ $flat =~ target_link_libraries\(([A-Za-z0-9_]+)([^\)]*)\) ]]; do
    name=${BASH_REMATCH[1]}
    module_deps[$name]="${module_deps[$name]:-} ${BASH_REMATCH[2]}"
    [ -z "${module_group[$name]:-}" ] && module_group[$name]=$g
    flat=${flat#*"${BASH_REMATCH[0]}"}
  done
done < <(find "$src" -name CMakeLists.txt -print0)

for name in "${!module_group[@]}"; do
  from=${module_group[$name]}
  [ -z "$from" ] && continue
  for dep in ${module_deps[$name]}; do
    case "$dep" in
      Qt6::Widgets | Qt::Widgets)
        widgets_allowed "$from" || fail "module $name ($from) may not link $dep"
        ;;
      Qt6::* | Qt::*)
        qt_allowed "$from" || fail "module $name ($from) may not link $dep"
        ;;
      *)
        to=${module_group[$dep]:-}
        if [ -n "$to" ] && ! may_use "$from" "$to"; then
          fail "module $name ($from) may not link $dep ($to)"
        fi
        ;;
    esac
  done
done

# 3. Headers every screen includes stay free of the JSON parser.
cxx=${CXX:-c++}
if command -v "$cxx" > /dev/null; then
  for h in core/metier/records.h core/metier/store.h core/client/tarif.h; do
    [ -f "$src/$h" ] || continue
    if ! deps=$("$cxx" -std=c++23 -I"$src" -M -x c++ "$src/$h" 2> /dev/null); then
      fail "$h: does not compile on its own"
    elif grep -q nlohmann <<< "$deps"; then
      fail "$h: pulls in the JSON parser (keep codecs in a *_json.h of their own)"
    fi
  done
fi

if [ "$failures" -gt 0 ]; then
  echo "layering: $failures violation(s)" >&2
  exit 1
fi
echo "layering: ok"
