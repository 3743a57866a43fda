#!/usr/bin/python3
"""Load figures for the bridge: greeting calls from a local WebSocket endpoint through the
bridge and its child server and back.

Reports the round-trip latency of single calls (median and 99th percentile), calls per
second with a fixed number in flight, and the bridge process's resident memory while idle
and under that load. Usage: bridge_load.py BINARY [SECONDS]
"""

import asyncio
import json
import os
import statistics
import sys
import time

import websockets

CALL = '{{"jsonrpc":"2.0","id":{},"method":"tools/call","params":{{"name":"zindlebot_ping","arguments":{{}}}}}}'
IN_FLIGHT = 32


def resident_kib(pid, field="VmRSS"):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


async def main():
    binary = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 5.0
    connected = asyncio.get_running_loop().create_future()

    async def handler(ws, path=None):
        connected.set_result(ws)
        await asyncio.Future()  # keep the connection until the end

    server = await websockets.serve(handler, "127.0.0.1", 0, ping_interval=None, max_size=None)
    port = server.sockets[0].getsockname()[1]
    env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent")
    bridge = await asyncio.create_subprocess_exec(
        binary, "bridge", "--ws", f"ws://127.0.0.1:{port}/mcp/?token=bench",
        stdin=asyncio.subprocess.DEVNULL, stderr=asyncio.subprocess.DEVNULL, env=env)
    ws = await asyncio.wait_for(connected, 30)
    await ws.send('{"jsonrpc":"2.0","id":0,"method":"initialize","params":{}}')
    await ws.recv()

    await asyncio.sleep(1)
    idle = resident_kib(bridge.pid)

    latencies = []
    for i in range(1, 2001):
        start = time.perf_counter()
        await ws.send(CALL.format(i))
        await ws.recv()
        latencies.append(time.perf_counter() - start)
    latencies.sort()

    sent = received = 0
    loaded = []
    deadline = time.perf_counter() + seconds
    start = time.perf_counter()
    while sent < IN_FLIGHT:
        sent += 1
        await ws.send(CALL.format(100000 + sent))
    while time.perf_counter() < deadline:
        await ws.recv()
        received += 1
        sent += 1
        await ws.send(CALL.format(100000 + sent))
        if received % 100 == 0:
            loaded.append(resident_kib(bridge.pid))
    elapsed = time.perf_counter() - start
    peak = resident_kib(bridge.pid, "VmHWM")

    print(f"round trip: median {statistics.median(latencies) * 1e6:.0f} us, "
          f"p99 {latencies[int(len(latencies) * 0.99)] * 1e6:.0f} us (2000 sequential calls)")
    print(f"throughput: {received / elapsed:.0f} calls/s with {IN_FLIGHT} in flight "
          f"over {elapsed:.1f} s")
    print(f"bridge resident memory: idle {idle} KiB, under load up to "
          f"{max(loaded, default=0)} KiB (peak {peak} KiB)")

    bridge.terminate()
    await bridge.wait()
    server.close()


if __name__ == "__main__":
    asyncio.run(main())
