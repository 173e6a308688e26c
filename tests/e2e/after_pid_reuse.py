"""Run as process 1 of a fresh pid namespace (unshare --pid --fork
--mount-proc): nocto waits for a process by id; the process ends and a new one
is started under the same id at once. Prints "acted-while-impostor-ran" when
nocto went on to the action while the new process still ran under the id.

argv: the nocto binary.
"""

import os
import select
import subprocess
import sys
import time

nocto_bin = sys.argv[1]
env = {k: v for k, v in os.environ.items()}
env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=/nonexistent/nocto-test/system_bus_socket"
env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/nocto-test/session_bus_socket"

victim = subprocess.Popen(["sleep", "1000"], stdin=subprocess.DEVNULL)
nocto = subprocess.Popen([nocto_bin, "-t", "0", "-a", "lock", "--after", str(victim.pid)],
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, bufsize=0,
                         stderr=subprocess.PIPE, env=env)
while True:
    line = nocto.stdout.readline()
    if not line:
        sys.exit("nocto ended before it waited: " + nocto.stderr.read().decode())
    if line.startswith(b"Press Ctrl+C to cancel"):
        break

victim.kill()
victim.wait()
with open("/proc/sys/kernel/ns_last_pid", "w") as f:
    f.write(str(victim.pid - 1))
impostor = subprocess.Popen(["sleep", "1000"], stdin=subprocess.DEVNULL)
if impostor.pid != victim.pid:
    sys.exit("the id was not given again: %d, then %d" % (victim.pid, impostor.pid))

# A nocto that followed the id would wait for the impostor: give up on it
# after a while rather than wait as long.
rest = b""
deadline = time.monotonic() + 10
while b"action immediately..." not in rest and time.monotonic() < deadline:
    ready, _, _ = select.select([nocto.stdout], [], [], 0.1)
    if ready:
        chunk = os.read(nocto.stdout.fileno(), 4096)
        if not chunk:
            break
        rest += chunk
still_running = impostor.poll() is None
if nocto.poll() is None and b"action immediately..." not in rest:
    nocto.kill()
status = nocto.wait(timeout=30)
impostor.kill()
impostor.wait()
if b"action immediately..." in rest and still_running:
    print("acted-while-impostor-ran")
else:
    print("did-not-act", status, rest, nocto.stderr.read())
