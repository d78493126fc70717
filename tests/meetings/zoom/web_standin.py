#!/usr/bin/env python3
"""A loopback stand-in for the Brivane web service and the Zoom REST API.

Usage: web_standin.py FOLDER [--pending N] [--refresh-status S] [--login-url URL]
Writes the port it listens on (127.0.0.1, plain HTTP) into FOLDER/port and
every request as a JSON line into FOLDER/requests.jsonl. The plug-in offer
is FOLDER/offer.json when it exists; FOLDER/files/NAME is served at
/files/NAME.
"""
import argparse
import base64
import hashlib
import json
import os

from aiohttp import web

args = argparse.ArgumentParser()
args.add_argument("folder")
args.add_argument("--pending", type=int, default=1)
args.add_argument("--refresh-status", type=int, default=200)
args.add_argument("--login-url", default="https://zoom.example/oauth/authorize?state=")
opts = args.parse_args()
logins = {}
polls = {"n": 0}


def log(entry):
    with open(os.path.join(opts.folder, "requests.jsonl"), "a") as f:
        f.write(json.dumps(entry) + "\n")


async def body(request):
    try:
        data = await request.json()
    except ValueError:
        data = None
    log({"path": request.path, "body": data, "auth": request.headers.get("Authorization", "")})
    return data if isinstance(data, dict) else {}


async def login(request):
    data = await body(request)
    logins[data.get("state", "")] = data.get("challenge", "")
    return web.json_response({"url": opts.login_url + data.get("state", "")})


async def token(request):
    data = await body(request)
    challenge = logins.get(data.get("state", ""))
    digest = hashlib.sha256(data.get("verifier", "").encode("latin-1")).digest()
    made = base64.urlsafe_b64encode(digest).rstrip(b"=").decode()
    if challenge is None or made != challenge:
        return web.json_response({"error": "The sign-in does not match"}, status=400)
    polls["n"] += 1
    if polls["n"] <= opts.pending:
        return web.json_response({"pending": True})
    return web.json_response({"access_token": "acc-1", "refresh_token": "ref-1",
                              "expires_in": 3600, "scope": "meeting:read"})


async def refresh(request):
    data = await body(request)
    if opts.refresh_status != 200:
        return web.json_response({"error": "refresh refused"}, status=opts.refresh_status)
    return web.json_response({"access_token": "acc-2", "expires_in": 3600,
                              "seen": data.get("refresh_token")})


async def signature(request):
    data = await body(request)
    return web.json_response({"jwt": "jwt-%s-%s" % (data.get("meeting"), data.get("role"))})


async def update(request):
    await body(request)
    path = os.path.join(opts.folder, "offer.json")
    if not os.path.exists(path):
        return web.json_response({"error": "no offer"}, status=404)
    with open(path) as f:
        return web.json_response(json.load(f))


def authorised(request):
    return request.headers.get("Authorization", "").startswith("Bearer acc-")


async def api(request):
    log({"path": request.path_qs, "auth": request.headers.get("Authorization", "")})
    if not authorised(request):
        return web.json_response({"message": "Invalid access token"}, status=401)
    path = request.path
    if path == "/v2/users/me":
        return web.json_response({"first_name": "Ada", "last_name": "", "display_name": "ada",
                                  "email": "ada@example.com", "id": "u1"})
    if path == "/v2/users/me/zak":
        return web.json_response({"token": "zak-1"})
    if path == "/v2/users/me/meetings":
        return web.json_response({"meetings": [{"id": 12345678901, "topic": "Standup",
                                                "start_time": "2026-12-20T09:00:00Z"}]})
    if path.startswith("/v2/meetings/") and path.endswith("/jointoken/local_recording"):
        number = path.split("/")[3]
        if number.endswith("0"):
            return web.json_response({"message": "Not allowed"}, status=403)
        return web.json_response({"token": "rec-" + number})
    return web.json_response({"message": "Not found"}, status=404)


async def files(request):
    return web.FileResponse(os.path.join(opts.folder, "files", request.match_info["name"]))


async def main():
    app = web.Application()
    app.router.add_post("/api/v1/zoom/login", login)
    app.router.add_post("/api/v1/zoom/token", token)
    app.router.add_post("/api/v1/zoom/refresh", refresh)
    app.router.add_post("/api/v1/zoom/signature", signature)
    app.router.add_post("/api/v1/update", update)
    app.router.add_get("/files/{name}", files)
    app.router.add_get("/v2/{tail:.*}", api)
    runner = web.AppRunner(app)
    await runner.setup()
    site = web.TCPSite(runner, "127.0.0.1", 0)
    await site.start()
    port = site._server.sockets[0].getsockname()[1]
    with open(os.path.join(opts.folder, "port.tmp"), "w") as f:
        f.write(str(port))
    os.rename(os.path.join(opts.folder, "port.tmp"), os.path.join(opts.folder, "port"))
    while True:
        await asyncio.sleep(3600)


if __name__ == "__main__":
    import asyncio
    asyncio.run(main())
