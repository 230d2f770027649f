#!/usr/bin/python3
"""A WebSocket echo server on the loopback (python3-websockets): prints its port, serves until
it is stopped."""
import asyncio
import logging

import websockets


async def echo(ws, path):
    try:
        async for message in ws:
            await ws.send(message)
    except websockets.ConnectionClosed:
        pass


async def main():
    server = await websockets.serve(echo, '127.0.0.1', 0, compression=None)
    print(server.sockets[0].getsockname()[1], flush=True)
    await asyncio.Future()


logging.disable(logging.CRITICAL)
asyncio.run(main())
