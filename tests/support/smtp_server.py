#!/usr/bin/env python3
"""SMTP server for tests: aiosmtpd on 127.0.0.1, plain, STARTTLS or implicit TLS.

Prints one JSON object per line on stdout: {"event": "ready", "port": N} once listening, then one
event per connection step (ehlo, auth, mail, rcpt, data) with the connection's number.
"""
import argparse
import asyncio
import base64
import json
import os
import ssl
import sys
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def emit(**fields):
    sys.stdout.write(json.dumps(fields) + "\n")
    sys.stdout.flush()


class Recorder:
    def __init__(self, args):
        self.args = args
        self.connections = {}

    def conn(self, server):
        # One protocol object per connection; the session is renewed by STARTTLS.
        key = id(server)
        if key not in self.connections:
            self.connections[key] = len(self.connections) + 1
        return self.connections[key]

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        emit(event="ehlo", conn=self.conn(server), name=hostname, tls=server.transport.get_extra_info("ssl_object") is not None)
        return responses

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        envelope.mail_from = address
        emit(event="mail", conn=self.conn(server), address=address)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        emit(event="rcpt", conn=self.conn(server), address=address)
        if address in self.args.refuse_rcpt:
            return "550 5.1.1 Recipient refused"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        data = envelope.original_content or b""
        emit(event="data", conn=self.conn(server), data=base64.b64encode(data).decode("ascii"))
        if self.args.data_reply == "451":
            return "451 4.3.0 Local error in processing"
        if self.args.data_reply == "close":
            server.transport.close()
            return "421 closing"
        return "250 OK queued"

    def authenticate(self, server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login == self.args.user.encode()
              and auth_data.password == self.args.password.encode())
        emit(event="auth", conn=self.conn(server), mechanism=mechanism, success=ok)
        # Not handled here: the server answers 235 or 535 itself.
        return AuthResult(success=ok, handled=False)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--mode", choices=["plain", "starttls", "ssl"], default="plain")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--refuse-rcpt", action="append", default=[])
    parser.add_argument("--data-reply", choices=["250", "451", "close"], default="250")
    args = parser.parse_args()
    # The credentials come through the environment, never the command line.
    args.user = os.environ.get("SMTP_TEST_USER", "")
    args.password = os.environ.get("SMTP_TEST_PASSWORD", "")

    context = None
    if args.mode != "plain":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)

    recorder = Recorder(args)
    kwargs = dict(hostname="127.0.0.1", port=args.port, server_hostname="kelvarin.test",
                  authenticator=recorder.authenticate, auth_exclude_mechanism=[])
    if args.mode == "ssl":
        # The whole connection is TLS: AUTH needs no STARTTLS.
        kwargs.update(ssl_context=context, auth_require_tls=False)
    elif args.mode == "starttls":
        kwargs.update(tls_context=context, require_starttls=True)
    controller = Controller(recorder, **kwargs)
    controller.start()
    emit(event="ready", port=args.port)
    try:
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        pass
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
