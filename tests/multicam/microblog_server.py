"""A microblog service on loopback for the tests: the three OAuth 1.0 steps, a login page and
the picture post. Every signature is checked with oauthlib's RFC 5849 functions.

Usage: microblog_server.py FOLDER APP_KEY APP_SECRET [--mode M] [--delay S]
Modes: normal; wrong (token answers without a token); silent (token requests never answered);
deny-access (the access-token request is refused). --delay holds each token answer S seconds.
Prints "PORT n" once listening. FOLDER gets log.jsonl (one line per request) and posts/.
"""
import argparse
import email.parser
import email.policy
import html
import json
import os
import secrets
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from oauthlib.common import Request
from oauthlib.oauth1.rfc5849 import signature, utils

parser = argparse.ArgumentParser()
parser.add_argument('folder')
parser.add_argument('app_key')
parser.add_argument('app_secret')
parser.add_argument('--mode', default='normal')
parser.add_argument('--delay', type=float, default=0.0)
parser.add_argument('--post-path', default='/cgi-bin/add_pic')
parser.add_argument('--password', default='pw')
args = parser.parse_args()

FIELDS = ['format', 'content', 'clientip', 'jing', 'wei', 'pic']
lock = threading.Lock()
request_tokens = {}  # token -> {secret, callback, verifier, user}
access_tokens = {}   # token -> {secret, user}
sessions = {}        # login cookie -> user
nonces = set()
posts = [0]
os.makedirs(os.path.join(args.folder, 'posts'), exist_ok=True)


def log(entry):
    with lock, open(os.path.join(args.folder, 'log.jsonl'), 'a') as f:
        f.write(json.dumps(entry, ensure_ascii=False) + '\n')


def login_page(token, error=''):
    # The form sits half a small browser's size into a large page: the program scrolls there.
    return f'''<!DOCTYPE html><html><head><meta charset="utf-8"><title>登录</title></head>
<body style="margin:0;width:1600px;height:1600px;background:#20a060">
<form method="post" action="/cgi-bin/login"
      style="position:absolute;left:175px;top:185px;width:320px;height:260px;background:#ffcc00">
<input type="hidden" name="oauth_token" value="{html.escape(token)}">
<input id="user" name="user"
       style="position:absolute;left:10px;top:10px;width:280px;height:40px;font-size:24px">
<input id="password" name="password" type="password"
       style="position:absolute;left:10px;top:70px;width:280px;height:40px;font-size:24px">
<input type="submit" value="登录"
       style="position:absolute;left:10px;top:130px;width:150px;height:50px;font-size:24px">
<p style="position:absolute;left:10px;top:180px">{html.escape(error)}</p>
</form></body></html>'''.encode()


class Handler(BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *a):
        pass

    def answer(self, status, body=b'', ctype='text/plain; charset=utf-8', headers=()):
        self.send_response(status)
        self.send_header('Content-Type', ctype)
        self.send_header('Content-Length', str(len(body)))
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the browser stopped loading (the program caught the callback)

    def verify(self, token_secret_of):
        """The request's OAuth parameters when its signature holds, else (None, reason)."""
        auth = self.headers.get('Authorization', '')
        if not auth.startswith('OAuth '):
            return None, 'no OAuth Authorization header'
        oauth = {k: utils.unescape(v) for k, v in utils.parse_authorization_header(auth)}
        query = urllib.parse.urlsplit(self.path).query
        params = signature.collect_parameters(uri_query=query, headers={'Authorization': auth})
        if oauth.get('oauth_consumer_key') != args.app_key:
            return None, 'unknown consumer key'
        if oauth.get('oauth_signature_method') != 'HMAC-SHA1':
            return None, 'not HMAC-SHA1'
        if oauth.get('oauth_version', '1.0') != '1.0':
            return None, 'not version 1.0'
        if abs(int(oauth.get('oauth_timestamp', '0')) - time.time()) > 600:
            return None, 'stale timestamp'
        nonce = oauth.get('oauth_nonce', '')
        with lock:
            if len(nonce) < 16 or nonce in nonces:
                return None, 'weak or repeated nonce'
            nonces.add(nonce)
        token = oauth.get('oauth_token')
        token_secret = token_secret_of(token)
        if token_secret is None:
            return None, 'unknown token'
        uri = 'http://127.0.0.1:%d%s' % (self.server.server_port, self.path)
        request = Request(uri, self.command, None, dict(self.headers))
        request.params = params
        request.signature = oauth.get('oauth_signature', '')
        if not signature.verify_hmac_sha1(request, args.app_secret, token_secret):
            return None, 'bad signature'
        return oauth, ''

    def token_delay(self):
        if args.mode == 'silent':
            time.sleep(3600)
        if args.delay:
            time.sleep(args.delay)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == '/favicon.ico':
            return self.answer(404, b'')
        entry = {'method': 'GET', 'path': self.path}
        if url.path == '/cgi-bin/request_token':
            entry['step'] = 'request_token'
            self.token_delay()
            oauth, reason = self.verify(lambda t: '' if t is None else None)
            if oauth is None or not oauth.get('oauth_callback'):
                entry.update(ok=False, reason=reason or 'no oauth_callback')
                log(entry)
                return self.answer(401, b'oauth_problem=signature_invalid')
            entry['ok'] = True
            log(entry)
            if args.mode == 'wrong':
                return self.answer(200, b'oauth_token_secret=zzz&oauth_callback_confirmed=true')
            token, secret = secrets.token_hex(8), secrets.token_hex(16)
            with lock:
                request_tokens[token] = {'secret': secret, 'callback': oauth['oauth_callback']}
            body = urllib.parse.urlencode({'oauth_token': token, 'oauth_token_secret': secret,
                                           'oauth_callback_confirmed': 'true'})
            return self.answer(200, body.encode(), 'application/x-www-form-urlencoded')
        if url.path == '/cgi-bin/authorize':
            entry['step'] = 'authorize'
            token = urllib.parse.parse_qs(url.query).get('oauth_token', [''])[0]
            with lock:
                known = token in request_tokens
                cookie = self.headers.get('Cookie', '')
                remembered = next((sessions[c] for c in sessions if 'session=' + c in cookie), None)
            entry.update(ok=known, remembered=remembered is not None)
            log(entry)
            if not known:
                return self.answer(404, b'unknown request token')
            if remembered is not None:
                return self.redirect_to_callback(token, remembered)
            return self.answer(200, login_page(token), 'text/html; charset=utf-8')
        if url.path == '/cgi-bin/access_token':
            entry['step'] = 'access_token'
            self.token_delay()
            with lock:
                pending = dict(request_tokens)
            oauth, reason = self.verify(
                lambda t: pending[t]['secret'] if t in pending else None)
            if oauth is not None:
                ticket = pending[oauth['oauth_token']]
                if oauth.get('oauth_verifier') != ticket.get('verifier'):
                    oauth, reason = None, 'wrong verifier'
            if oauth is None or args.mode == 'deny-access':
                entry.update(ok=False, reason=reason or 'denied')
                log(entry)
                return self.answer(401, b'oauth_problem=permission_denied')
            with lock:
                request_tokens.pop(oauth['oauth_token'], None)
                token, secret = secrets.token_hex(8), secrets.token_hex(16)
                access_tokens[token] = {'secret': secret, 'user': ticket['user']}
            entry['ok'] = True
            log(entry)
            if args.mode == 'wrong':
                return self.answer(200, b'name=nobody')
            body = urllib.parse.urlencode({'oauth_token': token, 'oauth_token_secret': secret,
                                           'name': ticket['user']})
            return self.answer(200, body.encode(), 'application/x-www-form-urlencoded')
        entry.update(step='other', ok=False)
        log(entry)
        return self.answer(404, b'not here')

    def redirect_to_callback(self, token, user):
        verifier = ''.join(secrets.choice('0123456789') for _ in range(8))
        with lock:
            request_tokens[token].update(verifier=verifier, user=user)
            callback = request_tokens[token]['callback']
        sep = '&' if '?' in callback else '?'
        location = callback + sep + urllib.parse.urlencode(
            {'oauth_token': token, 'oauth_verifier': verifier})
        session = secrets.token_hex(8)
        with lock:
            sessions[session] = user
        self.answer(302, b'', headers=[('Location', location),
                                       ('Set-Cookie', 'session=%s; Path=/' % session)])

    def do_POST(self):
        url = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get('Content-Length', '0'))
        raw = self.rfile.read(length)
        entry = {'method': 'POST', 'path': self.path}
        if url.path == '/cgi-bin/login':
            entry['step'] = 'login'
            form = urllib.parse.parse_qs(raw.decode(), keep_blank_values=True)
            token = form.get('oauth_token', [''])[0]
            user = form.get('user', [''])[0]
            with lock:
                known = token in request_tokens
            if not known or not user or form.get('password', [''])[0] != args.password:
                entry.update(ok=False, reason='login refused')
                log(entry)
                return self.answer(200, login_page(token, '用户名或密码错误'),
                                   'text/html; charset=utf-8')
            entry.update(ok=True, user=user)
            log(entry)
            return self.redirect_to_callback(token, user)
        if url.path == args.post_path:
            entry['step'] = 'post'
            with lock:
                known = dict(access_tokens)
            oauth, reason = self.verify(lambda t: known[t]['secret'] if t in known else None)
            ctype = self.headers.get('Content-Type', '')
            message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
                b'Content-Type: ' + ctype.encode() + b'\r\n\r\n' + raw)
            fields = []
            for part in message.iter_parts() if message.is_multipart() else []:
                fields.append((part.get_param('name', header='content-disposition'),
                               part.get_payload(decode=True) or b'', part.get_filename()))
            names = [f[0] for f in fields]
            if oauth is not None and names not in (FIELDS, FIELDS[:-1]):
                oauth, reason = None, 'fields %s' % names
            if oauth is None:
                entry.update(ok=False, reason=reason)
                log(entry)
                return self.answer(401, b'{"ret":3}', 'application/json')
            with lock:
                posts[0] += 1
                n = posts[0]
            stem = os.path.join(args.folder, 'posts', str(n))
            values = {name: data.decode('utf-8') for name, data, _ in fields if name != 'pic'}
            values['user'] = known[oauth['oauth_token']]['user']
            pic = next((f for f in fields if f[0] == 'pic'), None)
            if pic is not None:
                values['pic_name'] = pic[2]
                with open(stem + '.png.part', 'wb') as f:
                    f.write(pic[1])
                os.rename(stem + '.png.part', stem + '.png')
            with open(stem + '.json.part', 'w') as f:
                json.dump(values, f, ensure_ascii=False)
            os.rename(stem + '.json.part', stem + '.json')
            entry.update(ok=True, post=n)
            log(entry)
            return self.answer(200, b'{"ret":0,"msg":"ok"}', 'application/json')
        entry.update(step='other', ok=False)
        log(entry)
        return self.answer(404, b'not here')


server = ThreadingHTTPServer(('127.0.0.1', 0), Handler)
server.daemon_threads = True
print('PORT', server.server_port, flush=True)
server.serve_forever()
