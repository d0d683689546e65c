"""The HTTPS listener's key: the pair that the build makes, and an RSA pair that the administrator uploads."""

import datetime

import pytest
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, rsa

from lab import wait_until, web_client

URL = "https://10.200.0.1/"


@pytest.fixture(scope="module")
def site(make_site):
    return make_site(preset="asan").boot_daemon(reload=False)


def served_certificate(guest):
    with web_client.connect(guest, URL) as connection:
        return x509.load_der_x509_certificate(connection.getpeercert(binary_form=True))


def rsa_pair():
    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    name = x509.Name([x509.NameAttribute(x509.NameOID.COMMON_NAME, "rsa.example")])
    now = datetime.datetime.now(datetime.timezone.utc)
    certificate = (
        x509.CertificateBuilder()
        .subject_name(name)
        .issuer_name(name)
        .public_key(key.public_key())
        .serial_number(x509.random_serial_number())
        .not_valid_before(now - datetime.timedelta(days=1))
        .not_valid_after(now + datetime.timedelta(days=30))
        .sign(key, hashes.SHA256())
    )
    pkcs8 = key.private_bytes(
        serialization.Encoding.PEM,
        serialization.PrivateFormat.PKCS8,
        serialization.NoEncryption(),
    )
    return pkcs8 + certificate.public_bytes(serialization.Encoding.PEM), certificate


def test_the_built_pair_has_a_p256_key(guest):
    key = served_certificate(guest).public_key()
    assert isinstance(key, ec.EllipticCurvePublicKey) and key.curve.name == "secp256r1"
    assert guest.http(URL).status == 302


def test_an_uploaded_rsa_pair_is_served(ap, guest, admin):
    pair, certificate = rsa_pair()
    assert admin.upload("/uploadssl", pair) == "Ok"
    wait_until(lambda: not ap.daemon_pids(), "the daemon's end")

    ap.start_daemon()
    wait_until(lambda: ap.listens(8082), "the HTTPS listener")
    assert served_certificate(guest) == certificate
    assert guest.http(URL).status == 302
