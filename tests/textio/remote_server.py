#!/usr/bin/env python3
"""Test web server for downloads: serves files of a folder plus a few scripted answers.

usage: remote_server.py ROOT PORTFILE [CERT KEY]
Writes the chosen port to PORTFILE once it listens on 127.0.0.1. With CERT and KEY it speaks TLS.
Paths: /chunked/NAME (file sent chunked), /redirect/URL-ENCODED (302 there), /slow (endless
trickle), /status/N (answers N), /hang (never answers), /stall (headers and a little of the body,
then silence), /gzip/NAME (file sent with Content-Encoding: gzip), /together/NAME (file sent in
small pieces once two /together/ requests are under way, so two downloads overlap for certain);
anything else is a file under ROOT.
"""
import gzip, http.server, os, ssl, sys, threading, time, urllib.parse

together = threading.Barrier(2, timeout=20)

root, portfile = sys.argv[1], sys.argv[2]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def do_GET(self):
        p = urllib.parse.urlparse(self.path).path
        if p.startswith("/redirect/"):
            self.send_response(302)
            self.send_header("Location", urllib.parse.unquote(p[len("/redirect/"):]))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if p.startswith("/status/"):
            self.send_response(int(p[len("/status/"):]))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if p == "/hang":
            time.sleep(3600)
            return
        if p == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"y" * 1000)
            self.wfile.flush()
            time.sleep(3600)
            return
        if p == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", str(10**9))
            self.end_headers()
            try:
                while True:
                    self.wfile.write(b"x" * 1024)
                    self.wfile.flush()
                    time.sleep(0.01)
            except Exception:
                return
        chunked = p.startswith("/chunked/")
        zipped = p.startswith("/gzip/")
        paired = p.startswith("/together/")
        name = p.lstrip("/")
        for prefix in ("/chunked/", "/gzip/", "/together/"):
            if p.startswith(prefix):
                name = p[len(prefix):]
        path = os.path.join(root, name)
        if not os.path.isfile(path):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        data = open(path, "rb").read()
        if zipped:
            data = gzip.compress(data)
        self.send_response(200)
        if zipped:
            self.send_header("Content-Encoding", "gzip")
        if paired:
            try:
                together.wait()
            except threading.BrokenBarrierError:
                pass
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            for i in range(0, len(data), 2048):
                self.wfile.write(data[i:i + 2048])
                self.wfile.flush()
                time.sleep(0.005)
            return
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for i in range(0, len(data), 4096):
                piece = data[i:i + 4096]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
        else:
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)


srv = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
srv.daemon_threads = True
if len(sys.argv) > 4:
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(sys.argv[3], sys.argv[4])
    srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
with open(portfile + ".tmp", "w") as f:
    f.write(str(srv.server_address[1]))
os.replace(portfile + ".tmp", portfile)
srv.serve_forever()
