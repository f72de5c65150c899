#!/usr/bin/env bash
# The layering check passes a sound tree and names each kind of violation.
set -uo pipefail
check=${1:?usage: check_layers_test.sh path/to/check-layers.sh}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# A small sound tree: every layer using only the ones before it.
sound() {
  local t=$1
  mkdir -p "$t/src/support" "$t/src/core/metier" "$t/src/data/store" "$t/src/printing/page" "$t/src/screens/panier"
  printf '#pragma once\n#include <string>\n' > "$t/src/support/error.h"
  printf '#pragma once\n#include "support/error.h"\n' > "$t/src/core/metier/records.h"
  printf '#include "core/metier/records.h"\n#include "data/store/other.h"\n' > "$t/src/data/store/sqlco.cpp"
  printf '#pragma once\n' > "$t/src/data/store/other.h"
  printf '#include <QPainter>\n#include <QPrinter>\n#include "core/metier/records.h"\n' > "$t/src/printing/page/page.cpp"
  printf '#include <QWidget>\n#include "printing/page/page.h"\n#include "data/store/other.h"\n' \
    > "$t/src/screens/panier/panier.cpp"
  printf 'caisse_module(support SOURCES e.cpp DEPS fmt::fmt)\n' > "$t/src/support/CMakeLists.txt"
  printf 'caisse_module(metier\n  SOURCES r.cpp\n  DEPS support)\n' > "$t/src/core/metier/CMakeLists.txt"
  printf 'caisse_module(store SOURCES s.cpp DEPS metier SQLite::SQLite3)\n' > "$t/src/data/store/CMakeLists.txt"
  printf 'caisse_module(page SOURCES p.cpp DEPS metier Qt6::Gui Qt6::PrintSupport)\n' \
    > "$t/src/printing/page/CMakeLists.txt"
  printf 'caisse_module(panier SOURCES p.cpp DEPS page store Qt6::Widgets)\n' > "$t/src/screens/panier/CMakeLists.txt"
}

# expect <name> <exit code> <text the output must hold, or ""> ; the tree is $work/<name>
expect() {
  local name=$1 code=$2 text=$3 out rc
  out=$("$check" "$work/$name" 2>&1)
  rc=$?
  if [ "$rc" -ne "$code" ]; then
    echo "FAIL $name: exit $rc, want $code"
    echo "$out"
    failed=1
  elif [ -n "$text" ] && ! grep -qF -- "$text" <<< "$out"; then
    echo "FAIL $name: output lacks: $text"
    echo "$out"
    failed=1
  else
    echo "ok   $name"
  fi
}

sound "$work/sound"
expect sound 0 "layering: ok"

sound "$work/upward"
printf '#include "data/store/other.h"\n' >> "$work/upward/src/core/metier/records.h"
expect upward 1 "core/metier/records.h:3: core may not include data/store/other.h (data)"

sound "$work/sibling"
printf '#include "printing/page/page.h"\n' >> "$work/sibling/src/data/store/sqlco.cpp"
expect sibling 1 "data may not include printing/page/page.h (printing)"

sound "$work/qtcore"
printf '#include <QString>\n' >> "$work/qtcore/src/core/metier/records.h"
expect qtcore 1 "core may not include Qt <QString>"

sound "$work/widgets"
printf '#include <QtWidgets/QLabel>\n' >> "$work/widgets/src/printing/page/page.cpp"
expect widgets 1 "printing may not include Qt Widgets <QtWidgets/QLabel>"

sound "$work/linkup"
printf 'caisse_module(metier SOURCES r.cpp DEPS support store)\n' > "$work/linkup/src/core/metier/CMakeLists.txt"
expect linkup 1 "module metier (core) may not link store (data)"

sound "$work/linkqt"
printf 'caisse_module(store SOURCES s.cpp DEPS metier Qt6::Core)\n' > "$work/linkqt/src/data/store/CMakeLists.txt"
expect linkqt 1 "module store (data) may not link Qt6::Core"

sound "$work/linkwidgets"
printf 'caisse_module(page SOURCES p.cpp DEPS metier Qt6::Widgets)\n' > "$work/linkwidgets/src/printing/page/CMakeLists.txt"
expect linkwidgets 1 "module page (printing) may not link Qt6::Widgets"

sound "$work/json"
printf '#include <nlohmann/json.hpp>\n' >> "$work/json/src/core/metier/records.h"
expect json 1 "core/metier/records.h: pulls in the JSON parser"

sound "$work/stray"
mkdir -p "$work/stray/src/misc"
printf '\n' > "$work/stray/src/misc/x.cpp"
expect stray 1 "misc/x.cpp: not in a known layer folder"

exit $failed
