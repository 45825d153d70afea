#!/usr/bin/env bash
# Sets up the machine, builds, creates a demo application folder (demo/) on
# the embedded Firebird engine and starts the program on it.
#
#   bash scripts/demo.sh             everything, then the program
#   bash scripts/demo.sh --prepare   everything but starting the program
#
# The demo folder holds a registry file naming it, SERVIDORES.cfg whose entry
# is the folder itself (database names are then local paths, opened in-process
# with no server to start), datos/general.fdb and the company databases
# datos/001/norvale.fdb (origin) and datos/002/norvale.fdb (destination).
# What exists is reused; the company databases are made again when the month
# changed, since their documents are dated in the month they were made.
set -euo pipefail
cd "$(dirname "$0")/.."
REPO="$(pwd)"
DEMO="$REPO/demo"
SCHEMA="$REPO/schema"

start=yes
case "${1:-}" in
  --prepare) start=no ;;
  "") ;;
  *) echo "usage: $0 [--prepare]" >&2; exit 2 ;;
esac

bash scripts/setup.sh
bash scripts/build.sh

# The embedded engine's lock files: a folder of the demo, so that any user
# can run it (the shared /tmp/firebird may belong to the firebird group).
export FIREBIRD_LOCK="$DEMO/lock"
mkdir -p "$FIREBIRD_LOCK"

# isql with the embedded engine; the script holds its own CREATE DATABASE.
isql_embedded() {
  env -u ISC_USER -u ISC_PASSWORD isql-fb -q -b -n -i "$1"
}

# create_database PATH SQL_FILE...: the database made from the schema and
# data files, built aside and moved into place once complete.
create_database() {
  local target="$1"; shift
  local part="$target.part" script
  mkdir -p "$(dirname "$target")"
  rm -f "$part"
  script="$(mktemp)"
  {
    echo "SET SQL DIALECT 3;"
    # the path as an SQL literal: single quotes doubled
    echo "CREATE DATABASE '${part//\'/\'\'}' USER 'SYSDBA' DEFAULT CHARACTER SET NONE;"
    for f in "$@"; do cat "$f"; echo; done
    echo "COMMIT;"
  } > "$script"
  if ! isql_embedded "$script"; then
    rm -f "$script" "$part"
    echo "demo: could not create $target" >&2
    exit 1
  fi
  rm -f "$script"
  mv "$part" "$target"
  echo "demo: created $target"
}

mkdir -p "$DEMO/datos"

if [ ! -f "$DEMO/registro.reg" ]; then
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Orvyn\\NorvaleERP2016]\r\n"Directorio"="%s"\r\n' \
    "$DEMO" > "$DEMO/registro.reg"
fi
if [ ! -f "$DEMO/SERVIDORES.cfg" ]; then
  printf '%s\r\n' "$DEMO" > "$DEMO/SERVIDORES.cfg"
fi

if [ ! -f "$DEMO/datos/general.fdb" ]; then
  create_database "$DEMO/datos/general.fdb" "$SCHEMA/general.sql" "$SCHEMA/demo-general.sql"
fi

month="$(date +%Y-%m)"
if [ "$(cat "$DEMO/datos/mes.txt" 2>/dev/null || true)" != "$month" ]; then
  rm -f "$DEMO/datos/001/norvale.fdb" "$DEMO/datos/002/norvale.fdb"
fi
if [ ! -f "$DEMO/datos/001/norvale.fdb" ]; then
  create_database "$DEMO/datos/001/norvale.fdb" \
    "$SCHEMA/company.sql" "$SCHEMA/demo-origin.sql" "$SCHEMA/demo-grants.sql"
fi
if [ ! -f "$DEMO/datos/002/norvale.fdb" ]; then
  create_database "$DEMO/datos/002/norvale.fdb" \
    "$SCHEMA/company.sql" "$SCHEMA/demo-destination.sql" "$SCHEMA/demo-grants.sql"
fi
echo "$month" > "$DEMO/datos/mes.txt"

echo "demo: application folder $DEMO"
if [ "$start" = yes ]; then
  export TESSOMAR_REGISTRY="$DEMO/registro.reg"
  exec "$REPO/build/Tessomar"
fi
