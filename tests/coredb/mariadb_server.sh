#!/usr/bin/env bash
# A private MariaDB server on 127.0.0.1 for the database tests.
#   mariadb_server.sh start INFO   installs and starts a server on a free port,
#                                  creates a user who may create databases
#                                  named kelvane_*, and writes
#                                  their particulars to the file INFO
#   mariadb_server.sh stop INFO    stops that server and removes its files
#   mariadb_server.sh halt INFO    stops that server and keeps its files
#   mariadb_server.sh resume INFO  starts a halted server again on its port
# Works as root without systemd; the server never outlives "stop".
set -euo pipefail
action=${1:?start or stop}
info=${2:?info file}

user_args=()
launched=

value() { sed -n "s/^$1=//p" "$info" 2>/dev/null | head -n1; }

halt_server() {
  [[ -f $info ]] || return 0
  local dir sock pid
  dir=$(value DIR)
  sock=$(value SOCKET)
  pid=$(cat "$dir/mariadbd.pid" 2>/dev/null || true)
  if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then
    mariadb-admin --no-defaults --socket="$sock" -uroot shutdown >/dev/null 2>&1 || kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 300); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$dir/mariadbd.pid"
}

stop_server() {
  [[ -f $info ]] || return 0
  local dir
  dir=$(value DIR)
  halt_server
  [[ -n $dir && -d $dir ]] && rm -rf "$dir"
  rm -f "$info"
}

# Starts mariadbd on DIR's data, socket and PORT; its pid in $launched.
launch() {
  local dir=$1 port=$2
  setsid mariadbd --no-defaults "${user_args[@]}" --datadir="$dir/data" --tmpdir="$dir/tmp" \
    --socket="$dir/mariadbd.sock" --port="$port" --bind-address=127.0.0.1 --skip-networking=0 \
    --pid-file="$dir/mariadbd.pid" \
    --log-error="$dir/error.log" --innodb-buffer-pool-size=64M --innodb-flush-log-at-trx-commit=2 \
    </dev/null >/dev/null 2>&1 &
  launched=$!
}

# Waits until the server answers on SOCK; false when it died first.
answers() {
  local sock=$1 pid=$2
  for _ in $(seq 1 600); do
    mariadb-admin --no-defaults --socket="$sock" -uroot ping >/dev/null 2>&1 && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

resume_server() {
  local dir
  dir=$(value DIR)
  [[ -n $dir && -d $dir ]] || { echo "no halted server in $info" >&2; return 1; }
  [[ $(id -u) -eq 0 ]] && user_args=(--user=mysql)
  launch "$dir" "$(value PORT)"
  answers "$(value SOCKET)" "$launched" || { cat "$dir/error.log" >&2; return 1; }
}

start_server() {
  stop_server  # a server left over by an interrupted run
  local dir data sock port pid
  dir=$(mktemp -d /tmp/kelvane-mariadb.XXXXXX)
  chmod 755 "$dir"
  data=$dir/data
  sock=$dir/mariadbd.sock
  # A temporary folder of its own: servers started side by side (the test
  # fixtures run in parallel) must not meet in /tmp.
  mkdir "$dir/tmp"
  if [[ $(id -u) -eq 0 ]]; then
    user_args=(--user=mysql)
    chown mysql: "$dir" "$dir/tmp"
  fi
  mariadb-install-db --no-defaults "${user_args[@]}" --datadir="$data" --tmpdir="$dir/tmp" \
    --auth-root-authentication-method=normal --skip-test-db >"$dir/install.log" 2>&1 || {
    cat "$dir/install.log" >&2
    rm -rf "$dir"
    return 1
  }
  for _ in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 40000))
    launch "$dir" "$port"
    pid=$launched
    printf 'DIR=%s\nSOCKET=%s\nPORT=%s\n' "$dir" "$sock" "$port" >"$info"
    # Ready when it answers; a server that died (port taken) is retried on another port.
    if answers "$sock" "$pid"; then
      local password
      password="k;e}l{v=$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
      mariadb --no-defaults --socket="$sock" -uroot <<SQL
create user 'kelvane'@'127.0.0.1' identified by '${password}';
grant all on \`kelvane\\_%\`.* to 'kelvane'@'127.0.0.1';
SQL
      printf 'USER=kelvane\nPASSWORD=%s\n' "$password" >>"$info"
      echo "MariaDB on 127.0.0.1:$port"
      return 0
    fi
    kill -9 "$pid" 2>/dev/null || true
  done
  cat "$dir/error.log" >&2 || true
  stop_server
  echo "MariaDB did not start" >&2
  return 1
}

case $action in
  start) start_server ;;
  stop) stop_server ;;
  halt) halt_server ;;
  resume) resume_server ;;
  *) echo "usage: $0 start|stop|halt|resume INFO" >&2; exit 2 ;;
esac
