#!/usr/bin/env bash
# Runs Quorvex against a private demo MariaDB server: installs what is missing, builds the program, starts the
# sandbox server with a small demo database, adds that server to the server list when the list is empty, and
# starts the program (under Xvfb when there is no display). The server stops when the program closes.
#
# In the program: double-click the server "quorvex>127.0.0.1" on the Servers page ("quorvex>Demo server
# (sandbox)" with "By friendly name" ticked), type the password quorvex-test-pw in the password field and press
# Enter; double-click a database to see its tables.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVEX_BUILD_DIR:-$top/build}
state=${XDG_STATE_HOME:-$HOME/.local/state}/quorvex
demo="$state/demo-server"

"$top/scripts/setup.sh"
cmake -S "$top" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target Quorvex -j "$(nproc)"

mkdir -p "$state"
stop_server() { "$top/scripts/sandbox_server.sh" stop "$demo" || true; }
trap stop_server EXIT INT TERM
eval "$("$top/scripts/sandbox_server.sh" start "$demo")"

client=$(command -v mariadb || command -v mysql)
"$client" --no-defaults -uroot --socket="$QUORVEX_TEST_SOCKET" <<'SQL'
CREATE DATABASE IF NOT EXISTS quorvex_demo CHARACTER SET utf8mb4;
USE quorvex_demo;
CREATE TABLE IF NOT EXISTS customers (
  id INT AUTO_INCREMENT PRIMARY KEY,
  name VARCHAR(60) NOT NULL,
  email VARCHAR(80) UNIQUE,
  joined DATE,
  notes TEXT
);
CREATE TABLE IF NOT EXISTS products (
  id INT AUTO_INCREMENT PRIMARY KEY,
  title VARCHAR(80) NOT NULL,
  price DECIMAL(10,2) NOT NULL,
  added DATETIME,
  picture BLOB
);
CREATE TABLE IF NOT EXISTS orders (
  id INT AUTO_INCREMENT PRIMARY KEY,
  customer_id INT NOT NULL,
  product_id INT NOT NULL,
  quantity INT NOT NULL DEFAULT 1,
  ordered_at DATETIME NOT NULL,
  KEY (customer_id), KEY (product_id),
  FOREIGN KEY (customer_id) REFERENCES customers(id),
  FOREIGN KEY (product_id) REFERENCES products(id)
);
INSERT IGNORE INTO customers (id, name, email, joined, notes) VALUES
  (1, 'Ana Horvat', 'ana@example.org', '2021-03-14', 'Prefers e-mail.\nPays on time.'),
  (2, 'Ivan Kovač', 'ivan@example.org', '2022-11-02', NULL),
  (3, 'Marta Šimić', 'marta@example.org', '2024-01-30', 'Wholesale customer');
INSERT IGNORE INTO products (id, title, price, added, picture) VALUES
  (1, 'Notebook', 4.50, '2023-05-01 09:30:00',
   X'47494638396101000100800000FFFFFF00000021F90401000000002C00000000010001000002024401003B'),
  (2, 'Fountain pen', 27.90, '2023-06-12 14:05:00', NULL),
  (3, 'Desk lamp', 39.00, '2024-02-20 17:45:00', NULL);
INSERT IGNORE INTO orders (id, customer_id, product_id, quantity, ordered_at) VALUES
  (1, 1, 2, 1, '2024-03-01 10:00:00'),
  (2, 2, 1, 10, '2024-03-02 11:30:00'),
  (3, 3, 3, 2, '2024-03-05 16:20:00');
SQL

# The demo server in the server list: added when the list is empty, and its port kept current (the sandbox
# listens on a new free port at every start).
python3 - "$QUORVEX_TEST_PORT" <<'PY'
import os, re, sys, tempfile
port = sys.argv[1]
path = os.environ.get("QUORVEX_REGISTRY") or os.path.join(
    os.environ.get("XDG_CONFIG_HOME") or os.path.expanduser("~/.config"), "Norvane", "registry.reg")
root = "HKEY_CURRENT_USER\\Software\\Norvane\\Pellmoor\\Hostlist"
sections, order = {}, []
if os.path.exists(path):
    current = None
    for line in open(path, encoding="utf-8", errors="replace").read().splitlines():
        line = line.rstrip("\r")
        m = re.match(r"^\[(.*)\]$", line)
        if m:
            current = m.group(1); key = current.lower()
            if key not in sections: sections[key] = (current, []); order.append(key)
        elif current and line.strip():
            sections[current.lower()][1].append(line)
def values(key): return sections.get(key.lower(), (key, []))[1]
def get(key, name):
    for v in values(key):
        if v.lower().startswith('"%s"=' % name.lower()): return v.split("=", 1)[1]
    return None
def put(key, name, rhs):
    if key.lower() not in sections: sections[key.lower()] = (key, []); order.append(key.lower())
    vals = sections[key.lower()][1]
    for i, v in enumerate(vals):
        if v.lower().startswith('"%s"=' % name.lower()): vals[i] = '"%s"=%s' % (name, rhs); return
    vals.append('"%s"=%s' % (name, rhs))
hosts = [k for k in order if re.fullmatch(re.escape(root.lower()) + r"\\h\d+", k)]
demo = [k for k in hosts if get(k, "Friendly") == '"Demo server (sandbox)"']
if demo:
    for k in demo: put(sections[k][0], "TCPSocket", '"%s"' % port)
elif not hosts:
    put(root, "Count", "dword:00000001")
    h1 = root + "\\H1"
    for name, rhs in (("TCPSocket", '"%s"' % port), ("Host", '"127.0.0.1"'), ("Friendly", '"Demo server (sandbox)"'),
                      ("User", '"quorvex"'), ("Rememberpwd", "dword:00000001"), ("Password", '"quorvex-test-pw"')):
        put(h1, name, rhs)
else:
    sys.exit(0)
os.makedirs(os.path.dirname(path), exist_ok=True)
text = "Windows Registry Editor Version 5.00\r\n"
for k in order:
    name, vals = sections[k]
    text += "\r\n[%s]\r\n" % name + "".join(v + "\r\n" for v in vals)
fd, tmp = tempfile.mkstemp(dir=os.path.dirname(path))
with os.fdopen(fd, "w", encoding="utf-8", newline="") as f: f.write(text)
os.chmod(tmp, 0o600)
os.replace(tmp, path)
PY

echo "Quorvex: server 127.0.0.1:$QUORVEX_TEST_PORT, user quorvex, password quorvex-test-pw, database quorvex_demo"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$build/bin/Quorvex"
else
  xvfb-run -a -s "-screen 0 1280x800x24" "$build/bin/Quorvex"
fi
