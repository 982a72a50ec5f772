#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# A login page of the tests' own for auto-type into a real browser, served
# on 127.0.0.1 alone. GET /?t=TITLE serves a form of two fields (a user name
# with the focus, a password) under that <title>; what the page sees is
# added to the log file as lines, each text as the hexadecimal of its UTF-8
# ("-" for an empty one):
#   focused               the user name's field took the focus
#   input FIELD HEX       a field's value after each change (user, password)
#   submitted USER PASS   the form as it was sent
# Arguments: the log file, and the file the chosen port is written to.
import http.server
import sys
import urllib.parse

log_path, port_path = sys.argv[1], sys.argv[2]

PAGE = """<!DOCTYPE html>
<html lang="fr"><head><meta charset="utf-8"><title>{title}</title></head>
<body>
<form method="post" action="/login" accept-charset="utf-8">
<p><label>Nom <input id="user" name="user" autofocus autocomplete="off"></label></p>
<p><label>Mot de passe <input id="password" name="password" type="password" autocomplete="off"></label></p>
<p><input type="submit" value="Connexion"></p>
</form>
<script>
const say = (what) => fetch('/event?' + new URLSearchParams(what));
const user = document.getElementById('user');
user.addEventListener('focus', () => say({{event: 'focused'}}));
window.addEventListener('focus', () => {{ if (document.activeElement === user) say({{event: 'focused'}}); }});
for (const field of [user, document.getElementById('password')])
  field.addEventListener('input', () => say({{event: 'input', field: field.id, value: field.value}}));
if (document.hasFocus() && document.activeElement === user) say({{event: 'focused'}});
</script>
</body></html>
"""


def hex_of(text):
    return text.encode("utf-8").hex() if text else "-"


def log(line):
    with open(log_path, "a", encoding="utf-8") as out:
        out.write(line + "\n")


class Page(http.server.BaseHTTPRequestHandler):
    def reply(self, body):
        data = body.encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        if url.path == "/event":
            event = query.get("event", [""])[0]
            if event == "input":
                log("input %s %s" % (query.get("field", ["?"])[0], hex_of(query.get("value", [""])[0])))
            elif event:
                log(event)
            self.reply("")
            return
        title = query.get("t", ["Connexion"])[0]
        self.reply(PAGE.format(title=title.replace("&", "&amp;").replace("<", "&lt;")))

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        form = urllib.parse.parse_qs(self.rfile.read(length).decode("utf-8"), keep_blank_values=True)
        log("submitted %s %s" % (hex_of(form.get("user", [""])[0]), hex_of(form.get("password", [""])[0])))
        self.reply("<!DOCTYPE html><html><head><meta charset='utf-8'><title>Reçu</title></head><body></body></html>")

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Page)
with open(port_path, "w", encoding="utf-8") as out:
    out.write(str(server.server_address[1]))
server.serve_forever()
