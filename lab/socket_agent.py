"""Runs on a host and makes sockets there for the lab, which takes them over. Its standard input is the channel."""

import socket

channel = socket.socket(fileno=0)
while request := channel.recv(64):
    with socket.socket(*map(int, request.split())) as made:
        socket.send_fds(channel, [b"."], [made.fileno()])
