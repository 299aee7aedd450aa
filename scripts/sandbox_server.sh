#!/usr/bin/env bash
# A private MariaDB server for tests and the demo: its own data folder, a free loopback port,
# a password account. Usage:
#   sandbox_server.sh start DIR   -> prints "export QUORVEX_TEST_…=…" lines to eval
#   sandbox_server.sh stop DIR
#   sandbox_server.sh restart DIR -> stops it and starts it again on the same port (a server that went away
#                                    and came back, for tests of lost connections)
# QUORVEX_SANDBOX_PORT set makes start use that port instead of a free one.
set -euo pipefail
cmd=${1:?start|stop|restart}
dir=${2:?folder for the server}
user=quorvex
password=quorvex-test-pw

find_bin() { for b in "$@"; do command -v "$b" >/dev/null 2>&1 && { command -v "$b"; return; }; [ -x "/usr/sbin/$b" ] && { echo "/usr/sbin/$b"; return; }; done; echo "no $1" >&2; exit 1; }

free_port() {
  python3 - <<'PY'
import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()
PY
}

case "$cmd" in
start)
  # The lines a caller evals to reach the server.
  print_env() {
    echo "export QUORVEX_TEST_HOST=127.0.0.1"
    echo "export QUORVEX_TEST_PORT=$port"
    echo "export QUORVEX_TEST_USER=$user"
    echo "export QUORVEX_TEST_PASSWORD=$password"
    echo "export QUORVEX_TEST_SOCKET=$dir/mysqld.sock"
  }
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  mariadbd=$(find_bin mariadbd mysqld)
  installdb=$(find_bin mariadb-install-db mysql_install_db)
  client=$(find_bin mariadb mysql)
  run_as=()
  [ "$(id -u)" -eq 0 ] && run_as=(--user=root)
  # Each server keeps its temporary files in its own folder: servers set up side by side in /tmp could
  # meet each other's temporary table names there.
  mkdir -p "$dir/tmp"
  # A server already running on this folder is used as it is: a second one would wait for the first's locks.
  if [ -f "$dir/port" ] && [ -f "$dir/mysqld.pid" ] && kill -0 "$(cat "$dir/mysqld.pid")" 2>/dev/null &&
     "$client" --no-defaults -uroot --socket="$dir/mysqld.sock" -e 'SELECT 1' >/dev/null 2>&1; then
    port=$(cat "$dir/port")
    print_env
    exit 0
  fi
  if [ ! -d "$dir/data/mysql" ]; then
    "$installdb" --no-defaults "${run_as[@]}" --datadir="$dir/data" --tmpdir="$dir/tmp" \
      --auth-root-authentication-method=socket \
      --skip-test-db >"$dir/install.log" 2>&1 || { cat "$dir/install.log" >&2; exit 1; }
  fi
  port=${QUORVEX_SANDBOX_PORT:-$(free_port)}
  "$mariadbd" --no-defaults "${run_as[@]}" --datadir="$dir/data" --tmpdir="$dir/tmp" --port="$port" \
    --bind-address=127.0.0.1 \
    --socket="$dir/mysqld.sock" --pid-file="$dir/mysqld.pid" --log-error="$dir/error.log" \
    --skip-name-resolve --innodb-buffer-pool-size=128M --innodb-log-file-size=48M \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
    --max-allowed-packet=64M --secure-file-priv="" >/dev/null 2>&1 &
  for _ in $(seq 1 300); do
    [ -S "$dir/mysqld.sock" ] && "$client" --no-defaults -uroot --socket="$dir/mysqld.sock" -e 'SELECT 1' >/dev/null 2>&1 && break
    sleep 0.1
  done
  "$client" --no-defaults -uroot --socket="$dir/mysqld.sock" -e "
    CREATE USER IF NOT EXISTS '$user'@'127.0.0.1' IDENTIFIED BY '$password';
    CREATE USER IF NOT EXISTS '$user'@'localhost' IDENTIFIED BY '$password';
    GRANT ALL PRIVILEGES ON *.* TO '$user'@'127.0.0.1' WITH GRANT OPTION;
    GRANT ALL PRIVILEGES ON *.* TO '$user'@'localhost' WITH GRANT OPTION;
    FLUSH PRIVILEGES;" || { cat "$dir/error.log" >&2; exit 1; }
  echo "$port" >"$dir/port"
  print_env
  ;;
stop)
  if [ -f "$dir/mysqld.pid" ]; then
    pid=$(cat "$dir/mysqld.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  ;;
restart)
  port=$(cat "$dir/port")
  "$0" stop "$dir"
  QUORVEX_SANDBOX_PORT=$port exec "$0" start "$dir" ;;
*)
  echo "usage: $0 start|stop|restart DIR" >&2; exit 2 ;;
esac
