"""A loopback HTTP server for the side-by-side test: /set?owner=X sets a lasting cookie owner=X,
/echo answers with the Cookie header it was sent. Writes its port to the file given as argv[1]."""
import http.server
import sys
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        body = b""
        self.send_response(200)
        if url.path == "/set":
            owner = urllib.parse.parse_qs(url.query).get("owner", [""])[0]
            self.send_header("Set-Cookie", f"owner={owner}; Max-Age=86400; Path=/")
        else:
            body = (self.headers.get("Cookie") or "").encode()
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(sys.argv[1] + ".tmp", "w") as file:
    file.write(str(server.server_address[1]))
import os  # noqa: E402

os.rename(sys.argv[1] + ".tmp", sys.argv[1])
server.serve_forever()
