#!/usr/bin/env python3
"""Attack load for bench/server/run.sh: slow connections and wrong-password logins.

  attack.py PORT SECONDS SLOW LOGINS COMPANY

SLOW connections (spread over source addresses 127.0.0.2 and up, at most 100 from one
address) each send a request head one header line every 2 s and open again when the server
closes them. LOGINS workers (each from its own source address 127.1.x.y and with its own
unknown user) send wrong-password catalogue requests back to back. Prints one summary line:
the answers of the logins by status and how often slow connections were cut.
"""
import asyncio
import resource
import sys
import time

soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

PORT = int(sys.argv[1])
SECONDS = float(sys.argv[2])
SLOW = int(sys.argv[3])
LOGINS = int(sys.argv[4])
COMPANY = sys.argv[5]

stats = {"cut": 0, "slow_open": 0, "connect_failed": 0, "statuses": {}}


async def slow_connection(index, deadline):
    source = "127.0.%d.%d" % (index // 100 // 250, 2 + (index // 100) % 250)
    while time.monotonic() < deadline:
        try:
            reader, writer = await asyncio.open_connection(
                "127.0.0.1", PORT, local_addr=(source, 0))
        except OSError:
            stats["connect_failed"] += 1
            await asyncio.sleep(0.5)
            continue
        stats["slow_open"] += 1
        try:
            writer.write(b"GET /company/x HTTP/1.1\r\nHost: 127.0.0.1\r\n")
            line = 0
            while time.monotonic() < deadline:
                await asyncio.sleep(2)
                writer.write(b"X-Slow-%d: keep me busy\r\n" % line)
                line += 1
                await writer.drain()
                if reader.at_eof():
                    break
        except (OSError, ConnectionError):
            pass
        if time.monotonic() < deadline:
            stats["cut"] += 1
        writer.close()


async def wrong_logins(index, deadline):
    source = "127.1.%d.%d" % (index // 250, 1 + index % 250)
    request = ("GET /Apps/qvlme.php?company=%s&user=ghost%d&password=wrong%d HTTP/1.1\r\n"
               "Host: 127.0.0.1\r\n\r\n" % (COMPANY, index, index)).encode()
    reader = writer = None
    while time.monotonic() < deadline:
        try:
            if writer is None:
                reader, writer = await asyncio.open_connection(
                    "127.0.0.1", PORT, local_addr=(source, 0))
            writer.write(request)
            status_line = await asyncio.wait_for(reader.readline(), 30)
            status = status_line.split(b" ")[1].decode() if status_line else "closed"
            length = 0
            retry = 0
            while True:
                header = await reader.readline()
                if header in (b"\r\n", b""):
                    break
                name, _, value = header.decode().partition(":")
                if name.lower() == "content-length":
                    length = int(value)
                if name.lower() == "retry-after":
                    retry = int(value)
            await reader.readexactly(length)
            stats["statuses"][status] = stats["statuses"].get(status, 0) + 1
            if retry:
                # A client that honours Retry-After; an attacker that does not is refused
                # just as fast.
                await asyncio.sleep(min(retry, 0.2))
        except (OSError, ConnectionError, asyncio.TimeoutError, asyncio.IncompleteReadError,
                IndexError, ValueError):
            stats["statuses"]["error"] = stats["statuses"].get("error", 0) + 1
            if writer is not None:
                writer.close()
            reader = writer = None
            await asyncio.sleep(0.1)


async def main():
    deadline = time.monotonic() + SECONDS
    tasks = [slow_connection(i, deadline) for i in range(SLOW)]
    tasks += [wrong_logins(i, deadline) for i in range(LOGINS)]
    await asyncio.gather(*tasks)
    statuses = ", ".join("%s: %d" % kv for kv in sorted(stats["statuses"].items()))
    print("attack: %d slow connections opened, %d cut by the server, %d refused at connect; "
          "login answers %s"
          % (stats["slow_open"], stats["cut"], stats["connect_failed"], statuses or "none"))


asyncio.run(main())
