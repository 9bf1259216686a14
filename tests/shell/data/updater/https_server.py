#!/usr/bin/env python3
"""Loopback HTTPS server for the updater tests.

Usage: https_server.py ROOT CERT KEY [CERT KEY]...
Listens on 127.0.0.1 at a free port for each certificate, and at one more
for plain HTTP (what the updater must never use), and prints the ports,
separated by spaces and the plain one last, on the first line.
  /<file>          the file with a Content-Length
  /chunked/<file>  the file in chunked encoding, with no length
  /drop/<file>     announces the whole length, sends half, closes the connection
  /trickle/<file>  the file with a Content-Length, 200 bytes every tenth of a second
  /redirect?to=URL answers 302 to URL
"""
import http.server
import os
import ssl
import sys
import threading
import time
import urllib.parse

ROOT = sys.argv[1]
PAIRS = list(zip(sys.argv[2::2], sys.argv[3::2]))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/redirect":
            target = urllib.parse.parse_qs(url.query)["to"][0]
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        mode, name = "whole", url.path.lstrip("/")
        for prefix in ("chunked", "drop", "trickle"):
            if name.startswith(prefix + "/"):
                mode, name = prefix, name[len(prefix) + 1:]
        path = os.path.realpath(os.path.join(ROOT, name))
        if not path.startswith(os.path.realpath(ROOT) + os.sep) or not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if mode == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for i in range(0, len(body), 8192):
                part = body[i:i + 8192]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
            self.wfile.write(b"0\r\n\r\n")
        elif mode == "drop":
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
        elif mode == "trickle":
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            for i in range(0, len(body), 200):
                self.wfile.write(body[i:i + 200])
                self.wfile.flush()
                time.sleep(0.1)
        else:
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # refused handshakes are what some tests expect


servers = []
for cert, key in PAIRS:
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    servers.append(server)
servers.append(Server(("127.0.0.1", 0), Handler))
print(" ".join(str(s.server_address[1]) for s in servers), flush=True)
for server in servers[1:]:
    threading.Thread(target=server.serve_forever, daemon=True).start()
servers[0].serve_forever()
