#!/usr/bin/python3
"""Load on vantel-teamserver, run by hand (not in CI), loopback only and bounded in time:
two server processes on one PostgreSQL database, 20 teams of 10 members, 200 devices each
pushing and pulling sealed changes for 60 seconds, half the devices on each process. Prints
requests per second and p50/p99 latency, then checks that no change was lost or stored
twice and that every device of a team saw its log in the same order.
    tests/Load/team_load.py build/release/tools/teamserver/vantel-teamserver [--seconds 60]"""
import argparse
import base64
import os
import random
import sys
import tempfile
import threading
import time
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "TeamServer"))
import teamserver  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--teams", type=int, default=20)
    parser.add_argument("--members", type=int, default=10)
    options = parser.parse_args()
    extra = ("codes_per_client_hour = 100000\ninvites_per_day = 100000\nthreads = 16\nconnections = 16\n"
             "team_members = 1000\n")
    stack = teamserver.Stack(os.path.abspath(options.binary), tempfile.mkdtemp(prefix="vantel-load-"), servers=2,
                             extra=extra)
    try:
        run(stack, options)
    finally:
        stack.close()


def run(stack, options):
    servers = stack.servers
    devices = []  # (team, client)
    started = time.monotonic()
    for t in range(options.teams):
        owner = servers[0].client()
        owner.sign_in(f"owner{t}@load.test", stack.sink, f"pk-owner-{t}")
        status, team = owner.request("POST", "/teams", {"nameSealed": f"team-{t}", "wrapped": "w"})
        team = team["id"]
        devices.append((team, owner))
        for m in range(1, options.members):
            address = f"member{t}-{m}@load.test"
            assert owner.request("POST", f"/teams/{team}/invites", {"email": address})[0] == 200
            member = servers[(t * options.members + m) % 2].client()
            device = member.sign_in(address, stack.sink, f"pk-{t}-{m}")["deviceId"]
            status, invites = member.request("GET", "/invites")
            assert member.request("POST", f"/invites/{invites[0]['id']}/accept", {})[0] == 200
            # Given the key, as the owner's computer would: only then may it push.
            assert owner.request("POST", f"/teams/{team}/keys",
                                 {"deviceId": device, "generation": 1, "wrapped": f"w-{t}-{m}"})[0] == 200
            devices.append((team, member))
    print(f"{len(devices)} devices in {options.teams} teams signed in and joined in "
          f"{time.monotonic() - started:.0f} s")

    latencies = []
    lock = threading.Lock()
    pushed = {}  # sealed -> team
    seen = {}  # device index -> list of (seq, sealed)
    errors = []
    stop_at = time.monotonic() + options.seconds

    def timed(client, method, path, body=None):
        begin = time.perf_counter()
        status, reply = client.request(method, path, body)
        elapsed = time.perf_counter() - begin
        with lock:
            latencies.append(elapsed)
        return status, reply

    def device(index, team, client):
        rng = random.Random(index)
        log = seen.setdefault(index, [])
        after = 0
        try:
            while time.monotonic() < stop_at:
                if rng.random() < 0.5:
                    batch = uuid.uuid4().hex * 2
                    changes = [{"generation": 1,
                                "sealed": base64.b64encode(f"{index}:{batch}:{k}".encode() + os.urandom(200)).decode()}
                               for k in range(rng.randint(1, 3))]
                    while True:
                        status, reply = timed(client, "POST", f"/teams/{team}/changes",
                                              {"batchKey": batch, "changes": changes})
                        if status == 200:
                            break
                        if status not in (500, 503):
                            raise AssertionError(f"push answered {status}")
                    with lock:
                        for change in changes:
                            pushed[change["sealed"]] = team
                else:
                    status, page = timed(client, "GET", f"/teams/{team}/changes?after={after}")
                    if status != 200:
                        raise AssertionError(f"pull answered {status}")
                    for change in page["changes"]:
                        log.append((change["seq"], change["sealed"]))
                    if page["changes"]:
                        after = page["changes"][-1]["seq"]
        except Exception as error:
            errors.append(f"device {index}: {error!r}")
        # Once every device has stopped pushing, catches up with everything, as the next sync would.
        finished.wait()
        while True:
            status, page = client.request("GET", f"/teams/{team}/changes?after={after}")
            for change in page["changes"]:
                log.append((change["seq"], change["sealed"]))
            if not page["changes"]:
                break
            after = page["changes"][-1]["seq"]

    finished = threading.Barrier(len(devices))
    threads = [threading.Thread(target=device, args=(i, team, client)) for i, (team, client) in enumerate(devices)]
    begin = time.monotonic()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    wall = time.monotonic() - begin
    latencies.sort()
    count = len(latencies)
    print(f"{count} requests in {wall:.1f} s: {count / wall:.0f} requests/s, "
          f"p50 {latencies[count // 2] * 1000:.1f} ms, p99 {latencies[int(count * 0.99)] * 1000:.1f} ms")

    lost = duplicated = misordered = 0
    by_team = {}
    for index, (team, _) in enumerate(devices):
        by_team.setdefault(team, []).append(seen[index])
    for team, logs in by_team.items():
        reference = logs[0]
        sealed = [s for _, s in reference]
        duplicated += len(sealed) - len(set(sealed))
        if [q for q, _ in reference] != list(range(1, len(reference) + 1)):
            misordered += 1
        mine = {s for s, t in pushed.items() if t == team}
        lost += len(mine - set(sealed))
        misordered += sum(1 for other in logs[1:] if other != reference)
    print(f"{len(pushed)} changes pushed: {lost} lost, {duplicated} applied twice, "
          f"{misordered} devices whose order differs or has gaps; {len(errors)} device errors")
    for error in errors[:10]:
        print("  " + error)
    if lost or duplicated or misordered or errors:
        sys.exit(1)


if __name__ == "__main__":
    main()
