#!/usr/bin/python3
"""Loopback servers for the network tests: HTTP, HTTPS (a certificate from a test authority made
here with openssl), HTTPS with a certificate nobody trusts, WS and WSS (python3-websockets), and
nginx serving HTTP/2 over TLS with the same certificate (when nginx is installed; its access log
names each request's protocol).

    servers.py <work-folder>

Prints one JSON line with the ports and the authority's file once every server listens, then
serves until stdin closes (the test ends) or it is killed."""

import asyncio
import atexit
import base64
import gzip
import hashlib
import json
import os
import signal
import socket
import ssl
import struct
import subprocess
import sys
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

import brotli
import websockets
import zstd

WORK = sys.argv[1]
os.makedirs(WORK, exist_ok=True)


def openssl(*args):
    subprocess.run(['openssl', *args], check=True, cwd=WORK, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_authority(name):
    openssl('req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj', f'/CN=Fernwick {name} test CA',
            '-keyout', f'{name}-ca.key', '-out', f'{name}-ca.pem',
            '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign')
    openssl('req', '-newkey', 'rsa:2048', '-nodes', '-subj', '/CN=localhost', '-keyout', f'{name}.key', '-out', f'{name}.csr')
    with open(os.path.join(WORK, f'{name}.ext'), 'w') as ext:
        ext.write('subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n')
    openssl('x509', '-req', '-in', f'{name}.csr', '-CA', f'{name}-ca.pem', '-CAkey', f'{name}-ca.key', '-CAcreateserial',
            '-days', '2', '-extfile', f'{name}.ext', '-out', f'{name}.pem')
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(WORK, f'{name}.pem'), os.path.join(WORK, f'{name}.key'))
    return context


trusted_tls = make_authority('trusted')
untrusted_tls = make_authority('untrusted')

PATTERN = bytes(range(256)) * 4096  # 1 MB

# Coded bodies for /coded/<coding>/<kind>: "whole" decodes to CODED_TEXT, "cut" loses the second
# half of its coded bytes, "end" only its last 16 (the coded data's own end), "garbage" is not
# coded data at all.
CODED_TEXT = bytes(range(256)) * 32768  # 8 MiB
CODED = {
    'gzip': gzip.compress(CODED_TEXT),
    'deflate': zlib.compress(CODED_TEXT),
    'br': brotli.compress(CODED_TEXT),
    'zstd': zstd.compress(CODED_TEXT),
}


def png(width, height, rgb):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    rows = b''.join(b'\x00' + rgb * width for _ in range(height))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))


class Handler(BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def body(self):
        if 'chunked' in (self.headers.get('Transfer-Encoding') or '').lower():
            return b''.join(self.chunks())
        length = int(self.headers.get('Content-Length') or 0)
        return self.rfile.read(length) if length else b''

    def chunks(self):
        # The pieces of a chunked request body, as they come.
        while True:
            size = int(self.rfile.readline().split(b';')[0].strip(), 16)
            if size == 0:
                while self.rfile.readline() not in (b'\r\n', b'\n', b''):
                    pass
                return
            yield self.rfile.read(size)
            self.rfile.readline()

    def reply(self, status, body=b'', headers=(), content_type='text/plain'):
        self.send_response(status)
        if content_type:
            self.send_header('Content-Type', content_type)
        for name, value in headers:
            self.send_header(name, value)
        if status not in (204, 304):
            self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        if self.command != 'HEAD' and status not in (204, 304):
            self.wfile.write(body)

    def handle_any(self):
        url = urlsplit(self.path)
        query = {k: v[-1] for k, v in parse_qs(url.query).items()}
        parts = url.path.strip('/').split('/')
        route = parts[0]
        if route == 'slow-sink':
            # Takes a chunked body slowly, about 1 MB a second, and answers once it has it all.
            total = 0
            for piece in self.chunks():
                total += len(piece)
                time.sleep(len(piece) / 1e6)
            return self.reply(200, str(total).encode())
        received = self.body()
        if route == 'echo':
            answer = {
                'method': self.command,
                'path': self.path,
                'headers': [[k.lower(), v] for k, v in self.headers.items()],
                'body': base64.b64encode(received).decode(),
            }
            return self.reply(200, json.dumps(answer).encode(), content_type='application/json')
        if route == 'sink-count':
            # The length of the body received and the sum of its bytes.
            return self.reply(200, f'{len(received)}|{sum(received)}|{self.headers.get("Transfer-Encoding", "")}'.encode())
        if route == 'status':
            code = int(parts[1])
            return self.reply(code, f'status {code}'.encode(), headers=[('ETag', '"v1"')])
        if route == 'redirect':
            return self.reply(int(parts[1]), b'moved', headers=[('Location', query.get('to', '/echo'))])
        if route == 'repeated':
            return self.reply(200, b'ok', headers=[('X-Multi', 'a'), ('X-Multi', 'b'),
                                                   ('Set-Cookie', 'r1=1; Path=/repeated'), ('Set-Cookie', 'r2=2; Path=/repeated')])
        if route == 'chunked':
            self.send_response(200)
            self.send_header('Content-Type', 'text/plain')
            self.send_header('Transfer-Encoding', 'chunked')
            self.end_headers()
            for piece in (b'first,', b'second,', b'third'):
                self.wfile.write(b'%x\r\n%s\r\n' % (len(piece), piece))
                self.wfile.flush()
                time.sleep(0.02)
            self.wfile.write(b'0\r\n\r\n')
            return
        if route in ('gzip', 'deflate'):
            text = ('compressed text ' * 1000).encode()
            packed = gzip.compress(text) if route == 'gzip' else zlib.compress(text)
            return self.reply(200, packed, headers=[('Content-Encoding', route)])
        if route == 'bytes':
            size = int(parts[1])
            self.send_response(200)
            self.send_header('Content-Type', 'application/octet-stream')
            self.send_header('Content-Length', str(size))
            self.end_headers()
            sent = 0
            view = memoryview(PATTERN)
            while sent < size:
                step = min(len(PATTERN), size - sent)
                self.wfile.write(view[:step])
                sent += step
            return
        if route == 'slow':
            # Headers and a first piece at once, the rest never.
            self.send_response(200)
            self.send_header('Content-Type', 'text/plain')
            self.send_header('Content-Length', '1000000')
            self.end_headers()
            self.wfile.write(b'x' * 1000)
            self.wfile.flush()
            time.sleep(10)
            return
        if route == 'hang':
            time.sleep(10)
            return
        if route == 'drop':
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if route == 'image':
            # /image/<width>x<height>: a PNG of one colour (red unless ?rgb=rrggbb says otherwise).
            width, height = (int(n) for n in parts[1].split('x'))
            return self.reply(200, png(width, height, bytes.fromhex(query.get('rgb', 'ff0000'))), content_type='image/png')
        if route == 'cookie':
            if parts[1] == 'set':
                cookies = [('Set-Cookie', f'{k}={v}' + ('; Max-Age=3600' if k.startswith('keep') else '') + '; Path=/')
                           for k, v in query.items()]
                return self.reply(200, b'set', headers=cookies)
            return self.reply(200, (self.headers.get('Cookie') or '').encode())
        if route == 'fake-png':
            # /fake-png/<size>: a PNG signature, then zeros up to size bytes; ?declare=0 sends no
            # Content-Length (the body ends when the connection does).
            size = int(parts[1])
            self.send_response(200)
            self.send_header('Content-Type', 'image/png')
            if query.get('declare', '1') == '1':
                self.send_header('Content-Length', str(size))
            else:
                self.close_connection = True
            self.end_headers()
            zeros = bytes(1 << 20)
            try:
                self.wfile.write(b'\x89PNG\r\n\x1a\n')
                sent = 8
                while sent < size:
                    step = min(len(zeros), size - sent)
                    self.wfile.write(zeros[:step])
                    sent += step
            except OSError:
                pass
            return
        if route == 'coded':
            coding, kind = parts[1], parts[2]
            whole = CODED[coding]
            body = {'whole': whole, 'cut': whole[:len(whole) // 2], 'end': whole[:-16],
                    'garbage': b'this is not coded data, whatever the header says ' * 20}[kind]
            return self.reply(200, body, headers=[('Content-Encoding', coding)], content_type='application/octet-stream')
        if route == 'bad-chunk':
            # Chunked bodies whose framing breaks: the connection closes after what is written.
            self.close_connection = True
            raw = {
                'letters': b'zz\r\nabc\r\n0\r\n\r\n',
                'negative': b'-5\r\nabc\r\n0\r\n\r\n',
                'overflow': b'ffffffffffffffff\r\n' + b'a' * 1000 + b'\r\n0\r\n\r\n',
                'garbage-after': b'5\r\nhello\r\nthis is no chunk size\r\n\r\n',
                'cut': b'5\r\nhello\r\n10\r\nabc',
            }[parts[1]]
            self.wfile.write(b'HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n' + raw)
            self.wfile.flush()
            return
        if route == 'headers':
            # /headers/<fields>/<bytes each>: a response with that many header fields.
            fields, size = int(parts[1]), int(parts[2])
            self.close_connection = True
            head = [b'HTTP/1.1 200 OK', b'Content-Type: text/plain', b'Content-Length: 2']
            head += [b'X-Field-%d: %s' % (i, b'v' * size) for i in range(fields)]
            try:
                self.wfile.write(b'\r\n'.join(head) + b'\r\n\r\nok')
                self.wfile.flush()
            except OSError:
                pass
            return
        if route == 'slow-headers':
            # One header field every 50 ms for 10 s: a response that holds its connection.
            self.close_connection = True
            try:
                self.wfile.write(b'HTTP/1.1 200 OK\r\n')
                for i in range(200):
                    self.wfile.write(b'X-Slow-%d: v\r\n' % i)
                    self.wfile.flush()
                    time.sleep(0.05)
            except OSError:
                pass
            return
        if route == 'ws-hostile':
            return self.hostile_websocket(parts[1])
        return self.reply(404, b'no such route')

    def hostile_websocket(self, kind):
        # WebSocket servers that break the rules, on the raw connection.
        self.close_connection = True
        if kind == '404':
            # A handshake refused, the connection then held open.
            self.wfile.write(b'HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n')
            self.wfile.flush()
            time.sleep(10)
            return
        key = self.headers.get('Sec-WebSocket-Key', '')
        accept = base64.b64encode(hashlib.sha1((key + '258EAFA5-E914-47DA-95CA-C5AB0DC85B11').encode()).digest())
        self.wfile.write(b'HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n'
                         b'Sec-WebSocket-Accept: ' + accept + b'\r\n\r\n')

        def frame(opcode, payload, fin=True):
            size = len(payload)
            head = bytes([(0x80 if fin else 0) | opcode])
            if size < 126:
                head += bytes([size])
            elif size < 65536:
                head += bytes([126]) + struct.pack('>H', size)
            else:
                head += bytes([127]) + struct.pack('>Q', size)
            return head + payload

        try:
            if kind == 'bad-utf8':
                self.wfile.write(frame(1, b'fine'))
                self.wfile.write(frame(1, b'not \xff utf-8'))
            elif kind == 'bad-close':
                self.wfile.write(frame(8, struct.pack('>H', 999)))
            elif kind == 'endless':
                # One text message whose continuation frames never end.
                piece = b'a' * (1 << 20)
                self.wfile.write(frame(1, piece, fin=False))
                while True:
                    self.wfile.write(frame(0, piece, fin=False))
            self.wfile.flush()
            time.sleep(10)
        except OSError:
            pass

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_OPTIONS = do_HEAD = do_QUERY = handle_any


class Server(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64

    def handle_error(self, request, client_address):
        # Clients that hang up (aborts, timeouts) are part of the tests.
        if not isinstance(sys.exc_info()[1], (ConnectionError, ssl.SSLError)):
            super().handle_error(request, client_address)


def serve_http(context):
    server = Server(('127.0.0.1', 0), Handler)
    if context:
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


async def ws_handler(ws, path):
    url = urlsplit(path)
    query = {k: v[-1] for k, v in parse_qs(url.query).items()}
    if url.path == '/echo':
        async for message in ws:
            await ws.send(message)
    elif url.path == '/close':
        await ws.close(int(query.get('code', '1000')), query.get('reason', ''))
    elif url.path == '/drop':
        ws.transport.abort()
    elif url.path == '/cookie':
        await ws.send(ws.request_headers.get('Cookie', ''))
        await ws.wait_closed()


def free_port():
    with socket.socket() as probe:
        probe.bind(('127.0.0.1', 0))
        return probe.getsockname()[1]


def serve_http2():
    # nginx, whose HTTP/2 a client can only reach by ALPN over TLS. Answers its port and access log.
    if not os.path.exists('/usr/sbin/nginx'):
        return 0, ''
    root = os.path.join(WORK, 'h2-root')
    os.makedirs(root, exist_ok=True)
    with open(os.path.join(root, 'pattern.bin'), 'wb') as out:
        out.write(PATTERN)
    with open(os.path.join(root, 'small.txt'), 'w') as out:
        out.write('small text, coded by the server ' * 8)
    port = free_port()
    log = os.path.join(WORK, 'h2-access.log')
    user = 'user root;' if os.geteuid() == 0 else ''
    with open(os.path.join(WORK, 'h2-nginx.conf'), 'w') as conf:
        conf.write(f"""{user}
worker_processes 1;
daemon off;
error_log {WORK}/h2-error.log;
pid {WORK}/h2-nginx.pid;
events {{ worker_connections 256; }}
http {{
  log_format protocol '$server_protocol $status $request_uri';
  access_log {log} protocol;
  client_body_temp_path {WORK}/h2-body;
  proxy_temp_path {WORK}/h2-proxy;
  fastcgi_temp_path {WORK}/h2-fastcgi;
  uwsgi_temp_path {WORK}/h2-uwsgi;
  scgi_temp_path {WORK}/h2-scgi;
  gzip on;
  gzip_types text/plain;
  gzip_min_length 10;
  server {{
    listen 127.0.0.1:{port} ssl http2;
    ssl_certificate {WORK}/trusted.pem;
    ssl_certificate_key {WORK}/trusted.key;
    root {root};
  }}
}}
""")
    nginx = subprocess.Popen(['/usr/sbin/nginx', '-c', os.path.join(WORK, 'h2-nginx.conf'), '-p', WORK],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # nginx ends with these servers, however they end.
    atexit.register(nginx.terminate)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    for _ in range(100):
        try:
            socket.create_connection(('127.0.0.1', port), timeout=1).close()
            return port, log
        except OSError:
            time.sleep(0.05)
    return 0, ''


async def main():
    http_port = serve_http(None)
    h2_port, h2_log = serve_http2()
    https_port = serve_http(trusted_tls)
    untrusted_port = serve_http(untrusted_tls)
    ws = await websockets.serve(ws_handler, '127.0.0.1', 0, subprotocols=['chat', 'superchat'],
                                max_size=None)
    wss = await websockets.serve(ws_handler, '127.0.0.1', 0, ssl=trusted_tls, max_size=None)
    ports = {
        'http': http_port,
        'https': https_port,
        'untrusted': untrusted_port,
        'ws': ws.sockets[0].getsockname()[1],
        'wss': wss.sockets[0].getsockname()[1],
        'ca': os.path.join(WORK, 'trusted-ca.pem'),
        'h2': h2_port,
        'h2log': h2_log,
    }
    print(json.dumps(ports), flush=True)
    loop = asyncio.get_running_loop()
    await loop.run_in_executor(None, sys.stdin.read)


asyncio.run(main())
