#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The README's recipe for several hosts, as written: a scheduler, two
workers and the client, each in a network namespace of its own joined by a
bridge (veth pairs), all in a network and mount namespace of the test's own,
so that nothing of the machine's network or mounts is touched. The second
worker sees an empty folder where the archive is (a tmpfs over it, in its own
mount namespace): it is left out, named, and the index is one plain run's.
Each process listens only on its own address and the loopback, nothing on
every interface.

Needs root (as CI runs); where the system refuses namespaces the test says
so and is skipped (exit 77).

Usage: dask_multihost_test.py README EXAMPLE ORVANTA_CLI FIXTURES
"""

import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile

SUBNET = "10.47.0."
HOSTS = {"scheduler": 1, "worker-1": 2, "worker-2": 3, "client": 4}
IDENTITY = re.compile(rb',"identity":(?:null|\{[^}]*\})\}$', re.M)


def recipe(readme):
    """The README's block for several hosts: its three parts (scheduler,
    worker, client), each the lines after its comment."""
    text = open(readme, encoding="utf-8").read()
    start = text.index("      # The scheduler, on the head:")
    lines = []
    for line in text[start:].split("\n"):
        if not line.startswith("      "):
            break
        lines.append(line[6:])
    parts, current = [], None
    for line in lines:
        if line.startswith("#"):
            current = []
            parts.append(current)
        else:
            current.append(line)
    return ["\n".join(p) for p in parts]


def run(command, **kwargs):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)


def listening(namespace):
    """The addresses the processes of a network namespace listen on (TCP)."""
    found = []
    for table in ("tcp", "tcp6"):
        text = run(["ip", "netns", "exec", namespace, "cat", "/proc/net/" + table]).stdout.decode()
        for line in text.splitlines()[1:]:
            fields = line.split()
            if fields[3] == "0A":
                found.append(fields[1])
    return found


def hex_address(address):
    """An IPv4 address as /proc/net/tcp writes it."""
    return "".join("%02X" % int(part) for part in reversed(address.split(".")))


def inside(readme, example, cli, fixtures):
    failures = []
    # The namespaces' names live under /run/netns: a tmpfs of our own.
    run(["mount", "-t", "tmpfs", "orvanta-run", "/run"])
    run(["ip", "link", "set", "lo", "up"])
    run(["ip", "link", "add", "orvbr", "type", "bridge"])
    run(["ip", "link", "set", "orvbr", "up"])
    for name, number in HOSTS.items():
        run(["ip", "netns", "add", name])
        run(["ip", "link", "add", "v" + name[:8], "type", "veth", "peer", "name", "eth0", "netns", name])
        run(["ip", "link", "set", "v" + name[:8], "master", "orvbr", "up"])
        run(["ip", "-n", name, "addr", "add", SUBNET + "%d/24" % number, "dev", "eth0"])
        run(["ip", "-n", name, "link", "set", "eth0", "up"])
        run(["ip", "-n", name, "link", "set", "lo", "up"])

    scratch = tempfile.mkdtemp(prefix="orvanta-multihost-")
    processes = []
    try:
        # A small tree with names a pipeline must keep intact.
        tree = os.path.join(scratch, "archive")
        shutil.copytree(fixtures, tree)
        os.mkdir(os.path.join(tree, "sub"))
        for name in (b"odd,3.dll", b"two\nlines.exe", b"caf\xe9.ocx"):
            shutil.copyfile(os.path.join(fixtures, "pe32_icons.dll"), os.path.join(os.fsencode(tree), b"sub", name))
        bin_folder = os.path.join(scratch, "bin")
        os.mkdir(bin_folder)
        os.symlink(os.path.abspath(cli), os.path.join(bin_folder, "orvanta-cli"))
        path = bin_folder + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")
        out = os.path.join(scratch, "index.jsonl")

        scheduler_part, worker_part, client_part = recipe(readme)
        head = SUBNET + "%d" % HOSTS["scheduler"]

        def as_written(part, **changes):
            text = part.replace("10.0.0.1", head).replace("/srv/archive", shlex.quote(tree))
            text = text.replace("examples/dask_index.py", shlex.quote(example))
            text = text.replace("index.jsonl", shlex.quote(out))
            for old, new in changes.items():
                text = text.replace(old, new)
            return text

        def start(namespace, script, before=""):
            log = open(os.path.join(scratch, namespace + ".log"), "wb")  # noqa: SIM115 - lives with the process
            command = ["ip", "netns", "exec", namespace, "sh", "-c", script]
            if before:
                command = ["ip", "netns", "exec", namespace, "unshare", "-m", "sh", "-c",
                           before + ' && exec sh -c "$0"', script]
            process = subprocess.Popen(command, stdout=log, stderr=log, start_new_session=True,
                                       env=dict(os.environ, PATH=path))
            processes.append(process)
            return process

        start("scheduler", as_written(scheduler_part))
        start("worker-1", as_written(worker_part, **{"10.0.0.2": SUBNET + "2"}))
        start("worker-2", as_written(worker_part, **{"10.0.0.2": SUBNET + "3"}),
              before="mount -t tmpfs empty %s" % shlex.quote(tree))
        joined = subprocess.run(
            ["ip", "netns", "exec", "client", sys.executable, "-c",
             "import sys, time; from distributed import Client\n"
             "c = Client(sys.argv[1], timeout=120); c.wait_for_workers(2, timeout=120)",
             "tcp://%s:8786" % head], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=240, check=False)
        if joined.returncode != 0:
            logs = ""
            for name in ("scheduler", "worker-1", "worker-2"):
                with open(os.path.join(scratch, name + ".log"), "rb") as f:
                    logs += "%s: %s\n" % (name, f.read()[-600:].decode(errors="replace"))
            return ["the scheduler and its two workers did not come up: %s\n%s"
                    % (joined.stderr.decode(errors="replace")[-400:], logs)]

        # Every process listens on its own address, its HTTP server (health,
        # metrics) on the loopback, nothing on every interface: seen while
        # they run.
        for name in ("scheduler", "worker-1", "worker-2"):
            addresses = listening(name)
            allowed = (hex_address(SUBNET + "%d" % HOSTS[name]), hex_address("127.0.0.1"))
            if not addresses or any(a.rsplit(":", 1)[0] not in allowed for a in addresses):
                failures.append("%s listens on %s, not only on its own address" % (name, addresses))

        # The settings the recipe gives reach each process.
        asked = subprocess.run(
            ["ip", "netns", "exec", "client", sys.executable, "-c",
             "import sys, dask; from distributed import Client\n"
             "c = Client(sys.argv[1], timeout=60)\n"
             "get = lambda: [dask.config.get(k) for k in ('distributed.admin.tick.interval',"
             " 'distributed.admin.system-monitor.interval', 'distributed.worker.profile.enabled',"
             " 'distributed.worker.memory.monitor-interval')]\n"
             "print(repr([c.run_on_scheduler(get)[:2]] + [v for v in c.run(get).values()]))",
             "tcp://%s:8786" % head], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120, check=False)
        wanted = "[['10s', '10s'], ['10s', '10s', False, '1s'], ['10s', '10s', False, '1s']]"
        if asked.stdout.decode().strip() != wanted:
            failures.append("the recipe's settings do not reach every process: %s %s"
                            % (asked.stdout.decode().strip(), asked.stderr.decode(errors="replace")[-300:]))

        client = subprocess.run(["ip", "netns", "exec", "client", "sh", "-c", as_written(client_part)],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300, check=False,
                                env=dict(os.environ, PATH=path))
        message = client.stderr.decode(errors="replace")
        print(message.strip())
        names = run(["find", tree, "-type", "f", "(", "-iname", "*.exe", "-o", "-iname", "*.dll", "-o", "-iname",
                     "*.icl", "-o", "-iname", "*.ocx", ")", "-print0"]).stdout
        order = sorted(names.split(b"\0")[:-1], key=lambda p: [(1, c) for c in p.split(b"/")[:-1]] +
                       [(0, p.split(b"/")[-1])])
        plain = subprocess.run([cli, "info", "--files-from", "-", "-0", "--json-lines"],
                               input=b"".join(n + b"\0" for n in order), stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, check=False).stdout
        got = b""
        if os.path.exists(out):
            with open(out, "rb") as f:
                got = IDENTITY.sub(b"}", f.read())
        if client.returncode != 0 or got != plain:
            failures.append("the client: exit %d, %d records %s the plain run's %d"
                            % (client.returncode, got.count(b"\n"), "equal to" if got == plain else "unlike",
                               plain.count(b"\n")))
        if not re.search(r"host %s\d* .*left out: does not see" % re.escape(SUBNET + "3"), message):
            failures.append("the worker that sees an empty folder is not named as left out")
        if not re.search(r", 1 workers ran,", message):
            failures.append("not one worker ran")
        print("multi-host: %d records, %s one plain run's" % (got.count(b"\n"), "equal to" if got == plain else
                                                               "unlike"))
    finally:
        for process in processes:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            process.wait()
        shutil.rmtree(scratch, ignore_errors=True)
    return failures


def main():
    readme, example, cli, fixtures = sys.argv[1:5]
    if len(sys.argv) > 5 and sys.argv[5] == "--inside":
        failures = inside(readme, example, cli, fixtures)
        for failure in failures:
            print("FAILED: " + failure)
        return 1 if failures else 0
    probe = subprocess.run(["unshare", "--mount", "--net", "true"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, check=False)
    if probe.returncode != 0:
        print("SKIPPED: this system refuses network and mount namespaces (%s)"
              % probe.stderr.decode(errors="replace").strip())
        return 77
    if not shutil.which("ip"):
        print("FAILED: no ip (apt-get install iproute2)")
        return 1
    return subprocess.run(["unshare", "--mount", "--net", sys.executable, os.path.abspath(__file__), readme,
                           os.path.abspath(example), os.path.abspath(cli), os.path.abspath(fixtures), "--inside"],
                          check=False).returncode


if __name__ == "__main__":
    sys.exit(main())
