#!/usr/bin/env python3
"""Paced latency probe for bench/server/run.sh: what one client sees, not what a saturating
load measures.

  probe.py PORT SECONDS RATE PATH

Sends GETs of PATH at RATE requests per second in all (spread over 16 kept-alive
connections, each waiting for its answer) for SECONDS and prints the latency percentiles
and the count of failed requests.
"""
import asyncio
import sys
import time

PORT = int(sys.argv[1])
SECONDS = float(sys.argv[2])
RATE = float(sys.argv[3])
PATH = sys.argv[4]
CONNECTIONS = 16

latencies = []
failures = 0


async def client(index, deadline):
    global failures
    request = ("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" % PATH).encode()
    interval = CONNECTIONS / RATE
    next_time = time.monotonic() + interval * index / CONNECTIONS
    reader = writer = None
    while True:
        now = time.monotonic()
        if next_time > now:
            await asyncio.sleep(next_time - now)
        if time.monotonic() >= deadline:
            break
        next_time += interval
        start = time.monotonic()
        try:
            if writer is None:
                reader, writer = await asyncio.open_connection("127.0.0.1", PORT)
            writer.write(request)
            status = (await asyncio.wait_for(reader.readline(), 10)).split(b" ")[1]
            length = 0
            while True:
                header = await reader.readline()
                if header in (b"\r\n", b""):
                    break
                name, _, value = header.decode().partition(":")
                if name.lower() == "content-length":
                    length = int(value)
            await reader.readexactly(length)
            if status != b"200":
                failures += 1
            latencies.append((time.monotonic() - start) * 1000)
        except (OSError, ConnectionError, asyncio.TimeoutError, asyncio.IncompleteReadError,
                IndexError, ValueError):
            failures += 1
            if writer is not None:
                writer.close()
            reader = writer = None


async def main():
    deadline = time.monotonic() + SECONDS
    await asyncio.gather(*(client(i, deadline) for i in range(CONNECTIONS)))
    latencies.sort()

    def pct(p):
        return latencies[min(len(latencies) - 1, int(len(latencies) * p))] if latencies else -1

    print("probe: %d requests, p50 %.2f ms, p99 %.2f ms, max %.2f ms, %d failed"
          % (len(latencies), pct(0.5), pct(0.99), latencies[-1] if latencies else -1, failures))


asyncio.run(main())
