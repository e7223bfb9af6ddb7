"""A catalogue server with faults, for the end-to-end tests: an HTTP proxy on loopback in front
of the real server that answers the first catalogue requests with 500 or lets them stall, and
sends model files slowly. One connection per request (it asks for "Connection: close").

  faultproxy.py UPSTREAM_PORT PORT_FILE [--port N] [--catalogue-500 N] [--catalogue-stall N]
                [--slow-models BYTES_PER_SECOND]
Listens on 127.0.0.1 (port N, else a free one) and writes its port to PORT_FILE once it
listens. Writes one line per request to standard output: "PATH", "500 PATH", "stall PATH" or
"slow PATH".
"""

import argparse
import asyncio
import os
import sys

CATALOGUE = "/Apps/qvlme.php"


def log(line):
    print(line, flush=True)


class Faults:
    def __init__(self, args):
        self.args = args
        self.errors = args.catalogue_500
        self.stalls = args.catalogue_stall


async def read_head(reader):
    head = b""
    while b"\r\n\r\n" not in head:
        chunk = await reader.read(4096)
        if not chunk:
            return None, b""
        head += chunk
        if len(head) > 65536:
            return None, b""
    end = head.index(b"\r\n\r\n") + 4
    return head[:end], head[end:]


def close_connection(head):
    lines = head[:-4].split(b"\r\n")
    kept = [l for l in lines if not l.lower().startswith((b"connection:", b"keep-alive:"))]
    return b"\r\n".join(kept + [b"Connection: close"]) + b"\r\n\r\n"


async def pump(reader, writer, rate=None):
    try:
        while True:
            chunk = await reader.read(1024 if rate else 65536)
            if not chunk:
                break
            writer.write(chunk)
            await writer.drain()
            if rate:
                await asyncio.sleep(len(chunk) / rate)
    except (ConnectionError, OSError):
        pass
    finally:
        try:
            writer.close()
        except OSError:
            pass


async def handle(faults, reader, writer):
    try:
        head, rest = await read_head(reader)
        if head is None:
            writer.close()
            return
        target = head.split(b"\r\n", 1)[0].split(b" ")
        path = target[1].decode("latin-1") if len(target) > 1 else ""
        bare = path.split("?", 1)[0]
        if bare == CATALOGUE and faults.errors > 0:
            faults.errors -= 1
            log("500 " + bare)
            body = b"Internal Server Error\n"
            writer.write(b"HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain\r\n"
                         b"Content-Length: %d\r\nConnection: close\r\n\r\n" % len(body) + body)
            await writer.drain()
            writer.close()
            return
        if bare == CATALOGUE and faults.stalls > 0:
            faults.stalls -= 1
            log("stall " + bare)
            # Holds the connection open and never answers, until the client gives up.
            while await reader.read(4096):
                pass
            writer.close()
            return
        rate = None
        if faults.args.slow_models and bare.endswith(".gz"):
            rate = faults.args.slow_models
            log("slow " + bare)
        else:
            log(bare)
        up_reader, up_writer = await asyncio.open_connection("127.0.0.1", faults.args.upstream)
        up_writer.write(close_connection(head) + rest)
        await up_writer.drain()
        await asyncio.gather(pump(reader, up_writer), pump(up_reader, writer, rate))
    except (ConnectionError, OSError):
        writer.close()


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("upstream", type=int)
    parser.add_argument("port_file")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--catalogue-500", type=int, default=0)
    parser.add_argument("--catalogue-stall", type=int, default=0)
    parser.add_argument("--slow-models", type=float, default=0)
    faults = Faults(parser.parse_args())
    server = await asyncio.start_server(lambda r, w: handle(faults, r, w), "127.0.0.1",
                                        faults.args.port, reuse_address=True)
    port = server.sockets[0].getsockname()[1]
    with open(faults.args.port_file + ".tmp", "w") as f:
        f.write(str(port))
    os.replace(faults.args.port_file + ".tmp", faults.args.port_file)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
