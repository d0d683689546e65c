"""Who gets an answer from an access point's peer-link port: a holder of the site's key, once per request."""

import contextlib
import itertools
import random
import select
import socket
import time

import pytest

from lab import wait_until
from lab.peerlink import messages
from lab.peerlink.client import Peer
from lab.peerlink.wire import LAB_KEY, Token

PORT = 4445
MAC, WAN_ADDRESS, VERSION, UNANSWERED = 12, 14, 81, 99
# A peer sends keep-alives only while it waits, so it must outlast the slowest step of a test.
PATIENT = 300


@pytest.fixture(scope="module")
def site(make_site):
    site = make_site(guests=0)
    site.ap.configure(master_slave=1)
    site.boot_daemon()
    wait_until(lambda: site.ap.listens(PORT, "udp"), "the peer link's server", timeout=180)
    return site


@pytest.fixture
def server(ap):
    return ap.wan_address, PORT


@pytest.fixture
def new_socket(site):
    with contextlib.ExitStack() as stack:
        yield lambda: stack.enter_context(site.internet.socket(socket.SOCK_DGRAM))


@pytest.fixture
def peer_socket(new_socket):
    return new_socket()


@pytest.fixture
def peer(peer_socket, server):
    peer = Peer(peer_socket, server, timeout=PATIENT)
    assert peer.connect()
    yield peer
    peer.disconnect()


def question(code):
    return messages.frame(1, messages.STATUS, b"\t%03d" % code)


def catch_up(peer):
    """Datagrams are handled in order, so after this answer all earlier ones have had whatever effect they have."""
    peer.send(question(VERSION))
    assert list(peer.receive().fields) == [VERSION]


def waiting_datagrams(udp):
    datagrams = []
    while select.select([udp], [], [], 0)[0]:
        datagrams.append(udp.recv(2048))
    return datagrams


def test_the_right_key_gets_the_status(ap, peer):
    peer.send(messages.status_request())
    status, whitelist = peer.receive(), peer.receive()

    assert (status.kind, status.type) == (3, messages.STATUS)
    answered = [UNANSWERED if code in (37, 48) else code for code in messages.STATUS_CODES]
    assert [code for code, _ in status.pairs] == [*answered, UNANSWERED]
    assert status.fields[MAC] == messages.mac_text(ap.mac)
    assert status.fields[WAN_ADDRESS] == whitelist.fields[WAN_ADDRESS] == ap.wan_address


def test_only_a_fresh_token_under_the_right_key_is_answered(server, peer, new_socket):
    genuine = Token(server).request(LAB_KEY)
    requests = {
        "genuine": genuine,
        "overheard": genuine,
        "wrong key": Token(server).request(bytes(32)),
        "expired": Token(server, expiry=int(time.time()) - 1).request(LAB_KEY),
        "for another access point": Token(("192.168.77.99", PORT)).request(LAB_KEY),
    }
    senders = {name: new_socket() for name in requests}
    for name, request in requests.items():
        senders[name].sendto(request, server)
    catch_up(peer)

    assert [name for name, udp in senders.items() if waiting_datagrams(udp)] == ["genuine"]


def test_a_replayed_packet_is_not_answered_again(peer):
    recorded = peer.send(question(MAC))
    assert list(peer.receive().fields) == [MAC]

    peer.send_datagram(recorded)
    catch_up(peer)


def test_a_recorded_session_cannot_be_played_again(server, peer, new_socket):
    own_address, other_address = new_socket(), new_socket()
    victim = Peer(own_address, server, timeout=PATIENT)
    assert victim.connect()
    catch_up(victim)
    victim.disconnect()
    catch_up(peer)
    waiting_datagrams(own_address)

    for udp in (own_address, other_address):
        for datagram in victim.sent:
            udp.sendto(datagram, server)
        catch_up(peer)
        assert waiting_datagrams(udp) == []


def test_random_datagrams_disturb_nothing(ap, server, peer, peer_socket, new_socket):
    daemon = ap.daemon_pids()
    stranger = new_socket()
    noise = random.Random(1)
    for size, udp in itertools.product((0, 1, 18, 26, 326, 1078, 1225, 1226, 2000), (stranger, peer_socket)):
        # Every packet type with sequences of 0, 1 and 9 bytes: few enough to fit any machine's receive buffer.
        for prefix in (*range(0x20), *range(0x90, 0xA0)):
            udp.sendto((bytes([prefix]) + noise.randbytes(size))[:size], server)
        catch_up(peer)

    assert waiting_datagrams(stranger) == []
    assert ap.daemon_pids() == daemon
