"""The stand-in for uci, on which every test of a setting depends."""

import pytest

SAMPLE = """\
# A comment
config rule
\toption name "it's #1"  # Another
\tlist port 22
\tlist port '80'

config rule
\toption name second

config zone 'lan'
\toption input ACCEPT
"""


@pytest.fixture(scope="module")
def site(make_site):
    return make_site(guests=0)


@pytest.fixture(autouse=True)
def sample(ap):
    ap.write("/etc/config/sample", SAMPLE)
    ap.run("uci revert sample")


def test_values_are_found_by_name_and_by_position(ap):
    expected = {
        "sample.@rule[0].name": "it's #1",
        "sample.@rule[0].port": "22 80",
        "sample.@rule[-1].name": "second",
        "sample.@rule[2].name": None,
        "sample.lan": "zone",
        "sample.@zone[0].input": "ACCEPT",
        "sample.lan.output": None,
    }
    assert {key: ap.uci_get(key) for key in expected} == expected


def test_a_change_is_staged_until_it_is_committed_or_reverted(ap):
    ap.run("uci set sample.lan.input=DROP")
    assert ap.uci_get("sample.lan.input") == "DROP"
    assert ap.output("uci changes sample") == "sample.lan.input='DROP'"
    assert ap.read("/etc/config/sample") == SAMPLE
    ap.run("uci revert sample")
    assert ap.uci_get("sample.lan.input") == "ACCEPT"

    script = """
        delete sample.@rule[0]
        add sample rule
        set sample.@rule[-1].name='third one'
        add_list sample.@rule[-1].port=53
        set sample.lan.input=
        commit sample
    """
    ap.run("uci batch", input=script)
    assert ap.output("uci changes sample") == ""
    assert ap.read("/etc/config/sample") == (
        "\nconfig rule\n\toption name 'second'\n"
        "\nconfig zone 'lan'\n"
        "\nconfig rule\n\toption name 'third one'\n\tlist port '53'\n\n"
    )


def test_any_text_survives_staging_and_commit(ap):
    value = ' it\'s "a" \\ $b # c=d;\n\toption é '
    ap.run("uci", "set", f"sample.lan.name={value}")
    assert ap.uci_get("sample.lan.name") == value
    ap.run("uci commit")
    assert ap.uci_get("sample.lan.name") == value
    assert ["uci", "set", f"sample.lan.name={value}"] in ap.calls("uci")


@pytest.mark.parametrize(
    "words",
    [
        ["set", "sample.missing.name=x"],
        ["set", "sample.@rule[5].name=x"],
        ["set", "sample.lan.bad-name=x"],
        ["set", "sample.lan.input"],
        ["set", "sample.lan.input=a", "b"],
        ["set", "missing.lan=zone"],
        ["delete", "sample.lan.missing"],
        ["commit", "sample && wifi"],
        ["frobnicate"],
    ],
    ids=" ".join,
)
def test_what_the_real_tool_refuses_is_refused(ap, words):
    assert not ap.succeeds("uci", *words)
    assert ap.output("uci changes sample") == ""
